#!/usr/bin/env bash
# Cross-builds the Windows executables (and their tests) with MinGW-w64 into
# build-windows/, and makes the Wine prefix the tests run in, inside it.
# Usage: scripts/build-windows.sh [BUILD_DIR [CMAKE_ARGS...]]   (default: build-windows/)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
shift || true
root=$PWD
export WINEPREFIX=$root/$dir/wine WINEDEBUG=-all
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DQOV_BUILD_BENCH=OFF "-DCMAKE_CROSSCOMPILING_EMULATOR=env;WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all;wine" "$@"
fi
cmake --build "$dir" -j"$(nproc)"
scripts/wine-prefix.sh "$WINEPREFIX"
