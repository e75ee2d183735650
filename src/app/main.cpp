// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "app/commandline.h"
#include "app/dialogs.h"
#include "app/startup.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Help, version and wrong arguments end here, before a display is needed.
    if (const auto exitCode = tarnvik::app::handleCommandLine(argc, argv))
        return *exitCode;

    QApplication app(argc, argv);
    tarnvik::app::setUpApplication(app);

    QtDialogs dialogs;
    TForm1 Form1(tarnvik::app::settingsFilePath(), dialogs);
    Form1.FormCreate();
    Form1.show();
    return app.exec();
}
