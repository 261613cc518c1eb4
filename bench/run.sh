#!/usr/bin/env bash
# Extraction and listing speed of `qov` beside tar, bsdtar and unzip, on the
# same files. Usage: bench/run.sh [RUNS]   (workloads are kept in bench/work,
# or in $QOV_BENCH_DIR; delete it to make them again)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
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

out="$work/out"
extract() {  # $1 workload
  echo
  echo "== extract: $1 =="
  hyperfine --style basic --runs "$runs" --warmup 1 --prepare "rm -rf '$out' && mkdir '$out' && sync" \
    -n "qov extract" "'$qov' extract '$work/$1.qov' '$out'" \
    -n "tar -xf" "tar -xf '$work/$1.tar' -C '$out'" \
    -n "bsdtar -xf" "bsdtar -xf '$work/$1.tar' -C '$out'"
}

extract small
extract large
echo
echo "== list: 1,000,000 entries =="
hyperfine --style basic --runs "$runs" --warmup 1 \
  -n "qov list" "'$qov' list '$work/million.qov' > /dev/null" \
  -n "unzip -Z1" "unzip -Z1 '$work/million.zip' > /dev/null"
rm -rf "$out"
