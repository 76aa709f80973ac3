#!/usr/bin/env bash
# Builds Release, generates the medium and large sample Aduvix folders (under build/, never
# committed) and runs bench_selecao on each: the whole selection, assembly and writing for every
# client, against copying the tables plus writing the same bytes, and on medium against the plain
# scan (the goal: the scans on one thread, as the program they come from runs them; the scans with
# the same worker threads are shown beside it). Exit 0 when every goal is met.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRACORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench_selecao

dados=build/bench-dados
hoje=2024-03-10

source bench/comum.sh
gerar() { local nome=$1; shift; gerar_aduvix "$dados/$nome" --escritor bruto --hoje $hoje "$@"; }
gerar medio --processos 20000 --clientes 300
gerar grande --processos 200000 --clientes 2000
# A folder just generated is still being written back to the disk; measured at once, every copy
# would compete with that writeback.
sync

status=0
echo "== medium"
"$build/bench/bench_selecao" --aduvix "$dados/medio" --hoje 10/03/2024 --vezes 5 --varredura || status=1
echo "== large"
"$build/bench/bench_selecao" --aduvix "$dados/grande" --hoje 10/03/2024 --meta-limite 3 || status=1
exit $status
