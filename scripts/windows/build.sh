#!/usr/bin/env bash
# Cross-compiles Tracora for 64-bit Windows with Debian's MinGW-w64 and the dependencies that
# scripts/windows/deps.sh made, and stages what a Windows machine needs:
#   build/windows/Tracora/                  the four programs and every DLL and Qt plugin they
#                                           load, stripped; the folder runs as it is
#   build/windows/Tracora-<version>-setup.exe the per-user installer (NSIS)
# The DLLs of the Windows build's test programs go into build/windows/testes/.
#
#   build.sh [--sem-desktop]
#
# Without Qt among the dependencies only the console programs and the tests are built; that is a
# failure unless --sem-desktop says it is wanted. TRACORA_JOBS sets the parallel jobs (default:
# the number of processors).
set -euo pipefail
cd "$(dirname "$0")/../.."
raiz=$(pwd)

say() { printf 'windows/build.sh: %s\n' "$*"; }
fail() { printf 'windows/build.sh: ERROR: %s\n' "$*" >&2; exit 1; }

sem_desktop=0
for arg in "$@"; do
  case $arg in
    --sem-desktop) sem_desktop=1 ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) fail "unknown option: $arg (usage: build.sh [--sem-desktop])" ;;
  esac
done

./scripts/setup.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools nsis \
  >/dev/null

# The stamps carry deps.sh's version: an older build of the dependencies does not count.
deps=$(scripts/windows/deps.sh --prefix)
versao_deps=$(sed -n 's/^readonly VERSAO=\([0-9]*\).*/\1/p' scripts/windows/deps.sh)
[ -n "$versao_deps" ] || fail "scripts/windows/deps.sh names no VERSAO"
pronto() { [ -f "$deps/.$1-v$versao_deps" ]; }
# Every part deps.sh makes is needed, but Qt: without it the desktop program is left out.
partes=$(sed -n 's/^parte \([A-Za-z0-9_-]*\) .*/\1/p' scripts/windows/deps.sh | grep -vx qtbase || true)
[ -n "$partes" ] || fail "scripts/windows/deps.sh names no parts"
for parte in $partes; do
  pronto "$parte" || fail "the Windows dependency '$parte' is missing in $deps: run scripts/windows/deps.sh (it unpacks ../shared/windows-deps/ when that holds the archive, else builds)"
done

com_qt=0
if pronto qtbase; then
  com_qt=1
else
  cat >&2 <<AVISO
################################################################################
##  Qt for Windows is not in $deps
##  (no .qtbase-v$versao_deps): the DESKTOP PROGRAM tracora.exe and the INSTALLER
##  ARE NOT BUILT. Only the console programs and the tests are.
##  Run scripts/windows/deps.sh to make Qt (about 1 to 2 hours on two cores)
##  or put its archive in ../shared/windows-deps/.
################################################################################
AVISO
  ((sem_desktop)) || fail "Qt for Windows is missing; pass --sem-desktop to build without the desktop program and the installer"
fi

