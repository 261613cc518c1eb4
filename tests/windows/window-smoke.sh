#!/usr/bin/env bash
# The Win32 window for real, under Wine and Xvfb, used from the keyboard
# alone: an archive path and an export folder typed in, Analyse and Export
# pressed, the files on disk checked, a file previewed with Enter, then the
# close confirmation answered Cancel (the window stays) and OK (it goes);
# then the program started with an archive named on its command line; last,
# at 144 dpi (a screen scaled to 150 %), where the window must grow with the
# scale. Leaves screenshots in the build folder: the analysed window at 96
# and 144 dpi (window-analysed.png, window-144dpi.png), and the preview of a
# text, a DDS and a TGA texture (window-preview.png, preview-dds.png,
# preview-tga.png), a PNG, a JPEG and a broken JPEG through the system's
# codecs (preview-png.png, preview-jpeg.png, preview-broken.png), a PNG
# with transparent pixels (preview-clear.png), the preview following the
# tree to the next entry (preview-follow.png), the same at 144 dpi
# (preview-144dpi-bytes.png, preview-144dpi-clear.png), the find box
# (window-find.png), the entry it found (preview-found.png) and the tree's
# menu (window-menu.png). In between, an entry found, replaced and exported
# again, all from the keyboard, and the archive compared with itself before
# the replacement, at 96 and 144 dpi (window-compare.png and -144dpi.png
# with the box, -marks.png after it); and at both, the find box and the
# preview taking no input while a message box is up (window-modal.png,
# window-modal-144dpi.png), and an entry renamed in place with F2
# (window-rename.png, window-rename-144dpi.png, the editor open); the
# tree's menu at 144 dpi too (window-menu-144dpi.png); and at both, a search in the entries'
# content (在内容中查找): the find box and the files found marked in the tree
# (window-content.png, window-content-144dpi.png), then the preview of the
# first opened at the line found (preview-content.png,
# preview-content-144dpi.png).
# Usage: tests/windows/window-smoke.sh WINDOWS_BUILD
set -euo pipefail
# A display of our own. Without a window manager the keys go to the window
# under the pointer, which stays in the middle of the screen: there the
# window stands, at 96 dpi and at 144, and so do its message boxes.
source "$(dirname "$0")/wine-session.sh"
wine_session window-smoke "$1" display

# The archive, packed by qov.exe from a folder with a Chinese name in it.
mkdir -p "$work/src/资源" "$work/out"
printf 'hello' > "$work/src/资源/a.txt"
printf 'top' > "$work/src/top.txt"
# Textures as a game keeps them: a DDS (BC3) and a run-length coded TGA.
mkdir -p "$work/src/tex"
convert -size 64x48 gradient:orange-navy -fill white -draw 'circle 32,24 32,8' \
  -define dds:compression=dxt5 -define dds:mipmaps=0 "$work/src/tex/a.dds"
# (ImageMagick 6 marks its rows bottom-up unless told their real order.)
convert -size 48x48 pattern:checkerboard -fill red -draw 'rectangle 8,8 24,24' -orient TopLeft -compress RLE \
  "$work/src/tex/b.tga"
# Pictures for the system's codecs: a PNG with alpha, a JPEG, and a JPEG
# whose Huffman table claims 300 symbols (a table holds 256).
convert -size 64x48 gradient:gold-purple -fill 'rgba(0,160,255,0.5)' -draw 'circle 32,24 32,4' "$work/src/tex/c.png"
convert -size 64x48 gradient:red-blue -quality 90 "$work/src/tex/d.jpg"
{ printf '\xff\xd8\xff\xdb\x00\x43\x00'; head -c 64 /dev/zero | tr '\0' '\1'
  printf '\xff\xc0\x00\x0b\x08\x00\x10\x00\x10\x01\x01\x11\x00'
  printf '\xff\xc4\x01\x3f\x00'; head -c 14 /dev/zero; printf '\x64\xc8'; head -c 300 /dev/zero | tr '\0' '\5'
  printf '\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00'; head -c 64 /dev/zero | tr '\0' 'U'; printf '\xff\xd9'
} > "$work/src/tex/e-broken.jpg"
# A picture with transparent pixels: drawn over a checkerboard.
convert -size 64x48 xc:none -fill 'rgba(0,160,255,0.6)' -draw 'circle 40,24 40,6' -fill red -draw 'rectangle 4,4 16,16' \
  "$work/src/tex/f-clear.png"
# A long text, to be found inside by a line far down.
for n in $(seq 1 80); do
  if [ "$n" = 61 ]; then echo "line $n: the needle is here"; else echo "line $n"; fi
