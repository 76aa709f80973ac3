#!/usr/bin/env bash
# Builds Tracora, generates a sample Aduvix folder and shows its tables with tracora-dbf.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release

demo=build/demo
rm -rf "$demo" && mkdir -p "$demo"
/usr/bin/python3 scripts/gerar_aduvix.py --pasta "$demo/aduvix" --processos 40 --clientes 6
for tabela in "$demo"/aduvix/*.DBF; do
  echo "== $(basename "$tabela")"
  build/release/tools/tracora-dbf "$tabela" | head -n 3 | cut -c1-160
done
