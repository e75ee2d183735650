#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Google Benchmark for 64-bit Windows (MinGW-w64, static) from Debian's
# own source package of the installed libbenchmark-dev, so that the benchmarks
# can be cross-built and run under Wine beside the Linux ones.
#
#   tools/windows/build-benchmark.sh     prints the install folder on stdout
#
# Cached as the Qt kit is: ${XDG_CACHE_HOME:-~/.cache}/tarnvik/benchmark-<version>-mingw-w64-<hash>.
set -euo pipefail

script=$(readlink -f "$0")
. "$(dirname "$script")/debian-source.sh"
log() { echo "build-benchmark: $*" >&2; }

P="dpkg-dev cmake ninja-build g++-mingw-w64-x86-64-posix libbenchmark-dev"
S=$([ "$(id -u)" = 0 ] || echo sudo)
dpkg -s $P >/dev/null 2>&1 || {
  $S apt-get update >&2 && $S env DEBIAN_FRONTEND=noninteractive apt-get install -y $P >&2
}

version=$(dpkg-query -W -f='${source:Version}' libbenchmark-dev)
hash=$(cat "$script" "$(dirname "$script")/debian-source.sh" | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarnvik
prefix=$cache/benchmark-${version%%-*}-mingw-w64-$hash
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
log "building Google Benchmark $version for Windows into $prefix"
rm -rf "$prefix"
work=$cache/benchmark-build-$hash
rm -rf "$work"
debian_source "$work" benchmark "$version" benchmark

# Without git history the version comes from the project (GIT_VERSION 0.0.0).
cmake -G Ninja -S "$work/src/benchmark" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$(dirname "$script")/../../cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
  -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON \
  -DGIT_VERSION=0.0.0 >&2
cmake --build "$work/build" --parallel "$(nproc)" >&2
cmake --install "$work/build" >&2
echo "Google Benchmark $version (Debian source package benchmark), MinGW-w64 x86_64, static" \
  >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"
