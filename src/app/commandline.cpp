// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"
#include "app/coretext.h"

#include "app/startup.h"
#include "overview/summary_cli.h"
#include "platform/native_io.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace tarnvik::app {

namespace {

constexpr int ExitWrongArguments = 2;

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

int wrongArguments(const QString& problem) {
    print(stderr, QStringLiteral("tarnvik: %1\nAufruf: tarnvik [Optionen]; "
                                 "\"tarnvik --help\" zeigt die Optionen.\n")
                      .arg(problem));
    return ExitWrongArguments;
}

// The unknown option as it was typed ("-x", "--bogus", "-bogus=1" → "-bogus").
QString asTyped(const QString& name, const QStringList& arguments) {
    for (const QString& argument : arguments) {
        const QString bare = argument.section(QLatin1Char('='), 0, 0);
        if (bare == QLatin1Char('-') + name || bare == QStringLiteral("--") + name)
            return bare;
    }
    return QStringLiteral("--") + name;
}

} // namespace

std::optional<int> handleCommandLine(int argc, char* argv[]) {
    // Before Qt opens its first file: a closed stdout must stay closed to
    // the summary's output.
    native::occupyClosedStandardStreams();
    int coreArgc = argc;
    QCoreApplication core(coreArgc, argv);
    setApplicationIdentity();
    loadQtGermanTexts(core);

    QCommandLineParser parser;
    // "-platform xcb" as Qt's own options are written, and "--help" alike.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Qt prints the description as it stands: its lines are broken here, to
    // fit 80 columns as the options' texts do, which Qt wraps itself.
    parser.setApplicationDescription(QStringLiteral(
        "Tarnvik zeigt die Verkaufsprotokolle Ihrer Spielerläden in Anarchy Online und\n"
        "rechnet Einnahmen, Org-Anteil und Gewinn aus. Ohne Optionen öffnet sich das\n"
        "Fenster."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Zeigt diese Hilfe an."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Zeigt die Versionsnummer an."));
    parser.addOption(help);
    parser.addOption(version);

    // Further options of the program go here: add them to the parser, then
    // handle them below, after the checks for wrong arguments.
    const QCommandLineOption summary(
        QStringLiteral("summary"),
        QStringLiteral("Gibt die Übersicht aller Läden als Tabelle aus, ohne Fenster. Ohne "
                       "SPIELORDNER gelten der gespeicherte Spielordner und die Namen der Chars."));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Mit --summary: die Tabelle als CSV ausgeben."));
    parser.addOption(summary);
    parser.addOption(csv);
    parser.addPositionalArgument(
        QStringLiteral("SPIELORDNER"),
        QStringLiteral("Nur mit --summary: der Spielordner (oder sein Anarchy.Exe)."),
        QStringLiteral("[SPIELORDNER]"));

    // The options Qt's window system reads itself (-platform, -style, …) are
    // accepted and left to the application object that follows.
    for (const char* qtOption :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "style",
          "stylesheet", "qwindowgeometry", "qwindowtitle", "qwindowicon", "session"}) {
        QCommandLineOption option(QLatin1String(qtOption), QString(), QStringLiteral("Wert"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* qtSwitch : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option{QLatin1String(qtSwitch)};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    if (!parser.parse(QCoreApplication::arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return wrongArguments(
                QStringLiteral("Unbekannte Option \"%1\".")
                    .arg(asTyped(unknown.front(), QCoreApplication::arguments().mid(1))));
        return wrongArguments(parser.errorText());
    }
    const QStringList positional = parser.positionalArguments();
    const bool summaryRun = parser.isSet(summary) && !parser.isSet(help) && !parser.isSet(version);
    if (positional.size() > (summaryRun ? 1 : 0))
        return wrongArguments(
            QStringLiteral("Unerwartetes Argument \"%1\".").arg(positional.at(summaryRun ? 1 : 0)));
    if (parser.isSet(csv) && !parser.isSet(summary))
        return wrongArguments(QStringLiteral("--csv gilt nur zusammen mit --summary."));
    if (parser.isSet(help)) {
        // The usage line names the program, not the path it was started by:
        // a long installation folder would push the line past 80 columns.
        QString text = parser.helpText();
        const QString started = QCoreApplication::arguments().value(0);
        const QString name = QFileInfo(started).fileName();
        const qsizetype at = started.isEmpty() ? -1 : text.indexOf(started);
        if (at >= 0 && started != name)
            text.replace(at, started.size(), name);
        print(stdout, text);
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                    QCoreApplication::applicationVersion()));
        return 0;
    }
    if (summaryRun) {
        // The summary runs on the core alone: no window system, no display.
        std::optional<std::string> gameFolder;
        if (!positional.isEmpty())
            gameFolder = corePath(positional.front());
        return overview::runSummary(gameFolder, parser.isSet(csv), corePath(settingsFilePath()),
                                    std::cout, std::cerr);
    }
    return std::nullopt;
}

} // namespace tarnvik::app
