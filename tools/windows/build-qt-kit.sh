#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Qt kit the Windows program is built with: Qt's base module from
# Debian's own qt6-base source package (the same version as the installed host
# Qt), cross-compiled for 64-bit Windows with MinGW-w64 and linked statically.
# Only what Tarnvik uses is built: Core, Gui, Widgets, Concurrent, Test and
# Network without TLS (for its local server alone), the "windows" platform
# plugin with the "windowsvista" style, and the "offscreen" platform plugin for
# the window tests.
#
#   tools/windows/build-qt-kit.sh        prints the kit's folder on stdout
#
# The kit goes into a versioned cache folder outside the clone,
# ${XDG_CACHE_HOME:-~/.cache}/tarnvik/qt-<version>-mingw-w64-<hash>, the hash
# taken over this script (and so over every option below). A kit that is there
# and complete is used as it is; one left half-built is built again. The
# source comes from Debian's archive through apt, with a deb-src list of this
# script's own passed through apt's options: the machine's apt configuration
# is neither read for sources nor changed. Nothing else is downloaded.
set -euo pipefail

script=$(readlink -f "$0")
log() { echo "build-qt-kit: $*" >&2; }

# Debian's tools: apt's source client and dpkg-source, the cross compilers and
# the host Qt (whose moc, rcc and uic the cross build uses).
P="dpkg-dev xz-utils cmake ninja-build g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools"
S=$([ "$(id -u)" = 0 ] || echo sudo)
dpkg -s $P >/dev/null 2>&1 || {
  $S apt-get update >&2 && $S env DEBIAN_FRONTEND=noninteractive apt-get install -y $P >&2
}

version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev) # e.g. 6.4.2+dfsg-10
upstream=${version%%[+~-]*}
hash=$(sha256sum "$script" | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarnvik
kit=$cache/qt-$upstream-mingw-w64-$hash

if [ -f "$kit/.complete" ]; then
  echo "$kit"
  exit 0
fi
log "building Qt $version for Windows into $kit (about 25 minutes of CPU time)"
rm -rf "$kit"
work=$cache/qt-build-$hash
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources" "$work/src"

# A deb-src list of our own for the suite the host Qt came from. apt checks
# the index's signature with Debian's archive keyring and every downloaded
# file against the index's checksums; dpkg-source checks them against the
# .dsc again while it unpacks.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cat >"$work/apt/sources/debian-src.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$work/apt/sources"
  -o "Dir::State::Lists=$work/apt/lists"
  -o "Dir::Cache=$work/apt/cache"
  -o "Debug::NoLocking=true"
)
apt-get "${apt_options[@]}" update >&2
(cd "$work/src" && apt-get "${apt_options[@]}" source --download-only "qt6-base=$version" >&2)
dsc=$(ls "$work"/src/qt6-base_*.dsc)
(cd "$work/src" && dpkg-source -x "$dsc" qtbase >&2)

# The cross toolchain of the kit's build. Packages are looked for in the
# MinGW sysroot and in the host's folders, so that the host Qt's tools are
# found; libraries and headers only in the sysroot.
cat >"$work/toolchain.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
TOOLCHAIN

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Features: the modules and plugins named above and the bundled copies of the
# libraries they need (a Windows machine has none of Debian's); everything else
# off. Tablet input is off: Debian's source leaves out the tablet driver's
# headers for their licence, and a shop log needs no pen pressure. Direct2D
# stays on (the DirectWrite font engine lives beside it, and this Qt version
# does not link without it).
cmake -G Ninja -S "$work/src/qtbase" -B "$work/build" "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$kit" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_SHARED_LIBS=OFF \
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_concurrent=ON -DFEATURE_testlib=ON \
  -DFEATURE_style_windowsvista=ON -DFEATURE_direct2d=ON -DFEATURE_directwrite=ON \
  -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
  -DFEATURE_tabletevent=OFF \
  -DFEATURE_network=ON -DFEATURE_ssl=OFF -DFEATURE_schannel=OFF \
  -DFEATURE_pkg_config=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no \
  -DFEATURE_vulkan=OFF -DFEATURE_fontconfig=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
  -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_glib=OFF \
  -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF \
  -DFEATURE_textodfwriter=OFF -DFEATURE_sessionmanager=OFF >&2

cmake --build "$work/build" --parallel "$(nproc)" >&2
cmake --install "$work/build" >&2

{
  echo "Qt $version (Debian source package qt6-base), MinGW-w64 x86_64, static"
  echo "built by tools/windows/build-qt-kit.sh $hash on $(date -u +%Y-%m-%dT%H:%M:%SZ)"
} >"$kit/.complete"
rm -rf "$work"
log "kit ready"
echo "$kit"
