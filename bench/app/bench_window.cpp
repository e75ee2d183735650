// SPDX-License-Identifier: GPL-3.0-or-later
// The window with a large account: "Alle" over 100 characters with 100, 1,000
// or 10,000 log lines each (10k, 100k, a million lines). Measures the time
// from the choice to the view filled and the labels set (also with the window
// shown and painted), the same logs through the core alone, one change of the
// org percentage and scrolling, and the window's start as a first look (an
// empty history) and as a later look; reports the peak memory of the
// process. Runs offscreen unless QT_QPA_PLATFORM says otherwise (xcb under
// Xvfb).
// bench/compare_window.sh runs each size in a process of its own, so that the
// peak memory is that of one size.
#include "app/Unit1.h"
#include "app/dialogs.h"
#include "app/logview.h"
#include "app/orgspinbox.h"
#include "bench_game.h"
#include "core/alle_pipeline.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>

#ifdef _WIN32
#define PSAPI_VERSION 2
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

class SilentDialogs final : public DialogSeam {
  public:
    explicit SilentDialogs(QString exe) : exe_(std::move(exe)) {}
    void message(QWidget*, const QString&) override {}
    void error(QWidget*, const QString& text) override { lastError = text; }
    bool question(QWidget*, const QString&) override { return true; }
    std::optional<QString> openFile(QWidget*, const OpenDialogOptions&) override { return exe_; }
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

  private:
    QString exe_;
};

using tarnvik::bench::benchGame;

// The bytes of the account's sale logs on disk: what "Alle" shows.
double logBytes(const std::string& game) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game + "/Prefs"))
        if (entry.is_regular_file() && entry.path().filename() == "Playershoplog.html")
            bytes += entry.file_size();
    return static_cast<double>(bytes);
}

// Two choices per run, five runs; the best run is reported beside the mean,
// since the machine's other load only ever adds time.
void bestOfFive(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->Iterations(2)
        ->Repetitions(5)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true);
}

// The settings file and the sales history beside it have a folder of their
// own per size: a look at one size never finds the sales of another booked,
// nor a booking of an earlier run going on.
std::filesystem::path windowFolder(int lines) {
    return std::filesystem::temp_directory_path() /
           ("tarnvik-bench-window-" + (lines < 0 ? std::string("nologs") : std::to_string(lines)));
}

struct Window {
    std::string game;
    std::filesystem::path folder;
    std::string ini;
    SilentDialogs dialogs{QString::fromStdString(game + "/Anarchy.Exe")};
    std::unique_ptr<TForm1> form;

    // A first run: scans and shows "Alle" of the account; its sales are all
    // booked before the window is handed on, so every look after it is a
    // later look with nothing new to book.
    explicit Window(int lines)
        : game(benchGame(lines)), folder(windowFolder(lines)),
          ini((folder / "settings.ini").string()) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        form = std::make_unique<TForm1>(QString::fromStdString(ini), dialogs);
        form->FormCreate();
        waitForBooking();
    }

    void waitForBooking() {
        while (form->bookingUnderWay())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }

    // Closes the window (the settings file saved) and makes a new one with
    // that file, not yet started; with `emptyHistory` the history is removed
    // first, so that its start is a first look at every log.
    void reopen(bool emptyHistory) {
        waitForBooking();
        form->FormClose();
        form.reset();
        if (emptyHistory)
            for (const char* end : {"", "-wal", "-shm"})
                std::filesystem::remove(folder / (std::string(tarnvik::history::FileName) + end));
        form = std::make_unique<TForm1>(QString::fromStdString(ini), dialogs);
    }
};

// The window's start with the settings file of an earlier run, which shows
// "Alle" of the account, up to the labels set: with an empty history (the
// first start after installing: every sale of the logs is booked, the large
// logs on the booker's thread after this) and with a history that holds
// every sale. The time until the first look's sales are booked is a counter
// beside it.
void startLook(benchmark::State& state, bool first) {
    Window w(static_cast<int>(state.range(0)));
    double bookedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.reopen(first);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        w.form->FormCreate();
        benchmark::DoNotOptimize(w.form->LEinnahmen->text());
        state.PauseTiming();
        w.waitForBooking();
        bookedMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        state.ResumeTiming();
    }
    if (!w.dialogs.lastError.isEmpty())
        state.SkipWithError(w.dialogs.lastError.toUtf8().constData());
    state.counters["lines"] = static_cast<double>(w.form->MemoPlayershoplog->lineCount());
    state.counters["bookedMs"] = bookedMs / static_cast<double>(state.iterations());
}
void BM_StartFirstLook(benchmark::State& state) {
    startLook(state, true);
}
void BM_StartLaterLook(benchmark::State& state) {
    startLook(state, false);
}
BENCHMARK(BM_StartFirstLook)->Apply(bestOfFive)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_StartLaterLook)->Apply(bestOfFive)->Arg(100)->Arg(1000)->Arg(10000);

void BM_ChooseAlle(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        w.form->ListCharsClick();
        benchmark::DoNotOptimize(w.form->LEinnahmen->text());
    }
    if (!w.dialogs.lastError.isEmpty())
        state.SkipWithError(w.dialogs.lastError.toUtf8().constData());
    state.counters["lines"] = static_cast<double>(w.form->MemoPlayershoplog->lineCount());
    state.counters["logBytes"] = logBytes(w.game);
}
BENCHMARK(BM_ChooseAlle)->Apply(bestOfFive)->Arg(100)->Arg(1000)->Arg(10000);

