; The per-user installer of the Kesu Agent (NSIS 3, Unicode, 64-bit).
; Needs no administrator: everything goes under the user's own folders and
; HKEY_CURRENT_USER. scripts/build-windows passes:
;   /DVERSION=0.4.30 /DSTAGE=<folder with the files> /DOUTFILE=<setup.exe>
;
; Command line (silent roll-out): setup.exe /S /SERVER=https://cp.example/
;   /LOGON=0      no start at logon
; Uninstaller: uninstall.exe [/S] [/REMOVESTATE]  (the state folder is kept
;   unless /REMOVESTATE is given or its box is ticked)
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define PRODUCT "Kesu Agent"
!define FOLDER "Kesu-Agent"
!define EXE "kesu-agent.exe"
; Where the installer remembers the control plane's address for the next
; install, and where Windows lists the program for removal.
!define SETTINGS_KEY "Software\${FOLDER}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${FOLDER}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "${FOLDER}"
; The controller window's class (platform/win32/win32_form_window.cpp).
!define WINDOW_CLASS "KesuAgentForm"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; The user's own programs folder (FOLDERID_UserProgramFiles).
InstallDir "$LOCALAPPDATA\Programs\${FOLDER}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "Kesu"

Var Server
Var StartAtLogon
Var ServerField
Var LogonBox
Var RemoveState
Var RemoveStateBox

!define MUI_ABORTWARNING
Page custom ServerPage ServerPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(OpenWindow)"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenWindow
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.StatePage un.StatePageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString ServerTitle ${LANG_SIMPCHINESE} "控制平台"
LangString ServerTitle ${LANG_ENGLISH} "Control plane"
LangString ServerSubtitle ${LANG_SIMPCHINESE} "Agent 连接的控制平台地址"
LangString ServerSubtitle ${LANG_ENGLISH} "The address the agent connects to"
LangString ServerLabel ${LANG_SIMPCHINESE} "控制平台地址（http:// 或 https:// 开头）："
LangString ServerLabel ${LANG_ENGLISH} "Control plane address (starting with http:// or https://):"
LangString LogonLabel ${LANG_SIMPCHINESE} "登录 Windows 时启动 Agent"
LangString LogonLabel ${LANG_ENGLISH} "Start the agent when I log on to Windows"
LangString BadServer ${LANG_SIMPCHINESE} "请输入以 http:// 或 https:// 开头、不含空格和引号的地址。"
LangString BadServer ${LANG_ENGLISH} "Enter an address that starts with http:// or https:// and holds no blanks or quotes."
LangString OpenWindow ${LANG_SIMPCHINESE} "打开 Kesu Agent 控制器"
LangString OpenWindow ${LANG_ENGLISH} "Open the Kesu Agent controller"
LangString StateTitle ${LANG_SIMPCHINESE} "卸载 Kesu Agent"
LangString StateTitle ${LANG_ENGLISH} "Uninstall Kesu Agent"
LangString StateSubtitle ${LANG_SIMPCHINESE} "程序将被删除；设置、数据库和日志默认保留"
LangString StateSubtitle ${LANG_ENGLISH} "The program goes; settings, database and logs are kept unless you ask"
LangString StateLabel ${LANG_SIMPCHINESE} "同时删除设置、数据库和日志（$LOCALAPPDATA\${FOLDER}）"
LangString StateLabel ${LANG_ENGLISH} "Also remove the settings, database and logs ($LOCALAPPDATA\${FOLDER})"

; The address must be safe to stand in quotes on a command line.
!macro CheckServer result
  StrCpy ${result} 1
  StrCpy $0 $Server 7
  StrCpy $1 $Server 8
  ${If} $0 != "http://"
  ${AndIf} $1 != "https://"
    StrCpy ${result} 0
  ${EndIf}
  StrLen $2 $Server
  ${If} $2 <= 8
    StrCpy ${result} 0
  ${EndIf}
  StrCpy $3 0
  ${DoWhile} $3 < $2
    StrCpy $4 $Server 1 $3
    ${If} $4 == " "
    ${OrIf} $4 == '"'
    ${OrIf} $4 == "$\t"
      StrCpy ${result} 0
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
!macroend

