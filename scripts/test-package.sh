#!/usr/bin/env bash
# The Debian package on a fresh system: builds a Release package with Debian's hardening flags,
# checks it with lintian (no errors allowed), makes a clean Debian system with mmdebstrap, installs
# the package there with `apt-get install ./tracora_*.deb`, runs `tracora-transfer --simular` as an
# ordinary user against a generated Aduvix folder and a SQLite control panel, compares every
# tracking file with tracora-arquivo's, then purges the package and checks that nothing is left
# outside the user's folders. Prints the time of each phase. Needs root (for the chroot) and
# Debian's package registry.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$(pwd)
if [ "$(id -u)" -ne 0 ]; then exec sudo -E "$0" "$@"; fi

./scripts/setup.sh dpkg-dev lintian mmdebstrap
inicio=$SECONDS
fase() { echo "== $1 ($((SECONDS - inicio)) s)"; }

fase "Release package"
build=build/package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Debian's flags, without -g: the programs are stripped anyway.
cxxflags="$(dpkg-buildflags --get CXXFLAGS | sed -E 's/(^| )-g( |$)/ /') $(dpkg-buildflags --get CPPFLAGS)"
lanceador=()
command -v ccache >/dev/null && lanceador=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTRACORA_BUILD_TESTS=OFF -DTRACORA_BUILD_BENCH=OFF "${lanceador[@]}" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build"
rm -f "$build"/tracora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tracora_*.deb)
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"
dpkg-deb -f "$deb" Depends Recommends

fase "lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" || { echo "lintian found errors" >&2; exit 1; }

fase "fresh Debian system"
trabalho=$(mktemp -d /tmp/tracora-pacote.XXXXXX)
trap 'rm -rf "$trabalho"' EXIT
mkdir "$trabalho/entrada"
cp "$deb" packaging/test-package-inside.sh "$trabalho/entrada/"
/usr/bin/python3 scripts/gerar_aduvix.py --pasta "$trabalho/entrada/aduvix" --processos 120 \
  --clientes 10 --painel-sql "$trabalho/entrada/painel.sql" >/dev/null
# The tracking file of each client: "tk" + consignee, or the importer codes without ";".
/usr/bin/python3 - "$trabalho/entrada/aduvix/clientes.json" >"$trabalho/entrada/clientes.txt" <<'PY'
import json, sys
for c in json.load(open(sys.argv[1])):
    consignatario = c["consignatario"] or ""
    nome = "tk" + (consignatario or c["arquivo"].replace(";", "")) + ".txt"
    print(f"{nome}|{c['arquivo']}|{consignatario}")
PY
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
# The fresh system lives only while mmdebstrap runs: the test is its last hook, and the
# directory is removed with the rest of the work.
mmdebstrap --quiet --variant=apt --include=passwd,sqlite3,unixodbc,libsqliteodbc \
  --customize-hook="copy-in $(echo "$trabalho"/entrada/*) /tmp" \
  --customize-hook='chroot "$1" sh /tmp/test-package-inside.sh' \
  "$suite" "$trabalho/sistema"

fase "done: the package installs, runs and leaves nothing behind"
