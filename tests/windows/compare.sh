#!/usr/bin/env bash
# qov.exe under Wine against the Linux qov, on the same archives: the same
# listings byte for byte, the same exit codes, the same files extracted, the
# same archive packed from the same folder and the same one after a replace,
# an add, a remove and a rename.
# Usage: tests/windows/compare.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
linux=$(realpath "$1")
source "$(dirname "$0")/wine-session.sh"
wine_session compare "$2"
windows=$build
cd "$work"
# Each difference is told, and the run goes on to the next.
failed=0
fail() { echo "compare: $*" >&2; failed=1; }

# The archives: the seeds the Linux build makes for its fuzz targets, and one
# packed from a folder with Chinese names, nested folders and sizes around
# the scrambled head.
mkdir seeds src
"$linux/tests/qov-fuzz-seeds" seeds
mkdir -p "src/资源/图片" src/data/deep/er src/empty
printf 'hello' > "src/资源/图片/乗.png"
head -c 5000 /dev/urandom > src/data/table.bin
head -c 20 /dev/urandom > src/data/deep/er/twenty
: > src/data/zero
printf 'top' > top.txt && mv top.txt src/

"$linux/qov" pack -q src linux.qov
wine "$windows/qov.exe" pack -q src windows.qov
cmp -s linux.qov windows.qov || fail "pack: the archives differ"

run() {  # NAME ARGS...: runs both, compares standard output and exit codes
  local name=$1; shift
  local lc=0 wc=0
  "$linux/qov" "$@" > linux.out 2> linux.err || lc=$?
  wine "$windows/qov.exe" "$@" > windows.out 2> windows.err || wc=$?
  # Names are shown with each system's separator ('\' only ever separates
  # there, '/' here); JSON keeps them exactly as stored.
  if [ "$2" != --json ]; then
    tr '\\' / < windows.out > windows.shown && mv windows.shown windows.out
  fi
  [ "$lc" = "$wc" ] || fail "$name: exit $lc on Linux, $wc on Windows"
  cmp -s linux.out windows.out || fail "$name: the output differs"
  [ "$(wc -l < linux.err)" = "$(wc -l < windows.err)" ] || fail "$name: the messages differ in number"
}

for archive in linux.qov seeds/*.qov; do
  run "list $archive" list "$archive"
  run "list --json $archive" list --json "$archive"
  run "list --names $archive" list --names "$archive"
  run "info $archive" info "$archive"
  for jobs in 1 4; do
    # Into a folder of the same name on both, so the messages read alike.
    local_code=0 windows_code=0
    rm -rf out linux-out && mkdir out
    "$linux/qov" extract -q -j "$jobs" "$archive" out > /dev/null 2>&1 || local_code=$?
    mv out linux-out && mkdir out
    wine "$windows/qov.exe" extract -q -j "$jobs" "$archive" out > /dev/null 2>&1 || windows_code=$?
    [ "$local_code" = "$windows_code" ] || fail "extract -j$jobs $archive: exit $local_code on Linux, $windows_code on Windows"
    diff -r linux-out out > /dev/null || fail "extract -j$jobs $archive: the files differ"
    rm -rf out linux-out
  done
done
# One entry given new data, over a copy of the archive on each: the same bytes.
printf 'new data, longer than the twenty bytes of the head' > new.bin
cp linux.qov linux-replaced.qov && cp linux.qov windows-replaced.qov
"$linux/qov" replace -q linux-replaced.qov 'data/deep/er/twenty' new.bin
wine "$windows/qov.exe" replace -q windows-replaced.qov 'data\deep\er\twenty' new.bin
cmp -s linux-replaced.qov windows-replaced.qov || fail "replace: the archives differ"
[ "$("$linux/qov" cat windows-replaced.qov data/deep/er/twenty)" = "$(cat new.bin)" ] || fail "replace: the entry is not the new data"
# What the replace changed, as each names it.
run "diff after replace" diff -q linux.qov linux-replaced.qov
run "diff --json after replace" diff --json linux.qov linux-replaced.qov
# A patch of that change, made by each: the same bytes; applied by each to
# a copy of the archive: the replaced archive's entries.
"$linux/qov" patch create -q linux.qov linux-replaced.qov linux.qovpatch > /dev/null
wine "$windows/qov.exe" patch create -q linux.qov linux-replaced.qov windows.qovpatch > /dev/null
cmp -s linux.qovpatch windows.qovpatch || fail "patch create: the patches differ"
run "patch info" patch info linux.qovpatch
cp linux.qov linux-patched.qov && cp linux.qov windows-patched.qov
"$linux/qov" patch apply -q -o linux-patched-out.qov linux-patched.qov windows.qovpatch > /dev/null
wine "$windows/qov.exe" patch apply -q -o windows-patched-out.qov windows-patched.qov linux.qovpatch > /dev/null
cmp -s linux-patched-out.qov windows-patched-out.qov || fail "patch apply: the archives differ"
run "diff after patch apply" diff -q linux-replaced.qov windows-patched-out.qov
# A file added, an entry removed and a folder renamed, each over a copy of
# the archive on each, the names typed with each system's separator: the
# same bytes.
edit() {  # NAME LINUX_ARGS WINDOWS_ARGS (each one word, split at spaces)
  cp linux.qov "linux-$1.qov" && cp linux.qov "windows-$1.qov"
  # shellcheck disable=SC2086
  "$linux/qov" $2 "linux-$1.qov" $3 || fail "$1: qov failed"
  # shellcheck disable=SC2086
  wine "$windows/qov.exe" $2 "windows-$1.qov" $4 || fail "$1: qov.exe failed"
  cmp -s "linux-$1.qov" "windows-$1.qov" || fail "$1: the archives differ"
}
edit add "add -q" "资源/新/new.bin new.bin" "资源\\新\\new.bin new.bin"
edit remove "remove -q" "data/deep" "data\\deep"
edit rename "rename -q" "资源/图片 资源/pictures" "资源\\图片 资源\\pictures"
[ "$("$linux/qov" cat windows-add.qov 资源/新/new.bin)" = "$(cat new.bin)" ] || fail "add: the entry is not the file's data"
[ "$failed" = 0 ] && echo "compare: qov.exe and qov agree on $(ls seeds | wc -l) seed archives and a packed folder"
exit "$failed"
