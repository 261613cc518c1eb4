#!/usr/bin/env bash
# qov.exe under Wine, where the host's file system shows through: what only
# the host can set up. A Unix symbolic link in the export folder is a plain
# folder to Windows programs, yet nothing may land where it leads, however
# deep; a path past the host's length limit is that entry's problem, not the
# whole run's.
# Usage: tests/windows/wine-host.sh WINDOWS_BUILD
set -euo pipefail
source "$(dirname "$0")/wine-session.sh"
wine_session wine-host "$1"
qov() { wine "$build/qov.exe" "$@"; }

# A folder link: out/link -> ../outside.
mkdir -p "$work/src/link" "$work/out" "$work/outside"
printf 'a' > "$work/src/a.txt"
printf 'x' > "$work/src/link/x.txt"
qov pack -q "$work/src" "$work/links.qov"
ln -s ../outside "$work/out/link"
status=0
qov extract -q "$work/links.qov" "$work/out" 2> "$work/err.txt" || status=$?
[ "$status" = 1 ] || fail "the link: exit $status, not 1: $(cat "$work/err.txt")"
grep -qF 'link\x.txt": the path passes' "$work/err.txt" || fail "the link is not named: $(cat "$work/err.txt")"
[ -z "$(ls -A "$work/outside")" ] || fail "a file landed through the link: $(ls -A "$work/outside")"
[ "$(cat "$work/out/a.txt")" = a ] || fail "a.txt was not written"

# A path past 4,096 bytes on the host: an export folder 3,800 bytes deep
# and an entry of 250 bytes below it; the entries after it are written.
deep=$work/deep
for _ in $(seq 19); do deep=$deep/$(printf 'p%.0s' $(seq 200)); done
mkdir -p "$deep" "$work/src2/$(printf 'd%.0s' $(seq 200))"
printf 'long' > "$work/src2/$(printf 'd%.0s' $(seq 200))/$(printf 'e%.0s' $(seq 50))"
printf 'short' > "$work/src2/short.txt"
qov pack -q "$work/src2" "$work/long.qov"
status=0
qov extract -q --jobs 1 "$work/long.qov" "$deep" 2> "$work/err.txt" || status=$?
[ "$status" = 1 ] || fail "the long path: exit $status, not 1: $(cat "$work/err.txt")"
grep -q 'too long' "$work/err.txt" || fail "the long path is not reported as too long: $(cat "$work/err.txt")"
[ "$(cat "$deep/short.txt")" = short ] || fail "the entry after the long path was not written"
# Past 270 characters, where Wine's GetFinalPathNameByHandle gives up:
# folders that deep are written, and a link among them, to a folder as deep
# outside the export folder, is still refused as a link.
rep() { printf "$1%.0s" $(seq "$2"); }
far=$work/far/$(rep f 150)
g=$(rep g 100)
mkdir -p "$work/src3/$g/real" "$work/src3/$g/link" "$far/$g" "$work/$(rep o 150)/$(rep e 100)"
printf 'r' > "$work/src3/$g/real/r.txt"
printf 'l' > "$work/src3/$g/link/l.txt"
qov pack -q "$work/src3" "$work/far.qov"
ln -s "$work/$(rep o 150)/$(rep e 100)" "$far/$g/link"
status=0
qov extract -q "$work/far.qov" "$far" 2> "$work/err.txt" || status=$?
[ "$status" = 1 ] || fail "the deep folders: exit $status, not 1: $(cat "$work/err.txt")"
grep -qF "$g\\link\\l.txt\": the path passes" "$work/err.txt" || fail "the deep link is not named: $(cat "$work/err.txt")"
[ "$(grep -c 'not written:' "$work/err.txt")" = 1 ] || fail "more than the link was refused: $(cat "$work/err.txt")"
[ "$(cat "$far/$g/real/r.txt")" = r ] || fail "the deep file was not written"
[ -z "$(ls -A "$work/$(rep o 150)/$(rep e 100)")" ] || fail "a file landed through the deep link"
echo "wine-host: passed"
