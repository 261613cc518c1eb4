#!/usr/bin/env bash
# The players' patcher for real, under Wine: made by `qov.exe patch create
# --exe` from two archives packed by qov.exe, then run with /S on copies of
# the original beside it (applied, with the original kept; applied again:
# already applied; an archive whose patched entry differs: conflicts,
# nothing written; a patcher cut short: refused), and with its window
# under Xvfb at 96 and 144 dpi: at 96 the patch applied from the keyboard, then
# 还原. Leaves screenshots in the build folder: patcher-96dpi.png,
# patcher-applied.png, patcher-restore.png, patcher-144dpi.png.
# Usage: tests/windows/patcher.sh WINDOWS_BUILD
set -euo pipefail
source "$(dirname "$0")/wine-session.sh"
wine_session patcher "$1" display
qov() { wine "$build/qov.exe" "$@"; }
entry() {  # ARCHIVE NAME: the entry's data
  qov cat "$(winpath "$1")" "$2"
}

# The original, and the modified archive: one text changed, one added.
mkdir -p "$work/src/text" "$work/game"
printf 'hello' > "$work/src/text/a.txt"
printf 'keep' > "$work/src/b.txt"
qov pack -q "$(winpath "$work/src")" "$(winpath "$work/game/data.qov")"
cp -r "$work/src" "$work/mod"
printf 'bonjour' > "$work/mod/text/a.txt"
printf 'new' > "$work/mod/c.txt"
qov pack -q --like "$(winpath "$work/game/data.qov")" "$(winpath "$work/mod")" "$(winpath "$work/mod.qov")"
cp "$work/game/data.qov" "$work/original.qov"

qov patch create --exe "$(winpath "$work/fix.exe")" "$(winpath "$work/game/data.qov")" "$(winpath "$work/mod.qov")" \
  || fail "patch create --exe failed"
[ -f "$work/fix.exe" ] || fail "no fix.exe"
cmp -s -n "$(stat -c %s "$build/qov-patcher.exe")" "$build/qov-patcher.exe" "$work/fix.exe" \
  || fail "fix.exe does not start with the stub"
wrestool -l "$work/fix.exe" | grep -q 'type=14' || fail "fix.exe has no icon"
wrestool -x --raw --type=24 "$work/fix.exe" | grep -q 'PerMonitorV2' || fail "the patcher is not per-monitor DPI aware"
if x86_64-w64-mingw32-objdump -p "$build/qov-patcher.exe" | grep 'DLL Name' | grep -qiE 'libstdc|libgcc|libwinpthread'; then
  fail "the patcher needs a run-time DLL of the compiler"
fi

