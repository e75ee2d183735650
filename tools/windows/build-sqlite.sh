#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds SQLite for 64-bit Windows (MinGW-w64, a static library) from Debian's
# own sqlite3 source package, the same version as the installed libsqlite3-dev,
# for the sales history of the Windows program.
#
#   tools/windows/build-sqlite.sh       prints the install folder on stdout
#
# Cached as the Qt kit is: ${XDG_CACHE_HOME:-~/.cache}/tarnvik/sqlite-<version>-mingw-w64-<hash>,
# the hash taken over this script. The folder holds include/sqlite3.h and
# lib/libsqlite3.a.
set -euo pipefail

script=$(readlink -f "$0")
. "$(dirname "$script")/debian-source.sh"
log() { echo "build-sqlite: $*" >&2; }

# The source tree is turned into the single-file build (sqlite3.c) by its own
# makefile on the host, which needs a C compiler and tclsh.
P="dpkg-dev xz-utils build-essential tcl g++-mingw-w64-x86-64-posix libsqlite3-dev"
S=$([ "$(id -u)" = 0 ] || echo sudo)
dpkg -s $P >/dev/null 2>&1 || {
  $S apt-get update >&2 && $S env DEBIAN_FRONTEND=noninteractive apt-get install -y $P >&2
}

version=$(dpkg-query -W -f='${source:Version}' libsqlite3-dev) # e.g. 3.40.1-2+deb12u2
hash=$(cat "$script" "$(dirname "$script")/debian-source.sh" | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarnvik
prefix=$cache/sqlite-${version%%-*}-mingw-w64-$hash
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
log "building SQLite $version for Windows into $prefix"
rm -rf "$prefix"
work=$cache/sqlite-build-$hash
rm -rf "$work"
debian_source "$work" sqlite3 "$version" sqlite

# Debian's patches are applied by dpkg-source; the host build only makes the
# single source file.
mkdir -p "$work/host"
(cd "$work/host" && "$work/src/sqlite/configure" --disable-tcl >&2 && make sqlite3.c >&2)

# Extension loading stays out: the program never loads code from a file.
mkdir -p "$prefix/include" "$prefix/lib"
x86_64-w64-mingw32-gcc-posix -O2 -c "$work/host/sqlite3.c" -o "$work/sqlite3.o" \
  -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION
x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
cp "$work/host/sqlite3.h" "$work/host/sqlite3ext.h" "$prefix/include/"
echo "SQLite $version (Debian source package sqlite3), MinGW-w64 x86_64, static" \
  >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"
