#!/usr/bin/env bash
# Runs each fuzz target for SECONDS (default 60), on both cores at once.
# Usage: fuzz/run.sh [SECONDS] [AnalysisFuzzer|ExportFuzzer|ImageFuzzer|CodecFuzzer|PatchFuzzer|EditFuzzer ...]
# Findings are left in fuzz/findings/<target>/; the corpus grows in
# fuzz/corpus/<target>/ (neither is committed). A finding, once fixed, goes
# to tests/data/fuzz/ (an ImageFuzzer one to tests/data/fuzz-image/, a
# CodecFuzzer one to tests/data/fuzz-codec/, a PatchFuzzer one to
# tests/data/fuzz-patch/), where the ordinary tests
# replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=${*:-AnalysisFuzzer ExportFuzzer ImageFuzzer CodecFuzzer PatchFuzzer EditFuzzer}
scripts/deps.sh clang libclang-rt-dev >/dev/null
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOV_FUZZ=ON >/dev/null
fi
cmake --build build-fuzz -j"${QOV_BUILD_JOBS:-$(nproc)}" >/dev/null

pids=()
for t in $targets; do
  corpus=fuzz/corpus/$t
  findings=fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  if [ "$t" = ImageFuzzer ]; then
    build-fuzz/fuzz/qov-fuzz-seeds "$corpus" images
  elif [ "$t" = CodecFuzzer ]; then
    build-fuzz/fuzz/qov-fuzz-seeds "$corpus" texts
  elif [ "$t" = PatchFuzzer ]; then
    build-fuzz/fuzz/qov-fuzz-seeds "$corpus" patches
  else
    build-fuzz/fuzz/qov-fuzz-seeds "$corpus"
  fi
  ( build-fuzz/fuzz/"$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$findings/log.txt" 2>&1
    echo "$t: exit $? ($(grep -E '^stat::number_of_executed_units' "$findings/log.txt" | awk '{print $2}') runs)"
  ) &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
ls fuzz/findings/*/ | grep -E 'crash|leak|timeout|oom' && status=1
exit $status
