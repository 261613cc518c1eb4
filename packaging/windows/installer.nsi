; The Windows installer: for the current user without administrator rights
; (%LOCALAPPDATA%\Programs, keys under HKCU), or with /AllUsers for everyone
; (Program Files, HKLM) when run with the rights for it. /S installs
; silently, /D= picks the folder, /PATH (silent) puts qov.exe on the PATH,
; /DESKTOP (silent) makes a desktop shortcut.
; Made by scripts/package-windows.sh, which defines VERSION, VERSION_QUAD,
; STAGE (the files to install), PATH_HELPER (qov-setup-path.exe, which the
; installer and the uninstaller run to edit the PATH), ICON, BITMAP (the
; welcome and finish pages' picture, 164 × 314, made from our icon) and
; OUTFILE.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!define PRODUCT "QOV Unpacker"
!define PROGID "QovUnpacker.qov"
!define PATCH_PROGID "QovUnpacker.qovpatch"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QovUnpacker"
!define CLASSES "Software\Classes"
; Where the window keeps its settings (platform/win32/Settings.cpp), for
; each user.
!define SETTINGS_KEY "Software\QOV Unpacker"
; The PATH helper's exit codes (packaging/windows/setup/win32/SetupPath.cpp); any other (a
; crash's) means the PATH was left as it was too.
!define PATH_CHANGED 0
!define PATH_UNCHANGED 1
!define PATH_CREATED 2   ; adding: the value did not exist
!define PATH_DELETED 2   ; removing: the value is gone, nothing left in it
!define PATH_LEFT 3

Name "$(ProductName)"
OutFile "${OUTFILE}"
; No InstallDir: $INSTDIR is empty in .onInit unless /D= gave it, and
; .onInit then picks the scope's own folder.
BrandingText "$(ProductName) ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${BITMAP}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\qov-unpacker.exe"
; The licence page's text names its button, in each language.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenseBottom)"
!define MUI_LICENSEPAGE_BUTTON "$(LicenseButton)"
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
LangString PatchFileType ${LANG_ENGLISH} "QOV 补丁"
LangString PatchFileType ${LANG_SIMPCHINESE} "QOV 补丁"
LangString SectionProgram ${LANG_ENGLISH} "The program"
LangString SectionProgram ${LANG_SIMPCHINESE} "程序"
LangString SectionPath ${LANG_ENGLISH} "Add qov.exe's folder to the PATH"
LangString SectionPath ${LANG_SIMPCHINESE} "把 qov.exe 所在的文件夹加入 PATH"
LangString SectionDesktop ${LANG_ENGLISH} "A shortcut on the desktop"
LangString SectionDesktop ${LANG_SIMPCHINESE} "在桌面上创建快捷方式"
LangString NeedsAdmin ${LANG_ENGLISH} "Installing for all users needs administrator rights."
LangString NeedsAdmin ${LANG_SIMPCHINESE} "为所有用户安装需要管理员权限。"
LangString PathLeft ${LANG_ENGLISH} "The PATH could not be changed safely (it is too long, or the folder's name cannot stand in it), so it was left as it was: qov.exe's folder was not added."
LangString PathLeft ${LANG_SIMPCHINESE} "无法安全地修改 PATH（PATH 太长，或者文件夹的名称不能放进 PATH），PATH 保持原样：没有加入 qov.exe 所在的文件夹。"
LangString PathKept ${LANG_ENGLISH} "The PATH could not be changed safely, so it was left as it was: $R2 is still on it."
LangString PathKept ${LANG_SIMPCHINESE} "无法安全地修改 PATH，PATH 保持原样：$R2 仍在 PATH 中。"
LangString LicenseButton ${LANG_ENGLISH} "I &Agree"
LangString LicenseButton ${LANG_SIMPCHINESE} "我接受(&I)"
LangString LicenseBottom ${LANG_ENGLISH} "If you accept the terms of the agreement, click I Agree to continue. You must accept the agreement to install $(^NameDA)."
LangString LicenseBottom ${LANG_SIMPCHINESE} "如果你接受许可证的条款，请点击 [我接受(I)] 继续安装。你必须接受许可证才能安装 $(^NameDA)。"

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
Var ScopeOption   ; " /AllUsers" for every user, for the uninstaller's command line
Var PathScope     ; the PATH helper's scope: user or machine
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
    StrCpy $ScopeOption " /AllUsers"
    StrCpy $PathScope machine
  ${Else}
    SetShellVarContext current
    StrCpy $ScopeOption ""
    StrCpy $PathScope user
  ${EndIf}
FunctionEnd
!macroend
!insertmacro ChooseScope ""
!insertmacro ChooseScope "un."

; The PATH helper, run from the temporary folder with the arguments in $R0;
; its exit code in $R1 (PATH_LEFT when it cannot run at all). It reads and
; writes the value whole at any length, its type and %references% kept.
!macro PathHelper UN
Function ${UN}PathHelper
  InitPluginsDir
  File "/oname=$PLUGINSDIR\qov-setup-path.exe" "${PATH_HELPER}"
  ClearErrors
  ExecWait '"$PLUGINSDIR\qov-setup-path.exe" $R0' $R1
  ${If} ${Errors}
    StrCpy $R1 ${PATH_LEFT}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro PathHelper ""
!insertmacro PathHelper "un."

; Takes the folder $R2 off the PATH when the install our uninstall key
; tells of had put it there (only the entries naming it; the value itself
; too when that install created it and nothing else came into it since),
; and forgets that it had.
!macro TakeOffPath UN
Function ${UN}TakeOffPath
  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 != 1
    Return
  ${EndIf}
  StrCpy $R0 'remove $PathScope "$R2"'
  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "CreatedPath"
  ${If} $0 == 1
    StrCpy $R0 "$R0 --delete-empty"
  ${EndIf}
  Call ${UN}PathHelper
  ${If} $R1 != ${PATH_CHANGED}
  ${AndIf} $R1 != ${PATH_UNCHANGED}
  ${AndIf} $R1 != ${PATH_DELETED}
    MessageBox MB_ICONEXCLAMATION "$(PathKept)" /SD IDOK
  ${EndIf}
  DeleteRegValue SHCTX "${UNINSTALL_KEY}" "AddedToPath"
  DeleteRegValue SHCTX "${UNINSTALL_KEY}" "CreatedPath"
FunctionEnd
!macroend
!insertmacro TakeOffPath ""
!insertmacro TakeOffPath "un."

; An earlier install of this scope in another folder goes first, by its own
; uninstaller, run silently: one copy and one Add/Remove entry remain. Its
; PATH entry is taken off here beforehand, by our helper, whichever version
; that uninstaller is; its files, shortcut and association it removes
; itself (giving back the association it had kept), and this install then
; makes them anew. The user's settings stay (/KeepSettings: an uninstaller
; that knows it leaves them; older ones never touched them).
Function RemoveEarlierCopy
  ReadRegStr $R2 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R2 == ""
  ${OrIf} $R2 == $INSTDIR
    Return
  ${EndIf}
  Call TakeOffPath
  ${If} ${FileExists} "$R2\uninstall.exe"
    ; (_?= runs it where it is, and waits for it; what it cannot delete of
    ; itself, this does.)
    ExecWait '"$R2\uninstall.exe"$ScopeOption /S /KeepSettings _?=$R2'
    Delete "$R2\uninstall.exe"
    RMDir "$R2"
  ${EndIf}
