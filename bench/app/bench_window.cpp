// The window with a large account: "Alle" over 100 characters with 10,000 log
// lines each (a million lines). Measures the time from the choice to the view
// filled and the labels set, and the time of one change of the org
// percentage; reports the peak memory of the process. Run with
// QT_QPA_PLATFORM=offscreen.
#include "app/Unit1.h"
#include "app/dialogs.h"
#include "app/orgspinbox.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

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
    QString lastError;

  private:
    QString exe_;
};

std::string benchGame() {
    const char* env = std::getenv("TARNVIK_BENCH_GAME");
    const std::string root = env ? env : "/tmp/tarnvik-bench-game";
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
        for (int i = 0; i < 10000; ++i)
            log << "<div indent=wrapped>Mon Mar 04 2024 12:" << (i % 60)
                << ": Somebody bought a Nano Crystal (Ancient Healing) from your shop for "
                << (100 + (i * 7919) % 900000) << " credits.</div>\r\n";
        log << "</body></html>\r\n";
    }
    std::ofstream(root + "/.complete") << "ok";
    return root;
}

struct Window {
    std::string game = benchGame();
    std::string ini = (std::filesystem::temp_directory_path() / "tarnvik-bench.ini").string();
    SilentDialogs dialogs{QString::fromStdString(game + "/Anarchy.Exe")};
    std::unique_ptr<TForm1> form;

    Window() {
        std::filesystem::remove(ini);
        form = std::make_unique<TForm1>(QString::fromStdString(ini), dialogs);
        form->FormCreate(); // first run: scans and shows "Alle" of the account
    }
};

void BM_ChooseAlle(benchmark::State& state) {
    Window w;
    for (auto _ : state) {
        w.form->ListCharsClick();
        benchmark::DoNotOptimize(w.form->LEinnahmen->text());
    }
    if (!w.dialogs.lastError.isEmpty())
        state.SkipWithError(w.dialogs.lastError.toUtf8().constData());
    state.counters["lines"] = static_cast<double>(w.form->MemoPlayershoplog->blockCount());
}
BENCHMARK(BM_ChooseAlle)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChangeOrgPercentage(benchmark::State& state) {
    Window w;
    int p = 0;
    for (auto _ : state) {
        p = (p + 1) % 100;
        w.form->SpinOrgsteuer->setValue(p);
        benchmark::DoNotOptimize(w.form->LGewinn->text());
    }
}
BENCHMARK(BM_ChangeOrgPercentage)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same after the user typed into the view: the sum is taken from the view's lines.
void BM_ChangeOrgPercentageAfterEdit(benchmark::State& state) {
    Window w;
    int p = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.form->MemoPlayershoplog->appendPlainText(QStringLiteral("typed for 1"));
        state.ResumeTiming();
        p = (p + 1) % 100;
        w.form->SpinOrgsteuer->setValue(p);
        benchmark::DoNotOptimize(w.form->LGewinn->text());
    }
}
BENCHMARK(BM_ChangeOrgPercentageAfterEdit)->Unit(benchmark::kMillisecond)->Iterations(3);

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
