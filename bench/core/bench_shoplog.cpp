// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the sale log path: reading a log file, cleaning its lines and
// adding up the sales. Logs grow for years and "Alle" joins every log of an
// account, so this runs over a log of about 100 MB in the game's line form.
//
// The log is made once at /tmp/tarnvik_bench_shoplog.html, or at the path in
// TARNVIK_BENCH_LOG; a file that already exists there is used as it is, so the
// variable may also name a real log, or one of the other shape that
// make_shoplog writes (`make_shoplog wrapped <path>`).

#include "shoplog/shoplog.h"

#include "shoplog_shapes.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using namespace tarnvik::shoplog;

std::string logPath() {
    const char* env = std::getenv("TARNVIK_BENCH_LOG");
    return env && *env ? env : "/tmp/tarnvik_bench_shoplog.html";
}

const std::string& benchLog() {
    static const std::string path = [] {
        const std::string p = logPath();
        if (!std::filesystem::exists(p))
            tarnvik::bench::writeShopLog(p, tarnvik::bench::LogShape::Game);
        return p;
    }();
    return path;
}

const std::string& fileBytes() {
    static const std::string bytes = readLogFile(benchLog());
    return bytes;
}

const CleanedLog& cleanedLog() {
    static const CleanedLog log = [] {
        CleanedLog l;
        appendCleanedLog(fileBytes(), l);
        return l;
    }();
    return log;
}

const std::u16string& cleanedUtf16() {
    static const std::u16string text = [] {
        std::u16string t(cleanedLog().text.size(), u'\0');
        decodeCp1252(cleanedLog().text, t.data());
        return t;
    }();
    return text;
}

void setBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

// What choosing a character does before the window shows the text: read the
// file, clean its lines, add up the sales of the cleaned lines. Here the file
// is read whole first, into fresh memory as every choice would.
void BM_ReadCleanSum(benchmark::State& state) {
    const std::string& path = benchLog();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string file = readLogFile(path);
        CleanedLog log;
        appendCleanedLog(file, log);
        benchmark::DoNotOptimize(log.totals().sum);
        bytes = file.size();
    }
    setBytes(state, bytes);
    state.counters["lines"] = static_cast<double>(cleanedLog().lines);
}
BENCHMARK(BM_ReadCleanSum)->Unit(benchmark::kMillisecond);

// The same with the file read, cleaned and summed block by block, each block
// while it is in the cache.
void BM_BlockReadCleanSum(benchmark::State& state) {
    const std::string& path = benchLog();
    for (auto _ : state) {
        CleanedLog log;
        appendCleanedLogFile(path, log);
        benchmark::DoNotOptimize(log.totals().sum);
    }
    setBytes(state, static_cast<std::size_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_BlockReadCleanSum)->Unit(benchmark::kMillisecond);

// Block by block into a log whose buffer is kept from the last choice, as a
// window that holds one CleanedLog and clears it does: no fresh pages.
void BM_BlockReadCleanSumReused(benchmark::State& state) {
    const std::string& path = benchLog();
    CleanedLog log;
    for (auto _ : state) {
        log.text.clear();
        log.lines = 0;
        log.tally = {};
        appendCleanedLogFile(path, log);
        benchmark::DoNotOptimize(log.totals().sum);
    }
    setBytes(state, static_cast<std::size_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_BlockReadCleanSumReused)->Unit(benchmark::kMillisecond);

// The streamed form: the same blocks cleaned into one reused buffer, lines
// counted and sales summed, no text kept (the overview's and the summary's).
void BM_StreamedReadCleanSum(benchmark::State& state) {
    const std::string& path = benchLog();
    for (auto _ : state) {
        TalliedLog log;
        tallyCleanedLogFile(path, log);
        benchmark::DoNotOptimize(log.totals().sum);
    }
    setBytes(state, static_cast<std::size_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_StreamedReadCleanSum)->Unit(benchmark::kMillisecond);

void BM_ReadLogFile(benchmark::State& state) {
    const std::string& path = benchLog();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string file = readLogFile(path);
        benchmark::DoNotOptimize(file.data());
        bytes = file.size();
    }
    setBytes(state, bytes);
}
BENCHMARK(BM_ReadLogFile)->Unit(benchmark::kMillisecond);

void BM_AppendCleanedLog(benchmark::State& state) {
    const std::string& bytes = fileBytes();
    for (auto _ : state) {
        CleanedLog log;
        appendCleanedLog(bytes, log);
        benchmark::DoNotOptimize(log.text.data());
    }
    setBytes(state, bytes.size());
}
BENCHMARK(BM_AppendCleanedLog)->Unit(benchmark::kMillisecond);

void BM_SumAmounts(benchmark::State& state) {
    const std::string_view text = cleanedLog().text;
    for (auto _ : state)
        benchmark::DoNotOptimize(sumAmounts(text));
    setBytes(state, text.size());
}
BENCHMARK(BM_SumAmounts)->Unit(benchmark::kMillisecond);

// The window sums the text it shows, which is UTF-16.
void BM_SumAmountsUtf16(benchmark::State& state) {
    const std::u16string& text = cleanedUtf16();
    for (auto _ : state)
        benchmark::DoNotOptimize(sumAmounts(text));
    setBytes(state, text.size());
}
BENCHMARK(BM_SumAmountsUtf16)->Unit(benchmark::kMillisecond);

void BM_DecodeCp1252(benchmark::State& state) {
    const std::string_view text = cleanedLog().text;
    std::u16string wide(text.size(), u'\0');
    for (auto _ : state) {
        decodeCp1252(text, wide.data());
        benchmark::DoNotOptimize(wide.data());
    }
    setBytes(state, text.size());
}
BENCHMARK(BM_DecodeCp1252)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
