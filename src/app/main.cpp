#include "app/Unit1.h"
#include "app/dialogs.h"
#include "overview/summary_cli.h"
#include "settings/settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <iostream>

namespace {

// The settings file beside the executable; needs an application object.
std::string settingsFilePath() {
    return tarnvik::settings::settingsPath(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
}

} // namespace

int main(int argc, char* argv[]) {
    // The summary runs on the core alone, before any window system is touched,
    // so it needs no display.
    if (tarnvik::overview::wantsSummary(argc, argv)) {
        const QCoreApplication core(argc, argv);
        return tarnvik::overview::summaryMain(argc, argv, settingsFilePath(), std::cout, std::cerr);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnvik"));
    // Qt's own texts (the log view's context menu) in the user's language.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    QtDialogs dialogs;
    const QString settingsFile = QFile::decodeName(settingsFilePath().c_str());
    TForm1 Form1(settingsFile, dialogs);
    Form1.FormCreate();
    Form1.show();
    return app.exec();
}
