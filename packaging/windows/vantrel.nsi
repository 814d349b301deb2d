; The Windows installer: both programs and vantrelctl under Program Files, the service
; registered and started, the window in the Start menu and, when the install ends, opened if
; the user leaves its box ticked. The uninstaller stops and removes the
; service and the files; it keeps the settings in the registry, so that a later install finds
; them, unless the user ticks their removal (or passes /REMOVESETTINGS to a silent uninstall).
; Built by scripts/installer-windows: makensis -DBUILD=<build-windows> -DSOURCE=<tree> -DVERSION=<x.y.z>
Unicode true
!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include WinMessages.nsh
!include Sections.nsh
!include StrFunc.nsh
${StrStr}
${UnStrStr}
; A 64-bit installer for 64-bit programs (and so it runs where only 64-bit Wine is present).
Target amd64-unicode

Name "Vantrel"
OutFile "${BUILD}/vantrel-setup-${VERSION}.exe"
InstallDir "$PROGRAMFILES64\Vantrel"
RequestExecutionLevel admin
ShowInstDetails show
BrandingText "Vantrel ${VERSION}"
; The settings window's own icon.
!define MUI_ICON "${SOURCE}/admin_win32/vantrel.ico"
!define MUI_UNICON "${SOURCE}/admin_win32/vantrel.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_DIRECTORY
; The details stay on screen (the service registered and started) until the user goes on.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_INSTFILES
; Ticked: a fresh service has no update URL yet, and the window is where it is set.
!define MUI_FINISHPAGE_RUN "$INSTDIR\vantrel-admin.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Open Vantrel Admin"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_TEXT_TOP "The service and the programs are removed. Tick the settings to remove them too; otherwise a later install finds them."
!define MUI_COMPONENTSPAGE_TEXT_COMPLIST "Also remove:"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Vantrel"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Vantrel developers"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Vantrel developers"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Vantrel setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel"
; Set when this run stopped a running service, so that a failed run starts it again.
Var StoppedService

; Asks the service to stop and waits until it has, for at most 30 s: a running program's file
; can be neither replaced nor removed, so a service that does not stop ends the run with a
; message (also when silent) rather than leaving the old program in place. Returns at once
; when the service is not registered.
!macro STOP_SERVICE UN
  nsExec::ExecToStack '"$SYSDIR\sc.exe" query VantrelService'
  Pop $0
  Pop $2
  !insertmacro STRFUNC_CALL_StrStr "${UN}" $3 $2 "RUNNING"
  ${If} $3 != ""
    StrCpy $StoppedService 1
  ${EndIf}
  nsExec::ExecToLog '"$SYSDIR\sc.exe" stop VantrelService'
  Pop $0
  StrCpy $1 0
  ${Do}
    nsExec::ExecToStack '"$SYSDIR\sc.exe" query VantrelService'
    Pop $0
    Pop $2
    ${If} $0 != 0
      ${Break}
    ${EndIf}
    !insertmacro STRFUNC_CALL_StrStr "${UN}" $3 $2 "STOPPED"
    ${If} $3 != ""
      ${Break}
    ${EndIf}
    ${If} $1 >= 300
      MessageBox MB_OK|MB_ICONSTOP "The service VantrelService did not stop within 30 s; nothing was changed. Stop it and run this again." /SD IDOK
      Abort
    ${EndIf}
    IntOp $1 $1 + 1
    Sleep 100
  ${Loop}
!macroend

Function StopService
  !insertmacro STOP_SERVICE ""
FunctionEnd

Function un.StopService
  !insertmacro STOP_SERVICE "Un"
FunctionEnd

; An open settings window holds its program's file: the user is asked to close it; a silent
; run closes it itself. A window that stays open ends the run before anything changed.
!macro CLOSE_WINDOW UN
  StrCpy $1 0
  ${Do}
    FindWindow $0 "#32770" "Vantrel Admin"
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      ${If} $1 >= 100
        Abort
      ${EndIf}
      SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=1000
      IntOp $1 $1 + 1
      Sleep 100
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Vantrel Admin is open. Close it, then choose Retry." IDRETRY retry
      Abort
      retry:
    ${EndIf}
  ${Loop}
!macroend

Function CloseWindow
  !insertmacro CLOSE_WINDOW ""
FunctionEnd

Function un.CloseWindow
  !insertmacro CLOSE_WINDOW "Un"
FunctionEnd

; An upgrade that failed after stopping the service leaves it running, as it was.
Function .onInstFailed
  ${If} $StoppedService == 1
    nsExec::ExecToLog '"$SYSDIR\sc.exe" start VantrelService'
    Pop $0
  ${EndIf}
FunctionEnd

Section "Vantrel"
  SetRegView 64
  ; An earlier install's service runs its program from here: it stops before the files are
  ; replaced, and this install registers and starts it again with this path.
  Call CloseWindow
  Call StopService
  SetOutPath "$INSTDIR"
  ; A file that cannot be replaced ends the run (and starts the service again), also when
  ; silent, rather than leaving old and new programs side by side.
  SetOverwrite try
  ClearErrors
  File /oname=vantrel.exe "${BUILD}/service/vantrel.stripped.exe"
  File /oname=vantrel-admin.exe "${BUILD}/admin_win32/vantrel-admin.stripped.exe"
  File /oname=vantrelctl.exe "${BUILD}/ctl/vantrelctl.stripped.exe"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "A program in $INSTDIR could not be replaced; setup ended." /SD IDOK
    Abort
  ${EndIf}
  SetOverwrite on
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Registering also creates the settings key, or repairs one made before: full control for
  ; SYSTEM and Administrators only, nothing inherited.
  nsExec::ExecToLog '"$INSTDIR\vantrel.exe" /install'
  Pop $0
  StrCmp $0 "0" registered
    MessageBox MB_OK|MB_ICONSTOP "The service could not be registered (exit status $0)."
    Abort
  registered:
  nsExec::ExecToLog '"$SYSDIR\sc.exe" start VantrelService'
  Pop $0

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Vantrel"
  CreateShortcut "$SMPROGRAMS\Vantrel\Vantrel Admin.lnk" "$INSTDIR\vantrel-admin.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vantrel (Dynamic DNS updater)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vantrel developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\vantrel-admin.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "-un.Program"
  SetRegView 64
  ; The service is removed once it has stopped.
  Call un.CloseWindow
  Call un.StopService
  nsExec::ExecToLog '"$INSTDIR\vantrel.exe" /uninstall'
  Pop $0

  SetShellVarContext all
  Delete "$SMPROGRAMS\Vantrel\Vantrel Admin.lnk"
  RMDir "$SMPROGRAMS\Vantrel"
  Delete "$INSTDIR\vantrel.exe"
  Delete "$INSTDIR\vantrel-admin.exe"
  Delete "$INSTDIR\vantrelctl.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

; The service's settings live in the registry's 32-bit view, where the service keeps them.
Section /o "un.Settings" SecSettings
  SetRegView 32
  DeleteRegKey HKLM "Software\Vantrel"
  SetRegView 64
SectionEnd

Function un.onInit
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/REMOVESETTINGS" $R1
  IfErrors keep
    !insertmacro SelectSection ${SecSettings}
  keep:
FunctionEnd
