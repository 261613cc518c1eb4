#!/usr/bin/env bash
# Runs a Windows test program that shows real windows under Wine, on a
# display of its own.
# Usage: tests/windows/on-display.sh WINDOWS_BUILD PROGRAM.exe [ARGS...]
set -euo pipefail
export WINEPREFIX=$(realpath "$1")/wine WINEDEBUG=-all
shift
work=$(mktemp -d)
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/wine-fonts.sh"
source "$(dirname "$0")/xvfb.sh"
start_xvfb 221 250
wine "$@"
