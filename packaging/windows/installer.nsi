; The Windows installer: for the current user without administrator rights
; (%LOCALAPPDATA%\Programs, keys under HKCU), or with /AllUsers for everyone
; (Program Files, HKLM) when run with the rights for it. /S installs
; silently, /D= picks the folder, /PATH (silent) puts qov.exe on the PATH.
; Made by scripts/package-windows.sh, which defines VERSION, VERSION_QUAD,
; STAGE (the files to install), ICON and OUTFILE.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "StrFunc.nsh"
!include "WinMessages.nsh"
${UnStrRep}
${StrStr}

!define PRODUCT "QOV Unpacker"
!define PROGID "QovUnpacker.qov"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QovUnpacker"
!define CLASSES "Software\Classes"

Name "$(ProductName)"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "$(ProductName) ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\qov-unpacker.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: a Windows in a language we lack gets English, a Chinese
; one Simplified Chinese.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString ProductName ${LANG_ENGLISH} "QOV Unpacker"
LangString ProductName ${LANG_SIMPCHINESE} "QOV资源文件解包器"
LangString FileType ${LANG_ENGLISH} "QOV 资源文件"
LangString FileType ${LANG_SIMPCHINESE} "QOV 资源文件"
LangString SectionProgram ${LANG_ENGLISH} "The program"
LangString SectionProgram ${LANG_SIMPCHINESE} "程序"
LangString SectionPath ${LANG_ENGLISH} "Add qov.exe's folder to the PATH"
LangString SectionPath ${LANG_SIMPCHINESE} "把 qov.exe 所在的文件夹加入 PATH"
LangString NeedsAdmin ${LANG_ENGLISH} "Installing for all users needs administrator rights."
LangString NeedsAdmin ${LANG_SIMPCHINESE} "为所有用户安装需要管理员权限。"
LangString PathTooLong ${LANG_ENGLISH} "The PATH is too long to be changed safely; qov.exe's folder was not added."
LangString PathTooLong ${LANG_SIMPCHINESE} "PATH 太长，无法安全地修改；没有加入 qov.exe 所在的文件夹。"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "QOV资源文件解包器"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "QOV资源文件解包器 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "QOV资源文件解包器的作者"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "版权所有 © 2026 QOV资源文件解包器的作者。以 MIT 许可证发布。"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "QOV Unpacker"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "QOV Unpacker setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "The QOV Unpacker authors"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright © 2026 The QOV Unpacker authors. MIT License."
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

Var AllUsers      ; 1: for every user (HKLM, Program Files)
Var EnvironmentKey
Var ShortcutName

; The scope: /AllUsers, asked for on the command line (the installer's, or
; the uninstaller's, which the Add/Remove entry passes).
!macro ChooseScope UN
Function ${UN}ChooseScope
  StrCpy $AllUsers 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AllUsers" $1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ${If} $AllUsers == 1
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
      MessageBox MB_ICONSTOP "$(NeedsAdmin)" /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
    SetShellVarContext all
    StrCpy $EnvironmentKey "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
  ${Else}
    SetShellVarContext current
    StrCpy $EnvironmentKey "Environment"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro ChooseScope ""
!insertmacro ChooseScope "un."

Function un.onInit
  Call un.ChooseScope
FunctionEnd

Section "$(SectionProgram)" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\qov-unpacker.exe"
  File "${STAGE}\qov.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu.
  StrCpy $ShortcutName "$(ProductName)"
  CreateShortcut "$SMPROGRAMS\$ShortcutName.lnk" "$INSTDIR\qov-unpacker.exe"

  ; .qov files open with the window; it is offered under "Open with" too.
  WriteRegStr SHCTX "${CLASSES}\${PROGID}" "" "$(FileType)"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\qov-unpacker.exe,0"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\qov-unpacker.exe" "%1"'
  WriteRegStr SHCTX "${CLASSES}\.qov" "" "${PROGID}"
  WriteRegStr SHCTX "${CLASSES}\.qov\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "${CLASSES}\Applications\qov-unpacker.exe\shell\open\command" "" '"$INSTDIR\qov-unpacker.exe" "%1"'
  WriteRegStr SHCTX "${CLASSES}\Applications\qov-unpacker.exe\SupportedTypes" ".qov" ""
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ; Add/Remove Programs.
  ${If} $AllUsers == 1
    StrCpy $0 " /AllUsers"
  ${Else}
    StrCpy $0 ""
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "$(ProductName)"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The QOV Unpacker authors"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qov-unpacker.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"$0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe"$0 /S'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "ShortcutName" "$ShortcutName"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section /o "$(SectionPath)" SectionPath
  ClearErrors
  ReadRegStr $0 SHCTX "$EnvironmentKey" "Path"
  ; A PATH as long as a string here may have been cut short when read:
  ; written back, it would lose what was cut. Left alone, and said so.
  StrLen $1 $0
  IntOp $2 ${NSIS_MAX_STRLEN} - 2
  ${If} $1 >= $2
    MessageBox MB_ICONEXCLAMATION "$(PathTooLong)" /SD IDOK
    Return
  ${EndIf}
  ${StrStr} $1 ";$0;" ";$INSTDIR;"
  ${If} $1 == ""
    ${If} $0 == ""
      StrCpy $0 "$INSTDIR"
    ${Else}
      StrCpy $0 "$0;$INSTDIR"
    ${EndIf}
    WriteRegExpandStr SHCTX "$EnvironmentKey" "Path" "$0"
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 1
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd

Section "Uninstall"
  ; Only what the installer made.
  ReadRegStr $ShortcutName SHCTX "${UNINSTALL_KEY}" "ShortcutName"
  ${If} $ShortcutName != ""
    Delete "$SMPROGRAMS\$ShortcutName.lnk"
  ${EndIf}

  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 == 1
    ReadRegStr $1 SHCTX "$EnvironmentKey" "Path"
    StrLen $2 $1
    IntOp $3 ${NSIS_MAX_STRLEN} - 2
    ${If} $2 < $3
      ; Our entry wherever it stands: between others, last, first or alone.
      ${UnStrRep} $1 ";$1;" ";$INSTDIR;" ";"
      StrCpy $2 $1 1
      ${If} $2 == ";"
        StrCpy $1 $1 "" 1
      ${EndIf}
      StrCpy $2 $1 1 -1
      ${If} $2 == ";"
        StrCpy $1 $1 -1
      ${EndIf}
      WriteRegExpandStr SHCTX "$EnvironmentKey" "Path" "$1"
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    ${EndIf}
  ${EndIf}

  ; The association, only while .qov is still ours.
  ReadRegStr $0 SHCTX "${CLASSES}\.qov" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue SHCTX "${CLASSES}\.qov" ""
  ${EndIf}
  DeleteRegValue SHCTX "${CLASSES}\.qov\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "${CLASSES}\.qov\OpenWithProgids"
  DeleteRegKey /ifempty SHCTX "${CLASSES}\.qov"
  DeleteRegKey SHCTX "${CLASSES}\${PROGID}"
  DeleteRegKey SHCTX "${CLASSES}\Applications\qov-unpacker.exe"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  Delete "$INSTDIR\qov-unpacker.exe"
  Delete "$INSTDIR\qov.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

Function .onInit
  Call ChooseScope
  ; An earlier install of this scope is replaced in place; /D= wins over both.
  ${If} $INSTDIR == "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${If} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${EndIf}
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${EndIf}
  ${EndIf}
  ; The PATH only when asked: the box on the components page, /PATH silently.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionPath} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
