// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the find over the log view's lines: one run per keystroke over a
// view of 1,000,000 cleaned sale lines, in the two text forms (the cleaned
// Windows-1252 bytes and the UTF-16 text of the window). A keystroke must be
// answered within 100 ms.

#include "shoplog/find.h"
#include "shoplog/shoplog.h"

#include "bench_text.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using namespace tarnvik::shoplog;

constexpr std::size_t Lines = 1'000'000;

// Lines as the cleaning leaves them: buyer, item, price; now and then a line
// without a sale.
const std::string& viewBytes() {
    static const std::string text = tarnvik::bench::cleanedSaleLines(Lines);
    return text;
}

const std::u16string& viewUtf16() {
    static const std::u16string text = [] {
        std::u16string t(viewBytes().size(), u'\0');
        decodeCp1252(viewBytes(), t.data());
        return t;
    }();
    return text;
}

const char* const Needles[] = {
    "nano crystal", // an item, about one line in nine
    "zo\xEB",       // a buyer, about one line in ten
    "sapphire",     // rarer
    "b",            // one letter, found in most lines
    "vorpal",       // nothing
};

void findBytes(benchmark::State& state) {
    const std::string& text = viewBytes();
    const std::string needle = Needles[state.range(0)];
    std::size_t found = 0;
    for (auto _ : state) {
        const FindResult r = findLines(text, needle);
        found = r.count();
        benchmark::DoNotOptimize(r.sum);
    }
    state.SetLabel("'" + needle + "': " + std::to_string(found) + " lines");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void findUtf16(benchmark::State& state) {
    const std::u16string& text = viewUtf16();
    const std::string narrow = Needles[state.range(0)];
    std::u16string needle(narrow.size(), u'\0');
    decodeCp1252(narrow, needle.data());
    std::size_t found = 0;
    for (auto _ : state) {
        const FindResult r = findLines(text, needle);
        found = r.count();
        benchmark::DoNotOptimize(r.sum);
    }
    state.SetLabel("'" + narrow + "': " + std::to_string(found) + " lines");
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * text.size() * sizeof(char16_t)));
}

BENCHMARK(findBytes)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(findUtf16)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
