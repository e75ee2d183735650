#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole processes side by side in one sitting, best of five each, at three
# sizes so the growth shows:
#   the scan driver vs `find Prefs -iname login.cfg -o -iname char.cfg` on
#   trees of 100 accounts x 1, 10 and 100 characters (the largest is
#   $TARNVIK_BENCH_TREE, made by bench_scan; the smaller ones are made here);
#   the pipeline driver (streamed form) vs `wc -l` on the first 10,000 and 100,000 lines of one
#   log and on the whole log ($TARNVIK_BENCH_LOG, made by bench_shoplog).
# These are best wall times. For the pipeline / `wc -l` figure in CPU time
# (the median of five, on both bench log shapes) use bench/compare_pipeline.sh.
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

# A tree of 100 accounts with `chars` characters each, shaped like bench_scan's.
small_tree() {
    local chars="$1" dir="$tree-$1"
    if [[ ! -f "$dir/.complete" ]]; then
        rm -rf "$dir"
        for ((a = 0; a < 100; a++)); do
            mkdir -p "$dir/Prefs/Account$a"
            echo x >"$dir/Prefs/Account$a/login.cfg"
            for ((c = 0; c < chars; c++)); do
                local ch="$dir/Prefs/Account$a/Char$((100000 + a * 100 + c))"
                mkdir -p "$ch"
                echo x >"$ch/char.cfg"
                echo '<div indent=wrapped>x for 1</div>' >"$ch/Playershoplog.html"
            done
        done
        echo ok >"$dir/.complete"
    fi
    echo "$dir"
}

# Best wall time of five runs of a command, in microseconds.
best() {
    local best=999999999 t0 t1 us
    for _ in 1 2 3 4 5; do
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        us=$(((t1 - t0) / 1000))
        ((us < best)) && best=$us
    done
    echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

for chars in 1 10 100; do
    dir="$tree"
    ((chars == 100)) || dir="$(small_tree "$chars")"
    scan=$(best "$build/bench/core/scan_driver" "$dir")
    find=$(best bash -c "cd '$dir' && find Prefs -iname login.cfg -o -iname char.cfg")
    printf 'scan  100 x %3d chars  %8d us   find  %8d us   ratio %s\n' "$chars" "$scan" "$find" \
        "$(ratio "$scan" "$find")"
done

for lines in 10000 100000 all; do
    part="$log"
    if [[ "$lines" != all ]]; then
        part="$log.$lines"
        [[ -f "$part" ]] || head -n "$lines" "$log" >"$part"
    fi
    cat "$part" >/dev/null # warm cache
    pipe=$(best "$build/bench/core/pipeline_driver" "$part")
    wc=$(best wc -l "$part")
    printf 'pipeline %7s lines  %8d us   wc -l %8d us   ratio %s   (%s bytes)\n' "$lines" "$pipe" \
        "$wc" "$(ratio "$pipe" "$wc")" "$(stat -c %s "$part")"
done
