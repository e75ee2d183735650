// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line, run as a user runs it: the real executable, no
// display, the system language left at C.
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// The environment of a user without a display and with the C language.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

// Runs the program to its end. When the system fails the run itself (a
// process not started, or its pipes failing before it ends, as Wine now and
// then does on a busy machine), it is tried once more and says so; a program
// that ended keeps its result, and one that hangs fails at once.
bool runToEnd(QProcess& process, const QStringList& arguments) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        process.start(QStringLiteral(TARNVIK_EXE), arguments);
        if (process.waitForFinished(30000))
            return true;
        if (process.error() == QProcess::Timedout)
            break;
        qWarning("running %s failed (%s), trying once more", TARNVIK_EXE,
                 qPrintable(process.errorString()));
        process.kill();
        process.waitForFinished(5000);
    }
    qWarning("%s did not finish: %s", TARNVIK_EXE, qPrintable(process.errorString()));
    return false;
}

// A program's output as text: Windows ends its text lines with CR LF.
QString outputText(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
#ifdef _WIN32
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void answersWithoutAWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString version = QStringLiteral("Tarnvik " TARNVIK_VERSION "\n");
        const QString hint = QStringLiteral(
            "\nAufruf: tarnvik [Optionen]; \"tarnvik --help\" zeigt die Optionen.\n");
        QTest::newRow("version") << QStringList{"--version"} << 0 << version << QString();
        QTest::newRow("version short") << QStringList{"-v"} << 0 << version << QString();
        QTest::newRow("Qt's own option passes")
            << QStringList{"-style", "fusion", "--version"} << 0 << version << QString();
        QTest::newRow("help") << QStringList{"--help"} << 0
                              << QStringLiteral("Zeigt diese Hilfe an.") << QString();
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << 2 << QString()
            << QStringLiteral("tarnvik: Unbekannte Option \"--bogus\".") + hint;
        QTest::newRow("unknown short option")
            << QStringList{"-x", "--version"} << 2 << QString()
            << QStringLiteral("tarnvik: Unbekannte Option \"-x\".") + hint;
        QTest::newRow("stray argument")
            << QStringList{"Anarchy.Exe"} << 2 << QString()
            << QStringLiteral("tarnvik: Unerwartetes Argument \"Anarchy.Exe\".") + hint;
        QTest::newRow("option without its value")
            << QStringList{"--version", "-style"} << 2 << QString() << QStringLiteral("tarnvik: ");
    }

    void answersWithoutAWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process.setProcessEnvironment(env);
        QVERIFY(runToEnd(process, arguments));
        const QString stdOut = outputText(process.readAllStandardOutput());
        const QString stdErr = outputText(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        if (exitCode == 0) {
            QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
            QCOMPARE(stdErr, QString());
        } else {
            QCOMPARE(stdOut, QString());
            QVERIFY2(err.endsWith('\n') ? stdErr == err : stdErr.startsWith(err),
                     qPrintable(stdErr));
        }
    }

    // The summary's table goes nowhere: the run must not end as a success,
    // and standard error says why in German with the system's reason.
    void summaryOutputThatCannotBeWrittenFailsLinuxOnly_data() {
        QTest::addColumn<bool>("closeOutput");
        QTest::addColumn<QString>("reason");
        // The German reason where there is one; the C library's text for the
        // rest.
        QTest::newRow("full disk")
            << false << QStringLiteral("Kein Platz mehr auf dem Datenträger");
        QTest::newRow("closed output") << true << QString::fromLocal8Bit(std::strerror(EBADF));
    }

    // LinuxOnly: Windows has neither /dev/full nor a way to start a program
    // with its standard output closed.
    void summaryOutputThatCannotBeWrittenFailsLinuxOnly() {
#ifdef _WIN32
        QSKIP("LinuxOnly");
#else
        QFETCH(bool, closeOutput);
        QFETCH(QString, reason);

        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        if (closeOutput)
            process.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
        else
            process.setStandardOutputFile(QStringLiteral("/dev/full"));
        QVERIFY(
            runToEnd(process, {QStringLiteral("--summary"), QStringLiteral(TARNVIK_DEMO_GAME)}));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
                 QStringLiteral("Die Ausgabe konnte nicht geschrieben werden: %1\n").arg(reason));
#endif
    }

    // Every line fits 80 columns, and no line ends before the next word
    // would have to go to the next line (Qt fills its lines up to 79).
    void helpIsWrappedAtEightyColumns() {
        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        QVERIFY(runToEnd(process, {QStringLiteral("--help")}));
        const QStringList lines = outputText(process.readAllStandardOutput()).split('\n');
        QVERIFY(lines.size() > 5);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            QVERIFY2(line.size() <= 80, qPrintable(line));
            // The line "Aufruf: <program path> …" is Qt's own and as long as
            // the path; headings and option names start lines of their own.
            if (i == 0 || i + 1 == lines.size() || line.endsWith(':'))
                continue;
            const QString next = lines[i + 1].trimmed();
            if (line.trimmed().isEmpty() || next.isEmpty() || next.startsWith('-') ||
                lines[i + 1].startsWith(QStringLiteral("  ")) != line.startsWith(' '))
                continue;
            const QString word = next.section(' ', 0, 0);
            QVERIFY2(line.size() + 1 + word.size() > 79,
                     qPrintable(QStringLiteral("\"%1\" could take \"%2\"").arg(line, word)));
        }
    }

    void helpIsGerman() {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        QVERIFY(runToEnd(process, {QStringLiteral("--help")}));
        const QString help = outputText(process.readAllStandardOutput());
        for (const char* text : {"Aufruf: ", "[Optionen]", "Optionen:", "-h, --help",
                                 "-v, --version", "Zeigt die Versionsnummer an."})
            QVERIFY2(help.contains(QString::fromUtf8(text)), qPrintable(help));
        QVERIFY2(!help.contains(QStringLiteral("-platform")), qPrintable(help));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "commandline_test.moc"
