#!/usr/bin/env bash
# Screenshots of the desktop program for the README: the three pages of the main window and the
# tray menu, taken under a virtual X display with a tray host, after one transfer on local servers
# (a generated Aduvix folder, a SQLite control panel and an FTP server on 127.0.0.1). The Aduvix
# folder is /srv/aduvix, where a reader sees a broker's kind of path rather than this machine's.
#
#   scripts/screenshots.sh [BUILD_DIR]     (default build/release; the PNGs go to docs/)
#
# The X tools it needs are installed here, not by setup.sh: nothing else needs them.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$(pwd)
build=${1:-build/release}

./scripts/setup.sh
ferramentas=(xvfb trayer imagemagick xdotool x11-utils)
faltam=()
for p in "${ferramentas[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || faltam+=("$p")
done
if ((${#faltam[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${faltam[@]}"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tracora -j2

trabalho="$raiz/build/screenshots"
rm -rf "$trabalho"
mkdir -p "$trabalho/programa" "$trabalho/ftp" "$raiz/docs"
py=/usr/bin/python3

# The Aduvix folder the Configurações page shows. Only a folder this script made is emptied.
aduvix=/srv/aduvix
marca="$aduvix/.telas-tracora"
if [ -e "$aduvix" ] && [ ! -e "$marca" ]; then
  echo "$aduvix exists and was not made by this script; move it away first" >&2
  exit 1
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo rm -rf "$aduvix"
$sudo mkdir -p "$aduvix"
$sudo chown "$(id -u):$(id -g)" "$aduvix"
: >"$marca"

# The program reads Tracora.ini beside its executable.
cp "$build/src/shell/tracora" "$trabalho/programa/"
$py scripts/gerar_aduvix.py --pasta "$aduvix" --processos 60 --clientes 7 --hoje 2024-05-06 \
  --painel-sql "$trabalho/painel.sql" --login joao --senha s3nha >/dev/null
sqlite3 "$trabalho/painel.sqlite" < "$trabalho/painel.sql"
printf '%s\n' "[SQLite3]" "Driver=libsqlite3odbc.so" >"$trabalho/odbcinst.ini"
printf '%s\n' "[TracoraTelas]" "Driver=SQLite3" "Database=$trabalho/painel.sqlite" >"$trabalho/odbc.ini"
export ODBCSYSINI="$trabalho" ODBCINI="$trabalho/odbc.ini"

pids=()
parar() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap parar EXIT

# The FTP server exits when its standard input closes; `sleep` holds it open until the end.
sleep 300 | $py tests/support/ftp_server.py --root "$trabalho/ftp" --user "tracora:telas:elradfmw" \
  --events "$trabalho/ftp.eventos" --lifetime 300 >"$trabalho/ftp.porta" 2>"$trabalho/ftp.log" &
pids+=($!)
for _ in $(seq 100); do grep -q PORT "$trabalho/ftp.porta" 2>/dev/null && break; sleep 0.1; done
ftp_porta=$(awk '/PORT/{print $2}' "$trabalho/ftp.porta")

# A first transfer at start, so that the Dados page shows clients and an outcome.
printf '%s\r\n' "[CONFIGURACOES]" "Aduvix=$aduvix" "Intervalo=1" \
  "[PAINELCONTROLE]" "Usuario=joao" "Senha=s3nha" \
  "[FTP]" "ServidorFTP=127.0.0.1" "UsuarioFTP=tracora" "SenhaFTP=telas" "PortaFTP=$ftp_porta" \
  "Passivo=Sim" "EnviarInicio=Sim" \
  "[EMAIL]" "NomeEmail=Despachos Modelo" "ContaEmail=" "SMTP=smtp.exemplo.com.br" "PortaSMTP=587" \
  "[ODBC]" "DataSource=TracoraTelas" >"$trabalho/programa/Tracora.ini"

# A display of its own, a tray host at its top right, then the program.
tela=:$((90 + RANDOM % 100))
Xvfb "$tela" -screen 0 1024x480x24 -nolisten tcp >"$trabalho/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$tela
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
convert -size 1024x480 'xc:#3a6ea5' "$trabalho/fundo.png"
display -window root "$trabalho/fundo.png" || true  # a desktop colour behind the tray menu (exits 1 even so)
trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false \
  --tint 0xd0d0d0 >"$trabalho/trayer.log" 2>&1 &
pids+=($!)
sleep 1
XDG_CONFIG_HOME="$trabalho/config" QT_QPA_PLATFORM=xcb "$trabalho/programa/tracora" >"$trabalho/tracora.log" 2>&1 &
pids+=($!)

# Waits until the first transfer has put the tracking files on the server.
for _ in $(seq 600); do
  [ "$(ls "$trabalho/ftp" | wc -l)" -ge 7 ] && break
  sleep 0.2
done
sleep 2

# The tray icon sits in trayer's panel, at its right end.
painel=$(xwininfo -root -tree | awk '/\("panel" "trayer"\)/{print $1; exit}')
[ -n "$painel" ] || { echo "no tray host" >&2; exit 1; }
eval "$(xwininfo -id "$painel" | awk '/Absolute upper-left X/{print "tx="$4} /Absolute upper-left Y/{print "ty="$4}
                                     /Width:/{print "tw="$2} /Height:/{print "th="$2}')"
clique_bandeja() {  # button [repeat]
  xdotool mousemove $((tx + tw - th / 2)) $((ty + th / 2)) click --repeat "${2:-1}" --delay 80 "$1"
}

echo "== Tray menu"
clique_bandeja 3
sleep 1
import -window root "$trabalho/bandeja.png"
xdotool key Escape
sleep 0.5

echo "== Pages"
clique_bandeja 1 2  # a double click restores the window
janela=""
for _ in $(seq 50); do
  janela=$(xdotool search --onlyvisible --name "Tracora - M" | head -n 1 || true)
  [ -n "$janela" ] && break
  sleep 0.2
done
[ -n "$janela" ] || { echo "the window did not come up" >&2; exit 1; }
xdotool windowactivate "$janela" 2>/dev/null || true
sleep 1
paginas=(dados configuracoes email)
for i in 0 1 2; do
  import -window "$janela" -frame "$trabalho/${paginas[$i]}.png" 2>/dev/null || import -window "$janela" "$trabalho/${paginas[$i]}.png"
  xdotool key --window "$janela" ctrl+Tab
  sleep 0.8
done

cp "$trabalho"/{dados,configuracoes,email}.png "$raiz/docs/"
convert "$trabalho/bandeja.png" -crop 360x200+664+0 +repage "$raiz/docs/bandeja.png"
echo "Screenshots in docs/: dados.png configuracoes.png email.png bandeja.png"
