#!/usr/bin/env bash
# Builds Tracora for Windows (scripts/windows/build.sh) and proves it under Wine, in a private
# Wine prefix under build/windows/ and a virtual X display:
#   gtest      the Windows build's GoogleTest program; its exit code decides
#   dbf        tracora-dbf.exe on every test table, byte for byte against the Linux build's output
#   arquivo    tracora-arquivo.exe against the Linux build for the golden client, every client of
#              the generated medium folder (20,000 processes, 300 clients) and of a folder full of
#              colliding keys
#   transfer   one whole tracora-transfer.exe cycle (control panel in SQLite through Wine's ODBC,
#              FTP and SMTP servers on 127.0.0.1) against the same cycle of the Linux build: the
#              same files uploaded, the same e-mails
#   installer  (with the desktop) silent install, Start-menu entry, start with Windows, uninstall
#              keeping and then removing the user's files
#   desktop    (with the desktop) tracora.exe started from the installed folder: tray icon, a
#              second start's box answered and the running copy's window shown, screenshot into
#              build/windows/screenshot.png, closed with the session's end
# Each step prints PASS or FAIL with its reason; the script fails when any step fails.
#
#   test.sh [--sem-desktop]    (passed to build.sh: without Qt, the last three steps are skipped)
#
# The Linux side is the suite's build in build/sanitize (its three tools are built when missing).
# TRACORA_WINDOWS_ETAPAS="dbf transfer" runs only the steps it names.
set -euo pipefail
cd "$(dirname "$0")/../.."
raiz=$(pwd)

for arg in "$@"; do
  case $arg in
    --sem-desktop) ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "windows/test.sh: unknown option: $arg (usage: test.sh [--sem-desktop])" >&2; exit 2 ;;
  esac
done

if [ -z "${TRACORA_SOB_XVFB:-}" ]; then
  ./scripts/setup.sh wine wine64 xvfb imagemagick x11-utils xdotool gawk >/dev/null
  ./scripts/windows/build.sh "$@"
  # Everything below under a display of its own (xvfb-run picks a free one).
  exec env TRACORA_SOB_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

saida="$raiz/build/windows"
pasta="$saida/Tracora"
trab="$saida/teste"
dados="$saida/dados"
linux="$raiz/build/sanitize"
py=/usr/bin/python3
hoje_dados=2024-03-10   # the generated folders are dated, so they can be kept between runs
hoje=10/03/2024

rm -rf "$trab"
mkdir -p "$trab" "$dados"

# --- Wine ----------------------------------------------------------------------------------------
# A fresh private prefix every run: the installer steps change it. No Mono or Gecko prompts, no
# menu entries written into the host's desktop, no crash dialog waiting for a click.
export WINEPREFIX="$saida/wineprefix" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# A run stopped half-way may have left its wineserver.
[ ! -d "$WINEPREFIX" ] || wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
# The servers' standard input is a FIFO this script holds open on descriptor 9 (see below); no
# Wine process may inherit it, or a lingering wineserver would keep the servers alive.
w() { wine "$@" 9>&-; }
winepath() { command winepath "$@" 9>&-; }
wineboot --init >/dev/null 2>&1 9>&-
# One wineserver for the whole run. Left to itself it exits a few seconds after its last client,
# and a program started in that moment dies before its first line ("wine client error:0: recvmsg:
# Connection reset by peer"): with hundreds of short runs in a row, CI met it.
wineserver -w 9>&-
wineserver -p 9>&-
w reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# Z: is the host's root in every Wine prefix.
win() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}

# The servers are started inside the steps' subshells: their ids are kept in a file.
: >"$trab/servidores"
limpar() {
  wineserver -k 2>/dev/null || true
  local pid
  while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$trab/servidores" 2>/dev/null
  wait 2>/dev/null || true
}
trap limpar EXIT

