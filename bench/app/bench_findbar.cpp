// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "bench_text.h"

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

std::string viewBytes() {
    return tarnvik::bench::cleanedSaleLines(Lines);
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
