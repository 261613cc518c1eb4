#!/usr/bin/env bash
# Makes the Windows icon from our SVG icon: 16, 24, 32, 48 and 256 pixels,
# the largest stored as PNG as Windows Vista and later take it.
# Usage: scripts/make-icon.sh ICON.svg OUT.ico
set -euo pipefail
svg=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 24 32 48 256; do
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$work/$size.png"
done
icotool -c -o "$out.tmp" "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" -r "$work/256.png"
mv "$out.tmp" "$out"