; The value of /SERVER= in the parameters $R0 (up to the next blank, or in
; quotes), pushed; "" when absent. GetOptions would end it at the first "/".
Function ServerOption
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $0 0
  StrLen $1 $R0
  ${Do}
    ${If} $0 >= $1
      StrCpy $2 ""
      ${Break}
    ${EndIf}
    StrCpy $2 $R0 8 $0
    ${If} $2 == "/SERVER="
      IntOp $0 $0 + 8
      StrCpy $2 $R0 "" $0
      ${Break}
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  StrCpy $0 $2 1
  ${If} $0 == '"'
    StrCpy $2 $2 "" 1
    StrCpy $1 '"'
  ${Else}
    StrCpy $1 " "
  ${EndIf}
  StrCpy $0 0
  ${Do}
    StrCpy $3 $2 1 $0
    ${If} $3 == ""
    ${OrIf} $3 == $1
      ${Break}
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  StrCpy $2 $2 $0
  Pop $3
  Exch $2
  Exch
  Pop $1
  Exch
  Pop $0
FunctionEnd

Function .onInit
  SetShellVarContext current
  ${GetParameters} $R0
  Call ServerOption
  Pop $Server
  ${If} $Server == ""
    ReadRegStr $Server HKCU "${SETTINGS_KEY}" "Server"
  ${EndIf}
  StrCpy $StartAtLogon 1
  ClearErrors
  ${GetOptions} $R0 "/LOGON=" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 == "0"
    StrCpy $StartAtLogon 0
  ${EndIf}
  ${If} ${Silent}
    !insertmacro CheckServer $R2
    ${If} $R2 == 0
      ; A roll-out without a usable address must fail, not install an
      ; agent that cannot reach anything.
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function ServerPage
  !insertmacro MUI_HEADER_TEXT "$(ServerTitle)" "$(ServerSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 12u "$(ServerLabel)"
  Pop $0
  ${NSD_CreateText} 0 14u 100% 12u "$Server"
  Pop $ServerField
  ${NSD_CreateCheckbox} 0 36u 100% 12u "$(LogonLabel)"
  Pop $LogonBox
  ${If} $StartAtLogon == 1
    ${NSD_Check} $LogonBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ServerPageLeave
  ${NSD_GetText} $ServerField $Server
  ${NSD_GetState} $LogonBox $StartAtLogon
  ${If} $StartAtLogon == ${BST_CHECKED}
    StrCpy $StartAtLogon 1
  ${Else}
    StrCpy $StartAtLogon 0
  ${EndIf}
  !insertmacro CheckServer $R2
  ${If} $R2 == 0
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(BadServer)"
    Abort
  ${EndIf}
FunctionEnd

Function OpenWindow
  Exec '"$INSTDIR\${EXE}" --server "$Server"'
FunctionEnd

; Ends what runs of an installed copy: the agent (its supervisor's tree)
; and the controller window, whose program file would stay locked.
!macro StopRunning un
Function ${un}StopRunning
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    nsExec::Exec '"$INSTDIR\${EXE}" --stop'
    Pop $0
  ${EndIf}
  StrCpy $1 0
  ${Do}
    FindWindow $0 "${WINDOW_CLASS}"
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    Sleep 200
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 25
  ; The closed window's process ends a moment later.
  Sleep 500
FunctionEnd
!macroend
!insertmacro StopRunning ""
!insertmacro StopRunning "un."

Section "Kesu Agent" SectionProgram
  SectionIn RO
  SetShellVarContext current
  Call StopRunning
  SetOutPath "$INSTDIR"
  File "${STAGE}\kesu-agent.exe"
  File "${STAGE}\vexel.exe"
  File "${STAGE}\OPERATORS.md"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${EXE}" '--server "$Server"' "$INSTDIR\${EXE}" 0
  WriteRegStr HKCU "${SETTINGS_KEY}" "Server" "$Server"

  ${If} $StartAtLogon == 1
    ; The worker needs the user's desktop: a per-user logon entry, not a service.
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${EXE}" --start --server "$Server"'
  ${Else}
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kesu"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Function un.onInit
  SetShellVarContext current
  StrCpy $RemoveState 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVESTATE" $R1
  ${IfNot} ${Errors}
    StrCpy $RemoveState 1
  ${EndIf}
FunctionEnd

Function un.StatePage
  !insertmacro MUI_HEADER_TEXT "$(StateTitle)" "$(StateSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "$(StateLabel)"
  Pop $RemoveStateBox
  ${If} $RemoveState == 1
    ${NSD_Check} $RemoveStateBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.StatePageLeave
  ${NSD_GetState} $RemoveStateBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $RemoveState 1
  ${Else}
    StrCpy $RemoveState 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.StopRunning
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$INSTDIR\kesu-agent.exe"
  Delete "$INSTDIR\vexel.exe"
  Delete "$INSTDIR\OPERATORS.md"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  ${If} $RemoveState == 1
    RMDir /r "$LOCALAPPDATA\${FOLDER}"
  ${EndIf}
SectionEnd