done > "$work/src/tex/z-story.txt"
wine "$build/qov.exe" pack -q "$work/src" "$work/a.qov"
cp "$work/a.qov" "$work/a-before.qov"   # as it was before the replacement below

title=QOV资源文件解包器
# Alt+F4, then OK on the confirmation: the program ends.
close_with_ok() {  # WHAT (for the message)
  key alt+F4
  wait_for 提示 1
  key Return
  wait_ended "OK did not close $1"
}

wine "$build/qov-unpacker.exe" &
app=$!
wait_for "$title" 1
sleep 1
size96=$(size_of "$title")
# Edit1 has the focus at the start.
type_text "$(winpath "$work/a.qov")"
key Tab Tab Tab                       # Button1, TreeView1, Edit2
type_text "$(winpath "$work/out")"
key Tab Tab                           # Button2, Button3 (Analyse)
key space
wait_for "$title" 2                   # "文件分析完毕"
key Return
wait_gone "$title" 2
sleep 0.5
shot window-analysed
key Tab                               # Button4 (Export): the focus came back to Analyse
key space
wait_for "$title" 2                   # "导出完毕！"
key Return
wait_gone "$title" 2
[ "$(cat "$work/out/资源/a.txt" 2>/dev/null)" = hello ] || fail "the export did not write 资源/a.txt"
[ "$(cat "$work/out/top.txt" 2>/dev/null)" = top ] || fail "the export did not write top.txt"

# Back to the tree (Button3, Button2, Edit2, TreeView1), its last line (a
# file, whichever order the pack chose), Enter: the preview.
key shift+Tab shift+Tab shift+Tab shift+Tab
key End Return
wait_for 预览 1
sleep 0.5
shot window-preview
click_tree_line() { click_in_window 80 "$1"; }  # DISTANCE: from the window's top to the line's middle
close_preview() {
  # The preview stands beside the window, not under the pointer: the
  # pointer goes over it and clicks it (the keys stay in the tree until the
  # preview is clicked) for the key, then back.
  local X Y WIDTH HEIGHT SCREEN WINDOW pointer
  pointer=$(xdotool getmouselocation --shell | sed -n 1,2p | tr '\n' ' ')
  # The window may exist a moment before it is shown.
  for _ in $(seq 50); do xdotool search --onlyvisible --name '^预览$' >/dev/null 2>&1 && break; sleep 0.1; done
  X="" WIDTH=""
  eval "$(xdotool search --onlyvisible --name '^预览$' getwindowgeometry --shell 2>/dev/null | sed -n 1,6p)"
  [ -n "$X" ] || fail "the preview was never shown"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
  sleep 0.2
  key Escape
  eval "$pointer"
  xdotool mousemove "$X" "$Y"
  for _ in $(seq 50); do xdotool search --onlyvisible --name '^预览$' >/dev/null 2>&1 || break; sleep 0.1; done
  xdotool search --onlyvisible --name '^预览$' >/dev/null 2>&1 && fail "Escape did not close the preview"
  # Without a window manager nobody hands the X focus back once the preview
  # has gone (the program activates its main window, but only a window
  # manager moves the X focus): do it as one would.
  xdotool windowfocus --sync "$(xdotool search --name "^$title\$" | head -1)"
  sleep 0.5
}
close_preview
# The textures: the tree's lines are the archive, tex, a.dds, b.tga, ...
key Home Down Down Return
wait_for 预览 1
sleep 0.5
shot preview-dds
close_preview
key Down Return
wait_for 预览 1
sleep 0.5
shot preview-tga
close_preview
# Through the Windows Imaging Component, off the window's thread: the next
# line's preview, the screen kept in SHOT, the window still there.
preview_next() {  # SHOT
  key Down Return
  wait_for 预览 1
  sleep 1
  kill -0 "$app" 2>/dev/null || fail "the preview of $1 took the window down"
  shot "$1"
  close_preview
}
preview_next preview-png
preview_next preview-jpeg
preview_next preview-broken
# While the preview is open it follows the tree. Enter left the keys in the
# tree: Up goes to the line above (from the transparent picture to the
# broken JPEG's bytes), and the preview shows it.
key Down Return
wait_for 预览 1
sleep 1
shot preview-clear
key Up                                # e-broken.jpg
sleep 0.5
xdotool search --onlyvisible --name '^预览$' >/dev/null 2>&1 || fail "the preview closed when the tree's choice moved"
wine "$build/qov-window-texts.exe" 预览 2>/dev/null | grep -q 'e-broken\.jpg' \
  || fail "the keys did not stay in the tree after Enter: the preview shows $(wine "$build/qov-window-texts.exe" 预览 2>/dev/null | head -2)"
