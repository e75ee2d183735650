// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/errors.h"

#include <string>
#include <string_view>

namespace tarnvik {

// A file that could not be saved: its path and the system's reason
// (systemErrorText). The window words it ("Die Datei <path> konnte nicht
// gespeichert werden: <reason>" in German); what() names both for logs and
// test output only.
class FileNotSaved : public Error {
  public:
    FileNotSaved(std::string path, std::string reason);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string path_;
    std::string reason_;
};

// Replaces the file at `path` with `data` through a temporary file beside it
// that is written and synced completely and then renamed over the file, so the
// file holds either its old or its new content, never a part. An existing
// file keeps its permissions. A failed write removes the temporary file and
// raises FileNotSaved with the system's reason; the file keeps its old
// content.
void writeFileAtomically(const std::string& path, std::string_view data);

} // namespace tarnvik
