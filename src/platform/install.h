// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace tarnvik::fs {

// Whether the program in `exeDir` is a copy the setup program installed there,
// wherever the player chose to put it: on Windows the folder its uninstall
// entry in the system's list of programs names (InstallLocation, compared
// without regard to letter case and a trailing separator). Never on Linux,
// where the package's system folders say it.
bool installedBySetup(std::string_view exeDir);

} // namespace tarnvik::fs
