// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader's questions cost over the log view's text of 1,000,000
// cleaned sale lines: the caret's offset and the line at an offset, each
// answered from the lazy line-start index, beside joining the whole text
// (what answering from one string would take for every question).

#include "logtext/linetext.h"

#include "bench_text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using tarnvik::logtext::LineText;
using tarnvik::logtext::Position;

constexpr std::size_t Lines = 1'000'000;

LineText& text() {
    static LineText t = [] {
        LineText l;
        l.assign(tarnvik::bench::cleanedSaleLines(Lines));
        return l;
    }();
    return t;
}

// The whole text joined, as one string would hold it.
void joinWholeText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(text().text());
}

// The caret's offset near the end, the index already built: a caret move.
void caretOffsetIndexed(benchmark::State& state) {
    const Position caret{Lines - 2, 5};
    text().offsetOf(caret);
    for (auto _ : state)
        benchmark::DoNotOptimize(text().offsetOf(caret));
}

// The line at an offset near the end (a line read with the arrows).
void lineAtOffset(benchmark::State& state) {
    const std::size_t offset = text().length() - 100;
    for (auto _ : state) {
        const Position p = text().positionAt(offset);
        benchmark::DoNotOptimize(text().line(p.line));
    }
}

// A character typed at the top, then the caret's offset near the end: the
// index is built again from the edited line on (the worst case of an edit).
void typeAtTopThenOffset(benchmark::State& state) {
    const Position caret{Lines - 2, 5};
    for (auto _ : state) {
        const Position at = text().replace({0, 0}, {0, 0}, u"x");
        benchmark::DoNotOptimize(text().offsetOf(caret));
        text().replace({0, 0}, at, u"");
    }
}

// The same typed near the caret: the index keeps every line before it.
void typeNearCaretThenOffset(benchmark::State& state) {
    const Position caret{Lines - 2, 5};
    for (auto _ : state) {
        const Position at = text().replace(caret, caret, u"x");
        benchmark::DoNotOptimize(text().offsetOf(at));
        text().replace(caret, at, u"");
    }
}

BENCHMARK(joinWholeText)->Unit(benchmark::kMillisecond);
BENCHMARK(caretOffsetIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(lineAtOffset)->Unit(benchmark::kMicrosecond);
BENCHMARK(typeAtTopThenOffset)->Unit(benchmark::kMillisecond);
BENCHMARK(typeNearCaretThenOffset)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
