#!/usr/bin/env bash
# Configures (once) and builds.
# Usage: scripts/build.sh [BUILD_DIR [CMAKE_ARGS...]]   (default: build/, Release)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
fi
cmake --build "$dir" -j"$(nproc)"
