#!/usr/bin/env bash
# Fuzzes the dBase III reader with libFuzzer for SECONDS seconds (default 60), starting from the
# table corpus in tests/fixtures/dbf. Builds its own clang build in build/fuzz (core and fuzz target
# only). Exits non-zero on a finding; the crashing input is kept in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

segundos="${1:-60}"
build=build/fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTRACORA_BUILD_FUZZ=ON -DTRACORA_BUILD_SHELL=OFF -DTRACORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tracora_dbf_fuzz -j2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/corpus" "$tmp/artifacts"

# Seeds: every fixture table, with its memo file appended after the target's marker. Tables longer
# than the fuzzer's input limit are cut to their first rows (record count patched), so that the
# seed still opens.
/usr/bin/python3 - tests/fixtures/dbf "$tmp/corpus" <<'PY'
import os, struct, sys
origem, destino = sys.argv[1], sys.argv[2]
LIMITE = 16000
for nome in sorted(os.listdir(origem)):
    base, ext = os.path.splitext(nome)
    if ext.lower() != '.dbf':
        continue
    dados = bytearray(open(os.path.join(origem, nome), 'rb').read())
    if len(dados) > LIMITE:
        cabecalho, registro = struct.unpack_from('<HH', dados, 8)
        linhas = (LIMITE - cabecalho) // registro
        dados = dados[:cabecalho + linhas * registro]
        struct.pack_into('<I', dados, 4, linhas)
    for irmao in os.listdir(origem):
        b, e = os.path.splitext(irmao)
        if b == base and e.lower() == '.dbt':
            dados += b'\n#DBT#\n' + open(os.path.join(origem, irmao), 'rb').read()
    open(os.path.join(destino, base), 'wb').write(bytes(dados))
PY

status=0
"$build/tests/fuzz/tracora_dbf_fuzz" "$tmp/corpus" \
  -max_total_time="$segundos" -max_len=32768 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$tmp/artifacts/" -print_final_stats=1 2> >(tee "$tmp/registro" >&2) ||
  status=$?
wait  # for tee

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$tmp/artifacts")" ]; then
  mkdir -p "$build/findings"
  cp -a "$tmp/artifacts/." "$build/findings/"
  echo "fuzz: finding kept in $build/findings/ (replay: $build/tests/fuzz/tracora_dbf_fuzz FILE)" >&2
  exit 1
fi
# The rate over the whole run, from libFuzzer's closing line "Done N runs in S second(s)".
awk '/^Done [0-9]+ runs in [0-9]+ second/ { if ($5 > 0) printf "fuzz: %d runs in %d s, %d exec/s\n", $2, $5, $2 / $5 }' "$tmp/registro"
echo "fuzz: no finding in ${segundos} s"
