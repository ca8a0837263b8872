; The Windows installer: the 64-bit and the 32-bit VST 2.x plug-in and the
; 64-bit CLAP plug-in, each into a folder the user may change, an uninstaller
; and its entry in Add/Remove Programs. Nothing else is written: no settings,
; no shortcuts.
;
; Built by tools/package.sh, which defines VERSION, VERSION_QUAD, the folders
; of the two builds (WIN32_DIR, WIN64_DIR; the CLAP plug-in comes from the
; 64-bit one), of README.md and LICENSE (DOC_DIR), and OUTFILE.
;
; Command line (all optional):
;   /S              silent: no pages, the defaults or the folders below
;   /VST64=FOLDER   the 64-bit VST 2.x plug-in's folder
;   /VST32=FOLDER   the 32-bit VST 2.x plug-in's folder
;   /CLAP64=FOLDER  the CLAP plug-in's folder
;   /D=FOLDER       the uninstaller's folder (last, unquoted, as NSIS wants it)
; The uninstaller takes /S too.
;
; An edition of its own is one more section below with its folder variable,
; default and page, its share of the size, and its lines in the uninstaller.

Unicode true
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PRODUCT "Panoravell"
!define VENDOR "Vorel Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Panoravell"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${VENDOR}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${VENDOR}"
VIAddVersionKey "LegalCopyright" "${VENDOR}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

Var Vst64Dir
Var Vst32Dir
Var Clap64Dir

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${DOC_DIR}\LICENSE"
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_HEADER_TEXT "64-bit plug-in folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where 64-bit hosts find Panoravell64.dll."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup puts the 64-bit plug-in into this folder. Choose the folder your 64-bit hosts scan for VST plug-ins."
!define MUI_DIRECTORYPAGE_VARIABLE $Vst64Dir
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnless64
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "32-bit plug-in folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where 32-bit hosts find STEREO.dll."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup puts the 32-bit plug-in into this folder. Choose the folder your 32-bit hosts scan for VST plug-ins."
!define MUI_DIRECTORYPAGE_VARIABLE $Vst32Dir
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnless32
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "CLAP plug-in folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where CLAP hosts find Panoravell.clap."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup puts the CLAP plug-in into this folder. CLAP hosts scan Common Files\CLAP by themselves; another folder must be added in your hosts."
!define MUI_DIRECTORYPAGE_VARIABLE $Clap64Dir
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessClap
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "Uninstaller folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where the uninstaller and the read-me go."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup puts the uninstaller, the read-me and the licence into this folder."
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The registry view of the uninstall entry, and of the folders the hosts
; register, matches the Windows the installer runs on.
!macro UseNativeRegistry
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!macroend

; Each folder setup writes to is kept in the uninstall entry as VALUE, and
; the outermost folder that setup had to make for it as VALUE + "Made": the
; uninstaller removes the folders setup made, when empty, and never one that
; was there before.

; $0 = the folder a previous install kept as VALUE when it is not FOLDER
; (its files must go: hosts must not find two copies), else "".
!macro MovedFrom VALUE FOLDER
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "${VALUE}"
  ${If} $0 == "${FOLDER}"
    StrCpy $0 ""
  ${EndIf}
!macroend

; Keeps FOLDER as VALUE, before anything is written into it.
!macro KeepFolder VALUE FOLDER
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "${VALUE}"
  ${If} $1 != "${FOLDER}"
    StrCpy $1 "${FOLDER}"
    StrCpy $2 ""
    ${DoWhile} $1 != ""
      ${If} ${FileExists} "$1\*.*"
        ${ExitDo}
      ${EndIf}
      StrCpy $2 $1
      ${GetParent} $1 $1
    ${Loop}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "${VALUE}Made" $2
    WriteRegStr HKLM "${UNINSTALL_KEY}" "${VALUE}" "${FOLDER}"
  ${EndIf}
!macroend

