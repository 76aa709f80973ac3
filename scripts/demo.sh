#!/usr/bin/env bash
# One transfer end to end on embedded defaults: a generated Aduvix folder, a SQLite control panel
# behind a demo ODBC data source, and local FTP and SMTP servers on 127.0.0.1. Shows the outcome,
# the transfer log, the files that reached the FTP server and the e-mails received.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$(pwd)

./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target tracora-transfer

demo="$raiz/build/demo"
rm -rf "$demo"
mkdir -p "$demo/programa" "$demo/ftp" "$demo/correio"
py=/usr/bin/python3

echo "== Aduvix folder and control panel"
$py scripts/gerar_aduvix.py --pasta "$demo/aduvix" --processos 120 --clientes 10 --painel-sql "$demo/painel.sql"
sqlite3 "$demo/painel.sqlite" < "$demo/painel.sql"
cat > "$demo/odbcinst.ini" <<INI
[SQLite3]
Description=SQLite3 ODBC Driver
Driver=libsqlite3odbc.so
INI
cat > "$demo/odbc.ini" <<INI
[TracoraDemo]
Driver=SQLite3
Database=$demo/painel.sqlite
INI
export ODBCSYSINI="$demo" ODBCINI="$demo/odbc.ini"

# The servers exit when their standard input closes; `sleep` holds it open until the end.
sleep 600 | $py tests/support/ftp_server.py --root "$demo/ftp" --user "tracora:demo-ftp:elradfmw" \
  --events "$demo/ftp.eventos" --lifetime 600 >"$demo/ftp.porta" 2>"$demo/ftp.log" &
sleep 600 | $py tests/support/smtp_server.py --maildir "$demo/correio" --events "$demo/smtp.eventos" \
  --lifetime 600 >"$demo/smtp.porta" 2>"$demo/smtp.log" &
trap 'pkill -P $$ sleep 2>/dev/null || true; wait 2>/dev/null || true' EXIT
porta() { for _ in $(seq 100); do grep -q PORT "$1" 2>/dev/null && { awk '/PORT/{print $2}' "$1"; return; }; sleep 0.1; done; echo "server did not start: $1" >&2; exit 1; }
ftp_porta=$(porta "$demo/ftp.porta")
smtp_porta=$(porta "$demo/smtp.porta")
echo "FTP on 127.0.0.1:$ftp_porta, SMTP on 127.0.0.1:$smtp_porta"

# The settings file as the settings pages would write it (the demo's passwords are written in the
# clear here; the program protects them at its first save).
printf '%s\r\n' "[CONFIGURACOES]" "Aduvix=$demo/aduvix" "Intervalo=0" \
  "[PAINELCONTROLE]" "Usuario=demo" "Senha=demo" \
  "[FTP]" "ServidorFTP=127.0.0.1" "UsuarioFTP=tracora" "SenhaFTP=demo-ftp" "PortaFTP=$ftp_porta" "Passivo=Sim" \
  "[EMAIL]" "NomeEmail=Despachos Modelo" "ContaEmail=despachante@exemplo.com.br" "SMTP=127.0.0.1" \
  "PortaSMTP=$smtp_porta" \
  "[ODBC]" "DataSource=TracoraDemo" >"$demo/programa/Tracora.ini"

echo
echo "== Transfer"
status=0
build/release/tools/tracora-transfer --pasta "$demo/programa" --espera 30 || status=$?

echo
echo "== Transfer log"
iconv -f WINDOWS-1252 -t UTF-8 "$demo/programa/TRACORA/transfer.log" | tr -d '\r'
echo
echo "== Files on the FTP server"
ls -l "$demo/ftp"
echo
echo "== E-mails received: $(ls "$demo/correio"/*.info 2>/dev/null | wc -l)"
primeiro=$(ls "$demo/correio"/*.info 2>/dev/null | head -n 1 || true)
if [ -n "$primeiro" ]; then
  grep -E '^(rcpt|subject|from_name)=' "$primeiro"
  iconv -f WINDOWS-1252 -t UTF-8 "${primeiro%.info}.body" | sed 's/\r$//' | tr '\r' '\n'
fi
exit $status
