#!/usr/bin/env bash
# The whole program as a broker waits for it: `tracora-transfer --pasta DIR --simular` (start,
# settings, login to a SQLite control panel, client list, table copies, opening and indexing,
# every client's tracking file, clean-up, exit) on the medium and the large generated folders,
# against its limit: copying the eleven tables with cp and writing the same tracking files with cp
# into as many files. Program and limit runs alternate (RUNS each, default 5); prints both medians,
# the ratio, the peak RSS of the program (/usr/bin/time -v) and a checksum of its output. Goal: a
# ratio of at most 2 on each folder. Exit 0 when every goal is met.
# A third run in each round, bench_copia_minima, reads the tables into memory while a second
# thread writes their copies, and nothing else: the least any transfer that holds the tables pays
# on this machine, told beside the limit.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$(pwd)
vezes=${RUNS:-5}

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRACORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target tracora-transfer bench_copia_minima >/dev/null

source bench/comum.sh
dados="$raiz/build/bench-dados"
gerar_pastas_transfer "$dados"

trabalho=$(mktemp -d)
trap 'rm -rf "$trabalho"' EXIT

status=0
for nome in transfer-medio transfer-grande; do
  aduvix="$dados/$nome/aduvix"
  programa="$trabalho/$nome/programa"
  mkdir -p "$programa" "$trabalho/$nome/limite"
  preparar_painel "$trabalho/$nome" "$dados/$nome/painel.sql"
  escrever_ini "$programa" "$aduvix" 21 25  # a preview reaches neither server
  simulacao="$programa/TRACORA/simulacao"
  saida="$trabalho/$nome/saida"

  # One run first: it warms the page cache and gives the tracking files the limit writes.
  "$build/tools/tracora-transfer" --pasta "$programa" --simular >/dev/null
  rm -rf "$saida" && cp -r "$simulacao" "$saida"
  arquivos=$(ls "$saida" | wc -l)
  soma=$(cd "$saida" && cat $(ls | LC_ALL=C sort) | sha256sum | cut -c1-16)
  echo "== $nome: tables $(du -sch "$aduvix"/*.DBF "$aduvix"/*.DBT | tail -1 | cut -f1), $arquivos tracking files ($(du -sh "$saida" | cut -f1)), output sha256 $soma"

  for f in programa.s limite.s minimo.s rss cpu faltas; do : > "$trabalho/$f"; done
  for _ in $(seq "$vezes"); do
    rm -rf "$simulacao"
    inicio=$(agora)
    /usr/bin/time -v -o "$trabalho/time.txt" "$build/tools/tracora-transfer" --pasta "$programa" --simular >/dev/null
    fim=$(agora)
    echo "$(( (fim - inicio) / 1000 ))" >> "$trabalho/programa.s"
    awk -F': ' '/Maximum resident set size/ { print $2 }' "$trabalho/time.txt" >> "$trabalho/rss"
    awk -F': ' '/(User|System) time/ { s += $2 } END { print s }' "$trabalho/time.txt" >> "$trabalho/cpu"
    awk -F': ' '/Minor .* page faults/ { print $2 }' "$trabalho/time.txt" >> "$trabalho/faltas"

    limite="$trabalho/$nome/limite"
    rm -rf "$limite" && mkdir -p "$limite/tabelas" "$limite/arquivos"
    inicio=$(agora)
    copiar_limite "$aduvix" "$saida" "$limite"
    fim=$(agora)
    echo "$(( (fim - inicio) / 1000 ))" >> "$trabalho/limite.s"

    minimo="$trabalho/$nome/minimo"
    rm -rf "$minimo" && mkdir -p "$minimo"
    "$build/bench/bench_copia_minima" "$minimo" "$aduvix"/*.DBF "$aduvix"/*.DBT |
      awk '{ printf "%d\n", $1 * 1e6 }' >> "$trabalho/minimo.s"
    rm -rf "$minimo"
  done
  p=$(mediana < "$trabalho/programa.s"); l=$(mediana < "$trabalho/limite.s")
  m=$(mediana < "$trabalho/minimo.s")
  rss=$(sort -n "$trabalho/rss" | tail -1)
  tabelas_kib=$(du -ck "$aduvix"/*.DBF "$aduvix"/*.DBT | tail -1 | cut -f1)
  echo "program runs (s): $(awk '{ printf "%.3f ", $1 / 1e6 }' "$trabalho/programa.s")"
  echo "limit runs (s):   $(awk '{ printf "%.3f ", $1 / 1e6 }' "$trabalho/limite.s")"
  echo "tables read into memory and copied, nothing else (s): $(awk '{ printf "%.3f ", $1 / 1e6 }' "$trabalho/minimo.s")"
  # On a shared machine the processor time varies less than the wall time: it tells a slower
  # program from a busier machine.
  echo "program CPU, user + system (s): $(awk '{ printf "%.2f ", $1 }' "$trabalho/cpu")(median $(mediana < "$trabalho/cpu"))"
  # Most are first touches of small pages; on a virtual machine each can cost microseconds.
  echo "program page faults: median $(mediana < "$trabalho/faltas")"
  awk -v p="$p" -v l="$l" -v m="$m" -v r="$rss" -v t="$tabelas_kib" 'BEGIN {
    printf "median: program %.3f s, limit %.3f s, ratio %.2f (goal <= 2)\n", p / 1e6, l / 1e6, p / l
    printf "median of the tables read and copied alone: %.3f s, %.2f x the limit\n", m / 1e6, m / l
    printf "peak RSS: %.0f MiB (tables %.0f MiB, goal <= tables + 200 MiB)\n", r / 1024, t / 1024 }'
  awk -v p="$p" -v l="$l" -v r="$rss" -v t="$tabelas_kib" 'BEGIN { exit !(p <= 2 * l && r <= t + 200 * 1024) }' || status=1
done
exit $status
