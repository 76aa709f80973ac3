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