; Removes FOLDER, kept as VALUE, and the folders above it up to the
; outermost one setup made, each only if empty.
!macro RemoveFolderIfMade VALUE FOLDER
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "${VALUE}Made"
  ${If} $1 != ""
    StrCpy $2 "${FOLDER}"
    ${Do}
      RMDir $2
      ${IfThen} $2 == $1 ${|} ${ExitDo} ${|}
      ${GetParent} $2 $2
    ${LoopUntil} $2 == ""
  ${EndIf}
!macroend

!macro RemoveDocs FOLDER
  Delete "${FOLDER}\README.txt"
  Delete "${FOLDER}\LICENSE.txt"
  Delete "${FOLDER}\Uninstall.exe"
!macroend

Section "-Uninstaller" SecUninstaller
  !insertmacro UseNativeRegistry
  !insertmacro MovedFrom "InstallLocation" "$INSTDIR"
  ${If} $0 != ""
    !insertmacro RemoveDocs $0
    !insertmacro RemoveFolderIfMade "InstallLocation" $0
  ${EndIf}
  !insertmacro KeepFolder "InstallLocation" "$INSTDIR"
  SetOutPath "$INSTDIR"
  File "/oname=README.txt" "${DOC_DIR}\README.md"
  File "/oname=LICENSE.txt" "${DOC_DIR}\LICENSE"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "http://www.vorelaudio.com/"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "VST 2.x plug-in, 64-bit (Panoravell64.dll)" SecVst64
  !insertmacro UseNativeRegistry
  !insertmacro MovedFrom "Vst64Dir" "$Vst64Dir"
  ${If} $0 != ""
    Delete "$0\Panoravell64.dll"
    !insertmacro RemoveFolderIfMade "Vst64Dir" $0
  ${EndIf}
  !insertmacro KeepFolder "Vst64Dir" "$Vst64Dir"
  SetOutPath "$Vst64Dir"
  File "${WIN64_DIR}\Panoravell64.dll"
SectionEnd

Section "VST 2.x plug-in, 32-bit (STEREO.dll)" SecVst32
  !insertmacro UseNativeRegistry
  !insertmacro MovedFrom "Vst32Dir" "$Vst32Dir"
  ${If} $0 != ""
    Delete "$0\STEREO.dll"
    !insertmacro RemoveFolderIfMade "Vst32Dir" $0
  ${EndIf}
  !insertmacro KeepFolder "Vst32Dir" "$Vst32Dir"
  SetOutPath "$Vst32Dir"
  File "${WIN32_DIR}\STEREO.dll"
SectionEnd

Section "CLAP plug-in, 64-bit (Panoravell.clap)" SecClap64
  !insertmacro UseNativeRegistry
  !insertmacro MovedFrom "Clap64Dir" "$Clap64Dir"
  ${If} $0 != ""
    Delete "$0\Panoravell.clap"
    !insertmacro RemoveFolderIfMade "Clap64Dir" $0
  ${EndIf}
  !insertmacro KeepFolder "Clap64Dir" "$Clap64Dir"
  SetOutPath "$Clap64Dir"
  File "${WIN64_DIR}\Panoravell.clap"
SectionEnd

Section "-Size"
  !insertmacro UseNativeRegistry
  SectionGetSize ${SecUninstaller} $0
  ${If} ${SectionIsSelected} ${SecVst64}
    SectionGetSize ${SecVst64} $1
    IntOp $0 $0 + $1
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecVst32}
    SectionGetSize ${SecVst32} $1
    IntOp $0 $0 + $1
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecClap64}
    SectionGetSize ${SecClap64} $1
    IntOp $0 $0 + $1
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst64} "Panoravell64.dll, for 64-bit hosts."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst32} "STEREO.dll, for 32-bit hosts."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecClap64} "Panoravell.clap, for 64-bit CLAP hosts."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; A plug-in folder: the one given on the command line, else the one the
; previous install used, else the shared VST folder the hosts registered
; (HKLM\SOFTWARE\VST, VSTPluginsPath, in the registry view of that bitness),
; else VSTPlugins under that bitness's Program Files.
!macro DefaultVstDir VAR OPTION VALUE VIEW FALLBACK
  ${GetOptions} $R0 "${OPTION}" ${VAR}
  ${If} ${Errors}
  ${OrIf} ${VAR} == ""
    !insertmacro UseNativeRegistry
    ReadRegStr ${VAR} HKLM "${UNINSTALL_KEY}" "${VALUE}"
    ${If} ${VAR} == ""
      SetRegView ${VIEW}
      ReadRegStr ${VAR} HKLM "SOFTWARE\VST" "VSTPluginsPath"
    ${EndIf}
    ${If} ${VAR} == ""
      StrCpy ${VAR} "${FALLBACK}"
    ${EndIf}
  ${EndIf}
  ClearErrors
