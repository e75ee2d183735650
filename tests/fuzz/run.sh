#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets (preset "fuzz") and runs each one for a while on a
# copy of its seed corpus with its dictionary.
#
#   tests/fuzz/run.sh [seconds per target, default 30] [target ...]
#   tests/fuzz/run.sh --runs=N [target ...]
#
# The second form runs each target for N inputs instead of a time and prints
# the run's wall and CPU time.
#
# Fails when any target finds a crash, a sanitizer report, a mismatch, a leak
# or a hang; the input that did it is kept in build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/../.."

limit="-max_total_time=${1:-30}"
what="${1:-30}s"
case "${1:-}" in
--runs=*)
  limit="-runs=${1#--runs=}"
  what="${1#--runs=} runs"
  ;;
esac
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(integer_text shoplog lastlook profile_file settings_restore history)
fi

# clang with libFuzzer and the sanitizer runtimes.
P="clang-14 libclang-rt-14-dev cmake ninja-build"
S=$([ "$(id -u)" = 0 ] || echo sudo)
dpkg -s $P >/dev/null 2>&1 || { $S apt-get update && $S env DEBIAN_FRONTEND=noninteractive apt-get install -y $P; }

cmake --preset fuzz
cmake --build --preset fuzz

# The longest input a target is given. libFuzzer's own default is 4096 bytes;
# a target whose code has no path that only a longer input reaches is capped
# lower, since the run then spends its time on more inputs, not on longer
# copies of the same paths (edge coverage stays the same, only the counts of
# loop rounds differ).
max_len() {
  case "$1" in
  # The cleaning and the block reader change path at block ends (blocks of
  # at most 255 bytes in the harness) and at the scan widths (at most 32
  # bytes); nothing changes below the program's own 120 KiB block. 1024
  # bytes hold four of the largest blocks.
  shoplog) echo 1024 ;;
  # The log grows in up to three appends, the first two at most 400 bytes
  # each; the cap leaves the last one 400 bytes too. Every look at a log
  # shorter than the 4 KiB remembered tail reads it from its start, so
  # lengths up to 4096 reach no other path.
  history) echo 1200 ;;
  # The rest need the default: the settings file's 2,047-byte value limit
  # and the last look's 4 KiB tail lie within it.
  *) echo 4096 ;;
  esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for t in "${targets[@]}"; do
  findings="build/fuzz/findings/$t"
  mkdir -p "$findings"
  cp -r "tests/fuzz/corpus/$t" "$work/$t"
  echo "== fuzz_$t for $what"
  TIMEFORMAT="fuzz_$t: %R s wall, %U s user, %S s system"
  if time build/fuzz/tests/fuzz/fuzz_$t -dict="tests/fuzz/$t.dict" "$limit" \
      -max_len="$(max_len "$t")" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" \
      "$work/$t" >"$work/$t.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$work/$t.log" || true
  else
    status=1
    tail -n 60 "$work/$t.log"
    echo "fuzz_$t found a fault; input kept in $findings/" >&2
  fi
done
exit $status
