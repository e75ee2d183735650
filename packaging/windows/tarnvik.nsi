; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows setup program: installs tarnvik.exe into Program Files with a
; start-menu entry and an uninstaller listed among the system's programs.
; Built by makensis with
;   -DVERSION=<x.y> -DEXE=<path of tarnvik.exe> -DLICENSE=<path of LICENSE>
;   -DCONSOLE=<path of tarnvik.com, the console program for cmd>
;   -DICON=<path of tarnvik.ico> -DOUTFILE=<path of the setup program>
;   -DMUTEX=<name of the mutex a running tarnvik.exe holds>
;   -DUNINSTALL_KEY=<the entry under HKLM in the list of programs>
; The program takes itself for an installed copy (settings in %APPDATA%) when
; that entry's InstallLocation is its folder, wherever the player installed it.
; The settings file of an installed copy lives in %APPDATA%\Tarnvik and is
; the user's: uninstalling leaves it.

; A 64-bit setup program for the 64-bit program (Unicode).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define APP "Tarnvik"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1031 "ProductName" "${APP}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "FileDescription" "${APP} Setup"
VIAddVersionKey /LANG=1031 "LegalCopyright" "GPL-3.0-or-later"
VIAddVersionKey /LANG=1031 "CompanyName" "Tarnvik-Entwickler"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\tarnvik.exe"

; The setup speaks German or English, chosen before its first page (the
; system's language preselected, German unless it is English); the
; uninstaller speaks the language the setup was run in.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Sprache"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString TarnvikMoves ${LANG_GERMAN} "Tarnvik ist bereits in „$0“ installiert. Die \
  Installation wird nach „$INSTDIR“ verschoben; Einstellungen und Verlauf bleiben erhalten. \
  Fortfahren?"
LangString TarnvikRunning ${LANG_GERMAN} "Tarnvik läuft noch. Bitte beenden Sie Tarnvik \
  (Datei → Beenden) und klicken Sie dann auf „Wiederholen“."
LangString TarnvikMoves ${LANG_ENGLISH} "Tarnvik is already installed in “$0”. The \
  installation will be moved to “$INSTDIR”; settings and history are kept. Continue?"
LangString TarnvikRunning ${LANG_ENGLISH} "Tarnvik is still running. Please close Tarnvik \
  (File → Exit) and then click “Retry”."
LangString RemoveUserData ${LANG_GERMAN} "Einstellungen und Verlauf entfernen"
LangString RemoveUserData ${LANG_ENGLISH} "Remove settings and history"
LangString RemoveUserDataInfo ${LANG_GERMAN} "Löscht auch %APPDATA%\Tarnvik: die \
  Einstellungen und den Verlauf der Verkäufe."
LangString RemoveUserDataInfo ${LANG_ENGLISH} "Also deletes %APPDATA%\Tarnvik: the settings \
  and the sales history."

; A running tarnvik.exe holds the mutex ${MUTEX}: its file cannot be replaced
; or removed then. The player is asked to close it, with retry and cancel;
; cancel (and a silent run, which cannot ask) ends the setup or uninstaller
; with exit code 2 and leaves every file as it was. Asked before the first
; page and again right before the files are touched.
!macro CLOSE_RUNNING_TARNVIK PREFIX
Function ${PREFIX}CloseRunningTarnvik
  retry:
    ; SYNCHRONIZE access; a mutex another user's copy made may refuse us
    ; access (error 5), which means it exists too.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX}") p.r0 ?e'
    Pop $1
    ${If} $0 != 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 != 5
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(TarnvikRunning)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_TARNVIK ""
!insertmacro CLOSE_RUNNING_TARNVIK "un."

Function .onInit
  SetRegView 64
  SetShellVarContext all
  !insertmacro MUI_LANGDLL_DISPLAY
  Call CloseRunningTarnvik
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  !insertmacro MUI_UNGETLANGUAGE
  Call un.CloseRunningTarnvik
FunctionEnd

Section "${APP}"
  Call CloseRunningTarnvik
  ; An installation in another folder is moved here: its own uninstaller
  ; removes it (leaving the settings), so that the list of programs keeps one
  ; entry and no copy is left without one. "Nein" ends the setup.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    MessageBox MB_YESNO|MB_ICONQUESTION "$(TarnvikMoves)" /SD IDYES IDYES move
    SetErrorLevel 2
    Quit
    move:
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "/oname=tarnvik.exe" "${EXE}"
  File "/oname=tarnvik.com" "${CONSOLE}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\tarnvik.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnvik.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tarnvik-Entwickler"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; The language chosen: the uninstaller and the next setup speak it.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Sprache" "$LANGUAGE"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "-un.${APP}"
  Call un.CloseRunningTarnvik
  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$INSTDIR\tarnvik.exe"
  Delete "$INSTDIR\tarnvik.com"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

; Off unless the player ticks it: the settings and the history are the
; player's, and a later installation finds them again. They are those of the
; user running the uninstaller.
Section /o "un.$(RemoveUserData)" RemoveUserDataSection
  SetShellVarContext current
  RMDir /r "$APPDATA\${APP}"
  SetShellVarContext all
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${RemoveUserDataSection} $(RemoveUserDataInfo)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