# The FTP and SMTP test servers exit when their standard input closes: a FIFO held open by this
# script, so they end with it however it ends (and after --lifetime in any case).
mkfifo "$trab/vivo"
exec 9<>"$trab/vivo"
# servidor NOME ARGUMENTOS...: starts tests/support/NOME_server.py and prints its port. The
# server must not hold the FIFO's writing end itself.
servidor() {
  local nome=$1; shift
  local n
  n=$(wc -l <"$trab/servidores")
  $py "tests/support/${nome}_server.py" "$@" --lifetime 1200 <"$trab/vivo" \
    >"$trab/$nome$n.porta" 2>"$trab/$nome$n.log" 9>&- &
  echo $! >>"$trab/servidores"
  for _ in $(seq 100); do
    grep -q PORT "$trab/$nome$n.porta" 2>/dev/null && break
    sleep 0.1
  done
  awk '/PORT/{print $2}' "$trab/$nome$n.porta"
}

# --- Steps ---------------------------------------------------------------------------------------
resumo=()
falhas=0
# etapa NOME FUNÇÃO: runs the step in a subshell that stops at its first error; the step leaves
# its verdict's reason with `motivo`.
etapa() {
  local nome=$1 funcao=$2 rc
  echo
  echo "== $nome"
  rm -f "$trab/motivo"
  set +e
  (set -e; "$funcao")
  rc=$?
  set -e
  local texto
  texto=$(cat "$trab/motivo" 2>/dev/null || echo "stopped at an unexpected error (exit $rc), see above")
  if [ "$rc" -eq 0 ]; then
    resumo+=("PASS  $nome: $texto")
  else
    resumo+=("FAIL  $nome: $texto")
    falhas=$((falhas + 1))
  fi
  echo "${resumo[-1]}"
}
motivo() { printf '%s\n' "$*" >"$trab/motivo"; }
reprovar() { motivo "$@"; exit 1; }

# The Linux build of the tools, which the Windows one is compared with (the suite's build), up to
# date with the same source.
ferramentas_linux() {
  [ -f "$linux/CMakeCache.txt" ] ||
    cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DTRACORA_WERROR=ON \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
  nice -n 10 cmake --build "$linux" -j "${TRACORA_JOBS:-2}" \
    --target tracora-arquivo tracora-dbf tracora-transfer >/dev/null
}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

etapa_gtest() {
  local exe
  exe=$(find "$saida/cmake" -name tracora_windows_tests.exe -type f | head -n 1)
  [ -n "$exe" ] || reprovar "tracora_windows_tests.exe was not built"
  local rc=0
  # Its DLLs are in build/windows/testes/ (build.sh).
  WINEPATH="$(win "$saida/testes")" w "$exe" --gtest_color=no >"$trab/gtest.log" 2>&1 || rc=$?
  tr -d '\r' <"$trab/gtest.log" | grep -E '^\[ *(PASSED|FAILED) *\]|tests? ran' || true
  local resumo_gtest
  resumo_gtest=$(tr -d '\r' <"$trab/gtest.log" | grep -E 'tests? from .* ran' | tail -n 1)
  if [ "$rc" -ne 0 ]; then
    tr -d '\r' <"$trab/gtest.log" | tail -n 60
    reprovar "exit $rc; ${resumo_gtest:-no summary}; log $trab/gtest.log"
  fi
  motivo "exit 0; $resumo_gtest"
}

