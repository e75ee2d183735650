#include "app/Unit1.h"
#include "app/dialogs.h"
#include "settings/settings.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnvik"));
    // Qt's own texts (the log view's context menu) in the user's language.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    QtDialogs dialogs;
    const QString settingsFile =
        QFile::decodeName(tarnvik::settings::settingsPath(
                              QFile::encodeName(QApplication::applicationDirPath()).toStdString())
                              .c_str());
    TForm1 Form1(settingsFile, dialogs);
    Form1.FormCreate();
    Form1.show();
    return app.exec();
}
