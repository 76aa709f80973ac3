#!/usr/bin/env bash
# Installs what is missing, builds the core, tools and desktop program with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test suite once (real FTP, SMTP and database servers
# on 127.0.0.1), then a short fuzzing run of the dBase reader.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

build=build/sanitize
# ccache keeps a rebuild on the same machine short; a fresh machine builds everything once.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DTRACORA_WERROR=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j2 --timeout 300

if [ -x scripts/fuzz.sh ]; then
  ./scripts/fuzz.sh "${TRACORA_FUZZ_SECONDS:-60}"
fi

# The Windows build, cross-compiled and run under Wine, when its dependencies are at hand: built
# earlier on this machine (deps.sh's stamps) or prebuilt in ../shared/windows-deps/, which deps.sh
# unpacks. Qt for Windows is never built from here (hours on two cores): without it only the
# desktop program and the installer are left out, and windows/test.sh says so.
deps_windows=$(scripts/windows/deps.sh --prefix)
# deps.sh's own version and archive name, read from it so the two never disagree.
eval "$(grep -E '^readonly [A-Z_]+=' scripts/windows/deps.sh)"
pre_feitos="$(pwd)/../shared/windows-deps"
arquivo_nome=""
eval "$(grep -E '^arquivo_nome=' scripts/windows/deps.sh)"
pronto_windows() { [ -f "$deps_windows/.$1-v$VERSAO" ]; }
partes_windows=$(sed -n 's/^parte \([A-Za-z0-9_-]*\) .*/\1/p' scripts/windows/deps.sh | grep -vx qtbase)
if ! pronto_windows qtbase && [ -f "$pre_feitos/$arquivo_nome" ]; then
  ./scripts/windows/deps.sh  # unpacks the archive, Qt included
fi
faltam_windows=()
for parte in $partes_windows; do pronto_windows "$parte" || faltam_windows+=("$parte"); done
if ((${#faltam_windows[@]})); then
  cat <<AVISO

################################################################################
##
##  WINDOWS TESTS SKIPPED: the Windows dependencies are not on this machine
##  (missing in $deps_windows: ${faltam_windows[*]}).
##
##  To run them with the rest, either
##    - put $arquivo_nome
##      into ../shared/windows-deps/ beside the project (made by
##      scripts/windows/deps.sh --pack on a machine that has them), or
##    - build them once here: scripts/windows/deps.sh (Qt takes 1 to 2 hours).
##  Then ./scripts/test.sh runs scripts/windows/test.sh after the Linux suites.
##
################################################################################
AVISO
elif pronto_windows qtbase; then
  ./scripts/windows/test.sh
else
  ./scripts/windows/test.sh --sem-desktop
fi
