#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The log pipeline driver against `wc -l` as whole processes, on the two bench
# log shapes of about 100 MB (bench/shoplog_shapes.h, written by make_shoplog),
# in both its forms:
#   streamed  lines and sales counted block by block, no text kept (the
#             overview and the summary);
#   kept      the cleaned text kept whole as well (the window's log view,
#             pipeline_driver --keep-text).
# The shapes:
#   game     one entry per line in the game's form, a sale in each;
#   wrapped  long lines of many entries, entries broken over two lines, markup
#            and plain lines, CR LF / LF / CR line ends, Windows-1252 letters,
#            few sales among many "for " that are none.
# Prints, per shape and form, the median of five runs of each command (taken
# in turn, after one run of each to warm the cache) of the CPU time (user +
# system) and of the wall time, and pipeline / wc -l for both. On a machine
# that other work keeps busy the CPU time is the figure to go by.
#
# Transparent huge pages change the kept form's figures several times over:
# its ~80 MB of fresh text costs one page fault per 4 KiB page without them
# (/sys/kernel/mm/transparent_hugepage/enabled "never", or a fragmented
# machine), one per 2 MiB with them ("madvise" or "always"). The streamed
# form reuses a block-sized buffer and hardly depends on them. The setting in
# force is printed first.
#
# Usage: bench/compare_pipeline.sh [build folder]   (default build/release)
#   the logs: $TARNVIK_BENCH_LOGS/{game,wrapped}.html, default folder
#   /tmp/tarnvik-bench-logs; written on the first run, used as they are after.
#   $TARNVIK_BENCH_RUNS runs of each command instead of five (more give
#   steadier medians on a machine that other work keeps busy).

set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
logs="${TARNVIK_BENCH_LOGS:-/tmp/tarnvik-bench-logs}"
runs="${TARNVIK_BENCH_RUNS:-5}"

need() {
    if [[ ! -x "$build/bench/core/$1" ]]; then
        echo "no $build/bench/core/$1 (build the targets pipeline_driver and make_shoplog)" >&2
        exit 1
    fi
}
need pipeline_driver
mkdir -p "$logs"
for shape in game wrapped; do
    if [[ ! -f "$logs/$shape.html" ]]; then
        need make_shoplog
        "$build/bench/core/make_shoplog" "$shape" "$logs/$shape.html"
    fi
done

# One run of a command: "<cpu ms> <wall ms>", from the shell's own clock and
# the child's resource use (user + system).
one() {
    local TIMEFORMAT='%3U %3S %3R' times
    times=$({ time "$@" >/dev/null 2>&1; } 2>&1)
    awk '{ printf "%.0f %.0f\n", ($1 + $2) * 1000, $3 * 1000 }' <<<"$times"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

thp=/sys/kernel/mm/transparent_hugepage/enabled
echo "transparent huge pages: $(if [[ -r $thp ]]; then cat "$thp"; else echo unknown; fi)"
printf '%-8s %-9s %7s %12s %10s %13s %11s %10s %10s\n' shape form MB "pipe cpu ms" "wc cpu ms" \
    "pipe wall ms" "wc wall ms" "cpu ratio" "wall ratio"
for run in game:streamed game:kept wrapped:streamed wrapped:kept; do
    shape=${run%%:*} form=${run#*:}
    log="$logs/$shape.html"
    pipe=("$build/bench/core/pipeline_driver")
    [[ $form == kept ]] && pipe+=(--keep-text)
    pipe+=("$log")
    wc=(wc -l "$log")
    one "${pipe[@]}" >/dev/null
    one "${wc[@]}" >/dev/null
    pipe_runs=() wc_runs=()
    for ((i = 0; i < runs; i++)); do
        pipe_runs+=("$(one "${pipe[@]}")")
        wc_runs+=("$(one "${wc[@]}")")
    done
    pc=$(printf '%s\n' "${pipe_runs[@]}" | cut -d' ' -f1 | median)
    pw=$(printf '%s\n' "${pipe_runs[@]}" | cut -d' ' -f2 | median)
    wcc=$(printf '%s\n' "${wc_runs[@]}" | cut -d' ' -f1 | median)
    wcw=$(printf '%s\n' "${wc_runs[@]}" | cut -d' ' -f2 | median)
    printf '%-8s %-9s %7.1f %12d %10d %13d %11d %10s %10s\n' "$shape" "$form" \
        "$(awk -v b="$(stat -c %s "$log")" 'BEGIN { print b / 1e6 }')" "$pc" "$wcc" "$pw" "$wcw" \
        "$(ratio "$pc" "$wcc")" "$(ratio "$pw" "$wcw")"
done
