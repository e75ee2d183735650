// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace tarnvik::app {

// Reads the command line before any window exists, so that "--help" and
// "--version" work without a display (over ssh, in scripts). Prints what was
// asked for, or a German error on stderr, and returns the exit code when the
// program ends here: 0 after help or version, 2 after a wrong argument.
// Returns nothing when the window is to start.
std::optional<int> handleCommandLine(int argc, char* argv[]);

} // namespace tarnvik::app
