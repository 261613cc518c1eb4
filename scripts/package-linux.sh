#!/usr/bin/env bash
# Makes the Debian package of the Linux programs with CPack,
# dist/qov-unpacker_<version>_<arch>.deb: both programs, the desktop entry,
# MIME type, icon and AppStream metainfo, the manual page, bash completion,
# copyright file (licence and third-party notices) and changelog, as the
# install rules put them; its dependencies worked out by dpkg-shlibdeps.
# Usage: scripts/package-linux.sh [BUILD_DIR]
#   BUILD_DIR: package its programs as they are (./test passes the tested
#   build); without it, a release build of its own is made first.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps, and the file command CPack picks the programs out with.
scripts/deps.sh dpkg-dev file
if [ $# -ge 1 ]; then
  dir=$1
else
  dir=build-linux-release
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_TESTS=OFF -DQOV_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$dir" -j"$(nproc)"
fi
[ -f "$dir/CPackConfig.cmake" ] || { echo "package-linux: $dir is no configured Linux build" >&2; exit 1; }
version=$(sed -n 's/.*kQovVersion = "\(.*\)".*/\1/p' "$dir/generated/qov/Version.h")
name=qov-unpacker_${version}_$(dpkg --print-architecture).deb

out=$dir/package
rm -rf "$out"
cpack --config "$dir/CPackConfig.cmake" -B "$out" >"$dir/package.log" 2>&1 ||
  { cat "$dir/package.log" >&2; echo "package-linux: cpack failed" >&2; exit 1; }
[ -f "$out/$name" ] || { echo "package-linux: cpack made no $name" >&2; ls "$out" >&2; exit 1; }
mkdir -p dist
mv -f "$out/$name" "dist/$name"
echo "dist/$name"
