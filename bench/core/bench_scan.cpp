// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the game folder scan on a large tree: 100 accounts of 100
// characters each, every character with a small sale log.
#include "gamedata/gamedata.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Builds the tree once and returns its root; later runs reuse it as it stands, so a change to the
// layout below takes effect only after the marker or the folder is deleted.
std::string benchTree() {
    const char* env = std::getenv("TARNVIK_BENCH_TREE");
    const std::string root = env ? env : "/tmp/tarnvik-bench-tree";
    const std::string marker = root + "/.complete";
    if (std::filesystem::exists(marker))
        return root;
    // Without the marker everything under root is deleted, so the variable must name a folder kept
    // for this benchmark.
    std::filesystem::remove_all(root);
    for (int a = 0; a < 100; ++a) {
        const std::string acc = root + "/Prefs/Account" + std::to_string(a);
        std::filesystem::create_directories(acc);
        std::ofstream(acc + "/login.cfg") << "x";
        for (int c = 0; c < 100; ++c) {
            // Numbers run on across accounts: account 2, character 5 gives Char100205.
            const std::string ch = acc + "/Char" + std::to_string(100000 + a * 100 + c);
            std::filesystem::create_directories(ch);
            std::ofstream(ch + "/char.cfg") << "x";
            std::ofstream(ch + "/Playershoplog.html") << "<div indent=wrapped>x for 1</div>\n";
        }
    }
    // Written last, so a build stopped midway leaves no marker and the next run starts over.
    std::ofstream(marker) << "ok";
    return root;
}

void BM_GetNewAccounts(benchmark::State& state) {
    const std::string root = benchTree();
    for (auto _ : state) {
        // A fresh state per pass keeps earlier results out; its setup is timed too.
        tarnvik::GameState game;
        game.AODir = root + "/";
        game.ensureTable();
        tarnvik::GetNewAccounts(game);
        if (game.AccountCount != 100 || game.Accounts[99].CharCount != 100)
            state.SkipWithError("unexpected scan result");
        benchmark::DoNotOptimize(game);
    }
}
BENCHMARK(BM_GetNewAccounts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
