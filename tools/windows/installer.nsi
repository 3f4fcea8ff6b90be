; Kelmora's installer, a 64-bit program: a Start menu entry, "Открыть в Kelmora"
; in the context menu of folders (optional) and an uninstaller; installs for the
; current user (no administrator rights needed) or for all users, as chosen on
; its first page or with /AllUsers or /CurrentUser on the command line.
; /S installs silently, /D=FOLDER (last) names the folder.
; makensis -INPUTCHARSET UTF8 -DSTAGE=<folder holding kelmora.exe and its DLLs>
;   -DUNINSTALL_FILES=<uninstall-files.nsh> -DOUTFILE=<setup.exe> -DVERSION=<x.y>
; uninstall-files.nsh deletes each file of STAGE and each of its folders
; (tools/build-windows.sh writes it).

Unicode true
Target amd64-unicode
!define APPNAME "Kelmora"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelmora"
!define FOLDERMENUKEY "Software\Classes\Directory\shell\Kelmora"
!define BACKGROUNDMENUKEY "Software\Classes\Directory\Background\shell\Kelmora"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_64_BIT
!define MULTIUSER_INSTALLMODE_INSTDIR "${APPNAME}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "Software\${APPNAME}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallDir"
!include MultiUser.nsh
!include MUI2.nsh
!include x64.nsh

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

LangString SecProgramName ${LANG_ENGLISH} "Kelmora"
LangString SecProgramName ${LANG_RUSSIAN} "Kelmora"
LangString SecProgramText ${LANG_ENGLISH} "The program, kelmora-scan and the Start menu entry."
LangString SecProgramText ${LANG_RUSSIAN} "Программа, kelmora-scan и ярлык в меню «Пуск»."
LangString SecFolderMenuName ${LANG_ENGLISH} "$\"Открыть в Kelmora$\""
LangString SecFolderMenuName ${LANG_RUSSIAN} "«Открыть в Kelmora»"
LangString SecFolderMenuText ${LANG_ENGLISH} "$\"Открыть в Kelmora$\" in Explorer's context menu of folders: the program opens the folder and scans it."
LangString SecFolderMenuText ${LANG_RUSSIAN} "Команда «Открыть в Kelmora» в контекстном меню папок в Проводнике: программа откроет папку и просканирует её."

Var GivenInstDir

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "Kelmora needs 64-bit Windows."
    Abort
  ${EndIf}
  SetRegView 64
  ; MultiUser sets the folder of the install mode; a folder given with /D wins.
  StrCpy $GivenInstDir $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $GivenInstDir != ""
    StrCpy $INSTDIR $GivenInstDir
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "!$(SecProgramName)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr SHCTX "Software\${APPNAME}" "InstallDir" "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\${APPNAME}.lnk" "$INSTDIR\kelmora.exe"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayName" "${APPNAME}"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\kelmora.exe"
  WriteRegStr SHCTX "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTKEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoRepair" 1
SectionEnd

; Explorer's context menu of a folder, and of a folder's empty space, opens the
; folder in the program, which scans it.
Section "$(SecFolderMenuName)" SecFolderMenu
  WriteRegStr SHCTX "${FOLDERMENUKEY}" "" "Открыть в Kelmora"
  WriteRegStr SHCTX "${FOLDERMENUKEY}" "Icon" '"$INSTDIR\kelmora.exe",0'
  WriteRegStr SHCTX "${FOLDERMENUKEY}\command" "" '"$INSTDIR\kelmora.exe" "%1"'
  WriteRegStr SHCTX "${BACKGROUNDMENUKEY}" "" "Открыть в Kelmora"
  WriteRegStr SHCTX "${BACKGROUNDMENUKEY}" "Icon" '"$INSTDIR\kelmora.exe",0'
  WriteRegStr SHCTX "${BACKGROUNDMENUKEY}\command" "" '"$INSTDIR\kelmora.exe" "%V"'
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(SecProgramText)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecFolderMenu} $(SecFolderMenuText)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
  DeleteRegKey SHCTX "${FOLDERMENUKEY}"
  DeleteRegKey SHCTX "${BACKGROUNDMENUKEY}"
  ; What the installer put there, and nothing else: a config.ini the program
  ; wrote beside itself stays, and so does the folder then.
  !include "${UNINSTALL_FILES}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "Software\${APPNAME}"
  ; Last: while the key is there, the program counts as installed.
  DeleteRegKey SHCTX "${UNINSTKEY}"
SectionEnd
