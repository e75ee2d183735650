#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The first start after installing (an empty history: every sale of the logs
# is booked) beside a later start (the history holds them all), on an X
# server, with the window's start driver, at 10k, 100k and 1M log lines (100
# characters with 100, 1,000 and 10,000 lines each). Each size and each of
# the two starts has a folder of its own, as the history is the one file
# beside the settings file.
#
# 1. Window and money labels: the time from main() to the first paint of the
#    shown window, and the CPU time until then, median of $RUNS runs each,
#    first and later start in turn. Goal: first / later <= 1.2.
# 2. Until booked: the first start run on until the history holds every
#    sale: that time and its CPU time, the peak memory beside the bytes of
#    the logs (goal: <= 2x), the memory at the end beside a later start's
#    (it falls back to what the shown window holds), and the write-ahead
#    log's largest size meanwhile and at the end (it stays small).
#
# Usage: bench/compare_first_start.sh [build folder]   (default build/release)
# A build folder with start_driver.exe (preset windows-bench) is run under
# Wine, in the Wine prefix of that folder. Runs itself under xvfb-run when no
# X server is given.

set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
runs="${RUNS:-7}"

if [[ -z "${DISPLAY:-}" && -z "${TARNVIK_COMPARE_XVFB:-}" ]]; then
    export TARNVIK_COMPARE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build"
fi

run=()
drive=""
driver="$build/bench/app/start_driver"
if [[ -f "$driver.exe" ]]; then
    . "$root/tests/windows/wine_env.sh"
    export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEDEBUG=-all
    tarnvik_wine_prefix
    run=("$(tarnvik_wine64)")
    driver="$driver.exe"
    drive="Z:"
    export TARNVIK_BENCH_GAME="Z:/tmp/tarnvik-bench-game"
else
    export QT_QPA_PLATFORM=xcb
fi
work="$(mktemp -d /tmp/tarnvik-compare-first.XXXXXX)"
trap 'rm -rf "$work"' EXIT

sizes=(100 1000 10000)
name() { case "$1" in 100) echo 10k ;; 1000) echo 100k ;; 10000) echo 1M ;; esac; }
game() { if [[ "$1" == 10000 ]]; then echo /tmp/tarnvik-bench-game; else echo "/tmp/tarnvik-bench-game-$1"; fi; }
logbytes() { find "$(game "$1")/Prefs" -name Playershoplog.html -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }
driver() { "${run[@]}" "$driver" "$@" 2>/dev/null | tr -d '\r'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.*$1.*/\\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "== Window and money labels: ms from main to the first paint (CPU ms), median of $runs"
printf '%-5s %9s %16s %16s %12s %10s\n' lines "logs MB" "first ms (CPU)" "later ms (CPU)" "ratio wall" "ratio CPU"
for n in "${sizes[@]}"; do
    mkdir -p "$work/later$n" "$work/first$n"
    driver --prepare "$drive$work/later$n/settings.ini" "$n" >/dev/null
    cp "$work/later$n/settings.ini" "$work/first$n/settings.ini"
    cat "$(game "$n")"/Prefs/*/*/Playershoplog.html >/dev/null # warm cache
    : >"$work/first.txt"
    : >"$work/later.txt"
    for ((i = 0; i < runs; i++)); do
        driver --first "$drive$work/first$n/settings.ini" >>"$work/first.txt"
        driver "$drive$work/later$n/settings.ini" >>"$work/later.txt"
    done
    fw=$(field ', \([0-9.]*\) ms from main' <"$work/first.txt" | median)
    fc=$(field 'CPU \([0-9.]*\) ms' <"$work/first.txt" | median)
    lw=$(field ', \([0-9.]*\) ms from main' <"$work/later.txt" | median)
    lc=$(field 'CPU \([0-9.]*\) ms' <"$work/later.txt" | median)
    printf '%-5s %9.1f %16s %16s %12s %10s\n' "$(name "$n")" \
        "$(awk -v b="$(logbytes "$n")" 'BEGIN { print b / 1e6 }')" "$fw ($fc)" "$lw ($lc)" \
        "$(ratio "$fw" "$lw")" "$(ratio "$fc" "$lc")"
done

echo
echo "== Until booked: the first start until the history holds every sale, median of 3"
mkdir -p "$work/nologs"
driver --prepare "$drive$work/nologs/settings.ini" -1 >/dev/null
empty=$(for ((i = 0; i < 3; i++)); do driver "$drive$work/nologs/settings.ini"; done |
    field 'peak memory \([0-9.]*\) MB' | median)
printf '%-5s %9s %16s %9s %10s %11s %10s %11s %9s %9s\n' lines "logs MiB" "booked ms (CPU)" "peak MiB" \
    "peak/logs" "extra/logs" "end MiB" "later MiB" "WAL max" "WAL end"
for n in "${sizes[@]}"; do
    : >"$work/booked.txt"
    for ((i = 0; i < 3; i++)); do
        driver --first --until-booked "$drive$work/first$n/settings.ini" | grep '^booked' >>"$work/booked.txt"
    done
    later=$(driver --until-booked "$drive$work/later$n/settings.ini" | grep '^booked' |
        field 'memory after the look \([0-9.]*\) MB')
    bytes=$(logbytes "$n")
    peak=$(field 'peak memory \([0-9.]*\) MB' <"$work/booked.txt" | median)
    printf '%-5s %9.1f %16s %9s %10s %11s %10s %11s %9s %9s\n' "$(name "$n")" \
        "$(awk -v b="$bytes" 'BEGIN { print b / 1048576 }')" \
        "$(field 'booked \([0-9.]*\) ms' <"$work/booked.txt" | median) ($(field 'CPU \([0-9.]*\) ms' <"$work/booked.txt" | median))" \
        "$peak" "$(awk -v p="$peak" -v b="$bytes" 'BEGIN { printf "%.2f", p * 1048576 / b }')" \
        "$(awk -v p="$peak" -v e="$empty" -v b="$bytes" 'BEGIN { printf "%.2f", (p - e) * 1048576 / b }')" \
        "$(field 'memory after the look \([0-9.]*\) MB' <"$work/booked.txt" | median)" "$later" \
        "$(field 'at most \([0-9.]*\) MB' <"$work/booked.txt" | median)" \
        "$(field 'at the end \([0-9.]*\) MB' <"$work/booked.txt" | median)"
done
echo "(MiB as the driver prints them; peak/logs = peak memory / bytes of the logs;"
echo " extra/logs = (peak - $empty MiB of the same window without logs) / bytes of the logs;"
echo " later MiB = a later start's memory once shown, which the first start falls back to)"
