// SPDX-License-Identifier: GPL-3.0-or-later
// Files other than the settings file (the CSV export) go through the settings
// file's writer, so they get the same temporary file of their own, sync and
// rename on both platforms.
#include "platform/atomic_file.h"

#include "platform/errors.h"
#include "platform/file_replace.h"

namespace tarnvik {

void writeFileAtomically(const std::string& path, std::string_view data) {
    fileio::FileStamp written;
    std::string why;
    if (!fileio::replaceFile(path, data, written, &why))
        throw Error("Die Datei " + path + " konnte nicht gespeichert werden: " + why);
}

} // namespace tarnvik
