#!/usr/bin/env bash
# How well `qov replace` encodes BC1 (DXT1) and BC3 (DXT5): PSNR of its
# round trip (PNG -> the entry's DDS -> decoded by our reader) beside
# ImageMagick's own DDS writer on the same pictures, decoded by the same
# reader. The pictures are made with ImageMagick: gradients, plasma, noise,
# text and hard edges, with an alpha channel for DXT5; 256 to 1024 pixels.
# Usage: bench/psnr.sh   (pictures kept in bench/work/psnr, or $QOV_BENCH_DIR/psnr)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh imagemagick fonts-wqy-microhei
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
QOV_BUILD_TARGETS="qov qov-psnr" scripts/build.sh >/dev/null
qov=$PWD/build/qov
psnr=$PWD/build/qov-psnr
work=$(realpath -m "${QOV_BENCH_DIR:-bench/work}")/psnr
mkdir -p "$work"
cd "$work"

# picture NAME SIZE SEED: an opaque picture and one with alpha.
picture() {
  local name=$1 size=$2 seed=$3
  [ -f "$name.png" ] && return
  convert -size "${size}x${size}" gradient:'#d62'-'#26d' \( -size "${size}x${size}" -seed "$seed" plasma:fractal \) \
    -compose overlay -composite -seed "$seed" -attenuate 0.25 +noise Gaussian \
    -font "$font" -fill white -stroke black -strokewidth 2 -pointsize $((size / 8)) -gravity center -annotate 0 'QOV 纹理' \
    -fill none -stroke '#0f0' -draw "rectangle $((size / 10)),$((size / 10)) $((size / 3)),$((size / 3))" \
    -depth 8 -alpha off "$name.png"
  convert "$name.png" \( -size "${size}x${size}" radial-gradient:white-black -seed "$seed" -attenuate 0.2 +noise Gaussian \) \
    -alpha off -compose copy_opacity -composite -depth 8 "$name-alpha.png"
}
picture plasma256 256 11
picture plasma512 512 23
picture plasma1024 1024 37

printf '%-16s %-5s %10s %10s %8s\n' picture kind "qov (dB)" "IM (dB)" "qov-IM"
for name in plasma256 plasma512 plasma1024; do
  for kind in dxt1 dxt5; do
    src=$name.png channels=rgb
    [ "$kind" = dxt5 ] && src=$name-alpha.png channels=rgba
    convert "$src" -define dds:compression=$kind -define dds:mipmaps=0 "im-$name-$kind.dds"
    # Ours: ImageMagick's texture as an archive's entry, replaced by the picture.
    rm -rf tree && mkdir tree && cp "im-$name-$kind.dds" tree/t.dds
    "$qov" pack -q tree a.qov
    "$qov" replace -q a.qov t.dds "$src" 2>/dev/null
    "$qov" cat a.qov t.dds > "qov-$name-$kind.dds"
    ours=$("$psnr" "$src" "qov-$name-$kind.dds" $channels)
    theirs=$("$psnr" "$src" "im-$name-$kind.dds" $channels)
    printf '%-16s %-5s %10s %10s %8.2f\n' "$name" "$kind" "$ours" "$theirs" "$(awk "BEGIN { print $ours - $theirs }")"
  done
done
