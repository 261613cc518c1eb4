#!/usr/bin/env bash
# Runs a Windows test program that shows real windows under Wine, on a
# display of its own.
# Usage: tests/windows/on-display.sh WINDOWS_BUILD PROGRAM.exe [ARGS...]
set -euo pipefail
source "$(dirname "$0")/wine-session.sh"
wine_session "$(basename "$2" .exe)" "$1" display
shift
wine "$@"
