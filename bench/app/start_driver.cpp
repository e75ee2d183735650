// SPDX-License-Identifier: GPL-3.0-or-later
// The window's start as a whole process, to time from outside: the same steps
// as the program's main() (application set-up, the window, its start
// procedure, show), ended at the first paint of the log view once the window
// is shown with its labels set. Tears nothing down, so the time measured is
// process start to first paint.
//
// Usage:
//   start_driver --prepare <settings file> <lines per character>
//       Makes the bench game (see bench_game.h; lines < 0: no sale logs) and
//       a settings file for it: a first run that takes the game folder,
//       shows "Alle" of its account and saves as at close. A start with that
//       file restores the account and shows "Alle" again.
//   start_driver <settings file>
//       Starts the window with the settings file; prints the lines shown, the
//       income label, the time from main() to the paint and the peak memory.
//
// Any dialog the start raises ends the driver with exit code 3, as the start
// measured would not be the one of a prepared settings file.
#include "app/Unit1.h"
#include "app/dialogs.h"
#include "app/logview.h"
#include "app/startup.h"
#include "bench_game.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what, const QString& text) {
    std::fprintf(stderr, "start_driver: %s: %s\n", what, text.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(3);
}

// Answers the first run's folder dialog with the bench game; every other
// dialog ends the driver.
class DriverDialogs final : public DialogSeam {
  public:
    explicit DriverDialogs(QString exe, bool messagesAllowed)
        : exe_(std::move(exe)), messagesAllowed_(messagesAllowed) {}
    void message(QWidget*, const QString& text) override {
        if (!messagesAllowed_)
            fail("message", text);
    }
    void error(QWidget*, const QString& text) override { fail("error", text); }
    bool question(QWidget*, const QString& text) override { fail("question", text); }
    std::optional<QString> openFile(QWidget*, const OpenDialogOptions&) override {
        if (exe_.isEmpty())
            fail("file dialog", QString());
        return exe_;
    }
    std::optional<QString> chooseDirectory(QWidget*, const QString& caption,
                                           const QString&) override {
        fail("folder dialog", caption);
    }
    std::optional<std::size_t>
    chooseGameFolder(QWidget*, const std::vector<tarnvik::PrefsCandidate>&) override {
        fail("game folder choice", QString());
    }
    std::optional<QString> saveFile(QWidget*, const SaveDialogOptions&) override {
        fail("save dialog", QString());
    }

  private:
    QString exe_;
    bool messagesAllowed_;
};

// Ends the process right after the first paint of the watched widget has run
// (the call is queued, so the paint and its flush to the screen finish first).
class FirstPaint final : public QObject {
  public:
    FirstPaint(TForm1& form, Clock::time_point start) : form_(form), start_(start) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_ && form_.isVisible()) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] { finish(); });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void finish() {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%zu lines, income %s, %.1f ms from main to first paint, peak memory "
                    "%.1f MB\n",
                    form_.MemoPlayershoplog->lineCount(),
                    form_.LEinnahmen->text().trimmed().toUtf8().constData(), ms,
                    static_cast<double>(usage.ru_maxrss) / 1024.0);
        std::fflush(stdout);
        std::_Exit(form_.LEinnahmen->text().isEmpty() ? 4 : 0);
    }

    TForm1& form_;
    Clock::time_point start_;
    bool seen_ = false;
};

int prepare(int argc, char** argv, const QString& settings) {
    const int lines = std::atoi(argv[3]);
    const std::string game = tarnvik::bench::benchGame(lines);
    QFile::remove(settings);
    QApplication app(argc, argv);
    tarnvik::app::setUpApplication(app);
    DriverDialogs dialogs(QString::fromStdString(game + "/Anarchy.Exe"), true);
    TForm1 form(settings, dialogs);
    form.FormCreate();
    form.FormClose();
    std::printf("%s: %s, %zu lines shown\n", argv[2], game.c_str(),
                form.MemoPlayershoplog->lineCount());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const Clock::time_point start = Clock::now();
    const bool preparing = argc == 4 && std::string(argv[1]) == "--prepare";
    if (!preparing && argc != 2) {
        std::fprintf(stderr,
                     "usage: %s <settings file>\n"
                     "       %s --prepare <settings file> <lines per character>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const QString settings = QFile::decodeName(argv[preparing ? 2 : 1]);
    if (preparing)
        return prepare(argc, argv, settings);

    QApplication app(argc, argv);
    tarnvik::app::setUpApplication(app);
    DriverDialogs dialogs(QString(), false);
    TForm1 form(settings, dialogs);
    FirstPaint firstPaint(form, start);
    form.MemoPlayershoplog->viewport()->installEventFilter(&firstPaint);
    form.FormCreate();
    form.show();
    QTimer::singleShot(120000, [] { fail("timeout", QStringLiteral("no paint in 120 s")); });
    return QApplication::exec();
}
