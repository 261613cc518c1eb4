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
source "$(dirname "$0")/wine-session.sh"
wine_session window-english "$1" display

# The screen with the open menu on it: Xvfb's root shows a menu's window
# black, so its own picture is laid over it where it stands.
shot_menu() {  # NAME
  local menu x y
  sleep 0.5
  shot "$1"
  menu=$(xwininfo -root -tree | grep '(has no name): ("qov-unpacker.exe"' | grep -v ' 1x1+' | awk '{print $1; exit}')
  [ -n "$menu" ] || fail "no menu shown"
  x=$(xwininfo -id "$menu" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$menu" | awk '/Absolute upper-left Y/ {print $4}')
  xwd -id "$menu" -silent | xwdtopnm 2>/dev/null | pnmtopng > "$work/menu.png"
  convert "$build/$1.png" "$work/menu.png" -geometry "+$x+$y" -composite "$build/$1.png"
}
click_tree_line() { click_in_window 80 "$1"; }  # DISTANCE: from the window's top to the line's middle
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
  wait_ended "OK did not close the window"
}

mkdir -p "$work/src/tex"
printf 'hello\nworld\n' > "$work/src/readme.txt"
printf 'top' > "$work/src/top.txt"
convert -size 64x48 gradient:orange-navy "$work/src/tex/a.png"
wine "$build/qov.exe" pack -q "$work/src" "$work/a.qov"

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
sleep 0.5
shot preview-english
click_tree_line 162                   # the keys are the tree's, the preview stays
sleep 0.5
shot window-english
key shift+F10
shot_menu window-english-menu
key Escape
close_with_ok Notice

# Remembered: the next start speaks English, here at 144 dpi.
dpi 144
start "$english"
key Home Down
sleep 0.5
shot window-english-144dpi
focus "^$english\$"
key shift+F10
shot_menu window-english-menu-144dpi
key Escape
close_with_ok Notice
echo "window-english: chosen at once, remembered at the next start; screenshots in $build"
