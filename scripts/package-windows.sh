#!/usr/bin/env bash
# Builds the Windows executables and packs them, with a short README in
# Chinese and English, into dist/qov-<version>-windows-x64.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++-mingw-w64-x86-64-posix mingw-w64-tools
dir=build-windows-release
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DQOV_BUILD_TESTS=OFF -DQOV_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$dir" -j"$(nproc)"
version=$(sed -n 's/.*kQovVersion = "\(.*\)".*/\1/p' "$dir/generated/qov/Version.h")
programs=()
for exe in qov.exe qov-unpacker.exe; do
  [ -f "$dir/$exe" ] && programs+=("$exe")
done

# Nothing but the system's own DLLs may be needed beside them.
for exe in "${programs[@]}"; do
  if x86_64-w64-mingw32-objdump -p "$dir/$exe" | grep 'DLL Name' | grep -qiE 'libstdc|libgcc|libwinpthread'; then
    echo "$exe needs a run-time DLL of the compiler" >&2
    exit 1
  fi
done

name=qov-$version-windows-x64
stage=$dir/$name
rm -rf "$stage" && mkdir -p "$stage"
for exe in "${programs[@]}"; do
  cp "$dir/$exe" "$stage/"
done
# Windows' Notepad reads UTF-8 with a byte order mark without doubt.
printf '\xef\xbb\xbf' > "$stage/README.txt"
sed 's/$/\r/' packaging/windows/README.txt >> "$stage/README.txt"
mkdir -p dist
rm -f "dist/$name.zip"
(cd "$dir" && cmake -E tar cf "$PWD/../dist/$name.zip" --format=zip "$name")
echo "dist/$name.zip"
