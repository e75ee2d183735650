#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the search for the game's per-user "Prefs" folder next to `find` over
# the same Wine prefix (10,000 unrelated folders), in the same sitting. For
# the prefix whose unrelated folders lie below the per-user game folder, both
# walk every folder; the search also reads each folder's DOS attributes and
# sorts each level, so it should stay within 2 times find. For the prefix that
# keeps them in "windows", the search goes past them.
#
# Usage: bench/compare_prefs_search.sh [path/to/bench_prefs_search]
#   default binary: build/release/bench/core/bench_prefs_search
#   the prefixes: $TARNVIK_BENCH_PREFIXES/{inside,elsewhere}, else
#   /tmp/tarnvik-bench-prefixes (made by the benchmark on its first run)

set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$root/build/release/bench/core/bench_prefs_search}"
prefixes="${TARNVIK_BENCH_PREFIXES:-/tmp/tarnvik-bench-prefixes}"
export TARNVIK_BENCH_PREFIXES="$prefixes"

if [[ ! -x "$bench" ]]; then
    echo "no benchmark binary at $bench (build the target bench_prefs_search first)" >&2
    exit 1
fi

out="$("$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>&1)"
echo "$out"

# Wall and CPU time of find, best of 5 each; the CPU time (user + system) is
# the fairer figure on a busy machine.
TIMEFORMAT='%R %U %S'
for name in inside elsewhere; do
    best_wall=""
    best_cpu=""
    for _ in 1 2 3 4 5; do
        read -r wall user sys < <({ time find "$prefixes/$name" -iname prefs -type d > /dev/null; } 2>&1)
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
        best_wall=$(awk -v a="$wall" -v b="$best_wall" 'BEGIN { print (b == "" || a < b) ? a : b }')
        best_cpu=$(awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { print (b == "" || a < b) ? a : b }')
    done
    label="$(tr '[:lower:]' '[:upper:]' <<< "${name:0:1}")${name:1}"
    read -r search_wall search_cpu < <(awk -v n="BM_PrefsSearch_${label}_median" \
        '$1 == n { print $2, $4 }' <<< "$out")
    awk -v n="$name" -v sw="$search_wall" -v sc="$search_cpu" -v fw="$best_wall" -v fc="$best_cpu" 'BEGIN {
        printf "%-9s search (median) wall %.2f ms, CPU %.2f ms; find -iname prefs -type d (best of 5) wall %.2f ms, CPU %.2f ms; search / find: wall %.3f, CPU %.3f\n",
               n, sw, sc, fw * 1000, fc * 1000, sw / (fw * 1000), sc / (fc * 1000)
    }'
done
