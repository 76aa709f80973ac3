#!/usr/bin/env bash
# Installs every Debian package Tracora needs to build, test and run its demo.
# Idempotent and non-interactive; safe to run again on a machine already set up.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  libgtest-dev libgmock-dev
  # core libraries
  libssl-dev libcurl4-openssl-dev unixodbc unixodbc-dev libsimpleini-dev nlohmann-json3-dev
  # desktop program
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n
  # embedded control-panel database, and the MariaDB server that tests start in a folder of
  # their own (the distribution's service is not used)
  libsqliteodbc sqlite3 mariadb-server mariadb-client odbc-mariadb
  # real peers and fixture writers used by tests and the demo
  python3 python3-dbf python3-pyftpdlib python3-openssl python3-aiosmtpd openssl vsftpd
  # archiver of the support package
  7zip
)
# Packages a script needs beyond these (the package test's dpkg-dev, lintian, mmdebstrap) come as
# arguments, so the tests and the demo do not install them.
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