// The same choice with the window on screen, up to the first paint of the
// filled view and the labels: the form is repainted at once after the choice,
// as the event loop would do next.
void BM_ChooseAlleShown(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    w.form->show();
    if (!QTest::qWaitForWindowExposed(w.form.get())) {
        state.SkipWithError("the window was not shown");
        return;
    }
    for (auto _ : state) {
        w.form->ListCharsClick();
        w.form->repaint();
    }
    if (!w.dialogs.lastError.isEmpty())
        state.SkipWithError(w.dialogs.lastError.toUtf8().constData());
    state.counters["lines"] = static_cast<double>(w.form->MemoPlayershoplog->lineCount());
    state.counters["logBytes"] = logBytes(w.game);
}
// -1: the same account without logs, the window's own memory.
BENCHMARK(BM_ChooseAlleShown)->Apply(bestOfFive)->Arg(-1)->Arg(100)->Arg(1000)->Arg(10000);

// The reference for the two above: the same logs found, read, cleaned and
// summed through the core alone, in the same process.
void BM_CoreAlle(benchmark::State& state) {
    const std::string game = benchGame(static_cast<int>(state.range(0))) + "/";
    tarnvik::bench::AlleResult result;
    for (auto _ : state) {
        result = tarnvik::bench::coreAlle(game, tarnvik::bench::BenchAccount);
        benchmark::DoNotOptimize(result.sum);
    }
    state.counters["lines"] = static_cast<double>(result.lines);
}
BENCHMARK(BM_CoreAlle)->Apply(bestOfFive)->Arg(100)->Arg(1000)->Arg(10000);

// The core's "Alle" handed to the log view as the window hands it (its line
// count and tally, the bytes shared), up to the view's sum: what the view
// adds to the core, without the rest of the window's choice.
void BM_CoreAlleIntoView(benchmark::State& state) {
    const std::string game = benchGame(static_cast<int>(state.range(0))) + "/";
    LogView view;
    for (auto _ : state) {
        std::size_t files = 0;
        tarnvik::shoplog::CleanedLog log =
            tarnvik::bench::coreAlleLog(game, tarnvik::bench::BenchAccount, files);
        view.setLog(std::make_shared<const tarnvik::shoplog::LogText>(std::move(log.text)),
                    log.lines, log.tally);
        benchmark::DoNotOptimize(view.sum());
    }
    state.counters["lines"] = static_cast<double>(view.lineCount());
}
BENCHMARK(BM_CoreAlleIntoView)->Apply(bestOfFive)->Arg(100)->Arg(1000)->Arg(10000);

void BM_ChangeOrgPercentage(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    int p = 0;
    for (auto _ : state) {
        p = (p + 1) % 100;
        w.form->SpinOrgsteuer->setValue(p);
        benchmark::DoNotOptimize(w.form->LGewinn->text());
    }
}
BENCHMARK(BM_ChangeOrgPercentage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000);

// The same after the user typed into the view: the sum is taken from the view's lines.
void BM_ChangeOrgPercentageAfterEdit(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    int p = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.form->MemoPlayershoplog->moveCaretToEnd();
        w.form->MemoPlayershoplog->insertPlainText(QStringLiteral("\ntyped for 1"));
        state.ResumeTiming();
        p = (p + 1) % 100;
        w.form->SpinOrgsteuer->setValue(p);
        benchmark::DoNotOptimize(w.form->LGewinn->text());
    }
}
BENCHMARK(BM_ChangeOrgPercentageAfterEdit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000);

// Scrolling the shown view: one step and the repaint of the view, for a wheel
// step, Page Down, Ctrl+End (then Ctrl+Home, so each step has room) and
// dragging a selection with the left button held (every fourth move goes
// below the view, which scrolls on by a row).
void BM_Scroll(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    w.form->show();
    if (!QTest::qWaitForWindowExposed(w.form.get())) {
        state.SkipWithError("the window was not shown");
        return;
    }
    LogView* view = w.form->MemoPlayershoplog;
    QWidget* viewport = view->viewport();
    view->setFocus();
    // The window's first paint (which may come after it is exposed) is not a
    // scroll step: it is done before the steps are timed.
    QApplication::processEvents();
    w.form->repaint();
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const int kind = static_cast<int>(state.range(1));
    if (kind == 3)
        mouse(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
    const auto step = [&](int i) {
        if (kind == 0) {
            QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(viewport, &wheel);
        } else if (kind == 1) {
            QTest::keyClick(view, Qt::Key_PageDown);
        } else if (kind == 2) {
            QTest::keyClick(view, i % 2 ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
        } else {
            const int height = viewport->height();
            const qreal y = i % 4 == 3 ? height + 20 : (height * (i % 4 + 1)) / 4.0;
            mouse(QEvent::MouseMove, QPointF(20 + (i % 7) * 10, y), Qt::NoButton);
        }
        viewport->repaint();
    };
    // The slowest step too: each one must repaint within a frame.
    double slowest = 0;
    int i = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        step(++i);
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - t0)
                                        .count());
    }
    state.counters["max_ms"] = slowest;
    if (kind == 3) {
        mouse(QEvent::MouseButtonRelease, QPointF(10, 10), Qt::LeftButton);
        if (!view->hasSelection())
            state.SkipWithError("the drag selected nothing");
    }
    static const char* const kinds[] = {"wheel", "PageDown", "Ctrl+End/Home", "drag selection"};
    state.SetLabel(kinds[kind]);
}
BENCHMARK(BM_Scroll)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->ArgsProduct({{100, 1000, 10000}, {0, 1, 2, 3}});

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnvik"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    const double peakKiB = static_cast<double>(counters.PeakWorkingSetSize) / 1024.0;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakKiB = static_cast<double>(usage.ru_maxrss);
#endif
    std::printf("peak memory (max RSS): %.1f MB\n", peakKiB / 1024.0);
    return 0;
}
