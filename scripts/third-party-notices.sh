#!/usr/bin/env bash
# Writes the notices of the third-party code our executables contain, from
# the copyright files of the very Debian packages they are built with. On
# Linux it is the whole copyright file of the installed programs: our licence
# first, the notices after it.
# Usage: scripts/third-party-notices.sh windows|linux OUT
set -euo pipefail
system=$1
out=$2
licence=$(dirname "$0")/../LICENSE
packages=(libcli11-dev:CLI11 nlohmann-json3-dev:"JSON for Modern C++ (nlohmann-json)"
          libstb-dev:"stb_dxt (stb), the DXT/BC block encoder")
if [ "$system" = windows ]; then
  # Linked statically into the .exe files: the C run-time and threads of
  # MinGW-w64, and GCC's own run-time (libgcc, libstdc++), which the GCC
  # Runtime Library Exception lets us ship under our licence.
  packages+=(mingw-w64-common:"MinGW-w64 run-time (CRT, winpthreads)"
             gcc-mingw-w64-base:"GCC run-time libraries (libgcc, libstdc++)")
fi
{
  if [ "$system" = linux ]; then
    echo "QOV Unpacker"
    echo "============"
    echo
    cat "$licence"
    echo
    echo
    where="above"
  else
    where="LICENSE.txt"
  fi
  echo "Third-party software in QOV Unpacker"
  echo "===================================="
  echo
  echo "QOV Unpacker itself is under the MIT License ($where). It contains the"
  echo "following software of others, under the licences that follow."
  if [ "$system" = linux ]; then
    echo "On Linux the window uses Qt 6 (LGPL-3, /usr/share/common-licenses/LGPL-3), and pictures are"
    echo "decoded by libpng, libjpeg-turbo, giflib and libwebp, each linked from the system's own copy."
  else
    echo "On Windows pictures are decoded by the system's own Windows Imaging Component."
  fi
  for entry in "${packages[@]}"; do
    package=${entry%%:*}
    title=${entry#*:}
    file=/usr/share/doc/$package/copyright
    [ -f "$file" ] || { echo "third-party-notices: no $file (is $package installed?)" >&2; exit 1; }
    echo
    echo "----------------------------------------------------------------------"
    echo "$title"
    echo "(the copyright file of Debian's $package package)"
    echo "----------------------------------------------------------------------"
    echo
    cat "$file"
  done
} > "$out.tmp"
mv "$out.tmp" "$out"
