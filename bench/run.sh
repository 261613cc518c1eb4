#!/usr/bin/env bash
# Extraction, packing and listing speed of `qov` beside tar, bsdtar and unzip,
# on the same files, and the window's tree build.
# Usage: bench/run.sh [RUNS] [extract|pack|list|tree|memory ...]   (all by default)
# Workloads are kept in bench/work, or in $QOV_BENCH_DIR; delete it to make
# them again.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
sections=${*:-extract pack list tree memory}
want() { [[ " $sections " == *" $1 "* ]]; }
scripts/deps.sh hyperfine libarchive-tools unzip tar time
scripts/build.sh >/dev/null

work=$(realpath -m "${QOV_BENCH_DIR:-bench/work}")
mkdir -p "$work"
qov=$PWD/build/qov
gen=$PWD/build/bench/qov-benchgen

for w in small large; do
  if [ ! -f "$work/$w.tar" ]; then
    echo "making the $w workload..." >&2
    "$gen" "$w" "$work"
    tar -cf "$work/$w.tar" -C "$work/src-$w" .
  fi
done
[ -f "$work/million.zip" ] || { echo "making the million-name workload..." >&2; "$gen" million "$work"; }
for n in 50000 100000; do
  [ -f "$work/folder$n.qov" ] || "$gen" folder "$n" "$work"
done

out="$work/out"
extract() {  # $1 workload
  echo
  echo "== extract: $1 =="
  hyperfine --style basic --runs "$runs" --warmup 1 --prepare "rm -rf '$out' && mkdir '$out' && sync" \
    -n "qov extract" "'$qov' extract '$work/$1.qov' '$out'" \
    -n "tar -xf" "tar -xf '$work/$1.tar' -C '$out'" \
    -n "bsdtar -xf" "bsdtar -xf '$work/$1.tar' -C '$out'"
}

if want extract; then
  extract small
  extract large
fi
if want pack; then
  echo
  echo "== pack: 20,000 files of 1-8 KiB in 200 folders =="
  hyperfine --style basic --runs "$runs" --warmup 1 --prepare "rm -f '$work/packed.qov' '$work/packed.tar' && sync" \
    -n "qov pack" "'$qov' pack -q '$work/src-small' '$work/packed.qov'" \
    -n "tar -cf" "tar -cf '$work/packed.tar' -C '$work/src-small' ."
  rm -f "$work/packed.qov" "$work/packed.tar"
fi
if want list; then
  echo
  echo "== list: 1,000,000 entries =="
  hyperfine --style basic --runs "$runs" --warmup 1 \
    -n "qov list" "'$qov' list '$work/million.qov' > /dev/null" \
    -n "unzip -Z1" "unzip -Z1 '$work/million.zip' > /dev/null"
fi
if want tree; then
  echo
  echo "== window tree build (offscreen), best of $runs =="
  for archive in folder50000 folder100000 million; do
    for variant in "" --widget; do
      best=""
      for _ in $(seq "$runs"); do
        line=$(QT_QPA_PLATFORM=offscreen "$PWD/build/qov-tree-bench" $variant "$work/$archive.qov" 2>/dev/null)
        ms=${line##*tree_ms=}
        if [ -z "$best" ] || [ "$ms" -lt "${best##*tree_ms=}" ]; then best=$line; fi
      done
      printf '%-14s %-22s %s\n' "$archive" "${variant:-(own model)}" "$best"
    done
  done
fi
if want memory; then
  [ -f "$work/huge.qov" ] || { echo "making the 1.5 GiB workload..." >&2; "$gen" huge "$work"; }
  echo
  echo "== peak memory (whole process, /usr/bin/time -v) =="
  peak() {  # $1 label, rest: command
    local label=$1; shift
    /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null
    printf '%-44s %8s KiB\n' "$label" "$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")"
  }
  peak "qov list, 1,000,000 entries" "$qov" list "$work/million.qov"
  peak "qov info, 1,000,000 entries" "$qov" info "$work/million.qov"
  rm -rf "$out" && mkdir "$out"
  peak "qov extract, one entry of 1.5 GiB" "$qov" extract -q "$work/huge.qov" "$out"
  peak "qov extract, 20,000 small files" "$qov" extract -q "$work/small.qov" "$out"
  rm -f "$work/time.txt"
fi
rm -rf "$out"
