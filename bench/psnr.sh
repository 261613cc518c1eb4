#!/usr/bin/env bash
# How well `qov replace` encodes BC1 (DXT1) and BC3 (DXT5): PSNR of its
# round trip (PNG -> the entry's DDS -> decoded by our reader) beside
# ImageMagick's own DDS writer on the same pictures, decoded by the same
# reader. The pictures are made with ImageMagick: gradients, plasma, noise,
# text and hard edges, with an alpha channel for DXT5; 256 to 1024 pixels.
# Then BC7, which ImageMagick does not write, on those and on two of 2048
# pixels (one a plasma alone): our PSNR, opaque and with alpha, beside that
# of the qov named by QOV_BEFORE (an earlier build) when given, and the time
# of replacing a 2048-pixel BC7 entry over that of a DXT1 one, in one
# hyperfine run (medians of $RUNS, 5 by default).
# Usage: [QOV_BEFORE=OLD/qov] [RUNS=N] bench/psnr.sh   (pictures kept in bench/work/psnr, or $QOV_BENCH_DIR/psnr)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh imagemagick fonts-wqy-microhei hyperfine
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
picture plasma2048 2048 41
if [ ! -f plain2048.png ]; then
  convert -size 2048x2048 -seed 5 plasma:fractal -depth 8 -alpha off plain2048.png
  convert plain2048.png \( -size 2048x2048 radial-gradient:white-black \) \
    -alpha off -compose copy_opacity -composite -depth 8 plain2048-alpha.png
fi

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

# bc7 NAME: a BC7 texture of the picture's size (ImageMagick's DXT5 one,
# whose blocks are as large, under a DX10 header naming BC7).
bc7() {
  local dxt5=im-$1-dxt5.dds
  [ -f "$dxt5" ] || convert "$1-alpha.png" -define dds:compression=dxt5 -define dds:mipmaps=0 "$dxt5"
  { head -c 84 "$dxt5"; printf 'DX10'; head -c 128 "$dxt5" | tail -c 40
    printf '\x62\0\0\0\x03\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0'; tail -c +129 "$dxt5"; } > "$1-bc7.dds"
}
# replaced QOV ARCHIVE TEXTURE PICTURE: the texture as an archive's entry,
# replaced by the picture.
replaced() {
  rm -rf tree && mkdir tree && cp "$3" tree/t.dds
  "$1" pack -q tree "$2"
  "$1" replace -q "$2" t.dds "$4" 2>/dev/null
}

before=${QOV_BEFORE:-}
echo
printf '%-16s %-5s %10s %10s %8s\n' picture kind "qov (dB)" "before" "gain"
for name in plasma256 plasma512 plasma1024 plasma2048 plain2048; do
  bc7 "$name"
  for kind in bc7 bc7a; do
    src=$name.png channels=rgb
    [ "$kind" = bc7a ] && src=$name-alpha.png channels=rgba
    replaced "$qov" a.qov "$name-bc7.dds" "$src"
    "$qov" cat a.qov t.dds > "qov-$name-$kind.dds"
    ours=$("$psnr" "$src" "qov-$name-$kind.dds" $channels)
    if [ -n "$before" ]; then
      replaced "$before" b.qov "$name-bc7.dds" "$src"
      "$before" cat b.qov t.dds > "before-$name-$kind.dds"
      theirs=$("$psnr" "$src" "before-$name-$kind.dds" $channels)
      printf '%-16s %-5s %10s %10s %8.2f\n' "$name" "$kind" "$ours" "$theirs" "$(awk "BEGIN { print $ours - $theirs }")"
    else
      printf '%-16s %-5s %10s %10s %8s\n' "$name" "$kind" "$ours" - -
    fi
  done
done

# The time of a replace into BC7 over that into DXT1, the same picture.
runs=${RUNS:-5}
for name in plasma2048 plain2048; do
  replaced "$qov" bc7.qov "$name-bc7.dds" "$name.png"
  [ -f "im-$name-dxt1.dds" ] || convert "$name.png" -define dds:compression=dxt1 -define dds:mipmaps=0 "im-$name-dxt1.dds"
  replaced "$qov" dxt1.qov "im-$name-dxt1.dds" "$name.png"
  args=(-n "qov BC7" "'$qov' replace -q bc7.qov t.dds $name.png" -n "qov DXT1" "'$qov' replace -q dxt1.qov t.dds $name.png")
  if [ -n "$before" ]; then
    replaced "$before" before.qov "$name-bc7.dds" "$name.png"
    args+=(-n "before BC7" "'$before' replace -q before.qov t.dds $name.png")
  fi
  echo
  echo "== replace $name.png (2048 x 2048, one level) =="
  hyperfine --style none --runs "$runs" --warmup 1 --export-csv times.csv "${args[@]}" >/dev/null
  awk -F, 'NR == 1 { next } { name[NR] = $1; median[NR] = $4 * 1000 } $1 == "qov DXT1" { dxt1 = $4 * 1000 }
    END { for (i = 2; i <= NR; i++) printf "  %-12s %8.0f ms %6.2f x DXT1\n", name[i], median[i], median[i] / dxt1 }' times.csv
done
