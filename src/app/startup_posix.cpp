// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up steps that differ on Linux.
#include "app/startup.h"

#include <QStandardPaths>

namespace tarnvik::app {

QString userSettingsFolder() {
    // Qt's per-user configuration folder; with no organisation set it is
    // ~/.config/Tarnvik.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

void setPlatformDefaults() {
    // Qt's own choice of platform and fonts serves the window here.
}

} // namespace tarnvik::app
