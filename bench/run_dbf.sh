#!/usr/bin/env bash
# Benchmark of the dBase III reader: generates a table of MEGABYTES (default 320) in a temporary
# folder, reads it once to bring it into the page cache, then measures `cat FILE > /dev/null` and a
# full pass over every field of every visible row (bench_dbf_read, opening included), best of 5
# runs each, with the table read into memory (as a transfer holds its working copies and
# tracora-dbf opens a table), mapped, and read a stretch at a time (TabelaDbf::Percorrer, as a
# transfer reads the tables it does not keep), and prints rows/s, MB/s and each one's ratio to cat.
# Goal: a ratio of at least 0.8.
set -euo pipefail
cd "$(dirname "$0")/.."

megabytes="${1:-320}"
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_dbf_read -j2 >/dev/null

dados=$(mktemp -d)
trap 'rm -rf "$dados"' EXIT
tabela="$dados/GRANDE.DBF"
/usr/bin/python3 bench/gerar_dbf_grande.py "$tabela" "$megabytes"
bytes=$(stat -c %s "$tabela")
sync  # so that neither reader competes with the writeback of the table just generated
cat "$tabela" >/dev/null  # warm: from here on both read from the page cache

melhor=""
for _ in 1 2 3 4 5; do
  inicio=$(date +%s%N)
  cat "$tabela" >/dev/null
  fim=$(date +%s%N)
  ns=$((fim - inicio))
  if [ -z "$melhor" ] || [ "$ns" -lt "$melhor" ]; then melhor=$ns; fi
done
cat_mbs=$(awk -v b="$bytes" -v ns="$melhor" 'BEGIN { printf "%.1f", b / 1e6 / (ns / 1e9) }')

echo "cat: $(awk -v ns="$melhor" 'BEGIN { printf "%.3f", ns / 1e9 }') s, MB/s: $cat_mbs (best of 5)"
for modo in lido mapeado trechos; do
  saida=$("$build/bench/bench_dbf_read" "$tabela" 5 "$modo")
  echo "$saida"
  leitor_mbs=$(echo "$saida" | awk '/^MB\/s:/ { print $2 }')
  echo "ratio to cat ($modo): $(awk -v a="$leitor_mbs" -v c="$cat_mbs" 'BEGIN { printf "%.2f", a / c }')"
done
