#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the core, its tests and tarnvik-summary for 64-bit Windows with
# MinGW-w64 (preset windows-core) and runs the tests under Wine. Installs the
# Debian packages it misses (as root or with sudo). The Wine prefix lives in
# the build folder and is made once; its first start takes a while.
set -euo pipefail
cd "$(dirname "$0")/../.."

packages="g++-mingw-w64-x86-64-posix wine wine64 googletest"
if ! dpkg -s $packages >/dev/null 2>&1; then
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y $packages
fi

export WINEPREFIX="$PWD/build/windows-core/wineprefix" WINEDEBUG=-all
cmake --preset windows-core
cmake --build --preset windows-core
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "+ wineboot -i (first start of the Wine prefix)"
  wineboot -i
  wineserver -w
fi
ctest --preset windows-core
