// SPDX-License-Identifier: GPL-3.0-or-later
// Save and restore of the settings file for tables of 10, 30 and 100 accounts
// of 100 named characters each (100 accounts is the full table, about 20,000
// keys). The times should grow in proportion to the number of accounts.
//
// --settings_out=<path> additionally leaves the file that the save of the full
// table writes at <path>, for comparing with a plain copy of a file that size.

#include "settings/settings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace tarnvik;

// A temporary folder for the files of one run, removed at the end.
class BenchFolder {
  public:
    // A name no other run holds: create_directory is false for one that exists.
    BenchFolder() {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                                 ("tarnvik-bench-" + std::to_string(random()));
            if (std::filesystem::create_directory(folder)) {
                root_ = folder.string();
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder");
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::string file(std::string_view name) const { return root_ + "/" + std::string(name); }

  private:
    std::string root_;
};

BenchFolder& folder() {
    static BenchFolder f;
    return f;
}

// Accounts of 100 characters, each with a display name, every fifth account
// hidden.
GameState fullState(std::int64_t accounts) {
    GameState state;
    state.ensureTable();
    state.AODir = "/home/player/games/Anarchy Online/";
    for (std::int64_t a = 0; a < accounts; ++a) {
        TAccount& account = state.Accounts[static_cast<std::size_t>(a)];
        account.Name = "playeraccount" + std::to_string(a + 1);
        account.Visible = a % 5 != 4;
        ensureCharTable(account);
        for (std::size_t c = 0; c < static_cast<std::size_t>(TableSlots); ++c) {
            account.Chars[c].ID =
                "Char" + std::to_string(1200000000 + a * 1000 + static_cast<std::int64_t>(c));
            account.Chars[c].Name =
                "Trader " + std::to_string(c + 1) + " of account " + std::to_string(a + 1);
        }
        account.CharCount = TableSlots;
        ++state.AccountCount;
    }
    return state;
}

std::string saveFile(const std::string& path, const GameState& state) {
    std::filesystem::remove(path);
    ProfileFile ini(path);
    settings::save(ini, state, "playeraccount1", 10);
    return path;
}

void finish(benchmark::State& st, const std::string& path) {
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(std::filesystem::file_size(path)));
    st.SetComplexityN(st.range(0));
}

// The close of a first run: the file does not exist yet.
void BM_SaveNewFile(benchmark::State& st) {
    const GameState state = fullState(st.range(0));
    const std::string path = folder().file("new-" + std::to_string(st.range(0)) + ".ini");
    for (auto _ : st) {
        st.PauseTiming();
        std::filesystem::remove(path);
        st.ResumeTiming();
        ProfileFile ini(path);
        settings::save(ini, state, "playeraccount1", 10);
    }
    finish(st, path);
}

// The usual close: the file was read at start and every key is replaced.
void BM_SaveOverLoadedFile(benchmark::State& st) {
    const GameState state = fullState(st.range(0));
    const std::string path =
        saveFile(folder().file("over-" + std::to_string(st.range(0)) + ".ini"), state);
    for (auto _ : st) {
        st.PauseTiming();
        ProfileFile ini(path);
        benchmark::DoNotOptimize(settings::readFirstRun(ini)); // loads the file
        st.ResumeTiming();
        settings::save(ini, state, "playeraccount1", 10);
    }
    finish(st, path);
}

// The start: the file is read, parsed and the tables restored.
void BM_RestoreTables(benchmark::State& st) {
    const std::string path = saveFile(
        folder().file("restore-" + std::to_string(st.range(0)) + ".ini"), fullState(st.range(0)));
    for (auto _ : st) {
        ProfileFile ini(path);
        GameState state;
        settings::restoreTables(ini, state);
        benchmark::DoNotOptimize(state.AccountCount);
    }
    finish(st, path);
}

// 10, 30 and 100 accounts, fitted to a line: the cost must grow with the keys.
void accountCounts(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_SaveNewFile)->Apply(accountCounts);
BENCHMARK(BM_SaveOverLoadedFile)->Apply(accountCounts);
BENCHMARK(BM_RestoreTables)->Apply(accountCounts);

} // namespace

int main(int argc, char** argv) {
    constexpr std::string_view outFlag = "--settings_out=";
    std::string out;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, outFlag.size()) == outFlag)
            out = arg.substr(outFlag.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (!out.empty())
        saveFile(out, fullState(TableSlots));
    return 0;
}
