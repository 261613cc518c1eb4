#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of its own: a silent install
# for the current user puts the files, the Start menu shortcut, the .qov
# association and the Add/Remove Programs entry in place; a .qov opened
# through the association shows the window with the archive analysed; /PATH
# puts the folder on the user's PATH, a long one kept whole; the silent
# uninstall leaves nothing (the window's settings and the Programs folder the
# install made go too) and gives the PATH back as it was. Then: a PATH
# value created and deleted again, another program's association given
# back, a Programs folder holding another program kept, a second install in
# another folder replacing the first (the settings kept) with a desktop
# shortcut (/DESKTOP), a folder the PATH cannot hold leaving it as it was,
# /AllUsers under Program Files with the machine's PATH, and the licence
# page naming its own button in English and Chinese. Leaves screenshots of
# the welcome, components and finish pages in the build folder
# (installer-welcome.png, installer-components.png, installer-finish.png).
# Usage: tests/windows/installer.sh WINDOWS_BUILD SETUP.exe
set -euo pipefail
setup=$(realpath "$2")
# A prefix made anew (BUILD/wine-installer), and a display of our own for
# the window the association opens.
source "$(dirname "$0")/wine-session.sh"
wine_session installer "$1" fresh

# The icon and the version, in Chinese and English, in each executable.
for exe in "$build/qov-unpacker.exe" "$build/qov.exe" "$build/qov-setup-path.exe" "$setup"; do
  resources=$(wrestool -l "$exe")
  grep -q 'type=group_icon' <<< "$resources" || fail "$exe has no icon"
  grep -q 'type=version' <<< "$resources" || fail "$exe has no version"
  # One resource with both blocks (ours), or one resource a language (NSIS's).
  version=$(for language in $(sed -n 's/.*--language=\([0-9]*\) \[type=version.*/\1/p' <<< "$resources"); do
    wrestool -x --raw --type=16 --language="$language" "$exe" | strings -el
  done)
  for text in '^0804' '^0409' '^ProductVersion$'; do
    grep -q "$text" <<< "$version" || fail "$exe: the version has no $text"
  done
done
wrestool -x --raw --type=24 "$build/qov-unpacker.exe" | grep -q 'PerMonitorV2' || fail "the window is not per-monitor DPI aware"

