#!/usr/bin/env bash
# Configures (once) and builds: everything, or with QOV_BUILD_TARGETS set
# (e.g. "qov-unpacker qov"), only those targets and what they need.
# Usage: scripts/build.sh [BUILD_DIR [CMAKE_ARGS...]]   (default: build/, Release)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
fi
targets=()
for t in ${QOV_BUILD_TARGETS:-}; do
  targets+=(--target "$t")
done
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
