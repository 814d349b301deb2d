; The Windows installer: both programs and vantrelctl under Program Files, the service
; registered and started, the window in the Start menu. The uninstaller stops and removes the
; service and the files; it keeps the settings in the registry, so that a later install finds
; them, unless the user ticks their removal (or passes /REMOVESETTINGS to a silent uninstall).
; Built by scripts/installer-windows: makensis -DBUILD=<build-windows> -DVERSION=<x.y.z>
Unicode true
!include FileFunc.nsh
!include LogicLib.nsh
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

Page directory
Page instfiles
UninstPage uninstConfirm
PageEx un.components
  ComponentText "The service and the programs are removed. The settings stay for a later install unless you tick them." "" "Remove:"
PageExEnd
UninstPage instfiles

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel"

; Asks the service to stop and waits until it has, for at most 30 s: a running program's file
; can be neither replaced nor removed, so a service that does not stop ends the run with a
; message (also when silent) rather than leaving the old program in place. Returns at once
; when the service is not registered.
!macro STOP_SERVICE UN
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

Section "Vantrel"
  SetRegView 64
  ; An earlier install's service runs its program from here: it stops before the files are
  ; replaced, and this install registers and starts it again with this path.
  Call StopService
  SetOutPath "$INSTDIR"
  File /oname=vantrel.exe "${BUILD}/service/vantrel.stripped.exe"
  File /oname=vantrel-admin.exe "${BUILD}/admin_win32/vantrel-admin.stripped.exe"
  File /oname=vantrelctl.exe "${BUILD}/ctl/vantrelctl.stripped.exe"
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
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "-un.Program"
  SetRegView 64
  ; The service is removed once it has stopped.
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
Section /o "un.Settings (registry key HKLM\Software\Vantrel)" SecSettings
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
