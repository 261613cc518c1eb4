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
# Then (section rounds) a texture edited again and again as a modder does:
# exported (extract --convert), a label painted on it, put back (replace),
# 5 times over; the PSNR after rounds 1, 2 and 5 against the texture as
# first exported with the label painted, for DXT1, DXT5 and BC7 of 1024
# pixels, and that of QOV_BEFORE's rounds; then the time (hyperfine
# medians of $RUNS) and the most memory (/usr/bin/time -v) of putting such
# a texture of 2048 pixels and 12 levels back, by this qov and QOV_BEFORE.
# Usage: [QOV_BEFORE=OLD/qov] [RUNS=N] bench/psnr.sh [im] [bc7] [rounds]   (all three by default; pictures kept in
# bench/work/psnr, or $QOV_BENCH_DIR/psnr; QOV_BENCH_NO_BUILD=1 takes build/ as it is)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh imagemagick fonts-wqy-microhei hyperfine
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[ "${QOV_BENCH_NO_BUILD:-}" = 1 ] || QOV_BUILD_TARGETS="qov qov-psnr" scripts/build.sh >/dev/null
sections=" ${*:-im bc7 rounds} "
want() { [[ $sections == *" $1 "* ]]; }
runs=${RUNS:-5}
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

if want im; then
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
fi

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
if want bc7; then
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
fi

# rounds QOV KIND TEXTURE: the texture (an entry of its own archive) round
# trips 5 times, the label painted on each time; the PSNR (over RGB)
# against paint.png after rounds 1, 2 and 5, on one line.
paint() {
  convert "$1" +antialias -fill '#c02818' -stroke none -draw 'rectangle 96,96 607,191' \
    -fill white -font "$font" -pointsize 64 -annotate +120+168 '新的名字 NEW' "$2"
}
rounds() {
  local qov=$1 kind=$2 texture=$3 line=
  rm -rf tree out && mkdir tree && cp "$texture" tree/t.dds
  "$qov" pack -q tree r.qov
  for round in 1 2 3 4 5; do
    rm -rf out
    "$qov" extract -q --convert r.qov out
    paint out/t.dds.png edited.png
    "$qov" replace -q r.qov t.dds edited.png 2>/dev/null
    "$qov" cat r.qov t.dds > "round-$kind.dds"
    case $round in 1 | 2 | 5) line+=$(printf ' %8s' "$("$psnr" paint-$kind.png "round-$kind.dds")") ;; esac
  done
  echo "$line"
}
if want rounds; then
  echo
  echo "== a label painted on a 1024-pixel texture, exported and put back again and again: PSNR after round 1, 2, 5 =="
  [ -f im-plasma1024-dxt1.dds ] || convert plasma1024.png -define dds:compression=dxt1 -define dds:mipmaps=0 im-plasma1024-dxt1.dds
  [ -f im-plasma1024-dxt5.dds ] || convert plasma1024-alpha.png -define dds:compression=dxt5 -define dds:mipmaps=0 im-plasma1024-dxt5.dds
  # BC7: ours of the picture, put into a BC7 entry once.
  bc7 plasma1024
  replaced "$qov" r.qov plasma1024-bc7.dds plasma1024.png
  "$qov" cat r.qov t.dds > start-plasma1024-bc7.dds
  for kind in dxt1 dxt5 bc7; do
    texture=im-plasma1024-$kind.dds
    [ $kind = bc7 ] && texture=start-plasma1024-bc7.dds
    # What the modder means: the texture as exported, the label painted.
    rm -rf tree out && mkdir tree && cp "$texture" tree/t.dds
    "$qov" pack -q tree r.qov
    "$qov" extract -q --convert r.qov out
    paint out/t.dds.png paint-$kind.png
    printf '%-5s %-8s%s\n' "$kind" now "$(rounds "$qov" $kind "$texture")"
    [ -n "$before" ] && printf '%-5s %-8s%s\n' "$kind" before "$(rounds "$before" $kind "$texture")"
  done

  # The time and memory of one put back, 2048 pixels with all 12 levels.
  [ -f im-plasma2048-dxt5-mips.dds ] ||
    convert plasma2048-alpha.png -define dds:compression=dxt5 -define dds:mipmaps=11 im-plasma2048-dxt5-mips.dds
  mips=im-plasma2048-dxt5-mips.dds
  { head -c 84 $mips; printf 'DX10'; head -c 128 $mips | tail -c 40
    printf '\x62\0\0\0\x03\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0'; tail -c +129 $mips; } > plasma2048-bc7-mips.dds
  rm -rf tree out && mkdir tree && cp $mips tree/dxt5.dds && cp plasma2048-bc7-mips.dds tree/bc7.dds
  "$qov" pack -q tree big.qov
  "$qov" replace -q big.qov bc7.dds plasma2048.png 2>/dev/null  # a real BC7 texture, ours
  "$qov" extract -q --convert big.qov out
  args=()
  for kind in dxt5 bc7; do
    paint out/$kind.dds.png edited-$kind.png
    args+=(-n "now $kind" "'$qov' replace -q -o now.qov big.qov $kind.dds edited-$kind.png")
    [ -n "$before" ] && args+=(-n "before $kind" "'$before' replace -q -o before.qov big.qov $kind.dds edited-$kind.png")
  done
  echo
  echo "== the label put back on a 2048-pixel texture of 12 levels =="
  hyperfine --style none --runs "$runs" --warmup 1 --export-csv times.csv "${args[@]}" >/dev/null
  awk -F, 'NR > 1 { printf "  %-12s %8.0f ms\n", $1, $4 * 1000 }' times.csv
  for kind in dxt5 bc7; do
    for who in now before; do
      q=$qov
      [ $who = before ] && { [ -n "$before" ] || continue; q=$before; }
      rss=$(/usr/bin/time -v "$q" replace -q -o $who.qov big.qov $kind.dds edited-$kind.png 2>&1 |
        awk '/Maximum resident/ { print $6 }')
      printf '  %-12s %8d KiB at most\n' "$who $kind" "$rss"
    done
  done
fi
