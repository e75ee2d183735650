// SPDX-License-Identifier: GPL-3.0-or-later
// The "Verlauf" window over a large history: 1,000,000 sales over the last
// three years from 500 characters (10 accounts of 50). Measures the time from
// the main window's menu item to the chart shown (the window made, the owners
// read, the period's buckets read, chart and table filled, the window laid
// out and painted), for "Alle Accounts" by day, and the same for weeks and
// months and for one character. The first opening in the process (the chart's
// own start) is reported as a counter of its own. Runs offscreen unless
// QT_QPA_PLATFORM says otherwise (xcb under Xvfb).
//
// The history file is built once, through the store for its schema and then
// row by row in one transaction, and kept in the temporary folder for later
// runs (TARNVIK_BENCH_HISTORY names another place).
#include "app/Unit1.h"
#include "app/dialogs.h"
#include "app/historywindow.h"
#include "app/incomechart.h"
#include "history/history.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using tarnvik::history::Time;

constexpr int Accounts = 10;
constexpr int CharactersPerAccount = 50;
constexpr int Characters = Accounts * CharactersPerAccount;
constexpr std::int64_t Sales = 1'000'000;
constexpr Time Span = 3 * 365 * 86400;

class SilentDialogs final : public DialogSeam {
  public:
    void message(QWidget*, const QString&) override {}
    void error(QWidget*, const QString& text) override { lastError = text; }
    bool question(QWidget*, const QString&) override { return false; }
    std::optional<QString> openFile(QWidget*, const OpenDialogOptions&) override {
        return std::nullopt;
    }
    std::optional<QString> chooseDirectory(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<std::size_t>
    chooseGameFolder(QWidget*, const std::vector<tarnvik::PrefsCandidate>&) override {
        return std::nullopt;
    }
    std::optional<QString> saveFile(QWidget*, const SaveDialogOptions&) override {
        return std::nullopt;
    }
    QString lastError;
};

Time clockNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

std::string account(int a) {
    return "Konto" + std::to_string(a);
}
std::string character(int c) {
    return "5000" + std::to_string(10000 + c);
}

// Fills a new history: the store makes the schema; the logs and their sales
// are then written as the store keeps them, sales in time order, the newest
// a few minutes before now.
void build(const std::string& path, Time now) {
    tarnvik::history::Store::open(path).reset();
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    // The sales are written as version 1 of the schema kept them (without
    // totals); the store's next open brings the file up to date, as it does
    // a player's history.
    check(sqlite3_exec(db,
                       "DROP TABLE totals_log; DROP TABLE totals_account; DROP TABLE totals_all; "
                       "PRAGMA user_version=1",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* log = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO logs(id, key, account, char_id, size, tail_sum,"
                             " line_start, held, ended, looked, sales)"
                             " VALUES(?1, ?2, ?3, ?4, 0, 0, 0, 0, 0, ?5, ?6)",
                             -1, &log, nullptr),
          db);
    for (int c = 0; c < Characters; ++c) {
        const std::string acc = account(c / CharactersPerAccount);
        const std::string id = character(c);
        const std::string key = acc + "/" + id;
        sqlite3_bind_int(log, 1, c + 1);
        sqlite3_bind_blob(log, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(log, 3, acc.data(), static_cast<int>(acc.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(log, 4, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(log, 5, now);
        sqlite3_bind_int64(log, 6, Sales / Characters);
        check(sqlite3_step(log), db);
        sqlite3_reset(log);
    }
    sqlite3_finalize(log);

    sqlite3_stmt* sale = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO sales(id, log, seen, \"from\", amount, text)"
                             " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                             -1, &sale, nullptr),
          db);
    // A sale's id is the second it was seen times 2^21 plus its number among
    // the sales seen in that second, as version 1 numbered them.
    Time lastSecond = -1;
    std::int64_t inSecond = 0;
    std::uint64_t random = 88172645463325252ull;
    const Time first = now - Span;
    for (std::int64_t i = 0; i < Sales; ++i) {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        const int c = static_cast<int>(i % Characters);
        const Time to = first + (Span - 600) * i / Sales;
        const std::int64_t amount = static_cast<std::int64_t>(random % 2'000'000) + 1;
        // One sale in a thousand was found at a start, three days after the log's last look.
        const bool between = random % 1000 == 0;
        const std::string text =
            "Someone bought an item from your shop for " + std::to_string(amount) + " credits.";
        inSecond = to == lastSecond ? inSecond + 1 : 0;
        lastSecond = to;
        sqlite3_bind_int64(sale, 1, to * (std::int64_t{1} << 21) + inSecond);
        sqlite3_bind_int(sale, 2, c + 1);
        sqlite3_bind_int(sale, 3, between ? 1 : 2);
        sqlite3_bind_int64(sale, 4, between ? to - 3 * 86400 : to);
        sqlite3_bind_int64(sale, 5, amount);
        sqlite3_bind_blob(sale, 6, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(sale), db);
        sqlite3_reset(sale);
    }
    sqlite3_finalize(sale);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// The history, built at the first run of the day: sales end a few minutes
// before the moment the file was built, so the last 30 days hold sales as
// long as the file is fresh (rebuilt when older than a day).
struct BenchHistory {
    std::string folder;
    std::string path;
    std::unique_ptr<tarnvik::history::Store> store;
    tarnvik::GameState state;

    BenchHistory() {
        const char* place = std::getenv("TARNVIK_BENCH_HISTORY");
        folder = place
                     ? place
                     : (std::filesystem::temp_directory_path() / "tarnvik-bench-history-window-v3")
                           .string();
        path = folder + "/" + tarnvik::history::FileName;
        const std::string done = folder + "/built";
        const Time now = clockNow();
        Time built = 0;
        if (std::ifstream in(done); in)
            in >> built;
        if (built == 0 || now - built > 86400) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            build(path, now);
            std::ofstream(done) << now;
        }
        store = tarnvik::history::Store::open(path);
    }
};

BenchHistory& history() {
    static BenchHistory h;
    return h;
}

// The main window over the bench's history: its settings file lies beside
// the history, and with no game folder chosen it reads no logs.
struct Main {
    SilentDialogs dialogs;
    std::unique_ptr<TForm1> form;
    Main() {
        const std::string ini = history().folder + "/TarnvikCfg.ini";
        std::filesystem::remove(ini);
        form = std::make_unique<TForm1>(QString::fromStdString(ini), dialogs);
        form->FormCreate();
        form->show();
        QApplication::processEvents();
    }
};

// Made at the first use, ended before the application.
std::unique_ptr<Main> theMain;
Main& mainWindow() {
    if (!theMain)
        theMain = std::make_unique<Main>();
    return *theMain;
}

// Ends an event loop once a widget has been painted: the quit is queued
// behind the paint, so it comes when the paint is done.
class PaintSeen final : public QObject {
  public:
    explicit PaintSeen(QEventLoop& loop) : Loop(loop) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection);
        return false;
    }

  private:
    QEventLoop& Loop;
};

// The menu item "Verlauf…" for a window not open yet, then the event loop
// until the chart has been painted on the screen (at most 5 s).
HistoryWindow& openWindow(void (*choose)(HistoryWindow&) = nullptr) {
    TForm1& form = *mainWindow().form;
    form.Verlauf1->trigger();
    HistoryWindow& w = *form.Verlauf;
    if (choose)
        choose(w);
    QEventLoop loop;
    PaintSeen seen(loop);
    w.Chart->canvas()->installEventFilter(&seen);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    w.Chart->canvas()->removeEventFilter(&seen);
    return w;
}

void closeWindow() {
    TForm1& form = *mainWindow().form;
    delete form.Verlauf;
    form.Verlauf = nullptr;
}

void checkShown(benchmark::State& state, const HistoryWindow& w, std::size_t buckets) {
    const QString& error = mainWindow().dialogs.lastError;
    if (!error.isEmpty())
        state.SkipWithError(error.toUtf8().constData());
    else if (w.buckets().size() != buckets || w.Chart->plotArea().isEmpty())
        state.SkipWithError("the chart was not shown");
    std::int64_t sales = 0;
    for (const auto& b : w.buckets())
        sales += b.sales;
    state.counters["sales"] = static_cast<double>(sales);
}

bool ready(benchmark::State& state) {
    history();
    if (!mainWindow().form->history()) {
        state.SkipWithError("the main window has no history");
        return false;
    }
    return true;
}

void BM_OpenVerlaufAlleByDay(benchmark::State& state) {
    if (!ready(state))
        return;
    // The first opening in this process, with the chart's own start (the
    // later repetitions report the same figure).
    static const auto first = [] {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpu = std::clock();
        openWindow();
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        closeWindow();
        return std::pair<double, double>(wall, cpuMs);
    }();
    for (auto _ : state) {
        HistoryWindow& w = openWindow();
        state.PauseTiming();
        checkShown(state, w, 30);
        closeWindow();
        state.ResumeTiming();
    }
    state.counters["firstOpenMs"] = first.first;
    state.counters["firstOpenCpuMs"] = first.second;
}

void choose(benchmark::State& state, void (*how)(HistoryWindow&), std::size_t buckets) {
    if (!ready(state))
        return;
    openWindow(how);
    closeWindow();
    for (auto _ : state) {
        HistoryWindow& w = openWindow(how);
        state.PauseTiming();
        checkShown(state, w, buckets);
        closeWindow();
        state.ResumeTiming();
    }
}

void BM_OpenVerlaufAlleByWeek(benchmark::State& state) {
    choose(
        state, [](HistoryWindow& w) { w.rbWoche->click(); }, 12);
}
void BM_OpenVerlaufAlleByMonth(benchmark::State& state) {
    choose(
        state, [](HistoryWindow& w) { w.rbMonat->click(); }, 12);
}
// One character of the 500 by day.
void BM_OpenVerlaufCharacterByDay(benchmark::State& state) {
    choose(
        state,
        [](HistoryWindow& w) {
            w.cbScope->setCurrentIndex(w.cbScope->count() - 1);
            emit w.cbScope->activated(w.cbScope->currentIndex());
        },
        30);
}

void settings(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(false);
}

BENCHMARK(BM_OpenVerlaufAlleByDay)->Apply(settings);
BENCHMARK(BM_OpenVerlaufAlleByWeek)->Apply(settings);
BENCHMARK(BM_OpenVerlaufAlleByMonth)->Apply(settings);
BENCHMARK(BM_OpenVerlaufCharacterByDay)->Apply(settings);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theMain.reset();
    return 0;
}
