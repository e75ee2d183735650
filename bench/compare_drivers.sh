#!/usr/bin/env bash
# Whole processes side by side in one sitting, best of five each:
#   the scan driver vs `find Prefs -iname login.cfg -o -iname char.cfg` on the
#   tree of 100 accounts x 100 characters ($TARNVIK_BENCH_TREE, made by bench_scan);
#   the pipeline driver vs `wc -l` on one log ($TARNVIK_BENCH_LOG, made by bench_shoplog).
#
# Usage: bench/compare_drivers.sh [build folder]   (default build/release)

set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
tree="${TARNVIK_BENCH_TREE:-/tmp/tarnvik-bench-tree}"
log="${TARNVIK_BENCH_LOG:-/tmp/tarnvik_bench_shoplog.html}"
export TARNVIK_BENCH_TREE="$tree" TARNVIK_BENCH_LOG="$log"

[[ -d "$tree/Prefs" ]] || "$build/bench/core/bench_scan" --benchmark_min_time=0.01 >/dev/null
[[ -f "$log" ]] || "$build/bench/core/bench_shoplog" --benchmark_filter=BM_ReadCleanSum \
    --benchmark_min_time=0.01 >/dev/null

# Best wall time of five runs of a command, in milliseconds.
best() {
    local best=999999999 t0 t1 ms
    for _ in 1 2 3 4 5; do
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        ms=$(((t1 - t0) / 1000))
        ((ms < best)) && best=$ms
    done
    echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

cat "$log" >/dev/null # warm cache
scan=$(best "$build/bench/core/scan_driver" "$tree")
find=$(best bash -c "cd '$tree' && find Prefs -iname login.cfg -o -iname char.cfg")
pipe=$(best "$build/bench/core/pipeline_driver" "$log")
wc=$(best wc -l "$log")
printf 'scan     %8d us   find  %8d us   ratio %s\n' "$scan" "$find" "$(ratio "$scan" "$find")"
printf 'pipeline %8d us   wc -l %8d us   ratio %s   (%s bytes)\n' "$pipe" "$wc" \
    "$(ratio "$pipe" "$wc")" "$(stat -c %s "$log")"
