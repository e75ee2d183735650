// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

namespace tarnvik {
class ProfileFile;
}

// The folder the "Als CSV speichern…" dialogs of the overview and the Verlauf
// window start in, remembered in the settings file (settings::
// exportStartFolder): the folder last saved into while it exists, else the
// player's documents folder, never the working folder (from the start menu
// the program's own, where a player cannot write).
class ExportFolder {
  public:
    // The settings file; null while there is none.
    explicit ExportFolder(std::function<tarnvik::ProfileFile*()> settings);

    QString start() const;
    // Remembers the folder of a file just saved (written to the file at once).
    void remember(const QString& savedFile) const;

  private:
    std::function<tarnvik::ProfileFile*()> Settings;
};
