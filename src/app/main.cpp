// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "app/commandline.h"
#include "app/dialogs.h"
#include "app/notifier.h"
#include "app/singleinstance.h"
#include "app/startup.h"

#include "platform/native_io.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The setup and the uninstaller ask the player to close a running copy.
    tarnvik::native::markRunning();
    if (argc > 1)
        tarnvik::native::useStartingConsole();
    // Help, version and wrong arguments end here, before a display is needed.
    if (const auto exitCode = tarnvik::app::handleCommandLine(argc, argv))
        return *exitCode;

    tarnvik::app::setPlatformDefaults();
    QApplication app(argc, argv);
    tarnvik::app::setUpApplication(app);

    // One window per settings file: a second start brings the first to the front.
    const QString settings = tarnvik::app::settingsFilePath();
    tarnvik::app::SingleInstance instance(settings);
    if (const auto exitCode = instance.start())
        return *exitCode;

    QtDialogs dialogs;
    TForm1 Form1(settings, dialogs);
    instance.bringToFrontOnRequest(Form1);
    Form1.setNotifier(makeDesktopNotifier(&Form1));
    Form1.FormCreate();
    Form1.show();
    return app.exec();
}
