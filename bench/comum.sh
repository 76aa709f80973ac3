# Shared by the bench scripts (sourced): the sample Aduvix folders and the program folder around
# them. Expects to run from the project's root.

# gerar_aduvix PASTA ARGUMENTOS...: writes a sample Aduvix folder with scripts/gerar_aduvix.py,
# again only when its arguments changed (a large folder takes a while).
gerar_aduvix() {
  local pasta=$1; shift
  if [ "$(cat "$pasta/.argumentos" 2>/dev/null)" != "$*" ]; then
    rm -rf "${pasta:?}" && mkdir -p "$(dirname "$pasta")"
    echo "generating $pasta: $*"
    /usr/bin/python3 scripts/gerar_aduvix.py --pasta "$pasta" "$@"
    echo "$*" > "$pasta/.argumentos"
  fi
}

# gerar_pastas_transfer DADOS: the medium (20,000 processes, 300 clients) and large (200,000
# processes, 2,000 clients) folders the whole-transfer measures run on, DADOS/transfer-medio and
# DADOS/transfer-grande, each with its control panel's SQL beside it. Dated today: the retention
# rule counts from the real clock, so a folder of another day would select fewer processes.
gerar_pastas_transfer() {
  local dados=$1 hoje
  hoje=$(date +%F)
  gerar_aduvix "$dados/transfer-medio/aduvix" --escritor bruto --hoje "$hoje" --processos 20000 \
    --clientes 300 --painel-sql "$dados/transfer-medio/painel.sql"
  gerar_aduvix "$dados/transfer-grande/aduvix" --escritor bruto --hoje "$hoje" --processos 200000 \
    --clientes 2000 --painel-sql "$dados/transfer-grande/painel.sql"
  sync  # so that no run competes with the writeback of a folder just generated
}

# copiar_limite ADUVIX SAIDA DESTINO: what a whole transfer is measured against, the tables of
# ADUVIX and the tracking files in SAIDA copied with cp into DESTINO/tabelas and
# DESTINO/arquivos, which must exist and be empty.
copiar_limite() {
  cp "$1"/*.DBF "$1"/*.DBT "$3/tabelas/"
  cp "$2"/* "$3/arquivos/"
}

# mediana: the median of the numbers on standard input, one per line.
mediana() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# agora: the clock in nanoseconds.
agora() { date +%s%N; }

# preparar_painel TRABALHO PAINEL_SQL: the control panel as a SQLite database in TRABALHO, reached
# through the ODBC data source TracoraBench (exports ODBCSYSINI and ODBCINI).
preparar_painel() {
  local trabalho=$1 sql=$2
  rm -f "$trabalho/painel.sqlite"
  sqlite3 "$trabalho/painel.sqlite" < "$sql"
  printf '[SQLite3]\nDriver=libsqlite3odbc.so\n' > "$trabalho/odbcinst.ini"
  printf '[TracoraBench]\nDriver=SQLite3\nDatabase=%s\n' "$trabalho/painel.sqlite" > "$trabalho/odbc.ini"
  export ODBCSYSINI="$trabalho" ODBCINI="$trabalho/odbc.ini"
}

# escrever_ini PROGRAMA ADUVIX FTP_PORTA SMTP_PORTA: the program folder's Tracora.ini.
escrever_ini() {
  mkdir -p "$1"
  printf '%s\r\n' "[CONFIGURACOES]" "Aduvix=$2" "Intervalo=0" "[PAINELCONTROLE]" "Usuario=demo" "Senha=demo" \
    "[FTP]" "ServidorFTP=127.0.0.1" "UsuarioFTP=tracora" "SenhaFTP=bench" "PortaFTP=$3" "Passivo=Sim" \
    "[EMAIL]" "ContaEmail=despachante@exemplo.com.br" "SMTP=127.0.0.1" "PortaSMTP=$4" \
    "[ODBC]" "DataSource=TracoraBench" > "$1/Tracora.ini"
}
