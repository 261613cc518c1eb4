#!/usr/bin/env bash
# Packs the Windows executables, with a README in Chinese and English, the
# licence and the third-party notices, two ways: a portable zip and an
# installer (NSIS), dist/qov-<version>-windows-x64.zip and -setup.exe.
# Usage: scripts/package-windows.sh [BUILD_DIR]
#   BUILD_DIR: take its executables as they are (./test passes the tested
#   build); without it, a release build of its own is made first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++-mingw-w64-x86-64-posix mingw-w64-tools librsvg2-bin icoutils nsis imagemagick
if [ $# -ge 1 ]; then
  dir=$1
else
  dir=build-windows-release
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DQOV_BUILD_TESTS=OFF -DQOV_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$dir" -j"$(nproc)"
fi
version=$(sed -n 's/.*kQovVersion = "\(.*\)".*/\1/p' "$dir/generated/qov/Version.h")
# (qov-setup-path.exe, the installer's PATH helper, goes into the installer
# only.)
for exe in qov.exe qov-unpacker.exe qov-patcher.exe qov-setup-path.exe; do
  [ -f "$dir/$exe" ] || { echo "package-windows: no $dir/$exe" >&2; exit 1; }
  # Nothing but the system's own DLLs may be needed beside them.
  if x86_64-w64-mingw32-objdump -p "$dir/$exe" | grep 'DLL Name' | grep -qiE 'libstdc|libgcc|libwinpthread'; then
    echo "$exe needs a run-time DLL of the compiler" >&2
    exit 1
  fi
done

name=qov-$version-windows-x64
stage=$dir/$name
rm -rf "$stage" && mkdir -p "$stage"
# (qov-patcher.exe beside qov.exe: what `qov patch create --exe` puts a patch into.)
cp "$dir/qov.exe" "$dir/qov-unpacker.exe" "$dir/qov-patcher.exe" "$stage/"
# Windows' Notepad reads UTF-8 with a byte order mark without doubt.
crlf() { printf '\xef\xbb\xbf' > "$2"; sed 's/$/\r/' "$1" >> "$2"; }
# Its list of features is docs/features.md's.
scripts/features.sh readme > "$dir/README.txt"
crlf "$dir/README.txt" "$stage/README.txt"
crlf LICENSE "$stage/LICENSE.txt"
scripts/third-party-notices.sh windows "$dir/notices.txt"
crlf "$dir/notices.txt" "$stage/THIRD-PARTY-NOTICES.txt"

mkdir -p dist
rm -f "dist/$name.zip" "dist/$name-setup.exe"
(cd "$dir" && cmake -E tar cf "$PWD/../dist/$name.zip" --format=zip "$name")
# The welcome and finish pages' picture, from our icon.
scripts/make-installer-bitmap.sh packaging/linux/qov-unpacker.svg "$dir/installer-welcome.bmp"
IFS=. read -r major minor patch <<< "$version"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION_QUAD="$major.$minor.$patch.0" \
  -DSTAGE="$(realpath "$stage")" -DPATH_HELPER="$(realpath "$dir/qov-setup-path.exe")" -DICON="$(realpath "$dir/qov-unpacker.ico")" \
  -DBITMAP="$(realpath "$dir/installer-welcome.bmp")" \
  -DOUTFILE="$(realpath dist)/$name-setup.exe" packaging/windows/installer.nsi
echo "dist/$name.zip"
echo "dist/$name-setup.exe"