# Silent, beside the archive it was made against: applied, the original kept.
cp "$work/fix.exe" "$work/game/"
status=0; wine "$work/game/fix.exe" /S || status=$?
[ "$status" = 0 ] || fail "/S exited $status, not 0"
# What Wine itself says on its standard error (a drive it cannot label,
# say) is no part of the entry: it is kept apart and shown on failure.
got=$(entry "$work/game/data.qov" 'text\a.txt' 2>"$work/said") || true
[ "$got" = bonjour ] || fail "the entry was not patched: $got ($(cat "$work/said"))"
got=$(entry "$work/game/data.qov" c.txt 2>"$work/said") || true
[ "$got" = new ] || fail "the entry was not added: $got ($(cat "$work/said")); qov lists: $(qov list -1 "$(winpath "$work/game/data.qov")" 2>&1)"
cmp -s "$work/game/data.qov.bak" "$work/original.qov" || fail "the original was not kept as data.qov.bak"
# Again: already applied, nothing written, no second backup.
cp "$work/game/data.qov" "$work/patched.qov"
status=0; wine "$work/game/fix.exe" /S || status=$?
[ "$status" = 0 ] || fail "/S on a patched archive exited $status, not 0"
cmp -s "$work/game/data.qov" "$work/patched.qov" || fail "an applied patch was applied again"
[ ! -e "$work/game/data.qov.bak2" ] || fail "a second backup was made"
# An archive named on the command line whose patched entry differs: conflicts.
mkdir -p "$work/other"
printf 'hola' > "$work/src/text/a.txt"
qov pack -q "$(winpath "$work/src")" "$(winpath "$work/other/data.qov")"
cp "$work/other/data.qov" "$work/other-before.qov"
status=0; wine "$work/fix.exe" /S "$(winpath "$work/other/data.qov")" || status=$?
[ "$status" = 1 ] || fail "/S with a conflict exited $status, not 1"
cmp -s "$work/other/data.qov" "$work/other-before.qov" || fail "an archive with a conflict was written"
[ ! -e "$work/other/data.qov.bak" ] || fail "an archive with a conflict was backed up"
# A patcher cut short: refused.
head -c -40 "$work/fix.exe" > "$work/cut.exe"
cp "$work/original.qov" "$work/cut.qov"
status=0; wine "$work/cut.exe" /S "$(winpath "$work/cut.qov")" || status=$?
[ "$status" = 2 ] || fail "a patcher cut short exited $status, not 2"
cmp -s "$work/cut.qov" "$work/original.qov" || fail "a patcher cut short wrote the archive"

# The window, from the keyboard.
title="QOV 补丁程序"
# Keys go to the window under the pointer (there is no window manager): it
# is put over the patcher for the patcher's keys, and in the middle of the
# screen, where Wine shows message boxes, for theirs.
over_patcher() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool search --name "^$title\$" getwindowgeometry --shell | sed -n 1,6p)"
  xdotool mousemove $((X + 20)) $((Y + 20))
  sleep 0.3
}
over_box() { xdotool mousemove 640 512; sleep 0.3; }
run_patcher() {  # SCALE: fix.exe beside a copy of the original, started at that scale
  dpi "$1"
  rm -rf "$work/play" && mkdir -p "$work/play"
  cp "$work/original.qov" "$work/play/data.qov"
  cp "$work/fix.exe" "$work/play/"
  wine "$work/play/fix.exe" &
  app=$!
  wait_for "$title" 1
  sleep 1
}

# At 96 dpi, from the keyboard: the focus starts on 应用补丁, Space applies,
# the result is said in a box; then 还原 (Tab from 应用补丁), asked and said.
run_patcher 96
size96=$(size_of "$title")
shot patcher-96dpi
over_patcher
key space
wait_for "$title" 2                     # "补丁已应用" (its box is captioned like the window)
sleep 0.5
shot patcher-applied
over_box
key Return
wait_gone "$title" 2
[ "$(entry "$work/play/data.qov" 'text\a.txt')" = bonjour ] || fail "the window did not apply the patch"
[ -f "$work/play/data.qov.bak" ] || fail "the window kept no backup"
over_patcher
key Tab space
wait_for 提示 1
shot patcher-restore
over_box
key Return
wait_for "$title" 2                     # "已用备份还原资源文件"
key Return
wait_gone "$title" 2
cmp -s "$work/play/data.qov" "$work/original.qov" || fail "还原 did not give the original back"
over_patcher
key alt+F4
wait_ended "Alt+F4 did not close the patcher"

# At 144 dpi: laid out anew for the scale. (Under Wine without a window
# manager, a message box over the window's controls is never drawn, so the
# keys stop here.)
run_patcher 144
size144=$(size_of "$title")
shot patcher-144dpi
over_patcher
key alt+F4
wait_ended "Alt+F4 did not close the patcher at 144 dpi"
w96=${size96%x*}; w144=${size144%x*}
[ "$((w144 * 100 / w96))" -ge 140 ] || fail "at 144 dpi the window is $size144, at 96 $size96: not scaled"
echo "patcher: made, silent (applied, already applied, conflicts, refused), window at 96 and 144 dpi" >&2
