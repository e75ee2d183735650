#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the settings benchmarks and sets beside them the time a plain `cp` takes
# for a file of the size the save of the full table (100 accounts x 100 named
# characters) writes. Builds nothing.
#
# Usage: bench/compare_settings.sh [path/to/bench_settings] [benchmark options...]
set -euo pipefail

bin=${1:-build/release/bench/core/bench_settings}
[ $# -gt 0 ] && shift
if [ ! -x "$bin" ]; then
  echo "no benchmark binary at $bin; build the bench_settings target first" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/TarnvikCfg.ini"

"$bin" --settings_out="$file" "$@"

size=$(stat -c %s "$file")
copies=50

# Mean of $copies runs of the given command, in microseconds.
mean_us() {
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < copies; i++)); do "$@"; done
  end=$(date +%s%N)
  echo $(((end - start) / copies / 1000))
}

copy() { cp "$file" "$work/copy.ini"; }
# The save syncs its file to disk before renaming it; this is the fair match.
copy_sync() { cp "$file" "$work/copy.ini" && sync "$work/copy.ini"; }

plain=$(mean_us copy)
synced=$(mean_us copy_sync)
echo
echo "file written by the save of 100 accounts x 100 characters: $size bytes"
printf 'cp of that file:            %6d us per copy (mean of %d)\n' "$plain" "$copies"
printf 'cp + sync of that file:     %6d us per copy (mean of %d)\n' "$synced" "$copies"
