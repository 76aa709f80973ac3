#!/usr/bin/env bash
# Two builds of tracora-transfer compared on the whole-transfer measure of run_transfer.sh, in
# alternating rounds: A, the cp limit, B, the cp limit, and so on. Between two runs of
# run_transfer.sh this machine's own speed drifts by more than most single changes are worth;
# within one alternating run both builds meet the same drift.
#
#   bench/ab_transfer.sh A B [medio|grande] [ROUNDS]
#
# A and B are tracora-transfer binaries (copy one aside before rebuilding). Prints each one's runs
# in milliseconds, sorted, then the medians, each against the median of the limit runs. Uses the
# folders run_transfer.sh generates (generated here when missing).
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,11p' "$0"; exit 2; }
a=$(realpath "$1") b=$(realpath "$2") pasta=transfer-${3:-grande} rodadas=${4:-15}
cd "$(dirname "$0")/.."
source bench/comum.sh
dados="$(pwd)/build/bench-dados"
gerar_pastas_transfer "$dados"
aduvix="$dados/$pasta/aduvix"

trabalho=$(mktemp -d)
trap 'rm -rf "$trabalho"' EXIT
preparar_painel "$trabalho" "$dados/$pasta/painel.sql"
escrever_ini "$trabalho/programa" "$aduvix" 21 25  # a preview reaches neither server
simulacao="$trabalho/programa/TRACORA/simulacao"
# One run first: it warms the page cache and gives the tracking files the limit writes.
"$a" --pasta "$trabalho/programa" --simular >/dev/null
cp -r "$simulacao" "$trabalho/saida"

rodar() {  # rodar NAME COMMAND...: one timed run, in ms, appended to NAME's list
  local nome=$1 inicio fim; shift
  inicio=$(agora); "$@" >/dev/null; fim=$(agora)
  echo $(( (fim - inicio) / 1000000 )) >> "$trabalho/tempos.$nome"
}
for _ in $(seq "$rodadas"); do
  for lado in A B; do
    programa=$a; [ $lado = B ] && programa=$b
    rm -rf "$simulacao"
    rodar $lado "$programa" --pasta "$trabalho/programa" --simular
    rm -rf "$trabalho/limite" && mkdir -p "$trabalho/limite/tabelas" "$trabalho/limite/arquivos"
    rodar limite copiar_limite "$aduvix" "$trabalho/saida" "$trabalho/limite"
  done
done
l=$(mediana < "$trabalho/tempos.limite")
for lado in A B limite; do echo "$lado (ms): $(sort -n "$trabalho/tempos.$lado" | tr '\n' ' ')"; done
for lado in A B; do
  awk -v m="$(mediana < "$trabalho/tempos.$lado")" -v l="$l" -v n=$lado \
    'BEGIN { printf "%s: median %d ms, limit %d ms, ratio %.2f\n", n, m, l, m / l }'
done
