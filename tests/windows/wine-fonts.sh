# Sourced by the Wine tests, with WINEPREFIX and work set: Chinese texts
# need a font that has them, so in the test's prefix only, the fonts the
# programs ask for are the CJK font the project installs.
if [ ! -f "$WINEPREFIX/.qov-fonts" ]; then
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"SimSun"="WenQuanYi Micro Hei"\r\n"宋体"="WenQuanYi Micro Hei"\r\n"MS Sans Serif"="WenQuanYi Micro Hei"\r\n"MS Shell Dlg"="WenQuanYi Micro Hei"\r\n"Tahoma"="WenQuanYi Micro Hei"\r\n' \
    | iconv -f UTF-8 -t UTF-16 > "$work/fonts.reg"
  wine regedit /S "$work/fonts.reg"
  wineserver --wait
  touch "$WINEPREFIX/.qov-fonts"
fi
