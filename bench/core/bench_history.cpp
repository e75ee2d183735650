// SPDX-License-Identifier: GPL-3.0-or-later
// The sales history at the size of years of play: 1,000,000 sales over three
// years (2023-2025) of 500 characters in 10 accounts, recorded through the
// store as the program records them: every day one start that finds the sales
// of 200 logs written since (Between), and 100 refreshes that find sales of
// one log each (Live). Built once into
// <temp>/tarnvik-bench-history-v5/TarnvikVerlauf.sqlite and reused by later
// runs (remove the folder to build it again; that takes a minute or so).
//
// Timed: the queries the "Verlauf" window makes for "Alle Accounts" (by day for
// the last 30 days and for the whole range, by month for the whole range),
// for one account and one character, the open of the file with the first
// query, and the recording of 10,000 new sales found at start (20 new lines
// in each of 500 logs that already hold 200 lines). The counter
// bytes_per_sale is the file's size over its sales. Times are in the time
// zone Europe/Berlin.

#include "history/history.h"
#include "support/history_look.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tarnvik;
using namespace tarnvik::history;
using Look = tarnvik::testing::HistoryLook;
using tarnvik::testing::record;

constexpr int Accounts = 10;
constexpr int CharsPerAccount = 50;
constexpr int Logs = Accounts * CharsPerAccount;
constexpr Time FirstDay = 1672527600; // 2023-01-01 00:00 CET
constexpr int Days = 1096;
constexpr int StartLogs = 200; // logs with sales found at each day's start
constexpr int StartLines = 3;  // sales per such log
constexpr int LiveLooks = 100; // refreshes a day, one log each
constexpr int LiveLines = 3;   // sales per refresh

const char* const Buyers[] = {"Sigrun", "Kestrel", "Moravia",  "Tolvi",   "Ysolde",
                              "Brann",  "Eirik",   "Hallgerd", "Ulfhild", "Torstein"};
const char* const Items[] = {"Novictum Ring",
                             "Nano Crystal (Improved Heal)",
                             "Basic Armor Boots",
                             "12 x Health and Nano Stim",
                             "Ring of Essence",
                             "Bracer of Brawling",
                             "Pistol",
                             "Notum Chip"};
const char* const WeekDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Game {
    std::filesystem::path root;
    std::vector<Look> logs;

    explicit Game(const std::filesystem::path& folder) : root(folder) {
        for (int a = 0; a < Accounts; ++a)
            for (int c = 0; c < CharsPerAccount; ++c) {
                const std::string account = "account" + std::to_string(a + 1);
                const std::string id = std::to_string(50000 + a * 100 + c);
                const std::string key = account + "/" + id + "/Playershoplog.html";
                std::filesystem::create_directories(root / account / id);
                logs.push_back(Look{account, id, key, (root / key).string(), Seen::Between, 0});
            }
    }
};

