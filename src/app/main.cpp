#include "app/Unit1.h"
#include "app/dialogs.h"
#include "settings/settings.h"

#include <QApplication>
#include <QFile>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnvik"));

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
