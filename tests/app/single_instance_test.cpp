// SPDX-License-Identifier: GPL-3.0-or-later
// One Tarnvik per settings file, with real processes of the built program:
// each copy of the program keeps its settings file beside itself, so two
// copies are two settings files and two starts of one copy share one.

#include "app/Unit1.h"
#include "app/singleinstance.h"
#include "fake_dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using tarnvik::app::SingleInstance;

namespace {

// A copy of the program in a folder of its own, with a settings file that
// names the demo game, so that it opens its window without a question.
struct ProgramCopy {
    QTemporaryDir dir;
    QString exe;
    QString settings;

    ProgramCopy() {
        const QString built = QStringLiteral(TARNVIK_EXE);
        exe = dir.filePath(QFileInfo(built).fileName());
        settings = dir.filePath(QStringLiteral("TarnvikCfg.ini"));
        if (!QFile::copy(built, exe))
            qFatal("cannot copy %s", TARNVIK_EXE);
        QFile ini(settings);
        if (!ini.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(settings));
        ini.write(
            "[ProgrammIntern]\r\nFirstrun=0\r\n[AnarchyOnline]\r\nVerzeichnis=" TARNVIK_DEMO_GAME
                TARNVIK_TEST_DELIM "\r\n");
    }

    QString name() const { return SingleInstance::serverName(settings); }
};

// The program's own window system: the Windows program carries no offscreen
// platform (the tests run on an X server there, under Wine).
QProcessEnvironment programEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral(TARNVIK_PROGRAM_PLATFORM));
    return env;
}

// A process of the program, started in its window system.
void startProgram(QProcess& process, const QString& exe, const QStringList& args = {}) {
    process.setProcessEnvironment(programEnvironment());
    process.start(exe, args);
}

