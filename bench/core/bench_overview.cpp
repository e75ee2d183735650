// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the overview on 5 accounts of 100 characters, each with a sale log
// of 10,000 lines: the first reading against the log pipeline over the same
// logs (cleaning and sum, one log after the other on one thread), and the
// reading with every log unchanged in the cache against a plain walk of the
// tree that finds every log; both again with the records of the last close
// the window counts "Neu" from.
#include "gamedata/gamedata.h"
#include "looks/looks.h"
#include "overview/overview.h"
#include "platform/filesystem.h"
#include "shoplog/shoplog.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

constexpr int Accounts = 5;
constexpr int Characters = 100;
constexpr int Lines = 10'000;

std::string benchTree() {
    const char* env = std::getenv("TARNVIK_BENCH_OVERVIEW_TREE");
    const std::string root = env ? env : "/tmp/tarnvik-bench-overview";
    const std::string marker = root + "/.complete";
    if (std::filesystem::exists(marker))
        return root;
    std::filesystem::remove_all(root);
    std::string log = "<html><head><title>Player Shop Log</title></head><body>\r\n";
    for (int i = 0; i < Lines; ++i)
        log += "<div indent=wrapped>Mon Nov 30 2026 18:02:11: Kestrel bought Nano Crystal "
               "(Improved Heal) for " +
               std::to_string(1000 + i) + " credits.</div>\r\n";
    log += "</body></html>\r\n";
    for (int a = 0; a < Accounts; ++a) {
        const std::string acc = root + "/Prefs/Account" + std::to_string(a);
        std::filesystem::create_directories(acc);
        std::ofstream(acc + "/login.cfg") << "x";
        for (int c = 0; c < Characters; ++c) {
            const std::string ch = acc + "/Char" + std::to_string(100000 + a * 100 + c);
            std::filesystem::create_directories(ch);
            std::ofstream(ch + "/char.cfg") << "x";
            std::ofstream(ch + "/Playershoplog.html", std::ios::binary) << log;
        }
    }
    std::ofstream(marker) << "ok";
    return root;
}

tarnvik::GameState scannedGame() {
    tarnvik::GameState game;
    game.AODir = benchTree() + "/";
    game.ensureTable();
    tarnvik::GetNewAccounts(game);
    return game;
}

std::vector<std::string> logPaths(const tarnvik::GameState& game) {
    std::vector<std::string> paths;
    for (const auto& log : tarnvik::overview::planOverview(game, true).logs)
        paths.push_back(log.path);
    return paths;
}

// The log pipeline of the log view, log after log.
void BM_LogPipeline(benchmark::State& state) {
    const auto paths = logPaths(scannedGame());
    for (auto _ : state) {
        std::int64_t total = 0;
        for (const std::string& path : paths) {
            tarnvik::shoplog::CleanedLog log;
            tarnvik::shoplog::appendCleanedLogFile(path, log);
            total += tarnvik::shoplog::sumAmounts(log.text);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_LogPipeline)->Unit(benchmark::kMillisecond);

// The overview's first reading: every log read.
void BM_OverviewFirstReading(benchmark::State& state) {
    const auto game = scannedGame();
    const std::atomic<bool> never{false};
    for (auto _ : state) {
        tarnvik::overview::LogCache cache;
        auto rows = tarnvik::overview::readOverview(game, true, &cache, never);
        if (!rows || rows->back().figures.sales != std::uint64_t{Accounts * Characters * Lines})
            state.SkipWithError("unexpected overview");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * Accounts * Characters);
}
BENCHMARK(BM_OverviewFirstReading)->Unit(benchmark::kMillisecond);

// A plain walk of the tree that finds every log.
void BM_PlainTreeScan(benchmark::State& state) {
    const auto game = scannedGame();
    for (auto _ : state) {
        std::vector<std::string> files;
        tarnvik::fs::FindFiles(game.AODir + "Prefs/playershoplog.html", files);
        if (files.size() != static_cast<std::size_t>(Accounts * Characters))
            state.SkipWithError("unexpected walk");
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_PlainTreeScan)->Unit(benchmark::kMillisecond);

// The overview opened again with every log unchanged.
void BM_OverviewCachedReading(benchmark::State& state) {
    const auto game = scannedGame();
    const std::atomic<bool> never{false};
    tarnvik::overview::LogCache cache;
    tarnvik::overview::readOverview(game, true, &cache, never);
    for (auto _ : state) {
        auto rows = tarnvik::overview::readOverview(game, true, &cache, never);
        if (!rows || rows->back().figures.sales != std::uint64_t{Accounts * Characters * Lines})
            state.SkipWithError("unexpected overview");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_OverviewCachedReading)->Unit(benchmark::kMillisecond);

// Every log seen at the last close up to its last sale line: the "Neu" of
// each is that one sale.
tarnvik::overview::LastLookOf lastLookBeforeTheLastSale(const tarnvik::GameState& game) {
    const std::string bytes = tarnvik::shoplog::readLogFile(logPaths(game).front());
    const tarnvik::shoplog::LookRecord record =
        tarnvik::looks::newPartOfBytes(std::nullopt, bytes.substr(0, bytes.rfind("<div"))).next;
    return [record](const std::string&) { return std::optional(record); };
}
constexpr std::int64_t NewIncome = std::int64_t{Accounts} * Characters * (1000 + Lines - 1);

// The overview's first reading with the records of the last close, as the
// window asks for it.
void BM_OverviewFirstReadingWithRecords(benchmark::State& state) {
    const auto game = scannedGame();
    const auto lastLook = lastLookBeforeTheLastSale(game);
    const std::atomic<bool> never{false};
    for (auto _ : state) {
        tarnvik::overview::LogCache cache;
        auto rows = tarnvik::overview::readOverview(game, true, &cache, never, {}, lastLook);
        if (!rows || rows->back().figures.newIncome != NewIncome)
            state.SkipWithError("unexpected overview");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * Accounts * Characters);
}
BENCHMARK(BM_OverviewFirstReadingWithRecords)->Unit(benchmark::kMillisecond);

// The same opened again with every log unchanged.
void BM_OverviewCachedReadingWithRecords(benchmark::State& state) {
    const auto game = scannedGame();
    const auto lastLook = lastLookBeforeTheLastSale(game);
    const std::atomic<bool> never{false};
    tarnvik::overview::LogCache cache;
    tarnvik::overview::readOverview(game, true, &cache, never, {}, lastLook);
    for (auto _ : state) {
        auto rows = tarnvik::overview::readOverview(game, true, &cache, never, {}, lastLook);
        if (!rows || rows->back().figures.newIncome != NewIncome)
            state.SkipWithError("unexpected overview");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_OverviewCachedReadingWithRecords)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
