// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "app/commandline.h"
#include "app/dialogs.h"
#include "app/notifier.h"
#include "app/startup.h"

#include "platform/native_io.h"

#include <QApplication>
#include <QtGlobal>

int main(int argc, char* argv[]) {
    // The setup and the uninstaller ask the player to close a running copy.
    tarnvik::native::markRunning();
    if (argc > 1)
        tarnvik::native::useStartingConsole();
    // Help, version and wrong arguments end here, before a display is needed.
    if (const auto exitCode = tarnvik::app::handleCommandLine(argc, argv))
        return *exitCode;

#ifdef _WIN32
    // DirectWrite draws every glyph of the window's small font; the older GDI
    // engine loses some of them at this size with some fonts (a capital "I"
    // of Liberation Sans under Wine). A platform chosen by the user stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=directwrite");
#endif
    QApplication app(argc, argv);
    tarnvik::app::setUpApplication(app);

    QtDialogs dialogs;
    TForm1 Form1(tarnvik::app::settingsFilePath(), dialogs);
    Form1.setNotifier(makeDesktopNotifier(&Form1));
    Form1.FormCreate();
    Form1.show();
    return app.exec();
}
