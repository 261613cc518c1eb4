#!/usr/bin/env bash
# Makes the picture of the installer's welcome and finish pages from our SVG
# icon: 164 × 314 pixels (what those pages show at 96 dpi), the icon large
# on a warm background that fades to white, as a 24-bit BMP.
# Usage: scripts/make-installer-bitmap.sh ICON.svg OUT.bmp
set -euo pipefail
svg=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rsvg-convert -w 128 -h 128 "$svg" -o "$work/icon.png"
convert -size 164x314 gradient:'#f3dcb8-#ffffff' "$work/icon.png" -gravity north -geometry +0+56 -composite \
  -alpha off -type TrueColor "BMP3:$out.tmp"
mv "$out.tmp" "$out"
