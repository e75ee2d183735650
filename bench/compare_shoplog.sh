#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the sale log pipeline next to two command-line yardsticks on the same
# log in the same sitting: `cat` (reading the file and nothing else) and
# `grep -o 'for [0-9]*' | awk` (a quick sum of the sales with standard tools).
#
# Usage: bench/compare_shoplog.sh [path/to/bench_shoplog]
#   default binary: build/release/bench/core/bench_shoplog
#   the log: $TARNVIK_BENCH_LOG, else /tmp/tarnvik_bench_shoplog.html (made by
#   the benchmark on its first run)
#
# The file is read once before timing, so every figure is with a warm cache;
# each command is timed three times and the best time counts. MB/s means
# 10^6 bytes per second, the benchmark's figures converted to the same unit.

set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$root/build/release/bench/core/bench_shoplog}"
log="${TARNVIK_BENCH_LOG:-/tmp/tarnvik_bench_shoplog.html}"
export TARNVIK_BENCH_LOG="$log"

if [[ ! -x "$bench" ]]; then
    echo "no benchmark binary at $bench (build the target bench_shoplog first)" >&2
    exit 1
fi

# Runs the pipeline benchmarks; the first run also writes the log.
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_filter='BM_ReadCleanSum|BM_BlockReadCleanSum' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$json"

bytes=$(stat -c %s "$log")
cat "$log" >/dev/null # warm the cache

# Best of three wall-clock times of a shell command, in seconds. The clock is
# the shell's own, so no extra process is timed along with the command.
best_of_three() {
    local best="" start end t
    for _ in 1 2 3; do
        start=${EPOCHREALTIME/[.,]/}
        eval "$1" >/dev/null
        end=${EPOCHREALTIME/[.,]/}
        t=$((end - start))
        if [[ -z "$best" || $t -lt $best ]]; then best=$t; fi
    done
    awk -v us="$best" 'BEGIN { printf "%.6f", us / 1e6 }'
}

cat_s=$(best_of_three "cat '$log' > /dev/null")
grep_s=$(best_of_three "grep -o 'for [0-9]*' '$log' | awk '{s+=\$2} END {print s}'")

# The median bytes_per_second of a benchmark from the JSON report.
bench_rate() {
    awk -v want="\"$1_median\"," '
        $1 == "\"name\":" && $2 == want { found = 1 }
        found && $1 == "\"bytes_per_second\":" { gsub(",", "", $2); print $2; exit }
    ' "$json"
}

readclean=$(bench_rate BM_ReadCleanSum)
blockclean=$(bench_rate BM_BlockReadCleanSum)
blockreused=$(bench_rate BM_BlockReadCleanSumReused)

awk -v bytes="$bytes" -v cat_s="$cat_s" -v grep_s="$grep_s" -v rc="$readclean" \
    -v bc="$blockclean" -v br="$blockreused" -v logfile="$log" 'BEGIN {
    mb = bytes / 1e6
    printf "log: %s (%.1f MB)\n", logfile, mb
    printf "%-58s %9.0f MB/s\n", "cat log > /dev/null", mb / cat_s
    printf "%-58s %9.0f MB/s\n", "grep -o | awk sum", mb / grep_s
    printf "%-58s %9.0f MB/s\n", "readLogFile + appendCleanedLog + sumAmounts", rc / 1e6
    printf "%-58s %9.0f MB/s\n", "appendCleanedLogFile + sumAmounts", bc / 1e6
    printf "%-58s %9.0f MB/s\n", "appendCleanedLogFile + sumAmounts, log buffer kept", br / 1e6
    printf "cat is %.1fx / %.1fx / %.1fx as fast as the three pipelines\n",
           (mb / cat_s) / (rc / 1e6), (mb / cat_s) / (bc / 1e6), (mb / cat_s) / (br / 1e6)
}'
