#!/usr/bin/env bash
# The Win32 window in English, under Wine and Xvfb, from the keyboard: the
# language chosen in the tree's menu (语言 / Language, English) renames the
# window and the open preview at once, and the next start, at 144 dpi,
# speaks English from the first; its confirmation box too. Leaves screenshots in the build folder:
# the window with its preview beside it just after the choice
# (preview-english.png) and with its menu at 96 dpi (window-english.png,
# window-english-menu.png), and the window and its menu at 144 dpi
# (window-english-144dpi.png, window-english-menu-144dpi.png).
# Usage: tests/windows/window-english.sh WINDOWS_BUILD
set -euo pipefail
build=$(realpath "$1")
export WINEPREFIX=$build/wine WINEDEBUG=-all
work=$(mktemp -d)
xvfb=""
app=""
dpi() {  # the prefix's screen scale, in dots per inch
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver --wait
}
forget_settings() {
  wine reg delete 'HKCU\Software\QOV Unpacker' /f >/dev/null 2>&1 || true
  wineserver --wait
}
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  dpi 96
  forget_settings
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  xwd -root -silent 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng > "$build/window-english-failed.png" 2>/dev/null || true
  echo "window-english: $* (the screen then: $build/window-english-failed.png)" >&2
  exit 1
}
source "$(dirname "$0")/wine-fonts.sh"
source "$(dirname "$0")/xvfb.sh"
start_xvfb 121 150

shot() { sleep 0.5; xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$build/$1.png"; }
# The screen with the open menu on it: Xvfb's root shows a menu's window
# black, so its own picture is laid over it where it stands.
shot_menu() {  # NAME
  local menu x y
  shot "$1"
  menu=$(xwininfo -root -tree | grep '(has no name): ("qov-unpacker.exe"' | grep -v ' 1x1+' | awk '{print $1; exit}')
  [ -n "$menu" ] || fail "no menu shown"
  x=$(xwininfo -id "$menu" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$menu" | awk '/Absolute upper-left Y/ {print $4}')
  xwd -id "$menu" -silent | xwdtopnm 2>/dev/null | pnmtopng > "$work/menu.png"
  convert "$build/$1.png" "$work/menu.png" -geometry "+$x+$y" -composite "$build/$1.png"
}
windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
wait_for() {  # NAME COUNT
  for _ in $(seq 600); do
    [ "$(windows "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "no window named $1 (wanted $2)"
}
wait_gone() {  # NAME COUNT: until fewer than COUNT
  for _ in $(seq 200); do
    [ "$(windows "$1")" -lt "$2" ] && return 0
    sleep 0.1
  done
  fail "the window named $1 stayed"
}
key() { xdotool key --delay 50 "$@"; sleep 0.3; }
# Without a window manager, the X focus is handed to a window as one would.
focus_on() { xdotool windowfocus --sync "$(xdotool search --onlyvisible --name "^$1\$" | head -1)"; sleep 0.3; }
winpath() { echo "Z:${1//\//\\}"; }
click_tree_line() {  # DISTANCE: from the top of the main window's client area to the line's middle
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool search --onlyvisible --name "^$title\$" getwindowgeometry --shell | sed -n 1,6p)"
  local pointer
  pointer=$(xdotool getmouselocation --shell | sed -n 1,2p | tr '\n' ' ')
  xdotool mousemove $((X + 80)) $((Y + $1)) click 1
  sleep 0.5
  # Back where it was: without a window manager the keys go to the window
  # under the pointer.
  eval "$pointer"
  xdotool mousemove "$X" "$Y"
}
# Started with the archive: its analysis says so in a box, answered.
start() {  # TITLE
  wine "$build/qov-unpacker.exe" "$(winpath "$work/a.qov")" &
  app=$!
  wait_for "$1" 2
  key Return
  wait_gone "$1" 2
  sleep 0.5
  key Tab Tab                         # Button1, TreeView1
}
close_with_ok() {  # CAPTION of the confirmation
  key Tab                             # off the tree, which keeps Alt+F4 under Wine
  key alt+F4
  wait_for "$1" 1
  key Return
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "OK did not close the window"
  app=""
}

mkdir -p "$work/src/tex"
printf 'hello\nworld\n' > "$work/src/readme.txt"
printf 'top' > "$work/src/top.txt"
convert -size 64x48 gradient:orange-navy "$work/src/tex/a.png"
wine "$build/qov.exe" pack -q "$work/src" "$work/a.qov"
forget_settings
dpi 96

english="QOV Unpacker"
title=QOV资源文件解包器
start "$title"
key Home Down Return                  # readme.txt previewed, in Chinese
wait_for 预览 1
click_tree_line 162                   # readme.txt again: the keys are the tree's
# The menu's last line is the language's; its second language English. The
# window and the open preview speak it at once.
key shift+F10 Up Right Down Return
wait_for "$english" 1
wait_for Preview 1
title=$english
shot preview-english
click_tree_line 162                   # the keys are the tree's, the preview stays
shot window-english
key shift+F10
shot_menu window-english-menu
key Escape
close_with_ok Notice

# Remembered: the next start speaks English, here at 144 dpi.
dpi 144
start "$english"
key Home Down
shot window-english-144dpi
focus_on "$english"
key shift+F10
shot_menu window-english-menu-144dpi
key Escape
close_with_ok Notice
echo "window-english: chosen at once, remembered at the next start; screenshots in $build"
