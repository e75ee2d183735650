#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's speed beside the core's, at 10k, 100k and 1M log lines (100
# characters with 100, 1,000 and 10,000 lines each), under Xvfb:
#
# 1. Restart, whole processes, best of five each: the window started with a
#    settings file whose last account shows "Alle" (start_driver, to the first
#    paint) against the same logs through the core (alle_driver) plus the
#    start of the window without logs to read. Goal: ratio <= 2.
# 2. bench_window offscreen and on the X server (xcb): "Alle" chosen (to the
#    labels set, and to the window painted) and the core's text handed to the
#    log view, against the core in the same process (goal: <= 5x), and the
#    peak memory of each size in a process of its own beside the bytes of the
#    logs shown (goal: <= 2x, counted above the peak of the same window
#    without logs).
# 3. Scrolling the shown view, per step with its repaint (goal: <= 16 ms).
#
# Usage: bench/compare_window.sh [build folder]   (default build/release)
# Runs itself under xvfb-run when no X server is given.

set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"

if [[ -z "${TARNVIK_COMPARE_XVFB:-}" ]]; then
    export TARNVIK_COMPARE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build"
fi

start="$build/bench/app/start_driver"
alle="$build/bench/core/alle_driver"
window="$build/bench/app/bench_window"
work="$(mktemp -d /tmp/tarnvik-compare-window.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb

sizes=(100 1000 10000)
name() { case "$1" in 100) echo 10k ;; 1000) echo 100k ;; 10000) echo 1M ;; esac; }
game() { if [[ "$1" == 10000 ]]; then echo /tmp/tarnvik-bench-game; else echo "/tmp/tarnvik-bench-game-$1"; fi; }
logbytes() { find "$(game "$1")/Prefs" -name Playershoplog.html -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }

# Best wall time of five runs of a command, in microseconds; the output of
# the best run is kept in $work/best.out.
best() {
    local best=999999999 t0 t1 us
    for _ in 1 2 3 4 5; do
        t0=$(date +%s%N)
        "$@" >"$work/run.out" 2>/dev/null
        t1=$(date +%s%N)
        us=$(((t1 - t0) / 1000))
        if ((us < best)); then
            best=$us
            cp "$work/run.out" "$work/best.out"
        fi
    done
    echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.1f", a / 1000 }'; }
peak() { sed -n 's/.*peak memory \([0-9.]*\) MB.*/\1/p' "$1"; }

echo "== Restart, whole processes under Xvfb (xcb), best of 5"
# Each size has a folder of its own: the history is the one file beside the
# settings file, and a restart must find every sale of its logs booked.
mkdir -p "$work/nologs"
"$start" --prepare "$work/nologs/settings.ini" -1 >/dev/null 2>&1
empty=$(best "$start" "$work/nologs/settings.ini")
emptypeak=$(peak "$work/best.out")
printf '%-5s %9s %11s %11s %11s %7s %10s %12s\n' lines "logs MB" "restart ms" "core ms" \
    "empty ms" ratio "peak MB" "extra/logs"
for n in "${sizes[@]}"; do
    mkdir -p "$work/s$n"
    "$start" --prepare "$work/s$n/settings.ini" "$n" >/dev/null 2>&1
    bytes=$(logbytes "$n")
    cat "$(game "$n")"/Prefs/*/*/Playershoplog.html >/dev/null # warm cache
    restart=$(best "$start" "$work/s$n/settings.ini")
    grep -q lines "$work/best.out" || { echo "start_driver failed for $n" >&2; exit 1; }
    rpeak=$(peak "$work/best.out")
    core=$(best "$alle" "$(game "$n")")
    printf '%-5s %9.1f %11s %11s %11s %7s %10s %12s\n' "$(name "$n")" \
        "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$(ms "$restart")" "$(ms "$core")" \
        "$(ms "$empty")" "$(ratio "$restart" "$((core + empty))")" "$rpeak" \
        "$(awk -v p="$rpeak" -v e="$emptypeak" -v b="$bytes" 'BEGIN { printf "%.2f", (p - e) * 1048576 / b }')"
done
echo "(empty window start: $(ms "$empty") ms, peak $emptypeak MB; ratio = restart / (core + empty))"

# One process per size and platform: the "Alle" benchmarks with the peak
# memory of that size, then the scrolling in a second process.
for platform in offscreen xcb; do
    echo
    echo "== bench_window, $platform"
    base=$(QT_QPA_PLATFORM=$platform "$window" --benchmark_filter='BM_ChooseAlleShown/-1/' \
        2>/dev/null | sed -n 's/^peak memory (max RSS): \([0-9.]*\) MB/\1/p')
    printf '%-5s %9s %9s %9s %7s %9s %7s %9s %7s %9s %12s\n' lines "logs MB" "core ms" "Alle ms" \
        ratio "view ms" ratio "shown ms" ratio "peak MB" "extra/logs"
    for n in "${sizes[@]}"; do
        QT_QPA_PLATFORM=$platform "$window" --benchmark_filter="BM_(CoreAlle|ChooseAlle|CoreAlleIntoView)/$n/" \
            --benchmark_out="$work/alle.json" --benchmark_out_format=json >/dev/null 2>&1
        QT_QPA_PLATFORM=$platform "$window" --benchmark_filter="BM_ChooseAlleShown/$n/" \
            --benchmark_out="$work/shown.json" --benchmark_out_format=json >"$work/shown.txt" 2>/dev/null
        QT_QPA_PLATFORM=$platform "$window" --benchmark_filter="BM_Scroll/$n/" \
            --benchmark_out="$work/scroll$n.json" --benchmark_out_format=json >/dev/null 2>&1
        wpeak=$(sed -n 's/^peak memory (max RSS): \([0-9.]*\) MB/\1/p' "$work/shown.txt")
        python3 - "$work/alle.json" "$work/shown.json" "$(name "$n")" "$(logbytes "$n")" \
            "$wpeak" "$base" <<'PY'
import json, sys
best = {}
for f in sys.argv[1:3]:
    for b in json.load(open(f))["benchmarks"]:
        if b.get("aggregate_name") == "min":
            best[b["run_name"].split("/")[0]] = b["real_time"]
bytes_, peak, base = float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
core, alle, shown = best["BM_CoreAlle"], best["BM_ChooseAlle"], best["BM_ChooseAlleShown"]
view = best["BM_CoreAlleIntoView"]
print(f"{sys.argv[3]:<5} {bytes_ / 1e6:9.1f} {core:9.1f} {alle:9.1f} {alle / core:7.2f} "
      f"{view:9.1f} {view / core:7.2f} {shown:9.1f} {shown / core:7.2f} {peak:9.1f} "
      f"{(peak - base) * 1048576 / bytes_:12.2f}")
PY
    done
    echo "(best of 5; ratio = window / core; view = the core's text handed to the log view;"
    echo " peak = the shown window's process alone;"
    echo " extra/logs = (peak - $base MB of the same window without logs) / bytes of the logs)"
    echo "scrolling, ms per step with its repaint, mean / slowest of 20 steps:"
    printf '%-5s %13s %13s %15s %15s\n' lines wheel PageDown "Ctrl+End/Home" "drag selection"
    for n in "${sizes[@]}"; do
        python3 - "$work/scroll$n.json" "$(name "$n")" <<'PY'
import json, sys
steps = [f'{b["real_time"]:.2f} / {b["max_ms"]:.2f}' for b in json.load(open(sys.argv[1]))["benchmarks"]]
print(f"{sys.argv[2]:<5} {steps[0]:>13} {steps[1]:>13} {steps[2]:>15} {steps[3]:>15}")
PY
    done
done