versao=$(sed -n 's/^project(Tracora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$versao" ] || fail "no project(Tracora VERSION x.y.z) in CMakeLists.txt"

saida="$raiz/build/windows"
build="$saida/cmake"
jobs="${TRACORA_JOBS:-$(nproc)}"
shell_opcao=OFF
((com_qt)) && shell_opcao=ON

say "configuring ($build; desktop $shell_opcao)"
cmake --no-warn-unused-cli -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DTRACORA_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DTRACORA_BUILD_SHELL=$shell_opcao \
  -DTRACORA_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
alvos=(tracora-transfer tracora-arquivo tracora-dbf tracora_windows_tests)
((com_qt)) && alvos+=(tracora)
say "building ${alvos[*]} with $jobs jobs"
nice -n 10 cmake --build "$build" -j "$jobs" --target "${alvos[@]}"

# --- The DLLs beside the programs -------------------------------------------------------------
# Windows' own DLLs, which every machine has (and the API sets that resolve to them). Any other
# import must be found in the folders below and is copied, and its own imports followed.
declare -A sistema_dlls
for dll in advapi32 authz bcrypt cfgmgr32 combase comctl32 comdlg32 credui crypt32 cryptui d2d1 \
           d3d9 d3d11 d3d12 dbghelp dnsapi dwmapi dwrite dxgi dxva2 gdi32 gdiplus glu32 hid imm32 \
           iphlpapi kernel32 mpr msimg32 msvcrt ncrypt netapi32 normaliz ntdll odbc32 oleacc ole32 \
           oleaut32 opengl32 powrprof propsys psapi rpcrt4 runtimeobject secur32 setupapi shcore \
           shell32 shlwapi ucrtbase uiautomationcore user32 userenv usp10 uxtheme version winhttp \
           wininet winmm wintrust wldap32 ws2_32 wtsapi32; do
  sistema_dlls[$dll.dll]=1
done
sistema_dlls[winspool.drv]=1
procurar_em=("$deps/curl/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
((com_qt)) && procurar_em=("$deps/qt/bin" "${procurar_em[@]}")

importacoes() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'
}

sistema() {
  local nome=${1,,}
  [[ $nome == api-ms-win-* || $nome == ext-ms-win-* ]] && return 0
  [ -n "${sistema_dlls[$nome]:-}" ]
}

# copiar_dlls DESTINO BINÁRIO...: copies into DESTINO every non-system DLL the binaries import,
# directly or through another DLL; fails naming the first import found nowhere.
copiar_dlls() {
  local destino=$1; shift
  local fila=("$@") vistos=" " arquivo dll pasta achado
  while ((${#fila[@]})); do
    arquivo=${fila[0]}
    fila=("${fila[@]:1}")
    while read -r dll; do
      [ -n "$dll" ] || continue
      sistema "$dll" && continue
      [[ $vistos == *" ${dll,,} "* ]] && continue
      vistos+="${dll,,} "
      achado=""
      for pasta in "${procurar_em[@]}"; do
        if [ -f "$pasta/$dll" ]; then achado="$pasta/$dll"; break; fi
      done
      [ -n "$achado" ] || fail "$(basename "$arquivo") imports $dll, which is not a Windows DLL and is not in ${procurar_em[*]}"
      cp "$achado" "$destino/"
      fila+=("$destino/$dll")
    done < <(importacoes "$arquivo")
  done
}

say "staging $saida/Tracora"
pasta="$saida/Tracora"
rm -rf "$pasta"
mkdir -p "$pasta"
programas=(tracora-transfer tracora-arquivo tracora-dbf)
((com_qt)) && programas=(tracora "${programas[@]}")
binarios=()
for p in "${programas[@]}"; do
  exe=$(find "$build" -name "$p.exe" -type f | head -n 1)
  [ -n "$exe" ] || fail "$p.exe was not built"
  cp "$exe" "$pasta/"
  binarios+=("$pasta/$p.exe")
done
if ((com_qt)); then
  # Qt loads these itself, so no import names them.
  mkdir -p "$pasta/platforms" "$pasta/styles" "$pasta/translations"
  for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
    [ -f "$deps/qt/plugins/$plugin" ] || fail "Qt plugin $plugin not in $deps/qt/plugins"
    cp "$deps/qt/plugins/$plugin" "$pasta/$plugin"
    binarios+=("$pasta/$plugin")
  done
  # TLS for Qt Network, when the build made Schannel's backend.
  if [ -f "$deps/qt/plugins/tls/qschannelbackend.dll" ]; then
    mkdir -p "$pasta/tls"
    cp "$deps/qt/plugins/tls/qschannelbackend.dll" "$pasta/tls/"
    binarios+=("$pasta/tls/qschannelbackend.dll")
  fi
  # Without qt.conf a relocated Qt takes the folder above the program as its prefix; this keeps
  # plugins and translations beside it. Qt's own texts in Brazilian Portuguese come from Debian's
  # translations of the same Qt version (the .qm files do not depend on the platform).
  printf '[Paths]\r\nPrefix=.\r\nPlugins=.\r\nTranslations=translations\r\n' >"$pasta/qt.conf"
  qm=/usr/share/qt6/translations/qtbase_pt_BR.qm
  if [ -f "$qm" ]; then
    cp "$qm" "$pasta/translations/"
  else
    say "warning: $qm missing (qt6-translations-l10n): Qt's own texts stay in English"
  fi
fi
copiar_dlls "$pasta" "${binarios[@]}"
find "$pasta" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# The test programs run where they were built (the tests start their helper program from there)
# and find their DLLs through WINEPATH in build/windows/testes/ (not shipped).
testes="$saida/testes"
rm -rf "$testes"
mkdir -p "$testes"
mapfile -t exes_testes < <(find "$build/tests" -maxdepth 1 -name '*.exe' -type f)
((${#exes_testes[@]})) || fail "no test program in $build/tests"
copiar_dlls "$testes" "${exes_testes[@]}"

say "$(find "$pasta" -type f | wc -l) files, $(du -sh "$pasta" | cut -f1) in $pasta:"
(cd "$pasta" && find . -type f | sort | sed 's|^\./|    |')

if ! ((com_qt)); then
  cat >&2 <<AVISO
################################################################################
##  --sem-desktop: build/windows/Tracora/ holds the console programs only,
##  and NO INSTALLER was made (it needs the desktop program).
################################################################################
AVISO
  exit 0
fi

# --- The installer ----------------------------------------------------------------------------
# The uninstaller removes exactly the files installed (Tracora.ini and TRACORA\ are the user's);
# their list is written here from the staged folder.
lista="$saida/arquivos-instalados.nsh"
# shellcheck disable=SC2016  # $INSTDIR is NSIS's, not the shell's
{
  (cd "$pasta" && find . -type f | sort) | sed -e 's|^\./||' -e 's|/|\\|g' \
    -e 's|.*|  Delete "$INSTDIR\\&"|'
  (cd "$pasta" && find . -mindepth 1 -type d | sort -r) | sed -e 's|^\./||' -e 's|/|\\|g' \
    -e 's|.*|  RMDir "$INSTDIR\\&"|'
} >"$lista"

# The program's icon for the installer when the tree has one as .ico; otherwise NSIS's own.
icone="$raiz/packaging/windows/tracora.ico"

instalador="$saida/Tracora-$versao-setup.exe"
say "making $instalador"
nsis_args=(-V2 -INPUTCHARSET UTF8 "-DVERSAO=$versao" "-DORIGEM=$pasta" "-DLISTA=$lista"
           "-DSAIDA=$instalador")
[ -f "$icone" ] && nsis_args+=("-DICONE=$icone")
makensis "${nsis_args[@]}" packaging/windows/tracora.nsi
[ -s "$instalador" ] || fail "makensis wrote no $instalador"
say "installer: $instalador ($(du -h "$instalador" | cut -f1))"
