// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up steps that differ on Windows.
#include "app/startup.h"

#include <QStandardPaths>
#include <QtGlobal>

namespace tarnvik::app {

QString userSettingsFolder() {
    // %APPDATA%\Tarnvik: the roaming profile, which follows the user.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void setPlatformDefaults() {
    // DirectWrite draws every glyph of the window's small font; the older GDI
    // engine loses some of them at this size with some fonts (a capital "I"
    // of Liberation Sans under Wine).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=directwrite");
}

} // namespace tarnvik::app
