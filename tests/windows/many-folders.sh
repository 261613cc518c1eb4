#!/usr/bin/env bash
# qov.exe under Wine exports 20,000 entries into 20,000 folders, every file
# written: each folder it holds open is a handle, and Wine gives out fewer
# than that (about 18,000), so the export holds a bounded number at once.
# The files are checked, and removed, from the host, where that is quick.
# Usage: tests/windows/many-folders.sh WINDOWS_BUILD
set -euo pipefail
source "$(dirname "$0")/wine-session.sh"
wine_session many-folders "$1"

wine "$build/qov-folders-archive.exe" "$work/many.qov" 100 200
mkdir "$work/out"
start=$(date +%s)
status=0
wine "$build/qov.exe" extract -q "$work/many.qov" "$work/out" 2> "$work/err.txt" || status=$?
[ "$status" = 0 ] || fail "exit $status: $(head -c 2000 "$work/err.txt")"
echo "many-folders: exported 20,000 folders in $(( $(date +%s) - start )) s"
# Each file holds its own path: every one is there, with its own data.
cd "$work/out"
find . -type f | sed 's|^\./||' | sort > "$work/paths.txt"
find . -type f -exec cat {} + | sort > "$work/data.txt"
[ "$(wc -l < "$work/paths.txt")" = 20000 ] || fail "$(wc -l < "$work/paths.txt") files, not 20000"
cmp -s "$work/paths.txt" "$work/data.txt" || fail "a file holds another's data: $(diff "$work/paths.txt" "$work/data.txt" | head -5)"
[ "$(find . -mindepth 1 -type d | wc -l)" = 20100 ] || fail "not 20,100 folders"
echo "many-folders: passed"
