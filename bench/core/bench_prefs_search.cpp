// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the search for the game's per-user "Prefs" folder in a Wine prefix
// that holds 10,000 folders unrelated to the game, next to one current client
// folder with five accounts. Two prefixes:
//  - Inside: the unrelated folders lie below the per-user game folder
//    ("…/Funcom/Anarchy Online"), all within the search's depth, so the
//    search has to walk every one of them (its worst case);
//  - Elsewhere: they lie in "drive_c/windows" and "drive_c/Program Files",
//    where a prefix keeps most of its folders; the search goes past them.
// bench/compare_prefs_search.sh puts both next to `find` over the same prefix.
#include "gamedata/prefs_search.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string GameExe = "/drive_c/Funcom/Anarchy Online/Anarchy.Exe";
const std::string PerUser = "/drive_c/users/steamuser/AppData/Local/Funcom/Anarchy Online";

// 100 folders of 99 subfolders each, and the 100 themselves: 10,000 folders.
void unrelatedFolders(const std::string& below) {
    for (int a = 0; a < 100; ++a)
        for (int b = 0; b < 99; ++b)
            std::filesystem::create_directories(below + "/cache" + std::to_string(a) + "/entry" +
                                                std::to_string(b));
}

std::string benchPrefix(const char* name, bool inside) {
    const char* env = std::getenv("TARNVIK_BENCH_PREFIXES");
    const std::string root = std::string(env ? env : "/tmp/tarnvik-bench-prefixes") + "/" + name;
    const std::string marker = root + "/.complete";
    if (std::filesystem::exists(marker))
        return root;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(std::filesystem::path(root + GameExe).parent_path());
    std::ofstream(root + GameExe);
    const std::string prefs = root + PerUser + "/4f2a91/Anarchy Online/Prefs";
    for (int a = 0; a < 5; ++a) {
        const std::string acc = prefs + "/Account" + std::to_string(a);
        std::filesystem::create_directories(acc + "/Char" + std::to_string(a));
        std::ofstream(acc + "/login.cfg") << "x";
        std::ofstream(acc + "/Char" + std::to_string(a) + "/char.cfg") << "x";
    }
    if (inside) {
        unrelatedFolders(root + PerUser);
    } else {
        unrelatedFolders(root + "/drive_c/windows");
        std::filesystem::create_directories(root + "/drive_c/Program Files/Common Files");
    }
    std::ofstream(marker) << "ok";
    return root;
}

void search(benchmark::State& state, const std::string& prefix) {
    const std::string exe = prefix + GameExe;
    for (auto _ : state) {
        const auto found = tarnvik::findGameFolders(exe, {});
        if (found.size() != 1 || found[0].accounts != 5)
            state.SkipWithError("unexpected search result");
        benchmark::DoNotOptimize(found);
    }
}

void BM_PrefsSearch_Inside(benchmark::State& state) {
    search(state, benchPrefix("inside", true));
}
void BM_PrefsSearch_Elsewhere(benchmark::State& state) {
    search(state, benchPrefix("elsewhere", false));
}
BENCHMARK(BM_PrefsSearch_Inside)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrefsSearch_Elsewhere)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