FunctionEnd

Function un.onInit
  Call un.ChooseScope
FunctionEnd

; A file type of ours for EXT, opened with the window. The type EXT opened
; with before (another program's) is kept under PREVIOUS in the uninstall
; key, to be given back on uninstall.
!macro Associate EXT TYPE_ID TYPE_NAME PREVIOUS
  ReadRegStr $0 SHCTX "${CLASSES}\${EXT}" ""
  ${If} $0 != "${TYPE_ID}"
    ${If} $0 == ""
      DeleteRegValue SHCTX "${UNINSTALL_KEY}" "${PREVIOUS}"
    ${Else}
      WriteRegStr SHCTX "${UNINSTALL_KEY}" "${PREVIOUS}" "$0"
    ${EndIf}
  ${EndIf}
  WriteRegStr SHCTX "${CLASSES}\${TYPE_ID}" "" "${TYPE_NAME}"
  WriteRegStr SHCTX "${CLASSES}\${TYPE_ID}\DefaultIcon" "" "$INSTDIR\qov-unpacker.exe,0"
  WriteRegStr SHCTX "${CLASSES}\${TYPE_ID}\shell\open\command" "" '"$INSTDIR\qov-unpacker.exe" "%1"'
  WriteRegStr SHCTX "${CLASSES}\${EXT}" "" "${TYPE_ID}"
  WriteRegStr SHCTX "${CLASSES}\${EXT}\OpenWithProgids" "${TYPE_ID}" ""
!macroend

; The association, only while EXT is still ours: given back to the type it
; opened with before, if any. (A key holding anything else stays.)
!macro Unassociate EXT TYPE_ID PREVIOUS
  ReadRegStr $0 SHCTX "${CLASSES}\${EXT}" ""
  ${If} $0 == "${TYPE_ID}"
    ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "${PREVIOUS}"
    ${If} $1 != ""
      WriteRegStr SHCTX "${CLASSES}\${EXT}" "" "$1"
    ${Else}
      DeleteRegValue SHCTX "${CLASSES}\${EXT}" ""
    ${EndIf}
  ${EndIf}
  DeleteRegValue SHCTX "${CLASSES}\${EXT}\OpenWithProgids" "${TYPE_ID}"
  DeleteRegKey /ifempty SHCTX "${CLASSES}\${EXT}\OpenWithProgids"
  DeleteRegKey /ifempty SHCTX "${CLASSES}\${EXT}"
  DeleteRegKey SHCTX "${CLASSES}\${TYPE_ID}"
!macroend

Section "$(SectionProgram)" SectionProgram
  SectionIn RO
  Call RemoveEarlierCopy
  ; The folder that holds ours (%LOCALAPPDATA%\Programs on a fresh
  ; Windows) is made by this install when it is not there yet: the
  ; uninstaller removes it again once it is empty. An install over an
  ; earlier one keeps what that one had made.
  ${GetParent} "$INSTDIR" $0
  ${IfNot} ${FileExists} "$0\*.*"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "MadeFolder" "$0"
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${STAGE}\qov-unpacker.exe"
  File "${STAGE}\qov.exe"
  ; The players' patcher that `qov patch create --exe` puts a patch into.
  File "${STAGE}\qov-patcher.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu.
  StrCpy $ShortcutName "$(ProductName)"
  CreateShortcut "$SMPROGRAMS\$ShortcutName.lnk" "$INSTDIR\qov-unpacker.exe"

  ; .qov and .qovpatch files open with the window; it is offered under
  ; "Open with" too.
  !insertmacro Associate ".qov" "${PROGID}" "$(FileType)" "PreviousQovType"
  !insertmacro Associate ".qovpatch" "${PATCH_PROGID}" "$(PatchFileType)" "PreviousQovpatchType"
  WriteRegStr SHCTX "${CLASSES}\Applications\qov-unpacker.exe\shell\open\command" "" '"$INSTDIR\qov-unpacker.exe" "%1"'
  WriteRegStr SHCTX "${CLASSES}\Applications\qov-unpacker.exe\SupportedTypes" ".qov" ""
  WriteRegStr SHCTX "${CLASSES}\Applications\qov-unpacker.exe\SupportedTypes" ".qovpatch" ""
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ; Add/Remove Programs.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "$(ProductName)"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The QOV Unpacker authors"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qov-unpacker.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"$ScopeOption'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe"$ScopeOption /S'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "ShortcutName" "$ShortcutName"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section /o "$(SectionPath)" SectionPath
  StrCpy $R0 'add $PathScope "$INSTDIR"'
  Call PathHelper
  ${If} $R1 == ${PATH_CHANGED}
  ${OrIf} $R1 == ${PATH_CREATED}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 1
  ${ElseIf} $R1 != ${PATH_UNCHANGED}
    MessageBox MB_ICONEXCLAMATION "$(PathLeft)" /SD IDOK
  ${EndIf}
  ${If} $R1 == ${PATH_CREATED}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "CreatedPath" 1
  ${EndIf}
SectionEnd

; Unticked unless asked for (the box, or /DESKTOP silently).
Section /o "$(SectionDesktop)" SectionDesktop
  CreateShortcut "$DESKTOP\$ShortcutName.lnk" "$INSTDIR\qov-unpacker.exe"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "DesktopShortcut" 1
SectionEnd

; The box cleared where an earlier install here had made one: it goes.
Section "-DesktopCleared"
  ${IfNot} ${SectionIsSelected} ${SectionDesktop}
    ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "DesktopShortcut"
    ${If} $0 == 1
      Delete "$DESKTOP\$ShortcutName.lnk"
      DeleteRegValue SHCTX "${UNINSTALL_KEY}" "DesktopShortcut"
    ${EndIf}
  ${EndIf}
SectionEnd

; The box cleared where an earlier install here had put the folder on the
; PATH: it comes off.
Section "-PathCleared"
  ${IfNot} ${SectionIsSelected} ${SectionPath}
    StrCpy $R2 $INSTDIR
    Call TakeOffPath
  ${EndIf}
SectionEnd

Section "Uninstall"
  ; Only what the installer made.
  ReadRegStr $ShortcutName SHCTX "${UNINSTALL_KEY}" "ShortcutName"
  ${If} $ShortcutName != ""
    Delete "$SMPROGRAMS\$ShortcutName.lnk"
    ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "DesktopShortcut"
    ${If} $0 == 1
      Delete "$DESKTOP\$ShortcutName.lnk"
    ${EndIf}
  ${EndIf}

  StrCpy $R2 $INSTDIR
  Call un.TakeOffPath

  !insertmacro Unassociate ".qov" "${PROGID}" "PreviousQovType"
  !insertmacro Unassociate ".qovpatch" "${PATCH_PROGID}" "PreviousQovpatchType"
  DeleteRegKey SHCTX "${CLASSES}\Applications\qov-unpacker.exe"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  Delete "$INSTDIR\qov-unpacker.exe"
  Delete "$INSTDIR\qov.exe"
  Delete "$INSTDIR\qov-patcher.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The folder this install made to hold ours, when nothing else is in it.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "MadeFolder"
  ${If} $0 != ""
    RMDir "$0"
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"

  ; The window's settings of the user who uninstalls (where it stood, the
  ; last folders, ...), unless a new install replaces this one.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/KeepSettings" $1
  ${If} ${Errors}
    DeleteRegKey HKCU "${SETTINGS_KEY}"
  ${EndIf}
SectionEnd

Function .onInit
  Call ChooseScope
  ; /D= wins; else the folder of this scope's earlier install (a new version
  ; replaces it in place), else the scope's own: Program Files for every
  ; user, %LOCALAPPDATA%\Programs for one.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
  ${EndIf}
  ; A desktop shortcut only when asked: the box, /DESKTOP silently; ticked
  ; already when the earlier install had made one.
  ReadRegDWORD $1 SHCTX "${UNINSTALL_KEY}" "DesktopShortcut"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOP" $2
  ${IfNot} ${Errors}
  ${OrIf} $1 == 1
    SectionSetFlags ${SectionDesktop} ${SF_SELECTED}
  ${EndIf}
  ; The PATH only when asked: the box on the components page, /PATH
  ; silently; ticked already when the earlier install had put its folder
  ; there.
  ReadRegDWORD $1 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $2
  ${If} ${Errors}
  ${AndIf} $1 != 1
    Return
  ${EndIf}
  SectionSetFlags ${SectionPath} ${SF_SELECTED}
FunctionEnd