shot preview-follow
close_preview

# Find and replace from the keyboard. Ctrl+F (from Edit2) opens the find
# box; the name typed and Enter choose its file in the tree, Escape hides
# the box and leaves the focus on that file: Enter previews it. Then the
# tree's menu (Shift+F10) and its fifth line, 替换…: the new file's path
# typed in the open dialog (titled with the entry's name), the archive
# itself kept in the save dialog and its replacement confirmed. The window analyses the archive again and says
# so; an export then writes the new content.
wait_re() {  # REGEX COUNT: until COUNT visible windows have a name matching it
  for _ in $(seq 300); do
    [ "$(xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l)" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "no window named like $1 (wanted $2)"
}
printf 'replaced from the window' > "$work/new.txt"
key Tab                               # from the tree to Edit2
key ctrl+f
wait_re '^查找$' 1
focus '^查找$'
type_text "TOP.TXT"
key Return
sleep 0.5
shot window-find
key Escape
focus "^$title\$"
key Return
wait_for 预览 1
sleep 0.5
shot preview-found
close_preview
focus "^$title\$"
key shift+F10
sleep 0.3
shot window-menu
key Down Down Down Down Down Return
open_re='^替换 top\.txt$' save_re='^保存替换后的资源文件$'
wait_re "$open_re" 1
focus "$open_re"
type_text "$(winpath "$work/new.txt")"
key Return
wait_re "$save_re" 1
focus "$save_re"
key Return
# The archive exists: replace it? (Wine captions that box with the save
# dialog's title: the second window of that name, the last made.)
wait_re "$save_re" 2
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name "$save_re" | tail -1)"
sleep 0.3
key Return
wait_for "$title" 2                   # replaced, and analysed again
focus "^$title\$"
key Return
wait_gone "$title" 2
[ "$(wine "$build/qov.exe" cat "$(winpath "$work/a.qov")" top.txt)" = "replaced from the window" ] \
  || fail "the replacement did not reach the archive"
focus "^$title\$"
key Tab Tab Tab Tab                   # from the tree: Edit2, Button2, Button3, Button4
key space
wait_for "$title" 2                   # "导出完毕！"
key Return
wait_gone "$title" 2
[ "$(cat "$work/out/top.txt" 2>/dev/null)" = "replaced from the window" ] || fail "the export did not write the new top.txt"
key shift+Tab shift+Tab shift+Tab shift+Tab   # back to the tree

# 比较… (the menu's thirteenth line) with the archive as it was before the
# replacement: the tree marks top.txt changed, and a box says so. SHOT
# keeps the screen with the box, SHOT's -marks twin the tree after it.
compare_before() {  # SHOT
  key shift+F10
  key Down Down Down Down Down Down Down Down Down Down Down Down Down Return
  wait_re '^选择要比较的资源文件$' 1
  focus '^选择要比较的资源文件$'
  type_text "$(winpath "$work/a-before.qov")"
  key Return
  wait_for "$title" 2                 # "比较完毕……改动 1 个……"
  sleep 1
  shot "$1"
  focus "^$title\$"
  key Return
  wait_gone "$title" 2
  focus "^$title\$"
  sleep 0.5
  shot "$1-marks"
}
compare_before window-compare

