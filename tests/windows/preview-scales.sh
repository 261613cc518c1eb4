#!/usr/bin/env bash
# The preview at each scale of the screen (96, 120, 144 and 192 dpi) under
# Wine and Xvfb: the window started with an archive, a PNG previewed with
# Enter, the preview made narrow and then wide again (nothing of the narrow
# layout may stay on the screen), and a text previewed. Leaves screenshots of
# the preview alone in the build folder: preview-DPIdpi.png (the picture
# once widened again) and preview-DPIdpi-text.png, and of the whole screen at
# 96 dpi with the window and the preview (preview-scales-screen.png; the two
# windows alone in readme-window.png, the README's picture).
# Usage: tests/windows/preview-scales.sh WINDOWS_BUILD
set -euo pipefail
source "$(dirname "$0")/wine-session.sh"
wine_session preview-scales "$1" display

# An archive of a picture and a text, each in a folder with a Chinese name.
mkdir -p "$work/src/角色" "$work/src/对白"
convert -size 64x48 gradient:gold-purple -fill 'rgba(0,160,255,0.5)' -draw 'circle 32,24 32,4' "$work/src/角色/hero.png"
printf '第一章\r\nHello, traveller.\r\n' | iconv -f UTF-8 -t GBK > "$work/src/对白/chapter01.txt"
wine "$build/qov.exe" pack -q "$work/src" "$work/a.qov"
title=QOV资源文件解包器
for scale in 96 120 144 192; do
  dpi "$scale"
  forget_settings
  wine "$build/qov-unpacker.exe" "$(winpath "$work/a.qov")" &
  app=$!
  wait_for "$title" 2                 # "文件分析完毕"
  focus "^$title\$"
  key Return
  wait_gone "$title" 2
  focus "^$title\$"
  # The tree's lines: the archive, 对白, chapter01.txt, 角色, hero.png.
  key Tab Tab                         # Button1, TreeView1
  key End Return                      # hero.png
  wait_for 预览 1
  sleep 1
  if [ "$scale" = 96 ]; then
    # The window and the preview together, as the README shows them.
    xwd -root -silent | xwdtopnm > "$work/screen.pnm" 2>/dev/null
    eval "$(xdotool search --onlyvisible --name "^$title\$" getwindowgeometry --shell | sed -n 1,6p)"
    left=$X top=$Y right=$((X + WIDTH)) bottom=$((Y + HEIGHT))
    eval "$(xdotool search --onlyvisible --name '^预览$' getwindowgeometry --shell | sed -n 1,6p)"
    left=$((X < left ? X : left)) top=$((Y < top ? Y : top))
    right=$((X + WIDTH > right ? X + WIDTH : right)) bottom=$((Y + HEIGHT > bottom ? Y + HEIGHT : bottom))
    pnmtopng < "$work/screen.pnm" > "$build/preview-scales-screen.png"
    pnmcut -left "$left" -top "$top" -width $((right - left)) -height $((bottom - top)) "$work/screen.pnm" \
      | pnmtopng -compression 9 > "$build/readme-window.png"
  fi
  preview=$(xdotool search --onlyvisible --name '^预览$' | head -1)
  size=$(xdotool getwindowgeometry "$preview" | awk '/Geometry/ {print $2}')
  # Narrow, then as wide again.
  xdotool windowsize "$preview" $((${size%x*} / 2)) "${size#*x}"
  sleep 1
  xdotool windowsize "$preview" "${size%x*}" "${size#*x}"
  sleep 1
  shot "preview-${scale}dpi" '^预览$'
  texts=$(wine "$build/qov-window-texts.exe" 预览 2>/dev/null | tr -d '\r')
  grep -q '大小' <<< "$texts" || fail "at $scale dpi the preview shows no summary: $texts"
  # The text: its line in the tree clicked on (the third), which the
  # preview follows.
  eval "$(xdotool search --name "^$title\$" getwindowgeometry --shell | sed -n 1,6p)"
  xdotool mousemove $((X + 80 * scale / 96)) $((Y + 176 * scale / 96)) click 1
  sleep 1
  xdotool mousemove 640 512
  shot "preview-${scale}dpi-text" '^预览$'
  kill "$app" 2>/dev/null || true
  app=""
  wineserver -k 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
done
echo "preview-scales: the preview at 96, 120, 144 and 192 dpi; screenshots in $build (preview-*dpi*.png)"
