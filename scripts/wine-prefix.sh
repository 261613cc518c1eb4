#!/usr/bin/env bash
# Makes the Wine prefix PREFIX that the Windows build's tests run in, or
# brings one made before up to date: a program that crashes ends with a
# failing status (Wine's own debugger, which it starts otherwise, ends the
# program with 0, which would pass a test that crashed), and the fonts the
# programs ask for are the CJK font the project installs, since Chinese
# texts need a font that has them. Made without a display, so that no
# desktop of the prefix stands on anyone's; ends once its programs have.
# Usage: scripts/wine-prefix.sh PREFIX
set -euo pipefail
export WINEPREFIX=$1 WINEDEBUG=-all
unset DISPLAY
[ -f "$WINEPREFIX/.qov-ready" ] && exit 0
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "making the Wine prefix in $WINEPREFIX..." >&2
  wineboot --init > /dev/null 2>&1 || true
  wineserver --wait
fi
settings=$(mktemp)
trap 'rm -f "$settings"' EXIT
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]' '"Debugger"=""' '' \
  '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' '"SimSun"="WenQuanYi Micro Hei"' '"宋体"="WenQuanYi Micro Hei"' \
  '"MS Sans Serif"="WenQuanYi Micro Hei"' '"MS Shell Dlg"="WenQuanYi Micro Hei"' '"Tahoma"="WenQuanYi Micro Hei"' \
  | iconv -f UTF-8 -t UTF-16 > "$settings"
wine regedit /S "$settings"
wineserver --wait
touch "$WINEPREFIX/.qov-ready"
