#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the game folder scan next to `find` on the same generated tree (100
# accounts of 100 characters) in the same sitting. The scan walks the tree
# for the accounts and again for each new account's characters, and reads
# the DOS attributes of every folder, so about 1.5 times find is expected.
#
# Usage: bench/compare_scan.sh [path/to/bench_scan]
#   default binary: build/release/bench/core/bench_scan
#   the tree: $TARNVIK_BENCH_TREE, else /tmp/tarnvik-bench-tree (made by the
#   benchmark on its first run)

set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$root/build/release/bench/core/bench_scan}"
tree="${TARNVIK_BENCH_TREE:-/tmp/tarnvik-bench-tree}"
export TARNVIK_BENCH_TREE="$tree"

if [[ ! -x "$bench" ]]; then
    echo "no benchmark binary at $bench (build the target bench_scan first)" >&2
    exit 1
fi

"$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

best=""
for _ in 1 2 3; do
    start=$(date +%s%N)
    find "$tree/Prefs" -iname login.cfg -o -iname char.cfg | wc -l > /dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [[ -z "$best" || "$ms" -lt "$best" ]]; then best=$ms; fi
done
echo "find <tree>/Prefs -iname login.cfg -o -iname char.cfg | wc -l: ${best} ms (best of 3)"
