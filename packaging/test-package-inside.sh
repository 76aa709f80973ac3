#!/bin/sh
# The part of scripts/test-package.sh that runs as root inside the fresh Debian system. /tmp holds
# the package, the Aduvix folder (aduvix/), the control panel's SQL (painel.sql) and the expected
# tracking files' names with their codes (clientes.txt: "name|codes|consignee" per line).
set -eu
cd /tmp
export DEBIAN_FRONTEND=noninteractive
deb=$(ls /tmp/tracora_*.deb)
falha() { echo "FALHA: $*" >&2; exit 1; }

# What is outside the user's folders and the package manager's own records and caches.
retrato() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /home -o -path /root -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg \
    -o -path /var/log \) -prune -o -print | sort
}
pacotes() { dpkg-query -W -f='${Package}\n' | sort; }

echo "-- apt-get install ./$(basename "$deb") (dependencies from Debian's registry)"
pacotes >/tmp/pacotes-antes
apt-get install -y -q ./"$(basename "$deb")" >/tmp/apt-install.log 2>&1 ||
  { tail -n 30 /tmp/apt-install.log; falha "apt-get install"; }
echo "   $(($(pacotes | wc -l) - $(wc -l </tmp/pacotes-antes))) packages installed"
for f in /usr/bin/tracora /usr/bin/tracora-transfer /usr/bin/tracora-arquivo /usr/bin/tracora-dbf \
  /usr/share/applications/tracora.desktop /usr/share/icons/hicolor/scalable/apps/tracora.svg \
  /usr/lib/systemd/user/tracora-transfer.service /usr/lib/systemd/user/tracora-transfer.timer \
  /usr/share/man/man1/tracora-transfer.1.gz; do
  [ -e "$f" ] || falha "$f not installed"
done
# Every library the programs need is there (the dependencies came from the shared libraries).
if ldd /usr/bin/tracora /usr/bin/tracora-transfer | grep -q 'not found'; then
  ldd /usr/bin/tracora /usr/bin/tracora-transfer | grep 'not found'
  falha "missing libraries"
fi

# The system without the package but with its dependencies and its user: whatever the package
# leaves behind shows against this picture.
useradd -m -s /bin/sh ana
casa=/home/ana
dpkg --purge tracora >/dev/null
retrato >/tmp/retrato-antes
dpkg -i "$deb" >/dev/null

echo "-- tracora-transfer --simular as an ordinary user"
cp -r /tmp/aduvix "$casa/aduvix"
mkdir -p "$casa/odbc"
sqlite3 "$casa/painel.sqlite" </tmp/painel.sql
printf '[SQLite3]\nDriver=libsqlite3odbc.so\n' >"$casa/odbc/odbcinst.ini"
printf '[TracoraPacote]\nDriver=SQLite3\nDatabase=%s/painel.sqlite\n' "$casa" >"$casa/odbc/odbc.ini"
chown -R ana:ana "$casa"
como_ana() {
  setpriv --reuid=ana --regid=ana --init-groups env -i HOME="$casa" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    ODBCSYSINI="$casa/odbc" ODBCINI="$casa/odbc/odbc.ini" "$@"
}
# Where an installed copy keeps its files, as the program itself tells.
como_ana tracora-transfer --help >/tmp/ajuda
grep -qx "Configurações: $casa/.config/tracora/Tracora.ini" /tmp/ajuda || { cat /tmp/ajuda; falha "--help"; }
grep -qx "Pasta de trabalho: $casa/.local/share/tracora/TRACORA" /tmp/ajuda || falha "--help"
como_ana mkdir -p "$casa/.config/tracora"
printf '%s\r\n' "[CONFIGURACOES]" "Aduvix=$casa/aduvix" "Intervalo=0" "[PAINELCONTROLE]" \
  "Usuario=demo" "Senha=demo" "[ODBC]" "DataSource=TracoraPacote" |
  como_ana tee "$casa/.config/tracora/Tracora.ini" >/dev/null
como_ana tracora-transfer --simular --espera 30 >/tmp/transfer.log 2>&1 || { cat /tmp/transfer.log; falha "tracora-transfer"; }

simulacao="$casa/.local/share/tracora/TRACORA/simulacao"
total=0
naoVazios=0
while IFS='|' read -r nome codigos consignatario; do
  arquivo="$simulacao/$nome"
  [ -f "$arquivo" ] || falha "$nome missing"
  # Byte for byte what tracora-arquivo builds from the same folder for the same client.
  if [ -n "$consignatario" ]; then
    como_ana tracora-arquivo --aduvix "$casa/aduvix" --arquivo "$codigos" --consignatario "$consignatario" >/tmp/esperado 2>/dev/null
  else
    como_ana tracora-arquivo --aduvix "$casa/aduvix" --arquivo "$codigos" >/tmp/esperado 2>/dev/null
  fi
  cmp -s /tmp/esperado "$arquivo" || falha "$nome differs from tracora-arquivo's"
  total=$((total + 1))
  [ -s "$arquivo" ] && naoVazios=$((naoVazios + 1))
done </tmp/clientes.txt
[ "$total" -eq "$(ls "$simulacao" | wc -l)" ] || falha "unexpected files in $simulacao"
[ "$naoVazios" -gt 0 ] || falha "every tracking file is empty"
echo "   $total tracking files ($naoVazios with processes), each as tracora-arquivo builds it"
echo "-- the desktop program starts (offscreen) and ends on SIGTERM"
estado=0
como_ana env QT_QPA_PLATFORM=offscreen timeout -s TERM -k 10 5 tracora >/tmp/tracora.log 2>&1 || estado=$?
# 124: still running when its time was up, then ended by the signal.
[ "$estado" -eq 124 ] || { cat /tmp/tracora.log; falha "tracora ended with $estado"; }
if grep -q 'Could not' /tmp/tracora.log; then cat /tmp/tracora.log; falha "tracora"; fi
[ -z "$(find / -xdev -user ana -not -path "$casa*" -not -path /tmp/\* -not -path /var/mail/\* 2>/dev/null)" ] ||
  falha "the user wrote outside the home folder"

echo "-- apt-get purge tracora"
apt-get purge -y -q tracora >/dev/null 2>&1
retrato >/tmp/retrato-depois
if ! diff /tmp/retrato-antes /tmp/retrato-depois >/tmp/restos; then
  cat /tmp/restos
  falha "left behind after the purge"
fi
[ -d "$casa/.config/tracora" ] && [ -d "$casa/.local/share/tracora/TRACORA" ] ||
  falha "the user's folders went with the package"
apt-get autoremove --purge -y -q >/dev/null 2>&1
pacotes >/tmp/pacotes-depois
diff /tmp/pacotes-antes /tmp/pacotes-depois >/dev/null || falha "dependencies left installed"
echo "   nothing left outside the user's folders; the dependencies went with autoremove"
