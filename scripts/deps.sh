#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, when
# any is missing. Safe to run again; needs root (or sudo) only to install.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n qt6-image-formats-plugins
  libgtest-dev libcli11-dev nlohmann-json3-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev
  libstb-dev libssl-dev
  fonts-wqy-microhei
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo -n"
fi
export DEBIAN_FRONTEND=noninteractive
install() { $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null; }
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ] || ! install; then
  $sudo apt-get update -q </dev/null
  install
fi
