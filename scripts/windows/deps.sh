#!/usr/bin/env bash
# Makes everything the Windows build of Tracora links against, from Debian's own source packages,
# with Debian's MinGW-w64 cross-compiler (POSIX thread model):
#   libcurl with Schannel (Windows' own TLS and certificate store), Qt 6 qtbase (Core, Gui,
#   Widgets, Network, Test), GoogleTest, nlohmann JSON and SimpleIni.
# Installs into $TRACORA_WINDOWS_DEPS (default /var/cache/tracora/windows-deps, outside the clone,
# so later builds and CI on this machine find it). Builds only what is missing; prints the time
# of each part. Building qtbase takes most of an hour on two cores.
#
#   deps.sh               build (or unpack) what is missing
#   deps.sh --pack FILE   write the installed dependencies as one archive; FILE may be a folder,
#                         then the archive gets its standard name there
#   deps.sh --prefix      print the folder the dependencies are installed in
#
# When ../shared/windows-deps/ beside the project holds the archive of this script's version, it
# is unpacked instead of building.
set -euo pipefail

# The script's version: raise it whenever what it builds changes, so an old archive is not used.
readonly VERSAO=1
readonly QT_VERSAO=6.4.2   # Debian source qt6-base; host tools from qt6-base-dev-tools
readonly CURL_VERSAO=7.88.1
readonly GTEST_VERSAO=1.12.1
readonly JSON_VERSAO=3.11.2
readonly SIMPLEINI_VERSAO=4.19

raiz=$(cd "$(dirname "$0")/../.." && pwd)
deps="${TRACORA_WINDOWS_DEPS:-/var/cache/tracora/windows-deps}"
arquivo_nome="tracora-windows-deps-v${VERSAO}-qt${QT_VERSAO}-curl${CURL_VERSAO}.tar.zst"
pre_feitos="$raiz/../shared/windows-deps"
toolchain="$raiz/cmake/mingw-w64-x86_64.cmake"
jobs="${TRACORA_JOBS:-$(nproc)}"

say() { printf 'deps.sh: %s\n' "$*"; }

if [ "${1:-}" = "--prefix" ]; then
  echo "$deps"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

