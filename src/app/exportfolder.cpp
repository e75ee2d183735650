// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/exportfolder.h"

#include "app/coretext.h"
#include "platform/text.h"
#include "settings/settings.h"

#include <QStandardPaths>

#include <utility>

// Finds and stores the folder where export dialogs start, asking a callback for the settings file
// at each call instead of holding on to it. While the callback is empty or returns null, start
// gives the documents folder and remember does nothing.
ExportFolder::ExportFolder(std::function<tarnvik::ProfileFile*()> settings)
    : Settings(std::move(settings)) {}

QString ExportFolder::start() const {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    tarnvik::ProfileFile* ini = Settings ? Settings() : nullptr;
    if (!ini)
        return documents;
    return pathText(tarnvik::settings::exportStartFolder(*ini, corePath(documents)));
}

void ExportFolder::remember(const QString& savedFile) const {
    if (tarnvik::ProfileFile* ini = Settings ? Settings() : nullptr)
        tarnvik::settings::writeExportFolder(*ini, tarnvik::ExtractFileDir(corePath(savedFile)));
}