!macroend

; The CLAP plug-in's folder: the one given on the command line, else the one
; the previous install used, else Common Files\CLAP, which CLAP hosts scan
; by themselves.
!macro DefaultClapDir VAR OPTION VALUE FALLBACK
  ${GetOptions} $R0 "${OPTION}" ${VAR}
  ${If} ${Errors}
  ${OrIf} ${VAR} == ""
    !insertmacro UseNativeRegistry
    ReadRegStr ${VAR} HKLM "${UNINSTALL_KEY}" "${VALUE}"
    ${If} ${VAR} == ""
      StrCpy ${VAR} "${FALLBACK}"
    ${EndIf}
  ${EndIf}
  ClearErrors
!macroend

Function .onInit
  ${GetParameters} $R0
  ${If} ${RunningX64}
    !insertmacro DefaultVstDir $Vst64Dir "/VST64=" "Vst64Dir" 64 "$PROGRAMFILES64\VSTPlugins"
    !insertmacro DefaultClapDir $Clap64Dir "/CLAP64=" "Clap64Dir" "$COMMONFILES64\CLAP"
  ${Else}
    ; No 64-bit host runs here.
    !insertmacro UnselectSection ${SecVst64}
    SectionSetFlags ${SecVst64} ${SF_RO}
    !insertmacro UnselectSection ${SecClap64}
    SectionSetFlags ${SecClap64} ${SF_RO}
  ${EndIf}
  !insertmacro DefaultVstDir $Vst32Dir "/VST32=" "Vst32Dir" 32 "$PROGRAMFILES32\VSTPlugins"
  ; The uninstaller's folder of a previous install, unless /D gave one.
  !insertmacro UseNativeRegistry
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function SkipUnless64
  ${IfNot} ${SectionIsSelected} ${SecVst64}
    Abort
  ${EndIf}
FunctionEnd

Function SkipUnless32
  ${IfNot} ${SectionIsSelected} ${SecVst32}
    Abort
  ${EndIf}
FunctionEnd

Function SkipUnlessClap
  ${IfNot} ${SectionIsSelected} ${SecClap64}
    Abort
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !insertmacro UseNativeRegistry
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst64Dir"
  ${If} $0 != ""
    Delete "$0\Panoravell64.dll"
    !insertmacro RemoveFolderIfMade "Vst64Dir" $0
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst32Dir"
  ${If} $0 != ""
    Delete "$0\STEREO.dll"
    !insertmacro RemoveFolderIfMade "Vst32Dir" $0
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Clap64Dir"
  ${If} $0 != ""
    Delete "$0\Panoravell.clap"
    !insertmacro RemoveFolderIfMade "Clap64Dir" $0
  ${EndIf}
  ; The uninstaller runs from a copy elsewhere; $INSTDIR is its own folder.
  !insertmacro RemoveDocs "$INSTDIR"
  !insertmacro RemoveFolderIfMade "InstallLocation" "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The copy that runs sits in a folder of its own under %TEMP%; Windows
  ; removes it, and then that folder, at the next restart.
  ${If} $EXEDIR != $INSTDIR
    Delete /REBOOTOK "$EXEPATH"
    RMDir /REBOOTOK "$EXEDIR"
  ${EndIf}
SectionEnd

Function un.onInit
  !insertmacro UseNativeRegistry
FunctionEnd