# While a message box is up (here the close confirmation) the find box and
# the preview take neither keys nor clicks, as the main window does not
# (and as Qt's modal boxes block every window): a click in the find box's
# text and keys typed, a click on its 下一个 and one on the preview's
# 以字节查看 change nothing (the find box's line still says which match it
# is on; the button keeps its caption). Once the box has gone both take
# clicks and keys again. SHOT keeps the screen with the box up; SCALE is the screen's, in
# percent. Starts and ends with the keys in the tree.
find_texts() { wine "$build/qov-window-texts.exe" 查找 2>/dev/null | tr -d '\r'; }
preview_texts() { wine "$build/qov-window-texts.exe" 预览 2>/dev/null | tr -d '\r'; }
modal_check() {  # SHOT SCALE
  local X Y WIDTH HEIGHT SCREEN WINDOW pointer found shown
  key End Return                        # the last line: 资源/a.txt
  wait_re '^预览$' 1
  click_tree_line $((75 * $2 / 100))    # Edit2: the keys stay with the preview otherwise
  key ctrl+f
  wait_re '^查找$' 1
  focus '^查找$'
  type_text ".txt"                      # top.txt and 资源/a.txt
  key Return
  found=$(find_texts)
  grep -qP '^0\tStatic\t第 ' <<< "$found" || fail "the find box does not say what it found: $found"
  shown=$(preview_texts)
  grep -qP '^0\tButton\t以字节查看$' <<< "$shown" || fail "the preview shows no text: $shown"
  click_tree_line $((75 * $2 / 100))    # Edit2, off the tree, which keeps Alt+F4 under Wine
  key alt+F4
  wait_for 提示 1
  pointer=$(xdotool getmouselocation --shell | sed -n 1,2p | tr '\n' ' ')
  eval "$(xdotool search --onlyvisible --name '^查找$' getwindowgeometry --shell | sed -n 1,6p)"
  xdotool mousemove $((X + 201 * $2 / 100)) $((Y + 18 * $2 / 100)) click 1   # its text
  sleep 0.3
  type_text "42"
  [ "$(find_texts)" = "$found" ] || fail "the find box took keys under a message box: $(find_texts)"
  xdotool mousemove $((X + 284 * $2 / 100)) $((Y + 74 * $2 / 100)) click 1   # 下一个
  sleep 0.5
  [ "$(find_texts)" = "$found" ] || fail "the find box took a click under a message box: $(find_texts)"
  eval "$(xdotool search --onlyvisible --name '^预览$' getwindowgeometry --shell | sed -n 1,6p)"
  xdotool mousemove $((X + WIDTH - 184 * $2 / 100)) $((Y + 20 * $2 / 100)) click 1   # 以字节查看
  sleep 0.5
  [ "$(preview_texts)" = "$shown" ] || fail "the preview took a click under a message box: $(preview_texts)"
  eval "$pointer"
  xdotool mousemove "$X" "$Y"
  shot "$1"
  focus '^提示$'
  key Escape                            # Cancel: the window stays
  wait_gone 提示 1
  [ "$(windows "$title")" -ge 1 ] || fail "Cancel closed the window"
  # Input again: the click turns the preview's button to 以文本查看.
  pointer=$(xdotool getmouselocation --shell | sed -n 1,2p | tr '\n' ' ')
  eval "$(xdotool search --onlyvisible --name '^预览$' getwindowgeometry --shell | sed -n 1,6p)"
  xdotool mousemove $((X + WIDTH - 184 * $2 / 100)) $((Y + 20 * $2 / 100)) click 1
  sleep 0.5
  grep -qP '^0\tButton\t以文本查看$' <<< "$(preview_texts)" \
    || fail "the preview took no click once the message box had gone: $(preview_texts)"
  eval "$pointer"
  xdotool mousemove "$X" "$Y"
  close_preview
  eval "$(xdotool search --onlyvisible --name '^查找$' getwindowgeometry --shell | sed -n 1,6p)"
  xdotool mousemove $((X + 201 * $2 / 100)) $((Y + 18 * $2 / 100)) click 1
  sleep 0.3
  eval "$pointer"
  xdotool mousemove "$X" "$Y"
  focus '^查找$'
  key Escape                            # the keys to the match in the tree
  for _ in $(seq 50); do xdotool search --onlyvisible --name '^查找$' >/dev/null 2>&1 || break; sleep 0.1; done
  xdotool search --onlyvisible --name '^查找$' >/dev/null 2>&1 && fail "the find box took no keys once the message box had gone"
  focus "^$title\$"
}
modal_check window-modal 100

# 重命名 in place: F2 on the tree's last line (资源/a.txt) opens its label's
# editor with the name chosen; the name typed and Enter rename the entry,
# and the window, having written the archive and analysed it again, says
# so. SHOT keeps the screen with the editor open. Starts and ends with the
# keys in the tree.
rename_in_place() {  # SHOT NEW
  key End F2
  sleep 0.5
  shot "$1"
  type_text "$2"
  key Return
  wait_for "$title" 2                   # "重命名完毕……"
  focus "^$title\$"
  key Return
  wait_gone "$title" 2
  wine "$build/qov.exe" list -1 "$(winpath "$work/a.qov")" | tr -d '\r' | grep -qxF "资源\\$2" \
    || fail "the rename in place did not reach the archive: $(wine "$build/qov.exe" list -1 "$(winpath "$work/a.qov")")"
}
rename_in_place window-rename b.txt

