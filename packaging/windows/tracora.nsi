; The Windows installer of Tracora, made by scripts/windows/build.sh with NSIS:
;   makensis -INPUTCHARSET UTF8 -DVERSAO=x.y.z -DORIGEM=<staged folder> -DLISTA=<file list>
;            -DSAIDA=<setup.exe> [-DICONE=<.ico>] tracora.nsi
; Installs for the current user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Tracora: a folder the user can write, so Tracora.ini and the working
; folder TRACORA\ stay beside the program. The uninstaller removes the program's files and leaves
; those two unless the user ticks their removal (or passes /REMOVERDADOS with /S).

!ifndef VERSAO | ORIGEM | LISTA | SAIDA
  !error "build.sh passes VERSAO, ORIGEM, LISTA and SAIDA"
!endif

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define NOME "Tracora"
!define CHAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tracora"
!define CHAVE_INICIAR "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${NOME}"
OutFile "${SAIDA}"
InstallDir "$LOCALAPPDATA\Programs\Tracora"
InstallDirRegKey HKCU "${CHAVE_DESINSTALAR}" "InstallLocation"
BrandingText "${NOME} ${VERSAO}"

VIProductVersion "${VERSAO}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${NOME}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${NOME}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "${NOME}"

!ifdef ICONE
  !define MUI_ICON "${ICONE}"
  !define MUI_UNICON "${ICONE}"
!endif
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_WELCOMEPAGE_TEXT "Este assistente instala o ${NOME} ${VERSAO} para o seu usuário, \
  sem exigir permissões de administrador.$\r$\n$\r$\nSe o ${NOME} estiver aberto, feche-o antes \
  de continuar."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tracora.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Iniciar o ${NOME} agora"
!insertmacro MUI_PAGE_FINISH

!define MUI_COMPONENTSPAGE_TEXT_TOP "As configurações (Tracora.ini) e a pasta de trabalho \
  (TRACORA) são mantidas, a menos que você marque a remoção delas."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

; A running program cannot be replaced or removed: Windows refuses to open its executable for
; writing. The user is asked to close it; a silent run ends with an error instead.
!macro ESPERAR_FECHAR UN
Function ${UN}EsperarFechar
  tentar:
    IfFileExists "$INSTDIR\tracora.exe" 0 fechado
    ClearErrors
    FileOpen $0 "$INSTDIR\tracora.exe" a
    IfErrors aberto
    FileClose $0
    Goto fechado
  aberto:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "O ${NOME} está aberto. Feche-o pelo menu do \
      seu ícone na bandeja (Sair) e clique em Repetir." /SD IDCANCEL IDRETRY tentar
    SetErrorLevel 3
    Quit
  fechado:
FunctionEnd
!macroend
!insertmacro ESPERAR_FECHAR ""
!insertmacro ESPERAR_FECHAR "un."

; --- Installation ------------------------------------------------------------------------------

Section "${NOME} (programa)" SEC_PROGRAMA
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${ORIGEM}\*.*"
  WriteUninstaller "$INSTDIR\Desinstalar.exe"

  CreateShortCut "$SMPROGRAMS\${NOME}.lnk" "$INSTDIR\tracora.exe" "" "$INSTDIR\tracora.exe" 0 \
    SW_SHOWNORMAL "" "Exporta os arquivos de rastreamento dos clientes"

  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayName" "${NOME}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "Publisher" "${NOME}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\tracora.exe"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\Desinstalar.exe" /S'
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "EstimatedSize" "$0"
SectionEnd

Section /o "Iniciar com o Windows" SEC_INICIAR
  WriteRegStr HKCU "${CHAVE_INICIAR}" "${NOME}" '"$INSTDIR\tracora.exe"'
SectionEnd

; Installing again without the start with Windows takes it away; .onInit ticks it when it is set.
Section "-Sem início automático"
  ${IfNot} ${SectionIsSelected} ${SEC_INICIAR}
    DeleteRegValue HKCU "${CHAVE_INICIAR}" "${NOME}"
  ${EndIf}
SectionEnd

Function .onInit
  SetShellVarContext current
  Call EsperarFechar
  ClearErrors
  ReadRegStr $0 HKCU "${CHAVE_INICIAR}" "${NOME}"
  ${IfNot} ${Errors}
    SectionSetFlags ${SEC_INICIAR} ${SF_SELECTED}
  ${EndIf}
  ; /INICIAR selects the start with Windows in a silent installation.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/INICIAR" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SEC_INICIAR} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

; --- Uninstallation ----------------------------------------------------------------------------

Section "un.${NOME} (programa)" SEC_UN_PROGRAMA
  SectionIn RO
  SetShellVarContext current
  !include "${LISTA}"
  Delete "$INSTDIR\Desinstalar.exe"
  ; The folder lock's file: the program's own, nothing of the user's (it is not running here).
  SetFileAttributes "$INSTDIR\Tracora.trava" NORMAL
  Delete "$INSTDIR\Tracora.trava"
  Delete "$SMPROGRAMS\${NOME}.lnk"
  ; Only the start that points at this copy.
  ClearErrors
  ReadRegStr $0 HKCU "${CHAVE_INICIAR}" "${NOME}"
  ${If} $0 == '"$INSTDIR\tracora.exe"'
    DeleteRegValue HKCU "${CHAVE_INICIAR}" "${NOME}"
  ${EndIf}
  DeleteRegKey HKCU "${CHAVE_DESINSTALAR}"
SectionEnd

Section /o "un.Configurações (Tracora.ini) e pasta de trabalho (TRACORA)" SEC_UN_DADOS
  Delete "$INSTDIR\Tracora.ini"
  RMDir /r "$INSTDIR\TRACORA"
SectionEnd

; The folder goes only when nothing of the user's is left in it.
Section "-un.Pasta"
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  SetShellVarContext current
  Call un.EsperarFechar
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVERDADOS" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SEC_UN_DADOS} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
