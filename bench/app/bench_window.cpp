// The window with a large account: "Alle" over 100 characters with 10,000 log
// lines each (a million lines). Measures the time from the choice to the view
// filled and the labels set, and the time of one change of the org
// percentage; reports the peak memory of the process. Run with
// QT_QPA_PLATFORM=offscreen.
#include "app/Unit1.h"
#include "app/dialogs.h"
#include "app/logview.h"
#include "app/orgspinbox.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class SilentDialogs final : public DialogSeam {
  public:
    explicit SilentDialogs(QString exe) : exe_(std::move(exe)) {}
    void message(QWidget*, const QString&) override {}
    void error(QWidget*, const QString& text) override { lastError = text; }
    bool question(QWidget*, const QString&) override { return true; }
    std::optional<QString> openFile(QWidget*, const OpenDialogOptions&) override { return exe_; }
    std::optional<QString> chooseDirectory(QWidget*, const QString&) override {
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

// 100 characters with `lines` log lines each; the million-line game is the default one.
std::string benchGame(int lines) {
    const char* env = std::getenv("TARNVIK_BENCH_GAME");
    std::string root = env ? env : "/tmp/tarnvik-bench-game";
    if (lines != 10000)
        root += "-" + std::to_string(lines);
    if (std::filesystem::exists(root + "/.complete"))
        return root;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/Prefs/Big");
    std::ofstream(root + "/Anarchy.Exe");
    std::ofstream(root + "/Prefs/Big/login.cfg") << "x";
    for (int c = 0; c < 100; ++c) {
        const std::string ch = root + "/Prefs/Big/Char" + std::to_string(c);
        std::filesystem::create_directories(ch);
        std::ofstream(ch + "/char.cfg") << "x";
        std::ofstream log(ch + "/Playershoplog.html", std::ios::binary);
        log << "<html><head><title>Shop</title></head><body>\r\n";
        for (int i = 0; i < lines; ++i)
            log << "<div indent=wrapped>Mon Mar 04 2024 12:" << (i % 60)
                << ": Somebody bought a Nano Crystal (Ancient Healing) from your shop for "
                << (100 + (i * 7919) % 900000) << " credits.</div>\r\n";
        log << "</body></html>\r\n";
    }
    std::ofstream(root + "/.complete") << "ok";
    return root;
}

struct Window {
    std::string game;
    std::string ini = (std::filesystem::temp_directory_path() / "tarnvik-bench.ini").string();
    SilentDialogs dialogs{QString::fromStdString(game + "/Anarchy.Exe")};
    std::unique_ptr<TForm1> form;

    explicit Window(int lines) : game(benchGame(lines)) {
        std::filesystem::remove(ini);
        form = std::make_unique<TForm1>(QString::fromStdString(ini), dialogs);
        form->FormCreate(); // first run: scans and shows "Alle" of the account
    }
};

void BM_ChooseAlle(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        w.form->ListCharsClick();
        benchmark::DoNotOptimize(w.form->LEinnahmen->text());
    }
    if (!w.dialogs.lastError.isEmpty())
        state.SkipWithError(w.dialogs.lastError.toUtf8().constData());
    state.counters["lines"] = static_cast<double>(w.form->MemoPlayershoplog->lineCount());
}
BENCHMARK(BM_ChooseAlle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000);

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
// step, Page Down and Ctrl+End (then Ctrl+Home, so each step has room).
void BM_Scroll(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    w.form->show();
    LogView* view = w.form->MemoPlayershoplog;
    view->setFocus();
    const auto step = [&](int kind, int i) {
        if (kind == 0) {
            QWheelEvent wheel(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(view->viewport(), &wheel);
        } else if (kind == 1) {
            QTest::keyClick(view, Qt::Key_PageDown);
        } else {
            QTest::keyClick(view, i % 2 ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
        }
        view->viewport()->repaint();
    };
    int i = 0;
    for (auto _ : state)
        step(static_cast<int>(state.range(1)), ++i);
    state.SetLabel(state.range(1) == 0   ? "wheel"
                   : state.range(1) == 1 ? "PageDown"
                                         : "Ctrl+End/Home");
}
BENCHMARK(BM_Scroll)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->ArgsProduct({{100, 1000, 10000}, {0, 1, 2}});

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnvik"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (max RSS): %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