# Wine links the user's Desktop and other folders to the home folder: here
# they are folders of the prefix, so that a shortcut made stays in it.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  [ -L "$link" ] && rm "$link" && mkdir "$link"
done
reg_value() {  # KEY VALUE: the value's data, or nothing
  { wine reg query "$1" /v "$2" 2>/dev/null || true; } | tr -d '\r' \
    | awk -v v="$2" '$1 == v { sub(/^ *[^ ]+ +REG_[A-Z_]+ */, ""); print }'
}
reg_default() {  # KEY: the key's default value
  { wine reg query "$1" /ve 2>/dev/null || true; } | tr -d '\r' \
    | awk '/REG_SZ|REG_EXPAND_SZ/ { sub(/^.*REG_(EXPAND_)?SZ */, ""); print }'
}
reg_exists() { wine reg query "$1" >/dev/null 2>&1; }
unix() { winepath -u "$1" 2>/dev/null; }
reg_export() {  # KEY FILE: the key as regedit writes it, each value's type and bytes
  wine regedit /E "$2" "$1"
}
reg_set_expand() {  # KEY VALUE TEXT: a REG_EXPAND_SZ value, whatever its length
  local hex
  hex=$(printf '%s\0' "$3" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ',,' | sed 's/^,//; s/,$//')
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n"%s"=hex(2):%s\r\n' "$1" "$2" "$hex" \
    | iconv -f UTF-8 -t UTF-16 > "$work/value.reg"
  wine regedit /S "$work/value.reg"
}
long_path() {  # LENGTH: a PATH as long as users' grow, %references% in it
  local path='%SystemRoot%\system32;%SystemRoot%;%USERPROFILE%\AppData\Local\Microsoft\WindowsApps;'
  local i=0
  while [ ${#path} -lt "$1" ]; do path+="D:\Tools\tool$((i++))\bin;"; done
  printf '%s' "${path:0:$1}"
}
entries_naming() {  # PATH FOLDER: how many of the PATH's entries name the folder
  tr ';' '\n' <<< "$1" | grep -cixF -e "$2" -e "$2\\" || true
}
user_env='HKEY_CURRENT_USER\Environment'
machine_env='HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

# A user PATH of 2,000 characters, past what an installer's strings hold.
path_before=$(long_path 2000)
reg_set_expand "$user_env" Path "$path_before"
reg_export "$user_env" "$work/user-env-before.reg"
wine "$setup" /S /PATH
wineserver --wait
local_app=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
dir="$local_app\\Programs\\QOV Unpacker"
udir=$(unix "$dir")
for f in qov-unpacker.exe qov.exe qov-patcher.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt uninstall.exe; do
  [ -f "$udir/$f" ] || fail "$f is not installed in $udir"
done
shortcut=$(find "$(unix "$appdata\\Microsoft\\Windows\\Start Menu\\Programs")" -name '*.lnk' | head -1)
[ -n "$shortcut" ] || fail "no Start menu shortcut"
desktop=$(unix "$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')\\Desktop")
[ -z "$(find "$desktop" -name '*.lnk')" ] || fail "a desktop shortcut that was not asked for"

uninst='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QovUnpacker'
[ "$(reg_default 'HKCU\Software\Classes\.qov')" = QovUnpacker.qov ] || fail ".qov is not associated"
# (reg.exe prints text outside the console's code page as '?'; regedit
# exports UTF-16.)
wine regedit /E "$work/type.reg" 'HKEY_CURRENT_USER\Software\Classes\QovUnpacker.qov'
iconv -f UTF-16 -t UTF-8 "$work/type.reg" | tr -d '\r' | grep -qx '@="QOV 资源文件"' || fail "the file type has no description"
command=$(reg_default 'HKCU\Software\Classes\QovUnpacker.qov\shell\open\command')
[ "$command" = "\"$dir\\qov-unpacker.exe\" \"%1\"" ] || fail "the open command is $command"
reg_exists 'HKCU\Software\Classes\Applications\qov-unpacker.exe\shell\open\command' || fail "not offered under Open with"
# .qovpatch the same way, a type of its own.
[ "$(reg_default 'HKCU\Software\Classes\.qovpatch')" = QovUnpacker.qovpatch ] || fail ".qovpatch is not associated"
wine regedit /E "$work/patch-type.reg" 'HKEY_CURRENT_USER\Software\Classes\QovUnpacker.qovpatch'
iconv -f UTF-16 -t UTF-8 "$work/patch-type.reg" | tr -d '\r' | grep -qx '@="QOV 补丁"' || fail "the patch type has no description"
command=$(reg_default 'HKCU\Software\Classes\QovUnpacker.qovpatch\shell\open\command')
[ "$command" = "\"$dir\\qov-unpacker.exe\" \"%1\"" ] || fail "the patch's open command is $command"
for v in DisplayName DisplayVersion Publisher DisplayIcon EstimatedSize UninstallString QuietUninstallString; do
  [ -n "$(reg_value "$uninst" "$v")" ] || fail "the Add/Remove Programs entry has no $v"
done
[ "$(reg_value "$uninst" QuietUninstallString)" = "\"$dir\\uninstall.exe\" /S" ] || fail "QuietUninstallString"
[ "$(reg_value 'HKCU\Environment' Path)" = "$path_before;$dir" ] || fail "/PATH did not put $dir at the end of the whole PATH"
wine reg query 'HKCU\Environment' /v Path | grep -q REG_EXPAND_SZ || fail "the PATH is no longer REG_EXPAND_SZ"

# A .qov opened as Explorer would. Wine 8 does not merge HKCU\Software\Classes
# into HKEY_CLASSES_ROOT as Windows does, so the shell here finds the keys
# only once they are copied to HKLM\Software\Classes (removed again below).
wine reg copy 'HKCU\Software\Classes\.qov' 'HKLM\Software\Classes\.qov' /s /f >/dev/null 2>&1
wine reg copy 'HKCU\Software\Classes\QovUnpacker.qov' 'HKLM\Software\Classes\QovUnpacker.qov' /s /f >/dev/null 2>&1
mkdir -p "$work/src"
printf 'hello' > "$work/src/a.txt"
wine "$udir/qov.exe" pack -q "$work/src" "$work/game.qov"
# start returns once the window is launched; now and then Wine never lets it
# return, so it is not waited on past the window's own wait below.
timeout 60 wine start /unix "$work/game.qov" || true
title=QOV资源文件解包器
for _ in $(seq 300); do
  [ "$(xdotool search --name "^$title\$" 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 0.1
done
[ "$(xdotool search --name "^$title\$" 2>/dev/null | wc -l)" -ge 2 ] \
  || fail "opening a .qov did not show the window with it analysed"
shot installed-open
wineserver -k
# A .qovpatch opened the same way: the window asks for the archive to patch,
# naming the one the patch was made against.
wine reg copy 'HKCU\Software\Classes\.qovpatch' 'HKLM\Software\Classes\.qovpatch' /s /f >/dev/null 2>&1
wine reg copy 'HKCU\Software\Classes\QovUnpacker.qovpatch' 'HKLM\Software\Classes\QovUnpacker.qovpatch' /s /f >/dev/null 2>&1
printf 'bye' > "$work/src/a.txt"
wine "$udir/qov.exe" pack -q "$work/src" "$work/game2.qov"
wine "$udir/qov.exe" patch create -q "$work/game.qov" "$work/game2.qov" "$work/fix.qovpatch"
wine start /unix "$work/fix.qovpatch"
asked='^选择要应用补丁的资源文件（game\.qov）$'
for _ in $(seq 300); do
  xdotool search --name "$asked" >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --name "$asked" >/dev/null 2>&1 || fail "opening a .qovpatch did not ask for the archive to patch"
shot installed-open-patch
wineserver -k
for key in .qov QovUnpacker.qov .qovpatch QovUnpacker.qovpatch; do
  wine reg delete "HKLM\\Software\\Classes\\$key" /f >/dev/null 2>&1
done

# Installed again over itself: in place, one entry, and the folder stays on
# the PATH once.
wine "$setup" /S
wineserver --wait
[ -f "$udir/qov.exe" ] || fail "installing again lost qov.exe"
[ "$(reg_value 'HKCU\Environment' Path)" = "$path_before;$dir" ] || fail "installing again changed the PATH"

# The silent uninstall, as Add/Remove Programs runs it, after the window has
# kept its settings.
settings='HKCU\Software\QOV Unpacker'
wine reg add "$settings" /v PreviewPlace /d 10,10,640,480 /f >/dev/null 2>&1
wine "$udir/uninstall.exe" /S
wineserver --wait
[ ! -e "$udir" ] || fail "the folder is left: $(ls -A "$udir")"
[ ! -e "$(dirname "$udir")" ] || fail "the Programs folder the install made is left"
reg_exists "$settings" && fail "the window's settings are left"
[ -z "$shortcut" ] || [ ! -e "$shortcut" ] || fail "the shortcut is left"
for key in 'HKCU\Software\Classes\.qov' 'HKCU\Software\Classes\QovUnpacker.qov' \
           'HKCU\Software\Classes\.qovpatch' 'HKCU\Software\Classes\QovUnpacker.qovpatch' \
           'HKCU\Software\Classes\Applications\qov-unpacker.exe' "$uninst"; do
  reg_exists "$key" && fail "$key is left"
done
reg_export "$user_env" "$work/user-env-after.reg"
cmp -s "$work/user-env-before.reg" "$work/user-env-after.reg" || fail "the PATH was not given back as it was"

# No PATH value before, and .qov another program's: the value made and then
# deleted; the association kept and given back with the rest of its key.
wine reg delete 'HKCU\Environment' /v Path /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Classes\.qov' /ve /d Other.Archive /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Classes\.qov' /v 'Content Type' /d application/x-other /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Classes\.qov\OpenWithProgids' /v Other.Archive /d '' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Classes\.qovpatch' /ve /d Other.Patch /f >/dev/null 2>&1
reg_export 'HKEY_CURRENT_USER\Software\Classes\.qov' "$work/qov-before.reg"
reg_export 'HKEY_CURRENT_USER\Software\Classes\.qovpatch' "$work/qovpatch-before.reg"
wine "$setup" /S /PATH
wineserver --wait
[ "$(reg_value 'HKCU\Environment' Path)" = "$dir" ] || fail "/PATH did not make a PATH of $dir"
[ "$(reg_default 'HKCU\Software\Classes\.qov')" = QovUnpacker.qov ] || fail ".qov is not associated over another program"
mkdir -p "$(dirname "$udir")/Another Tool"     # installed since, beside ours
wine "$udir/uninstall.exe" /S
wineserver --wait
[ -d "$(dirname "$udir")/Another Tool" ] || fail "the Programs folder was removed with another program in it"
rm -r "$(dirname "$udir")/Another Tool"
wine reg query 'HKCU\Environment' /v Path >/dev/null 2>&1 && fail "the PATH value made by the install is left"
reg_export 'HKEY_CURRENT_USER\Software\Classes\.qov' "$work/qov-after.reg"
cmp -s "$work/qov-before.reg" "$work/qov-after.reg" || fail "the other program's .qov association was not given back"
reg_export 'HKEY_CURRENT_USER\Software\Classes\.qovpatch' "$work/qovpatch-after.reg"
cmp -s "$work/qovpatch-before.reg" "$work/qovpatch-after.reg" || fail "the other program's .qovpatch association was not given back"
wine reg delete 'HKCU\Software\Classes\.qov' /f >/dev/null 2>&1
wine reg delete 'HKCU\Software\Classes\.qovpatch' /f >/dev/null 2>&1

# A second install in another folder: the first copy removed by its own
# uninstaller, one Add/Remove entry, the PATH naming the second folder once.
# (Folders without spaces: Wine would quote such a /D=, which must not be.)
reg_set_expand "$user_env" Path "$path_before"
first='C:\Tools\qov-first'
second='C:\Tools\qov-second'
wine "$setup" /S /PATH "/D=$first"
wineserver --wait
wine reg add "$settings" /v PreviewPlace /d 10,10,640,480 /f >/dev/null 2>&1
wine "$setup" /S /PATH /DESKTOP "/D=$second"
wineserver --wait
[ "$(reg_value "$settings" PreviewPlace)" = 10,10,640,480 ] || fail "replacing the first copy lost the window's settings"
[ -n "$(find "$desktop" -name '*.lnk')" ] || fail "/DESKTOP made no desktop shortcut"
[ ! -e "$(unix "$first")" ] || fail "the first copy is left: $(ls -A "$(unix "$first")")"
[ -f "$(unix "$second")/qov.exe" ] || fail "the second install is not in $second"
[ "$(reg_value "$uninst" InstallLocation)" = "$second" ] || fail "the Add/Remove entry is not the second install's"
[ -e "$shortcut" ] || fail "the second install has no Start menu shortcut"
[ "$(reg_default 'HKCU\Software\Classes\QovUnpacker.qov\shell\open\command')" = "\"$second\\qov-unpacker.exe\" \"%1\"" ] \
  || fail ".qov does not open with the second copy"
path=$(reg_value 'HKCU\Environment' Path)
[ "$(entries_naming "$path" "$first")" = 0 ] || fail "the first copy's folder is still on the PATH"
[ "$(entries_naming "$path" "$second")" = 1 ] || fail "the second copy's folder is not on the PATH once: $path"
wine "$(unix "$second")/uninstall.exe" /S
wineserver --wait
[ -z "$(find "$desktop" -name '*.lnk')" ] || fail "the desktop shortcut is left"
reg_export "$user_env" "$work/user-env-after.reg"
cmp -s "$work/user-env-before.reg" "$work/user-env-after.reg" || fail "the PATH was not given back after two installs"

# A folder the PATH cannot hold as it is ('%' would be read as a reference):
# the PATH left as it was, the install done all the same.
odd='C:\Tools\100%qov'
wine "$setup" /S /PATH "/D=$odd"
wineserver --wait
[ -f "$(unix "$odd")/qov.exe" ] || fail "nothing installed in $odd"
reg_export "$user_env" "$work/user-env-after.reg"
cmp -s "$work/user-env-before.reg" "$work/user-env-after.reg" || fail "the PATH was changed for a folder it cannot hold"
wine "$(unix "$odd")/uninstall.exe" /S
wineserver --wait
[ ! -e "$(unix "$odd")" ] || fail "$odd is left"

# For every user (Wine's user is an administrator): under Program Files,
# keys under HKLM, the machine's PATH (System32 in it, past 1,024
# characters) kept whole.
machine_path=$(reg_value 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' PATH)
case "$machine_path" in *'%SystemRoot%\system32'*) ;; *) fail "the machine's PATH is not as expected: $machine_path" ;; esac
reg_set_expand "$machine_env" PATH "$machine_path;$(long_path 1500)"
reg_export "$machine_env" "$work/machine-env-before.reg"
wine "$setup" /S /AllUsers /PATH
wineserver --wait
program_files=$(wine cmd /c 'echo %ProgramFiles%' 2>/dev/null | tr -d '\r')
all_dir="$program_files\\QOV Unpacker"
[ -f "$(unix "$all_dir")/qov.exe" ] || fail "/AllUsers did not install in $all_dir"
all_uninst='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QovUnpacker'
[ "$(reg_value "$all_uninst" QuietUninstallString)" = "\"$all_dir\\uninstall.exe\" /AllUsers /S" ] \
  || fail "the Add/Remove entry for every user: $(reg_value "$all_uninst" QuietUninstallString)"
[ "$(reg_default 'HKLM\Software\Classes\.qov')" = QovUnpacker.qov ] || fail ".qov is not associated for every user"
reg_exists "$uninst" && fail "/AllUsers wrote the current user's Add/Remove entry"
[ "$(entries_naming "$(reg_value "$machine_env" PATH)" "$all_dir")" = 1 ] || fail "/AllUsers /PATH did not put $all_dir on the machine's PATH"
wine "$(unix "$all_dir")/uninstall.exe" /AllUsers /S
wineserver --wait
[ ! -e "$(unix "$all_dir")" ] || fail "the folder for every user is left"
for key in 'HKLM\Software\Classes\.qov' 'HKLM\Software\Classes\QovUnpacker.qov' "$all_uninst"; do
  reg_exists "$key" && fail "$key is left"
done
reg_export "$machine_env" "$work/machine-env-after.reg"
cmp -s "$work/machine-env-before.reg" "$work/machine-env-after.reg" || fail "the machine's PATH was not given back as it was"

# The licence page asks for the button it shows, in each language: the
# button's label, its '&' left out, stands in the page's text.
for language in en_US.UTF-8:"QOV Unpacker" zh_CN.UTF-8:"$title"; do
  LC_ALL=${language%%:*} wine "$setup" &
  name=${language#*:}
  texts=""
  welcome=""
  for _ in $(seq 300); do
    if texts=$(wine "$build/qov-window-texts.exe" "$name" 2>/dev/null | tr -d '\r'); then
      # The welcome page first: Next (Enter) leads to the licence.
      grep -qP '^1006\t' <<< "$texts" && break
      if [ -z "$welcome" ] && [ "$name" = "QOV Unpacker" ]; then
        sleep 1
        shot installer-welcome
        welcome=1
      fi
      xdotool key Return
    fi
    sleep 0.2
  done
  button=$(awk -F '\t' '$1 == 1 && $2 == "Button" { print $3; exit }' <<< "$texts")
  text=$(awk -F '\t' '$1 == 1006 { print $3 }' <<< "$texts")
  [ -n "$button" ] && [ -n "$text" ] || fail "no licence page in ${language%%:*}: $texts"
  grep -qF -- "${button//&/}" <<< "$text" || fail "the licence page (${language%%:*}) asks for another button than $button: $text"
  if [ "$name" = "QOV Unpacker" ]; then
    # On through the pages with Enter: the components (the desktop
    # shortcut's box unticked), the folder, the install, the finish page.
    xdotool key Return
    sleep 1
    shot installer-components
    xdotool key Return
    sleep 1
    xdotool key Return
    for _ in $(seq 300); do
      texts=$(wine "$build/qov-window-texts.exe" "$name" 2>/dev/null | tr -d '\r') || true
      grep -qP '^1\tButton\t&Finish$' <<< "$texts" && break
      sleep 0.2
    done
    grep -qP '^1\tButton\t&Finish$' <<< "$texts" || fail "no finish page: $texts"
    sleep 1
    shot installer-finish
    wineserver -k
    [ -z "$(find "$desktop" -name '*.lnk')" ] || fail "a desktop shortcut by default"
    wine "$udir/uninstall.exe" /S
    wineserver --wait
  fi
  wineserver -k 2>/dev/null || true
done
echo "installer: installed, opened a .qov and a .qovpatch through their associations, uninstalled without a trace; kept a long PATH," \
  "another program's association, another program's folder and the machine's PATH, replaced an install in another" \
  "folder keeping the settings, made a desktop shortcut when asked, installed for every user; the licence page names" \
  "its button; screenshots of its pages in $build"
