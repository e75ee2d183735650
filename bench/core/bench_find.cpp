// Speed of the find over the log view's lines: one run per keystroke over a
// view of 1,000,000 cleaned sale lines, in the two text forms (the cleaned
// Windows-1252 bytes and the UTF-16 text of the window). A keystroke must be
// answered within 100 ms.

#include "shoplog/find.h"
#include "shoplog/shoplog.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using namespace tarnvik::shoplog;

constexpr std::size_t Lines = 1'000'000;

// A small fixed random source, so every run searches the same view.
struct Lcg {
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    template <std::size_t N> const char* pick(const char* const (&items)[N]) {
        return items[next() % N];
    }
};

// Lines as the cleaning leaves them: buyer, item, price; now and then a line
// without a sale.
const std::string& viewBytes() {
    static const std::string text = [] {
        const char* const buyers[] = {"Bobfett",  "Annwyn",    "Zo\xEB",  "Krakatau", "Miramis",
                                      "Oldgrunt", "Nanofixer", "Tessaly", "Vexx",     "Ulfhednar"};
        const char* const items[] = {
            "Nano Crystal (Superior Heal)", "Ql 200 Implant: Eye",  "Bracer of Wisdom",
            "Combined Sharpshooter's Vest", "Health and Nano Stim", "Sparkling Sapphire",
            "Kyr'Ozch Bio-Material",        "Notum Chip",           "\xC4sir's Ring"};
        Lcg rng;
        std::string t;
        t.reserve(Lines * 72);
        for (std::size_t i = 0; i < Lines; ++i) {
            if (i != 0)
                t += '\n';
            if (rng.next() % 20 == 0) {
                t += "Your shop terminal has been restocked.";
                continue;
            }
            t += rng.pick(buyers);
            t += " bought ";
            t += rng.pick(items);
            t += " for ";
            t += std::to_string(rng.next() % 5'000'000);
            t += " credits.";
        }
        return t;
    }();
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