# compara NOME DIR_LINUX DIR_WINE: stdout, exit code and standard error (times of day blanked)
# of one run each; prints the differences.
compara() {
  local nome=$1 l=$2 j=$3
  local erro=""
  if grep -q '^wine: Unhandled ' "$j/$nome.err" && ! cmp -s "$j/$nome.err" <(sem_falhas_de_driver <"$j/$nome.err"); then
    echo "  $nome: a crash of Wine's driver host (ntoskrnl.exe) in the run's standard error, left out:"
    grep '^wine: Unhandled ' "$j/$nome.err" | sed 's/^/    /'
    sem_falhas_de_driver <"$j/$nome.err" >"$j/$nome.err.sem-driver" && mv "$j/$nome.err.sem-driver" "$j/$nome.err"
  fi
  cmp -s "$l/$nome.out" "$j/$nome.out" || erro+=" stdout"
  cmp -s "$l/$nome.rc" "$j/$nome.rc" || erro+=" exit($(cat "$l/$nome.rc")/$(cat "$j/$nome.rc"))"
  cmp -s <(mascarar <"$l/$nome.err") <(mascarar <"$j/$nome.err") || erro+=" stderr"
  [ -z "$erro" ] && return 0
  echo "  $nome differs:$erro"
  cmp "$l/$nome.out" "$j/$nome.out" 2>&1 | sed 's/^/    /' || true
  diff <(mascarar <"$l/$nome.err") <(mascarar <"$j/$nome.err") | head -n 6 | sed 's/^/    /' || true
  return 1
}
# Wine runs its kernel drivers in a service process of its own (winedevice.exe, with
# ntoskrnl.exe), started by the first run that needs one of them; it keeps that run's standard
# error. Now and then (once in a few hundred runs here) it crashes inside ntoskrnl.exe, after the
# run itself ended well, and Wine's report lands in the run's file. Only a report whose faulting address
# lies in ntoskrnl.exe is taken out: a crash of the program itself stays a difference.
read -r nt_inicio nt_fim < <(x86_64-w64-mingw32-objdump -p \
  "$WINEPREFIX/drive_c/windows/system32/ntoskrnl.exe" | gawk '
  /^ImageBase/ { b = strtonum("0x" $2) } /^SizeOfImage/ { t = strtonum("0x" $2) }
  END { printf "%d %d\n", b, b + t }')
sem_falhas_de_driver() {
  gawk -v inicio="$nt_inicio" -v fim="$nt_fim" '
    /^wine: Unhandled .* at address [0-9A-Fa-f]+ / {
      match($0, /at address [0-9A-Fa-f]+/)
      endereco = strtonum("0x" substr($0, RSTART + 11, RLENGTH - 11))
      if (endereco >= inicio && endereco < fim) next
    }
    { printf "%s%s", $0, RT }'
}
# Standard error is text for the person at the terminal: its line ends may be Windows' own, and
# the selection's log lines end with the time of day. Standard output is compared as bytes.
mascarar() { tr -d '\r' | sed -E 's/às [0-9]{2}:[0-9]{2}:[0-9]{2}/às HH:MM:SS/g'; }

# roda LADO NOME PROGRAMA ARGUMENTOS...: runs one tool on one side (linux or wine), keeping
# stdout, stderr and the exit code under $trab/LADO/.
roda() {
  local lado=$1 nome=$2; shift 2
  local d="$trab/$lado" rc=0
  mkdir -p "$d"
  if [ "$lado" = wine ]; then
    w "$@" >"$d/$nome.out" 2>"$d/$nome.err" || rc=$?
    # Wine's own failure before the program ran, once more, said aloud: it could not reach its
    # server ("wine client error"), or it failed with nothing at all to say (its messages are
    # off, and the programs always say why they fail). A program that really fails so fails again.
    if ((rc != 0)) && [ ! -s "$d/$nome.out" ] &&
      { [ ! -s "$d/$nome.err" ] || grep -q '^wine client error' "$d/$nome.err"; }; then
      echo "  $nome: exit $rc, $(head -1 "$d/$nome.err" | grep . || echo 'no output'); run again"
      rc=0
      w "$@" >"$d/$nome.out" 2>"$d/$nome.err" || rc=$?
    fi
  else
    "$@" >"$d/$nome.out" 2>"$d/$nome.err" || rc=$?
  fi
  echo "$rc" >"$d/$nome.rc"
}

etapa_dbf() {
  ferramentas_linux
  local tabelas="$trab/tabelas"
  mkdir -p "$tabelas/gerado"
  $py tests/fixtures/gerar_dbf_teste.py "$tabelas/gerado" >/dev/null
  $py tests/fixtures/gerar_aduvix_casos.py "$tabelas" >/dev/null
  local total=0 diferentes=0 f nome
  while IFS= read -r f; do
    total=$((total + 1))
    nome="dbf-$(echo "${f#"$raiz"/}" | tr '/' '_')"
    roda linux "$nome" "$linux/tools/tracora-dbf" "$f"
    roda wine "$nome" "$pasta/tracora-dbf.exe" "$(win "$f")"
    compara "$nome" "$trab/linux" "$trab/wine" || diferentes=$((diferentes + 1))
  done < <(find "$raiz/tests/fixtures/dbf" "$tabelas" -type f -iname '*.dbf' | sort)
  ((total > 0)) || reprovar "no tables found"
  ((diferentes == 0)) || reprovar "$diferentes of $total tables differ from the Linux output"
  motivo "$total tables (tests/fixtures/dbf, the reader's and the selection's generated tables): output and exit code equal to Linux"
}

# clientes_de PASTA: one line per client of a generated folder: file codes, TAB, consignee.
clientes_de() {
  $py -c 'import json, sys
for c in json.load(open(sys.argv[1], encoding="utf-8")):
    print("%s\t%s" % (c["arquivo"], c.get("consignatario") or ""))' "$1/clientes.json"
}

# arquivo_cliente PASTA_ADUVIX ROTULO CÓDIGOS CONSIGNATÁRIO: one client's file on both sides.
arquivo_cliente() {
  local aduvix=$1 nome=$2 codigos=$3 consig=$4
  local extra=(--hoje "$hoje" --usuario suporte --computador ESCRITORIO)
  [ -n "$consig" ] && extra+=(--consignatario "$consig")
  roda linux "$nome" "$linux/tools/tracora-arquivo" --aduvix "$aduvix" --arquivo "$codigos" "${extra[@]}"
  roda wine "$nome" "$pasta/tracora-arquivo.exe" --aduvix "$(win "$aduvix")" --arquivo "$codigos" "${extra[@]}"
  compara "$nome" "$trab/linux" "$trab/wine"
}

etapa_arquivo() {
  ferramentas_linux
  # shellcheck source=bench/comum.sh
  source bench/comum.sh
  local casos="$trab/casos"
  $py tests/fixtures/gerar_aduvix_casos.py "$casos" >/dev/null
  # The golden client: also against the file kept in the tree.
  arquivo_cliente "$casos/dourado" dourado '000321;000654' "" ||
    reprovar "the golden client's output differs from Linux"
  cmp -s "$trab/wine/dourado.out" tests/fixtures/tk000321000654.txt ||
    reprovar "the golden client's file differs from tests/fixtures/tk000321000654.txt"

  gerar_aduvix "$dados/medio" --escritor bruto --hoje "$hoje_dados" --processos 20000 --clientes 300
  gerar_aduvix "$dados/colisoes" --escritor bruto --hoje "$hoje_dados" --processos 3000 \
    --clientes 60 --colisoes --semente 7
  local total=0 diferentes=0 vazios=0 pasta_dados codigos consig n
  for pasta_dados in medio colisoes; do
    n=0
    while IFS=$'\t' read -r codigos consig; do
      n=$((n + 1)) total=$((total + 1))
      arquivo_cliente "$dados/$pasta_dados" "$pasta_dados-$n" "$codigos" "$consig" ||
        diferentes=$((diferentes + 1))
      [ -s "$trab/linux/$pasta_dados-$n.out" ] || vazios=$((vazios + 1))
    done < <(clientes_de "$dados/$pasta_dados")
    echo "  $pasta_dados: $n clients compared"
  done
  ((diferentes == 0)) || reprovar "$diferentes of $total clients' tracking files differ from Linux"
  motivo "golden client equal to Linux and to tk000321000654.txt; tracking files of all $total clients (300 of the medium folder, $((total - 300)) with colliding keys; $vazios empty) equal to Linux, byte for byte, with their log lines and exit codes"
}

etapa_transfer() {
  ferramentas_linux
  # shellcheck source=bench/comum.sh
  source bench/comum.sh
  local t="$trab/transfer"
  mkdir -p "$t/ftp-linux" "$t/ftp-wine" "$t/correio-linux" "$t/correio-wine"
  # Dated today, as the demo's: the retention rule counts from the real clock.
  $py scripts/gerar_aduvix.py --pasta "$t/aduvix" --processos 120 --clientes 10 \
    --painel-sql "$t/painel.sql" >/dev/null
  # A SQLite control panel behind the data source TracoraBench; Wine's odbc32 hands the calls to
  # the host's unixODBC, which reads ODBCSYSINI and ODBCINI like any program here.
  preparar_painel "$t" "$t/painel.sql"
  local fl sl fw sw
  fl=$(servidor ftp --root "$t/ftp-linux" --user "tracora:bench:elradfmw" --events "$t/ftp-linux.eventos")
  sl=$(servidor smtp --maildir "$t/correio-linux" --events "$t/smtp-linux.eventos")
  fw=$(servidor ftp --root "$t/ftp-wine" --user "tracora:bench:elradfmw" --events "$t/ftp-wine.eventos")
  sw=$(servidor smtp --maildir "$t/correio-wine" --events "$t/smtp-wine.eventos")
  if [ -z "$fl" ] || [ -z "$sl" ] || [ -z "$fw" ] || [ -z "$sw" ]; then
    reprovar "a test server did not start"
  fi
  echo "$fw $sw" >"$t/portas-wine"  # the desktop step sends to these too
  echo "  FTP 127.0.0.1:$fl and :$fw, SMTP 127.0.0.1:$sl and :$sw"

  escrever_ini "$t/linux" "$t/aduvix" "$fl" "$sl"
  escrever_ini "$t/wine" "$(win "$t/aduvix")" "$fw" "$sw"
  local rl=0 rw=0
  # The SQLite driver unloads libodbcinst after connecting, which strands that library's cache:
  # not a leak of the program's (as in the suite's headless runs). A home of its own for the key.
  printf 'leak:libsqlite3odbc.so\n' >"$t/lsan.supp"
  HOME="$t/casa" XDG_CONFIG_HOME="$t/casa/.config" LSAN_OPTIONS="suppressions=$t/lsan.supp" \
    ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0" \
    "$linux/tools/tracora-transfer" --pasta "$t/linux" --espera 60 >"$t/linux.saida" 2>&1 || rl=$?
  w "$pasta/tracora-transfer.exe" --pasta "$(win "$t/wine")" --espera 60 >"$t/wine.saida" 2>&1 || rw=$?
  echo "  transfer.log of the Windows run:"
  iconv -f WINDOWS-1252 -t UTF-8 "$t/wine/TRACORA/transfer.log" 2>/dev/null | tr -d '\r' |
    sed 's/^/    /' || echo "    (none)"
  ((rl == 0)) || reprovar "the Linux run failed (exit $rl): $(tail -n 3 "$t/linux.saida")"
  ((rw == 0)) || reprovar "tracora-transfer.exe failed (exit $rw): $(tr -d '\r' <"$t/wine.saida" | tail -n 3)"

  local enviados
  enviados=$(find "$t/ftp-wine" -maxdepth 1 -type f -name 'tk*.txt' | wc -l)
  ((enviados > 0)) || reprovar "no tracking file reached the FTP server"
  find "$t/ftp-wine" -maxdepth 1 -name '.*' -type f | grep -q . &&
    reprovar "temporary upload names left on the FTP server"
  diff -r "$t/ftp-linux" "$t/ftp-wine" >"$t/ftp.diff" ||
    reprovar "the FTP server got other files than from the Linux run: $(head -n 3 "$t/ftp.diff")"

  # The e-mails: the same recipients with the same subjects.
  correio() {
    local f
    for f in "$1"/*.info; do
      [ -e "$f" ] || continue
      grep -E '^(rcpt|subject)=' "$f" | tr -d '\r' | paste -sd'|'
    done | sort
  }
  correio "$t/correio-linux" >"$t/correio-linux.lista"
  correio "$t/correio-wine" >"$t/correio-wine.lista"
  local emails
  emails=$(wc -l <"$t/correio-wine.lista")
  ((emails > 0)) || reprovar "no e-mail reached the SMTP server"
  diff "$t/correio-linux.lista" "$t/correio-wine.lista" ||
    reprovar "the e-mails differ from the Linux run's (recipients or subjects)"

  local re=0
  w "$pasta/tracora-transfer.exe" --estado --pasta "$(win "$t/wine")" >"$t/estado.saida" 2>&1 || re=$?
  tr -d '\r' <"$t/estado.saida" | sed 's/^/    /'
  ((re == 0)) || reprovar "tracora-transfer.exe --estado exits $re after the cycle"
  motivo "cycle exit 0 through Wine's ODBC (SQLite control panel); $enviados tracking files uploaded, equal to the Linux run's; $emails e-mails with the Linux run's recipients and subjects; --estado reports success"
}

# Installed folder, as the uninstall entry names it (a Windows path).
pasta_instalada() {
  w reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tracora' /v InstallLocation \
    2>/dev/null | tr -d '\r' | sed -n 's/.*InstallLocation *REG_SZ *//p'
}
valor_iniciar() {
  w reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Tracora 2>/dev/null |
    tr -d '\r' | sed -n 's/.*Tracora *REG_SZ *//p'
}
atalho() { find "$WINEPREFIX/drive_c/users" -path '*Start Menu/Programs/Tracora.lnk' | head -n 1; }
instalador() { find "$saida" -maxdepth 1 -name 'Tracora-*-setup.exe' | head -n 1; }
# desinstalar [OPÇÕES]: the uninstaller runs a copy of itself from the temporary folder and
# returns at once; this waits for that copy's end (the uninstall entry gone) or a minute.
desinstalar() {
  local inst=$1; shift
  w "$inst\\Desinstalar.exe" /S "$@" >/dev/null 2>&1 || true
  for _ in $(seq 120); do
    [ -z "$(pasta_instalada)" ] && [ ! -e "$(winepath -u "$inst\\Desinstalar.exe" 2>/dev/null)" ] && return 0
    sleep 0.5
  done
  return 1
}

etapa_instalar() {
  local setup inst unix
  setup=$(instalador)
  [ -n "$setup" ] || reprovar "no build/windows/Tracora-*-setup.exe"
  w "$setup" /S /INICIAR >/dev/null 2>&1 || reprovar "the silent installation exits non-zero"
  inst=$(pasta_instalada)
  [ -n "$inst" ] || reprovar "no uninstall entry under HKCU"
  [[ $inst == *'\AppData\Local\Programs\Tracora' ]] || reprovar "installed into $inst"
  unix=$(winepath -u "$inst" 2>/dev/null)
  local f
  for f in tracora.exe tracora-transfer.exe tracora-arquivo.exe tracora-dbf.exe Desinstalar.exe \
           platforms/qwindows.dll; do
    [ -f "$unix/$f" ] || reprovar "$f not installed"
  done
  diff -rq "$pasta" "$unix" | grep -v "Only in $unix: Desinstalar.exe" | grep . &&
    reprovar "the installed folder differs from build/windows/Tracora"
  [ -n "$(atalho)" ] || reprovar "no Start-menu entry"
  [ "$(valor_iniciar)" = "\"$inst\\tracora.exe\"" ] ||
    reprovar "the start with Windows (HKCU Run Tracora) is '$(valor_iniciar)'"
  motivo "silent per-user install into $inst: the staged folder, the uninstaller, the Start-menu entry, HKCU uninstall entry and start with Windows"
}

# janela_visivel: the id of a mapped top-level window of tracora.exe at least 200 pixels wide.
janela_visivel() {
  local id
  for id in $(xwininfo -root -tree | awk '/\("tracora.exe"/ && !/Default IME/ {print $1}'); do
    if xwininfo -id "$id" | grep -q 'Map State: IsViewable' &&
       [ "$(xwininfo -id "$id" | awk '/Width:/{print $2}')" -ge 200 ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
# Wine draws the notification area as a window of its own once an icon is added to it.
bandeja() { xwininfo -root -tree | grep -q '"Wine System Tray"'; }

etapa_desktop() {
  local inst unix
  inst=$(pasta_instalada)
  [ -n "$inst" ] || reprovar "not installed (the installer step failed)"
  unix=$(winepath -u "$inst" 2>/dev/null)
  # shellcheck source=bench/comum.sh
  source bench/comum.sh
  local t="$trab/transfer"
  # The settings the pages would show: the transfer step's folder, panel and servers.
  [ -f "$t/painel.sqlite" ] && preparar_painel "$t" "$t/painel.sql"
  local fw=21 sw=25
  [ -f "$t/portas-wine" ] && read -r fw sw <"$t/portas-wine"
  # A first transfer at start, so that the Dados page shows clients and an outcome.
  printf '%s\r\n' "[CONFIGURACOES]" "Aduvix=$(win "$t/aduvix")" "Intervalo=60" \
    "[PAINELCONTROLE]" "Usuario=demo" "Senha=demo" \
    "[FTP]" "ServidorFTP=127.0.0.1" "UsuarioFTP=tracora" "SenhaFTP=bench" "PortaFTP=$fw" \
    "Passivo=Sim" "EnviarInicio=Sim" \
    "[EMAIL]" "NomeEmail=Despachos Modelo" "ContaEmail=despachante@exemplo.com.br" \
    "SMTP=127.0.0.1" "PortaSMTP=$sw" "[ODBC]" "DataSource=TracoraBench" >"$unix/Tracora.ini"
  # A desktop colour behind the window (`display` exits 1 even so).
  convert -size 1024x768 'xc:#3a6ea5' "$trab/fundo.png"
  display -window root "$trab/fundo.png" 2>/dev/null || true
  w "$inst\\tracora.exe" >"$trab/tracora.saida" 2>&1 &
  local pid=$!
  for _ in $(seq 120); do bandeja && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
  kill -0 "$pid" 2>/dev/null ||
    reprovar "tracora.exe ended at start: $(tr -d '\r' <"$trab/tracora.saida" | tail -n 3)"
  bandeja || reprovar "no tray icon (Wine's tray window did not appear)"
  # It starts hidden in the tray; a second start says so in a box and, once it is closed, brings
  # the running copy to the front.
  local rs=0 caixa="" pid2
  timeout 60 wine "$inst\\tracora.exe" >"$trab/tracora2.saida" 2>&1 9>&- &
  pid2=$!
  for _ in $(seq 60); do
    caixa=$(xdotool search --name '^Tracora - Seguran' 2>/dev/null | head -n 1 || true)
    [ -n "$caixa" ] && break
    sleep 0.5
  done
  [ -n "$caixa" ] || reprovar "the second start showed no box saying a copy is running"
  xdotool windowfocus --sync "$caixa" key Return
  wait "$pid2" || rs=$?
  local id=""
  for _ in $(seq 60); do id=$(janela_visivel) && break; sleep 0.5; done
  [ -n "$id" ] || reprovar "no window shown after a second start (which exited $rs)"
  sleep 2  # the first paint
  import -window root "$saida/screenshot.png"
  [ -s "$saida/screenshot.png" ] || reprovar "no screenshot"
  local geometria
  geometria=$(xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
  xwininfo -root -tree | grep -E '"(tracora|explorer)\.exe"' | grep -v 'Default IME' | sed 's/^ */    /'

  # Closed as at the end of a Windows session; forced only if it does not end.
  local fechado="at the session's end"
  wineboot --end-session >/dev/null 2>&1 9>&- || true
  for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
  if kill -0 "$pid" 2>/dev/null; then
    w taskkill /F /IM tracora.exe >/dev/null 2>&1 || true
    fechado="FORCED: it did not end at the session's end within 20 s"
  fi
  wait "$pid" 2>/dev/null || true
  [ "$rs" -eq 0 ] || reprovar "the second start exited $rs"
  # The next session starts it again, by the installer's start with Windows.
  w cmd /c exit 0 >/dev/null 2>&1 || true
  for _ in $(seq 120); do rodando && bandeja && break; sleep 0.5; done
  if ! rodando || ! bandeja; then reprovar "the next session did not start it (start with Windows)"; fi
  motivo "tray icon present; window ${geometria} shown by a second start; screenshot build/windows/screenshot.png; closed $fechado; started again with the next session"
}

# rodando: whether the installed tracora.exe runs (Wine shows a program's Windows path as its
# command line).
rodando() { pgrep -f '^[A-Z]:\\.*\\tracora\.exe' >/dev/null; }

etapa_desinstalar() {
  local inst unix setup
  inst=$(pasta_instalada)
  [ -n "$inst" ] || reprovar "not installed (the installer step failed)"
  unix=$(winepath -u "$inst" 2>/dev/null)
  # The user's files: the settings and the working folder.
  [ -f "$unix/Tracora.ini" ] || printf '[CONFIGURACOES]\r\n' >"$unix/Tracora.ini"
  mkdir -p "$unix/TRACORA"
  [ -n "$(ls -A "$unix/TRACORA")" ] || echo x >"$unix/TRACORA/transfer.log"
  # While the program runs, the uninstaller refuses and leaves everything (run in place, so its
  # exit code comes back).
  if ! rodando; then
    w "$inst\\tracora.exe" >/dev/null 2>&1 &
    for _ in $(seq 120); do rodando && bandeja && break; sleep 0.5; done
  fi
  rodando || reprovar "could not start the installed tracora.exe"
  local rr=0
  w "$inst\\Desinstalar.exe" /S "_?=$inst" >/dev/null 2>&1 || rr=$?
  ((rr != 0)) || reprovar "the uninstaller went on while tracora.exe was running"
  if [ ! -f "$unix/tracora.exe" ] || [ -z "$(pasta_instalada)" ]; then
    reprovar "the refused uninstall removed something"
  fi
  w taskkill /F /IM tracora.exe >/dev/null 2>&1 || true
  for _ in $(seq 60); do rodando || break; sleep 0.5; done
  rodando && reprovar "tracora.exe did not end"
  desinstalar "$inst" || reprovar "the uninstaller did not finish within a minute"
  local resto
  resto=$(cd "$unix" && find . -mindepth 1 -maxdepth 1 | sort | tr '\n' ' ')
  [ "$resto" = "./TRACORA ./Tracora.ini " ] || reprovar "left in the folder: $resto"
  [ -z "$(atalho)" ] || reprovar "the Start-menu entry was left"
  [ -z "$(valor_iniciar)" ] || reprovar "the start with Windows was left"
  # Installed again over the kept files, then removed with them.
  setup=$(instalador)
  w "$setup" /S >/dev/null 2>&1 || reprovar "installing again exits non-zero"
  [ -f "$unix/Tracora.ini" ] || reprovar "installing again lost the settings"
  [ -f "$unix/tracora.exe" ] ||
    reprovar "installing again did not install the program"
  desinstalar "$inst" /REMOVERDADOS || reprovar "the uninstaller (/REMOVERDADOS) did not finish"
  [ ! -e "$unix" ] || reprovar "/REMOVERDADOS left $(find "$unix" -mindepth 1 | tr '\n' ' ')"
  motivo "uninstall refused while tracora.exe runs (exit $rr); then removes the program, Start-menu entry, start with Windows and uninstall entry and keeps Tracora.ini and TRACORA\\; /REMOVERDADOS removes them too"
}

# TRACORA_WINDOWS_ETAPAS="transfer desktop" runs only the steps it names (while working on them).
etapas=" ${TRACORA_WINDOWS_ETAPAS:-gtest dbf arquivo transfer installer desktop uninstaller} "
talvez() { [[ $etapas == *" $1 "* ]] && etapa "$@"; return 0; }
talvez gtest etapa_gtest
talvez dbf etapa_dbf
talvez arquivo etapa_arquivo
talvez transfer etapa_transfer
if [ -f "$pasta/tracora.exe" ]; then
  talvez installer etapa_instalar
  talvez desktop etapa_desktop
  talvez uninstaller etapa_desinstalar
else
  resumo+=("SKIP  installer, desktop, uninstaller: no desktop program (built with --sem-desktop: Qt for Windows missing)")
fi

echo
echo "== Windows build under Wine: summary"
printf '%s\n' "${resumo[@]}"
if ((falhas)); then
  echo "windows/test.sh: $falhas step(s) FAILED" >&2
  exit 1
fi
echo "windows/test.sh: every step passed"
