// Speed of the find bar over the log view of 1,000,000 cleaned sale lines:
// what one keystroke costs once the typing pause has passed (the search, the
// highlights and the result text), while the view holds the log as read and
// after the user has edited it (then the search runs over the log's bytes
// around the edited lines and over those lines). A keystroke must be answered within
// 100 ms, the pause of FindBar::DebounceMs included.
//
// Run with QT_QPA_PLATFORM=offscreen (set here when nothing else is).

#include "app/findbar.h"
#include "app/logview.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr std::size_t Lines = 1'000'000;

struct Lcg {
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    template <std::size_t N> const char* pick(const char* const (&items)[N]) {
        return items[next() % N];
    }
};

std::string viewBytes() {
    const char* const buyers[] = {"Bobfett",  "Annwyn",    "Zo\xEB",  "Krakatau", "Miramis",
                                  "Oldgrunt", "Nanofixer", "Tessaly", "Vexx",     "Ulfhednar"};
    const char* const items[] = {
        "Nano Crystal (Superior Heal)", "Ql 200 Implant: Eye",  "Bracer of Wisdom",
        "Combined Sharpshooter's Vest", "Health and Nano Stim", "Sparkling Sapphire",
        "Kyr'Ozch Bio-Material",        "Notum Chip",           "\xC4sir's Ring"};
    Lcg rng;
    std::string t;
    t.reserve(Lines * 72);
    for (std::size_t i = 0; i < Lines; ++i) {
        if (i != 0)
            t += '\n';
        if (rng.next() % 20 == 0) {
            t += "Your shop terminal has been restocked.";
            continue;
        }
        t += rng.pick(buyers);
        t += " bought ";
        t += rng.pick(items);
        t += " for ";
        t += std::to_string(rng.next() % 5'000'000);
        t += " credits.";
    }
    return t;
}

const char* const Needles[] = {"nano crystal", "zo\u00EB", "sapphire", "b", "vorpal"};

struct Window {
    QWidget window;
    LogView* view = new LogView(&window);
    FindBar* bar = new FindBar(view, &window, [] { return std::string(","); });
    explicit Window(bool edited) {
        view->resize(560, 400);
        view->setLogBytes(viewBytes());
        if (edited) {
            view->moveCaretToEnd();
            view->insertPlainText(QStringLiteral("\nZo\u00EB bought a Hat for 7 credits."));
        }
        bar->open();
    }
};

// range(0): needle; range(1): 1 when the view was edited.
void findBarKeystroke(benchmark::State& state) {
    Window w(state.range(1) != 0);
    const QString needle = QString::fromUtf8(Needles[state.range(0)]);
    w.bar->text()->setText(needle);
    for (auto _ : state) {
        w.bar->findNow();
        benchmark::DoNotOptimize(w.bar->result()->text().size());
    }
    state.SetLabel(needle.toStdString() + (state.range(1) ? " (edited) " : " ") + ": " +
                   w.bar->result()->text().toStdString());
}

// An edit of the view and the search that follows it.
void findBarFirstAfterEdit(benchmark::State& state) {
    Window w(true);
    w.bar->text()->setText(QStringLiteral("sapphire"));
    for (auto _ : state) {
        w.view->insertPlainText(QStringLiteral("x")); // a change: the copy is stale
        w.bar->findNow();
        benchmark::DoNotOptimize(w.bar->result()->text().size());
    }
}

BENCHMARK(findBarKeystroke)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(findBarFirstAfterEdit)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
