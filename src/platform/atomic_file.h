// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tarnvik {

// Replaces the file at `path` with `data` through a temporary file beside it
// that is written and synced completely and then renamed over the file, so the
// file holds either its old or its new content, never a part. An existing
// file keeps its permissions. A failed write removes the temporary file and
// raises "Die Datei <path> konnte nicht gespeichert werden: <reason>" with the
// system's reason (systemErrorText); the file keeps its old content.
void writeFileAtomically(const std::string& path, std::string_view data);

} // namespace tarnvik