instalar_pacotes() {
  local pacotes=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
                 cmake ninja-build qt6-base-dev qt6-base-dev-tools dpkg-dev zstd)
  local falta=()
  for p in "${pacotes[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || falta+=("$p")
  done
  if ((${#falta[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${falta[@]}"
  fi
}

# A deb-src entry for every deb entry of this system, so `apt-get source` fetches the sources of
# the very versions installed here (security updates included).
habilitar_fontes() {
  local lista=/etc/apt/sources.list.d/tracora-fontes.sources
  [ -f "$lista" ] && return 0
  local tmp
  tmp=$(mktemp)
  if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
    for f in /etc/apt/sources.list.d/*.sources; do
      grep -q -i 'debian' "$f" || continue
      sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"
      echo >>"$tmp"
    done
  fi
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' >"$tmp.list" || true
    [ -s "$tmp.list" ] && $sudo cp "$tmp.list" /etc/apt/sources.list.d/tracora-fontes.list
  fi
  [ -s "$tmp" ] && $sudo cp "$tmp" "$lista"
  rm -f "$tmp" "$tmp.list"
  $sudo apt-get update -qq
}

# Unpacks the source package $1 into $deps/src and prints its folder.
fonte() {
  local pacote=$1
  mkdir -p "$deps/src"
  local pasta
  pasta=$(find "$deps/src" -maxdepth 1 -type d -name "${2}-*" | head -n 1)
  if [ -z "$pasta" ]; then
    (cd "$deps/src" && apt-get source -qq "$pacote" >/dev/null 2>&1)
    pasta=$(find "$deps/src" -maxdepth 1 -type d -name "${2}-*" | head -n 1)
  fi
  [ -n "$pasta" ] || { say "source of $pacote not found"; exit 1; }
  say "source: $(basename "$pasta")" >&2
  echo "$pasta"
}

cronometrar() {
  local nome=$1
  shift
  local inicio=$SECONDS
  "$@"
  say "$nome: $((SECONDS - inicio)) s"
}

construir_curl() {
  local src
  src=$(fonte curl curl)
  cmake -S "$src" -B "$deps/build/curl" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/curl" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_DICT=ON \
    -DCURL_DISABLE_GOPHER=ON -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_TFTP=ON \
    -DCURL_DISABLE_RTSP=ON -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_SMB=ON \
    -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_IMAP=ON -DCURL_DISABLE_FILE=ON >/dev/null
  cmake --build "$deps/build/curl" -j "$jobs" >/dev/null
  cmake --install "$deps/build/curl" >/dev/null
}

construir_gtest() {
  local src
  src=$(fonte googletest googletest)
  cmake -S "$src" -B "$deps/build/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/googletest" -DBUILD_GMOCK=ON -DBUILD_SHARED_LIBS=OFF \
    -Dgtest_force_shared_crt=ON >/dev/null
  cmake --build "$deps/build/googletest" -j "$jobs" >/dev/null
  cmake --install "$deps/build/googletest" >/dev/null
}

# nlohmann's JSON is headers only; installed on its own, since the host's copy sits in /usr/include,
# which must never reach the cross-compiler's search path.
construir_json() {
  local src
  src=$(fonte nlohmann-json3 nlohmann-json3)
  cmake -S "$src" -B "$deps/build/json" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$deps/json" \
    -DJSON_BuildTests=OFF -DJSON_Install=ON >/dev/null
  cmake --install "$deps/build/json" >/dev/null
}

# SimpleIni is one header, the same for every system: taken from Debian's own package of it (the
# registry here serves that package, not its source).
construir_simpleini() {
  local tmp
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get download -qq libsimpleini-dev >/dev/null 2>&1)
  dpkg-deb -x "$tmp"/libsimpleini-dev_*.deb "$tmp/pacote"
  install -D -m 644 "$tmp/pacote/usr/include/SimpleIni.h" "$deps/simpleini/include/SimpleIni.h"
  rm -rf "$tmp"
}

# Qt's Windows platform plugin without OpenGL: dynamic GL off too, Direct2D kept on (without it
# 6.4.2 does not build its DirectWrite font database), tablet events off (Debian's source drops
# wintab), the bundled third-party libraries instead of MinGW builds we do not have.
construir_qt() {
  local src
  src=$(fonte qt6-base qt6-base)
  cmake -S "$src" -B "$deps/build/qtbase" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_pkg_config=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF \
    -DFEATURE_opengles2=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=ON -DFEATURE_dbus=OFF \
    -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_androiddeployqt=OFF -DFEATURE_tabletevent=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_testlib=ON \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF \
    >"$deps/build/qtbase-configure.log" 2>&1 ||
    { grep -a -i error "$deps/build/qtbase-configure.log" | tail -20; exit 1; }
  cmake --build "$deps/build/qtbase" -j "$jobs" >"$deps/build/qtbase-build.log" 2>&1 ||
    { grep -a -E 'error|FAILED' "$deps/build/qtbase-build.log" | tail -20; exit 1; }
  cmake --install "$deps/build/qtbase" >/dev/null
}

# One part: built once, marked done by a stamp that carries the script's version.
parte() {
  local nome=$1 funcao=$2
  local selo="$deps/.$nome-v$VERSAO"
  if [ -f "$selo" ]; then
    say "$nome: already built"
    return
  fi
  mkdir -p "$deps/build"
  cronometrar "$nome" "$funcao"
  touch "$selo"
}

empacotar() {
  local destino=$1
  [ -d "$destino" ] && destino="$destino/$arquivo_nome"
  for nome in curl googletest json simpleini qtbase; do
    [ -f "$deps/.$nome-v$VERSAO" ] || { say "$nome is not built: run deps.sh first"; exit 1; }
  done
  tar -C "$deps" -I 'zstd -T0 -10' -cf "$destino" curl googletest json simpleini qt \
    ".curl-v$VERSAO" ".googletest-v$VERSAO" ".json-v$VERSAO" ".simpleini-v$VERSAO" ".qtbase-v$VERSAO"
  say "packed $(du -h "$destino" | cut -f1) into $destino"
}

instalar_pacotes
mkdir -p "$deps"

if [ "${1:-}" = "--pack" ]; then
  [ -n "${2:-}" ] || { say "usage: deps.sh --pack FILE"; exit 2; }
  empacotar "$2"
  exit 0
fi

if [ ! -f "$deps/.qtbase-v$VERSAO" ] && [ -f "$pre_feitos/$arquivo_nome" ]; then
  inicio=$SECONDS
  tar -C "$deps" -I zstd -xf "$pre_feitos/$arquivo_nome"
  say "unpacked $arquivo_nome: $((SECONDS - inicio)) s"
fi

say "versions: libcurl $CURL_VERSAO (Schannel), Qt qtbase $QT_VERSAO, GoogleTest $GTEST_VERSAO, JSON $JSON_VERSAO, SimpleIni $SIMPLEINI_VERSAO;" \
  "toolchain $(x86_64-w64-mingw32-g++-posix -dumpversion) (MinGW-w64, posix threads)"
if [ ! -f "$deps/.curl-v$VERSAO" ] || [ ! -f "$deps/.googletest-v$VERSAO" ] ||
   [ ! -f "$deps/.json-v$VERSAO" ] || [ ! -f "$deps/.simpleini-v$VERSAO" ] ||
   [ ! -f "$deps/.qtbase-v$VERSAO" ]; then
  habilitar_fontes
fi
parte curl construir_curl
parte googletest construir_gtest
parte json construir_json
parte simpleini construir_simpleini
parte qtbase construir_qt
say "installed in $deps"
