// SPDX-License-Identifier: GPL-3.0-or-later
// Files other than the settings file (the CSV export) go through the settings
// file's writer, so they get the same temporary file of their own, sync and
// rename on both platforms.
#include "platform/atomic_file.h"

#include "platform/file_replace.h"

#include <utility>

namespace tarnvik {

FileNotSaved::FileNotSaved(std::string path, std::string reason)
    : Error("file \"" + path + "\" not saved: " + reason), path_(std::move(path)),
      reason_(std::move(reason)) {}

void writeFileAtomically(const std::string& path, std::string_view data) {
    fileio::FileStamp written;
    std::string why;
    if (!fileio::replaceFile(path, data, written, &why))
        throw FileNotSaved(path, why);
}

} // namespace tarnvik
