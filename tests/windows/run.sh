#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program from start to end, as CI runs it:
# - the Qt kit for Windows (tools/windows/build-qt-kit.sh; built once from
#   Debian's Qt source package, then taken from its cache), and SQLite for the
#   sales history (tools/windows/build-sqlite.sh, the same way);
# - tarnvik.exe, the core tests and the window tests cross-built with MinGW-w64
#   (preset windows) and run under Wine, one ctest entry per test program;
# - the setup program and the portable zip (preset windows-packages);
# - the program driven with real keys on an X server of its own
#   (tests/windows/run_on_x.sh), and the setup program installed, started and
#   uninstalled silently (tests/windows/setup_test.sh).
# Installs the Debian packages it misses (as root or with sudo). The Wine
# prefix lives in the build folder and is made once.
set -euo pipefail
cd "$(dirname "$0")/../.."
# A step that fails names itself, also when it printed nothing.
trap 'echo "tests/windows/run.sh: line $LINENO: \"$BASH_COMMAND\" failed" >&2' ERR
. tests/windows/wine_env.sh

packages="g++-mingw-w64-x86-64-posix wine wine64 googletest nsis xvfb xauth xdotool imagemagick
          fonts-liberation qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-tools-dev
          qt6-l10n-tools dpkg-dev xz-utils tcl
          cmake ninja-build"
if ! dpkg -s $packages >/dev/null 2>&1; then
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y $packages
fi

TARNVIK_QT_KIT=$(tools/windows/build-qt-kit.sh)
TARNVIK_SQLITE_KIT=$(tools/windows/build-sqlite.sh)
export TARNVIK_QT_KIT TARNVIK_SQLITE_KIT
echo "+ Qt kit: $TARNVIK_QT_KIT"
echo "+ SQLite: $TARNVIK_SQLITE_KIT"

export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all
cmake --preset windows
cmake --build --preset windows
tarnvik_wine_prefix
# Wine creates even a hidden window only through a display driver, so the
# tests get an X server of their own.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows
cmake --build --preset windows-packages
ls -l build/windows/tarnvik-*-setup.exe build/windows/tarnvik-*-portable.zip build/windows/src/app/tarnvik.exe
tests/windows/run_on_x.sh build/windows/src/app/tarnvik.exe
tests/windows/setup_test.sh build/windows/tarnvik-*-setup.exe
