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
//       shows "Alle" of its account, books every sale in the history beside
//       the settings file and saves as at close. A start with that file
//       restores the account and shows "Alle" again, with nothing to book (a
//       later start). Give each size a folder of its own: the history is the
//       one file beside the settings file.
//   start_driver [--first] [--until-booked] <settings file>
//       Starts the window with the settings file; prints the lines shown, the
//       income label, the time from main() to the paint, the CPU time so far
//       and the peak memory.
//       --first removes the history beside the settings file (and its
//       write-ahead log) before the start: a first start after installing,
//       which books every sale of the logs.
//       --until-booked goes on after the paint until the history has booked
//       what the start found, and prints that time, the peak memory, the
//       memory then, and the write-ahead log's largest size meanwhile and
//       its size at the end.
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

#ifdef _WIN32
#define PSAPI_VERSION 2
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what, const QString& text) {
    std::fprintf(stderr, "start_driver: %s: %s\n", what, text.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(3);
}

double megabytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

// The process's memory and CPU time as the system counts them.
struct Usage {
    double peakBytes = 0;    // the largest resident set so far
    double currentBytes = 0; // the resident set now
    double cpuSeconds = 0;   // user and system time of all threads
};

Usage usageNow() {
    Usage u;
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    u.peakBytes = static_cast<double>(counters.PeakWorkingSetSize);
    u.currentBytes = static_cast<double>(counters.WorkingSetSize);
    FILETIME created, ended, kernel, user;
    if (::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) {
        const auto seconds = [](const FILETIME& t) {
            return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                       t.dwLowDateTime) /
                   1e7;
        };
        u.cpuSeconds = seconds(kernel) + seconds(user);
    }
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    u.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    u.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    long pages = 0, resident = 0;
    if (std::ifstream statm("/proc/self/statm"); statm >> pages >> resident)
        u.currentBytes =
            static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
#endif
    return u;
}

std::filesystem::path historyBeside(const QString& settings) {
    return std::filesystem::path(settings.toStdWString()).parent_path() /
           tarnvik::history::FileName;
}

std::uintmax_t sizeOrZero(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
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
// (the call is queued, so the paint and its flush to the screen finish first),
// or, until booked, once the history has booked what the start found.
class FirstPaint final : public QObject {
  public:
    FirstPaint(TForm1& form, Clock::time_point start, bool untilBooked, std::filesystem::path wal)
        : form_(form), start_(start), untilBooked_(untilBooked), wal_(std::move(wal)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_ && form_.isVisible()) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] { finish(); });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    double msSinceStart() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }

    void finish() {
        const double ms = msSinceStart();
        const Usage u = usageNow();
        std::printf("%zu lines, income %s, %.1f ms from main to first paint, CPU %.1f ms, peak "
                    "memory %.1f MB\n",
                    form_.MemoPlayershoplog->lineCount(),
                    form_.LEinnahmen->text().trimmed().toUtf8().constData(), ms,
                    u.cpuSeconds * 1000.0, megabytes(u.peakBytes));
        std::fflush(stdout);
        const int code = form_.LEinnahmen->text().isEmpty() ? 4 : 0;
        if (!untilBooked_ || code != 0)
            std::_Exit(code);
        // The history's write-ahead log is sampled while the booking goes on.
        auto* sampler = new QTimer(this);
        connect(sampler, &QTimer::timeout, this, [this] {
            walPeak_ = std::max(walPeak_, sizeOrZero(wal_));
            if (form_.bookingUnderWay())
                return;
            const Usage done = usageNow();
            std::printf("booked %.1f ms from main, CPU %.1f ms, peak memory %.1f MB, memory "
                        "after the look %.1f MB, write-ahead log at most %.1f MB, at the end "
                        "%.1f MB\n",
                        msSinceStart(), done.cpuSeconds * 1000.0, megabytes(done.peakBytes),
                        megabytes(done.currentBytes), megabytes(static_cast<double>(walPeak_)),
                        megabytes(static_cast<double>(sizeOrZero(wal_))));
            std::fflush(stdout);
            std::_Exit(0);
        });
        sampler->start(10);
    }

    TForm1& form_;
    Clock::time_point start_;
    bool untilBooked_;
    std::filesystem::path wal_;
    std::uintmax_t walPeak_ = 0;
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
    // A close would leave the logs not begun for the next start to book.
    while (form.bookingUnderWay())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    form.FormClose();
    std::printf("%s: %s, %zu lines shown\n", argv[2], game.c_str(),
                form.MemoPlayershoplog->lineCount());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const Clock::time_point start = Clock::now();
    const bool preparing = argc == 4 && std::string(argv[1]) == "--prepare";
    bool first = false;
    bool untilBooked = false;
    int at = 1;
    for (; !preparing && at < argc - 1; ++at) {
        const std::string option = argv[at];
        if (option == "--first")
            first = true;
        else if (option == "--until-booked")
            untilBooked = true;
        else
            break;
    }
    if (!preparing && at != argc - 1) {
        std::fprintf(stderr,
                     "usage: %s [--first] [--until-booked] <settings file>\n"
                     "       %s --prepare <settings file> <lines per character>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const QString settings = QFile::decodeName(argv[preparing ? 2 : at]);
    if (preparing)
        return prepare(argc, argv, settings);

    const std::filesystem::path history = historyBeside(settings);
    std::filesystem::path wal = history;
    wal += "-wal";
    if (first) {
        std::filesystem::path shm = history;
        shm += "-shm";
        for (const std::filesystem::path& file : {history, wal, shm})
            std::filesystem::remove(file);
    }
    QApplication app(argc, argv);
    tarnvik::app::setUpApplication(app);
    DriverDialogs dialogs(QString(), false);
    TForm1 form(settings, dialogs);
    FirstPaint firstPaint(form, start, untilBooked, wal);
    form.MemoPlayershoplog->viewport()->installEventFilter(&firstPaint);
    form.FormCreate();
    form.show();
    QTimer::singleShot(120000, [] { fail("timeout", QStringLiteral("no paint in 120 s")); });
    return QApplication::exec();
}