// Whether a program listens on the server of `name` within `ms`.
bool listening(const QString& name, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(200))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// Ends a program that is still running, without its save.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(10000);
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<ProgramCopy> copyA;
    std::unique_ptr<ProgramCopy> copyB;
    QProcess first;
    QProcess other;

    void startFirst() {
        startProgram(first, copyA->exe);
        QVERIFY(first.waitForStarted(10000));
        QVERIFY2(listening(copyA->name()), first.readAllStandardError().constData());
    }

    // Runs a start of `copy` to its end; its exit code and standard error.
    static std::pair<int, QString> runToEnd(const ProgramCopy& copy, const QStringList& args = {}) {
        QProcess process;
        startProgram(process, copy.exe, args);
        if (!process.waitForFinished(30000)) {
            stop(process);
            return {-1, QStringLiteral("did not end")};
        }
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

  private slots:
    void init() {
        copyA = std::make_unique<ProgramCopy>();
        copyB = std::make_unique<ProgramCopy>();
    }

    void cleanup() {
        stop(first);
        stop(other);
        // What the killed programs left in the temporary folder.
        for (const ProgramCopy* copy : {copyA.get(), copyB.get()}) {
            QLocalServer::removeServer(copy->name());
            QFile::remove(QDir::temp().filePath(copy->name() + QStringLiteral(".lock")));
        }
        copyA.reset();
        copyB.reset();
    }

    void secondStartOnTheSameSettingsFileRaisesTheFirstAndEnds() {
        startFirst();
        const auto [code, err] = runToEnd(*copyA);
        QCOMPARE(code, 0);
        QVERIFY2(err.contains(QStringLiteral("tarnvik: Tarnvik läuft schon mit der "
                                             "Einstellungsdatei %1; sein Fenster ist jetzt vorn.")
                                  .arg(QDir::toNativeSeparators(copyA->settings))),
                 qPrintable(err));
        QCOMPARE(first.state(), QProcess::Running);
        // Asked again, it answers again.
        QCOMPARE(runToEnd(*copyA).first, 0);
        QCOMPARE(first.state(), QProcess::Running);
    }

    // A window that has run for long keeps its lock: a lock file's age
    // makes it stale only when no live program holds it.
    void aWindowRunningForLongKeepsItsLock() {
        startFirst();
        QFile lock(QDir::temp().filePath(copyA->name() + QStringLiteral(".lock")));
        if (!lock.open(QIODevice::ReadOnly) ||
            !lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime))
            QSKIP("the lock file's time cannot be set while the program holds it");
        lock.close();
        QCOMPARE(runToEnd(*copyA).first, 0);
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(QFile::exists(lock.fileName()));
    }

    // The answers of the command line need no window and run beside it.
    void commandLineRunsBesideTheWindow_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::newRow("--version")
            << QStringList{QStringLiteral("--version")} << QStringLiteral("Tarnvik");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")}
                                << QStringLiteral("--summary");
        QTest::newRow("--summary")
            << QStringList{QStringLiteral("--summary")} << QStringLiteral("Gesamt");
    }
    void commandLineRunsBesideTheWindow() {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        startFirst();
        QProcess process;
        startProgram(process, copyA->exe, args);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(text.contains(out), qPrintable(text));
        QVERIFY(!QString::fromUtf8(process.readAllStandardError())
                     .contains(QStringLiteral("läuft schon")));
        QCOMPARE(first.state(), QProcess::Running);
    }

    void anotherSettingsFileRunsOnItsOwn() {
        startFirst();
        QVERIFY(copyA->name() != copyB->name());
        startProgram(other, copyB->exe);
        QVERIFY(other.waitForStarted(10000));
        QVERIFY2(listening(copyB->name()), other.readAllStandardError().constData());
        QCOMPARE(other.state(), QProcess::Running);
        QCOMPARE(first.state(), QProcess::Running);
    }

    // A program killed on the spot leaves its lock file (and on Linux its
    // server's socket file) behind, a power cut maybe an empty lock file:
    // the next start takes them over.
    void theNextStartAfterALostOneRuns_data() {
        QTest::addColumn<bool>("killed"); // else an empty lock file a minute old
        QTest::newRow("killed") << true;
        QTest::newRow("empty lock file") << false;
    }
    void theNextStartAfterALostOneRuns() {
        QFETCH(bool, killed);
        if (killed) {
            startFirst();
            first.kill();
            QVERIFY(first.waitForFinished(10000));
        } else {
            QFile lock(QDir::temp().filePath(copyA->name() + QStringLiteral(".lock")));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                     QFileDevice::FileModificationTime));
        }
        startProgram(other, copyA->exe);
        QVERIFY(other.waitForStarted(10000));
        QVERIFY2(listening(copyA->name()), other.readAllStandardError().constData());
        QCOMPARE(other.state(), QProcess::Running);
        // And it is the one that answers now.
        QCOMPARE(runToEnd(*copyA).first, 0);
        QCOMPARE(other.state(), QProcess::Running);
    }

    // A program that holds the settings file but does not answer, played by
    // the test: one that is ending closes the connection and frees the lock,
    // and the start then runs on its own; one that hangs is named, and the
    // start ends.
    void aFirstThatDoesNotAnswer_data() {
        QTest::addColumn<bool>("ending");
        QTest::newRow("ending") << true;
        QTest::newRow("hanging") << false;
    }
    void aFirstThatDoesNotAnswer() {
        QFETCH(bool, ending);
        QLockFile lock(QDir::temp().filePath(copyA->name() + QStringLiteral(".lock")));
        QVERIFY(lock.tryLock(0));
        QLocalServer::removeServer(copyA->name());
        QLocalServer server;
        QVERIFY(server.listen(copyA->name()));
        QProcess start;
        startProgram(start, copyA->exe);
        QVERIFY(server.waitForNewConnection(20000));
        std::unique_ptr<QLocalSocket> asking(server.nextPendingConnection());
        QTRY_VERIFY(asking->bytesAvailable() > 0);
        if (ending) {
            asking->abort();
            server.close();
            lock.unlock();
            const bool listens = listening(copyA->name());
            const bool running = start.state() == QProcess::Running;
            stop(start);
            QVERIFY2(listens, start.readAllStandardError().constData());
            QVERIFY(running);
            return;
        }
        // Nothing to run here but the wait: the test's server is not asked again.
        QVERIFY(start.waitForFinished(30000));
        QCOMPARE(start.exitCode(), 1);
#ifdef _WIN32
        // Under Wine the note of this start does not reach the test (its
        // standard error arrives with Qt's start-up lines only); the exit
        // code says it ended.
        return;
#endif
        const QString err = QString::fromUtf8(start.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("tarnvik: Tarnvik läuft schon mit der "
                                             "Einstellungsdatei %1, antwortet aber nicht.")
                                  .arg(QDir::toNativeSeparators(copyA->settings))),
                 qPrintable(err));
    }

    // The running window, here this test's own, comes to the front when a
    // second start asks: restored, above the window that covered it, active.
    void aSecondStartBringsTheWindowToTheFront() {
        SingleInstance instance(copyA->settings);
        QCOMPARE(instance.claim(), SingleInstance::Claim::First);
        FakeDialogs dialogs;
        TForm1 form(copyA->settings, dialogs);
        form.FormCreate();
        instance.bringToFrontOnRequest(form);
        form.show();
        QWidget cover;
        cover.setGeometry(form.geometry());
        cover.show();
        QApplication::setActiveWindow(&cover);
        QVERIFY(QTest::qWaitForWindowActive(&cover));
        form.setWindowState(Qt::WindowMinimized);
        QVERIFY(form.isMinimized());

        QSignalSpy asked(&instance, &SingleInstance::raiseRequested);
        QProcess second;
        startProgram(second, copyA->exe);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(asked.count(), 1);
        QVERIFY(!form.isMinimized());
        QTRY_COMPARE(QApplication::activeWindow(), &form);
        QCOMPARE(dialogs.texts("message"), QStringList{});
    }

    // One name per settings file, however its folder is spelled.
    void serverNameIsOnePerSettingsFile() {
        const QString folder = QFileInfo(copyA->settings).absolutePath();
        const QString name = copyA->name();
        QCOMPARE(SingleInstance::serverName(folder + QStringLiteral("/./TarnvikCfg.ini")), name);
        QCOMPARE(SingleInstance::serverName(folder + QStringLiteral("/../") +
                                            QFileInfo(folder).fileName() +
                                            QStringLiteral("/TarnvikCfg.ini")),
                 name);
        QVERIFY(copyB->name() != name);
        QVERIFY(SingleInstance::serverName(folder + QStringLiteral("/other.ini")) != name);
    }

    // LinuxOnly: a folder link, as a program copy reached through a linked
    // folder has (Windows makes shortcut files instead).
    void serverNameFollowsFolderLinksLinuxOnly() {
#ifdef _WIN32
        QSKIP("LinuxOnly");
#else
        const QString folder = QFileInfo(copyA->settings).absolutePath();
        const QString link = copyB->dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(folder, link));
        QCOMPARE(SingleInstance::serverName(link + QStringLiteral("/TarnvikCfg.ini")),
                 copyA->name());
#endif
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
