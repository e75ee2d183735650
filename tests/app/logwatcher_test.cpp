// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logwatcher.h"
#include "support/temp_tree.h"

#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

using tarnvik::testing::TempTree;

namespace {

// Both are milliseconds, handed to each watcher in init(). The waits for silence are multiples of
// Debounce: 2 * 60 = 120 ms and 3 * 60 = 180 ms.
constexpr int Debounce = 60;
constexpr int Poll = 80;
// Long enough for the system to deliver a change and the debounce to end.
constexpr int Deadline = 3000;

// Binary append keeps the existing bytes and writes "\n" as a single byte on every platform; a
// missing file is created. fclose flushes, so the change is in the file before the caller starts
// to wait.
void append(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    QVERIFY(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// Each test, and each data row, gets a fresh folder tree and watcher. The pattern is setPaths,
// then a QSignalSpy, then a change on disk, then spy.wait, which runs the event loop until
// logsChanged comes (true) or the time is up (false).
class LogWatcherTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<LogWatcher> watcher;

  private slots:
    void init() {
        tree = std::make_unique<TempTree>();
        watcher = std::make_unique<LogWatcher>(nullptr, Debounce, Poll);
    }
    void cleanup() {
        // The watcher goes first, so it is no longer watching when the tree holding its paths
        // goes.
        watcher.reset();
        tree.reset();
    }

    void changesAreReportedOnce_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("appended") << "append";
        QTest::newRow("appended three times at once") << "append3";
        QTest::newRow("created anew") << "create";
        QTest::newRow("replaced by rename") << "rename";
        QTest::newRow("removed") << "remove";
    }
    void changesAreReportedOnce() {
        QFETCH(QString, change);
        const std::string log = tree->path("acc/c1/Playershoplog.html");
        tree->mkdir("acc/c1");
        // In the "create" row the folder exists but the log does not, so the later write is the
        // log's first appearance.
        if (change != "create")
            tree->write("acc/c1/Playershoplog.html", "a</div>\n");
        tree->write("acc/c1/char.cfg", "x");
        watcher->setPaths({q(log)});
        // An existing folder is enough to do without polling, even in the "create" row.
        QVERIFY(!watcher->isPolling());
        QSignalSpy spy(watcher.get(), &LogWatcher::logsChanged);

        if (change == "append") {
            append(log, "b</div>\n");
        } else if (change == "append3") {
            // The event loop does not run between the three writes, so they must fall into one
            // debounce and give one signal.
            for (int i = 0; i < 3; ++i)
                append(log, "b</div>\n");
        } else if (change == "create") {
            tree->write("acc/c1/Playershoplog.html", "a</div>\n");
        } else if (change == "rename") {
            const std::string next = tree->write("acc/c1/next.tmp", "new log</div>\n");
            // Replaces the log as a writer's atomic save does (on Windows too).
            std::error_code ec;
            std::filesystem::rename(next, log, ec);
            QVERIFY2(!ec, ec.message().c_str());
        } else {
            QCOMPARE(std::remove(log.c_str()), 0);
        }
        QVERIFY(spy.wait(Deadline));
        // No second report for the same change once the debounce has passed.
        QVERIFY(!spy.wait(2 * Debounce));
        QCOMPARE(spy.count(), 1);

        // The watch holds after the change: the next append is seen too.
        if (change != "remove") {
            // After "rename" the path names a different file, so this passes only if the watch
            // follows the path. "remove" is left out, as append would create the log again.
            append(log, "c</div>\n");
            QVERIFY(spy.wait(Deadline));
        }
    }

    void otherFilesOfTheFolderRaiseNothing() {
        const std::string log = tree->write("c1/Playershoplog.html", "a</div>\n");
        watcher->setPaths({q(log)});
        QSignalSpy spy(watcher.get(), &LogWatcher::logsChanged);
        tree->write("c1/char.cfg", "changed");
        // 180 ms outlasts the debounce, so a report wrongly started by char.cfg would arrive
        // within the wait.
        QVERIFY(!spy.wait(3 * Debounce));
    }

    void disabledReportsNothingUntilEnabled() {
        const std::string log = tree->write("c1/Playershoplog.html", "a</div>\n");
        watcher->setPaths({q(log)});
        QSignalSpy spy(watcher.get(), &LogWatcher::logsChanged);
        watcher->setEnabled(false);
        append(log, "b</div>\n");
        QVERIFY(!spy.wait(3 * Debounce));
        // Switched on again, the change made meanwhile is reported.
        watcher->setEnabled(true);
        QVERIFY(spy.wait(Deadline));
        QCOMPARE(spy.count(), 1);
    }

    void fileInAFolderThatDoesNotExistYetIsPolled() {
        const std::string log = tree->path("later/c1/Playershoplog.html");
        watcher->setPaths({q(log)});
        QVERIFY(watcher->isPolling());
        QSignalSpy spy(watcher.get(), &LogWatcher::logsChanged);
        tree->write("later/c1/Playershoplog.html", "a</div>\n");
        QVERIFY(spy.wait(Deadline));
        // Once the folder exists the system's watching takes over.
        QTRY_VERIFY(!watcher->isPolling());
        append(log, "b</div>\n");
        QVERIFY(spy.wait(Deadline));
    }

    void newPathsAreComparedFromNow() {
        const std::string log = tree->write("c1/Playershoplog.html", "a</div>\n");
        watcher->setPaths({q(log)});
        QSignalSpy spy(watcher.get(), &LogWatcher::logsChanged);
        // No event loop runs between this append and the second setPaths, so the report cannot go
        // out before the paths are set again.
        append(log, "b</div>\n");
        // The view read the file again before the debounce ended: nothing to report.
        watcher->setPaths({q(log)});
        QVERIFY(!spy.wait(3 * Debounce));
    }
};

// No display is needed: QCoreApplication supplies the event loop that spy.wait and QTRY_VERIFY
// run.
QTEST_GUILESS_MAIN(LogWatcherTest)
#include "logwatcher_test.moc"