# A name refused (a '..' in it) is said in one warning box, once, and the
# archive is left as it was.
main=$(xdotool search --onlyvisible --name "^$title\$" | head -1)
key End F2
type_text "../x.txt"
key Return
wait_for "$title" 2                   # "没有重命名，资源文件保持原样。……"
sleep 1.5
boxes=$(xdotool search --onlyvisible --name "^$title\$" | grep -vx "$main" || true)
[ "$(wc -l <<< "$boxes")" -eq 1 ] || fail "the refused rename was said $(wc -l <<< "$boxes") times"
pointer=$(xdotool getmouselocation --shell | sed -n 1,2p | tr '\n' ' ')
eval "$(xdotool getwindowgeometry --shell "$boxes" | sed -n 1,6p)"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool windowfocus --sync "$boxes"
key Return
eval "$pointer"
xdotool mousemove "$X" "$Y"
for _ in $(seq 30); do xdotool search --name "^$title\$" | grep -qx "$boxes" || break; sleep 0.1; done
xdotool search --name "^$title\$" | grep -qx "$boxes" && fail "the warning of the refused rename took no Return"
wine "$build/qov.exe" list -1 "$(winpath "$work/a.qov")" | tr -d '\r' | grep -qxF "资源\\b.txt" \
  || fail "the refused rename changed the archive"

# 在内容中查找: the text typed, Tab to the box, Space ticks it, Enter
# searches the entries; the file found is marked [含] and chosen. Escape
# leaves the keys on it, Enter previews it at the line found. SHOT keeps
# the screen with the marks, its preview- twin the preview. Starts and ends
# with the keys in the tree.
content_find() {  # SHOT
  local found
  key ctrl+f
  wait_re '^查找$' 1
  focus '^查找$'
  type_text "needle"
  key Tab space Return
  sleep 1
  found=$(find_texts)
  grep -qP '^0\tStatic\t第 1 个，共 1 个$' <<< "$found" || fail "the search in the content found no file: $found"
  shot "window-$1"
  key Escape
  for _ in $(seq 50); do xdotool search --onlyvisible --name '^查找$' >/dev/null 2>&1 || break; sleep 0.1; done
  focus "^$title\$"
  key Return
  wait_re '^预览$' 1
  sleep 1
  shot "preview-$1"
  close_preview
}
content_find content

# The focus is back in the tree; under Wine the tree view keeps Alt+F4 to
# itself, so ask from the next control (Edit2).
key Tab

# Closing asks; Cancel keeps the window, OK closes it.
key alt+F4
wait_for 提示 1
key Escape
wait_gone 提示 1
[ "$(windows "$title")" -ge 1 ] || fail "Cancel closed the window"
close_with_ok "the window"

# As a file manager starts it: the archive on the command line is analysed
# once the window is shown.
wine "$build/qov-unpacker.exe" "$(winpath "$work/a.qov")" &
app=$!
wait_for "$title" 2                   # "文件分析完毕"
key Return
wait_gone "$title" 2
close_with_ok "the window started with an archive"

# On a screen scaled to 150 %: the window is laid out anew, half as large again.
dpi 144
forget_settings
wine "$build/qov-unpacker.exe" "$(winpath "$work/a.qov")" &
app=$!
wait_for "$title" 2
key Return
wait_gone "$title" 2
sleep 0.5
size144=$(size_of "$title")
shot window-144dpi
key Tab Tab                           # Button1, TreeView1
compare_before window-compare-144dpi
modal_check window-modal-144dpi 150
key shift+F10
sleep 0.3
shot window-menu-144dpi
key Escape
rename_in_place window-rename-144dpi c.txt
content_find content-144dpi
key Tab                               # off the tree, which keeps Alt+F4 under Wine
w96=${size96%x*} h96=${size96#*x} w144=${size144%x*} h144=${size144#*x}
[ $((w144 * 100 / w96)) -ge 140 ] && [ $((h144 * 100 / h96)) -ge 140 ] \
  || fail "at 144 dpi the window is $size144, at 96 dpi $size96: it did not grow with the scale"
# The preview at this scale: the broken JPEG's bytes (the tree clicked on,
# at its first line), then, following the tree, the transparent picture.
click_tree_line 216                   # its first line
key Home Down Down Down Down Down Down Return
wait_for 预览 1
sleep 1
shot preview-144dpi-bytes
click_tree_line 370                   # e-broken.jpg's line at 144 dpi: the keys in the tree
key Down                              # f-clear.png
sleep 1
shot preview-144dpi-clear
key Return
close_preview
key Tab                               # Alt+F4 from Edit2, as above
close_with_ok "the window at 144 dpi"
echo "window-smoke: typed, analysed, exported, previewed and closed; opened with an archive; at 144 dpi $size144 (96 dpi: $size96); screenshots in $build"