std::string saleLine(std::mt19937& random, Time t) {
    const std::time_t when = static_cast<std::time_t>(t);
    const std::tm tm = *std::gmtime(&when);
    char line[256];
    const int n = std::snprintf(
        line, sizeof line,
        "<div indent=wrapped>%s %s %02d %04d %02d:%02d:%02d: %s bought %s for %u "
        "credits.</div>\r\n",
        WeekDays[tm.tm_wday], Months[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900, tm.tm_hour,
        tm.tm_min, tm.tm_sec, Buyers[random() % std::size(Buyers)],
        Items[random() % std::size(Items)],
        static_cast<unsigned>(random() % 7 == 0 ? random() % 5000000 : random() % 100000));
    return std::string(line, static_cast<std::size_t>(n));
}

void writeFile(const std::string& path, const std::string& bytes, bool append = false) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::filesystem::path benchFolder() {
    return std::filesystem::temp_directory_path() / "tarnvik-bench-history-v5";
}

// The history of three years, built once. Each batch replaces the log with
// its new lines only (the store counts a log started afresh as new), so the
// logs stay small while the history grows.
std::string history() {
    static const std::string path = [] {
        const std::filesystem::path folder = benchFolder();
        const std::string file = (folder / FileName).string();
        if (std::filesystem::exists(folder / "complete"))
            return file;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Game game(folder / "build");
        auto store = Store::open(file);
        std::mt19937 random(20260101);
        std::int64_t sales = 0;
        for (int day = 0; day < Days; ++day) {
            const Time start = FirstDay + Time{day} * 86400 + 8 * 3600;
            // 200 different logs (a log is written once before the look).
            std::vector<Look> looks;
            std::vector<int> order(Logs);
            for (int i = 0; i < Logs; ++i)
                order[static_cast<std::size_t>(i)] = i;
            std::shuffle(order.begin(), order.end(), random);
            for (int i = 0; i < StartLogs; ++i) {
                Look look = game.logs[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
                std::string bytes;
                for (int n = 0; n < StartLines; ++n)
                    bytes += saleLine(random, start - 3600);
                // A different first line each time, so the log reads as started afresh.
                writeFile(look.path, std::to_string(sales) + "\r\n" + bytes);
                look.now = start;
                looks.push_back(look);
                sales += StartLines;
            }
            record(*store, looks);
            for (int i = 0; i < LiveLooks; ++i) {
                Look look = game.logs[random() % Logs];
                look.seen = Seen::Live;
                look.now = start + 60 + i * 500;
                std::string bytes;
                for (int n = 0; n < LiveLines; ++n)
                    bytes += saleLine(random, look.now);
                writeFile(look.path, std::to_string(sales) + "\r\n" + bytes);
                record(*store, look);
                sales += LiveLines;
            }
            store->markClosed(start + 14 * 3600);
        }
        // Up to a million.
        const Time last = FirstDay + Time{Days - 1} * 86400 + 23 * 3600;
        while (sales < 1000000) {
            Look look = game.logs[random() % Logs];
            look.now = last;
            std::string bytes;
            for (int n = 0; n < 100 && sales < 1000000; ++n, ++sales)
                bytes += saleLine(random, last);
            writeFile(look.path, std::to_string(sales) + "\r\n" + bytes);
            record(*store, look);
        }
        store.reset();
        std::filesystem::remove_all(folder / "build");
        writeFile((folder / "complete").string(), "");
        return file;
    }();
    return path;
}

void setZone() {
#ifdef _WIN32
    _putenv_s("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    _tzset();
#else
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
#endif
}

Store& openStore() {
    static std::unique_ptr<Store> store = [] {
        setZone();
        return Store::open(history());
    }();
    return *store;
}

void bytesPerSale(benchmark::State& state) {
    state.counters["bytes_per_sale"] =
        static_cast<double>(std::filesystem::file_size(history())) / 1000000.0;
}

const Time End = FirstDay + Time{Days} * 86400;

void BM_AllByDay30(benchmark::State& state) {
    Store& store = openStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.income(Period::Day, {}, End - 30 * 86400, End));
    bytesPerSale(state);
}
BENCHMARK(BM_AllByDay30)->Unit(benchmark::kMillisecond);

void BM_AllByDay365(benchmark::State& state) {
    Store& store = openStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.income(Period::Day, {}, End - 365 * 86400, End));
}
BENCHMARK(BM_AllByDay365)->Unit(benchmark::kMillisecond);

void BM_AllByDayWhole(benchmark::State& state) {
    Store& store = openStore();
    std::int64_t sales = 0;
    for (auto _ : state) {
        sales = 0;
        for (const Bucket& b : store.income(Period::Day, {}, FirstDay, End))
            sales += b.sales;
    }
    state.counters["sales"] = static_cast<double>(sales);
}
BENCHMARK(BM_AllByDayWhole)->Unit(benchmark::kMillisecond);

void BM_AllByWeekWhole(benchmark::State& state) {
    Store& store = openStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.income(Period::Week, {}, FirstDay, End));
}
BENCHMARK(BM_AllByWeekWhole)->Unit(benchmark::kMillisecond);

void BM_AllByMonthWhole(benchmark::State& state) {
    Store& store = openStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.income(Period::Month, {}, FirstDay, End));
}
BENCHMARK(BM_AllByMonthWhole)->Unit(benchmark::kMillisecond);

void BM_AccountByDayWhole(benchmark::State& state) {
    Store& store = openStore();
    const Scope scope{std::string("account3"), std::nullopt};
    for (auto _ : state)
        benchmark::DoNotOptimize(store.income(Period::Day, scope, FirstDay, End));
}
BENCHMARK(BM_AccountByDayWhole)->Unit(benchmark::kMillisecond);

void BM_CharacterByMonthWhole(benchmark::State& state) {
    Store& store = openStore();
    const Scope scope{std::string("account3"), std::string("50217")};
    for (auto _ : state)
        benchmark::DoNotOptimize(store.income(Period::Month, scope, FirstDay, End));
}
BENCHMARK(BM_CharacterByMonthWhole)->Unit(benchmark::kMillisecond);

// What the window does when "Verlauf" opens: the file opened (the program
// holds it open from its start; this is the cost when it does not), the
// owners listed and the last 30 days of all accounts.
void BM_OpenOwnersAndAllByDay30(benchmark::State& state) {
    setZone();
    const std::string file = history();
    for (auto _ : state) {
        auto store = Store::open(file);
        benchmark::DoNotOptimize(store->owners());
        benchmark::DoNotOptimize(store->income(Period::Day, {}, End - 30 * 86400, End));
    }
}
BENCHMARK(BM_OpenOwnersAndAllByDay30)->Unit(benchmark::kMillisecond);

// 10,000 new sales found at start: 20 new lines in each of 500 logs of 200
// lines, recorded in one call as the start's view of "Alle" does.
void BM_Record10000AtStart(benchmark::State& state) {
    setZone();
    // Into a copy of the history, which stays as built.
    const std::filesystem::path folder = benchFolder() / "record";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(history(), folder / FileName);
    auto opened = Store::open((folder / FileName).string());
    Store& store = *opened;
    Game game(folder);
    std::mt19937 random(7);
    Time now = End + 86400;
    for (Look& look : game.logs) {
        std::string bytes;
        for (int n = 0; n < 200; ++n)
            bytes += saleLine(random, now);
        writeFile(look.path, bytes);
        look.now = now;
    }
    record(store, game.logs);
    std::size_t recorded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        now += 3600;
        for (Look& look : game.logs) {
            std::string bytes;
            for (int n = 0; n < 20; ++n)
                bytes += saleLine(random, now - 60);
            writeFile(look.path, bytes, true);
            look.now = now;
        }
        state.ResumeTiming();
        recorded = record(store, game.logs).size();
    }
    state.counters["recorded"] = static_cast<double>(recorded);
    opened.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Record10000AtStart)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
