#!/usr/bin/env bash
# A whole send cycle on the large generated folder: 2,000 clients in a SQLite control panel, FTP
# and SMTP servers on 127.0.0.1 (pyftpdlib, aiosmtpd). Prints the time per phase and in total.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$(pwd)

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRACORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench_ciclo

dados="$raiz/build/bench-dados/ciclo"
source bench/comum.sh
gerar_aduvix "$dados/aduvix" --escritor bruto --processos 200000 --clientes 2000 --painel-sql "$dados/painel.sql"
sync  # so that the cycles do not compete with the writeback of a folder just generated

trabalho=$(mktemp -d)
trap 'pkill -P $$ sleep 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$trabalho"' EXIT
mkdir -p "$trabalho/programa" "$trabalho/ftp" "$trabalho/correio"
preparar_painel "$trabalho" "$dados/painel.sql"

sleep 3600 | /usr/bin/python3 tests/support/ftp_server.py --root "$trabalho/ftp" --user "tracora:bench:elradfmw" \
  --events /dev/null --lifetime 3600 >"$trabalho/ftp.porta" 2>"$trabalho/ftp.log" &
sleep 3600 | /usr/bin/python3 tests/support/smtp_server.py --maildir "$trabalho/correio" --events /dev/null \
  --lifetime 3600 >"$trabalho/smtp.porta" 2>"$trabalho/smtp.log" &
porta() { for _ in $(seq 100); do grep -q PORT "$1" 2>/dev/null && { awk '/PORT/{print $2}' "$1"; return; }; sleep 0.1; done; exit 1; }
ftp_porta=$(porta "$trabalho/ftp.porta")
smtp_porta=$(porta "$trabalho/smtp.porta")

escrever_ini "$trabalho/programa" "$dados/aduvix" "$ftp_porta" "$smtp_porta"

echo "tables: $(du -sh "$dados/aduvix" | cut -f1), clients: $(grep -c "INSERT INTO trc_imp_despachantes_usuarios" "$dados/painel.sql")"
${BENCH_PREFIXO:-} "$build/bench/bench_ciclo" "$trabalho/programa"
echo "files on the FTP server: $(ls "$trabalho/ftp" | wc -l), e-mails received: $(ls "$trabalho/correio"/*.info 2>/dev/null | wc -l)"
