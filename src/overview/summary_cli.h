// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command-line summary: `tarnvik --summary [GAME_FOLDER] [--csv]` prints
// the overview table without a window, so it runs over ssh and in scripts.

#include <iosfwd>
#include <optional>
#include <string>

namespace tarnvik::overview {

// Whether the arguments ask for the summary ("--summary" among them).
bool wantsSummary(int argc, const char* const* argv);

// Reads the arguments after the program name ("--summary", "--csv" and at
// most one game folder, in any order) and runs the summary. Other arguments
// print the usage to `err` and give exit code 2.
int summaryMain(int argc, const char* const* argv, const std::string& settingsPath,
                std::ostream& out, std::ostream& err);

// Prints the overview of the visible accounts: with `gameFolder`, of the
// accounts found in that folder (a path to the game's executable names its
// folder); without, of the game folder, accounts and character names stored
// in the settings file, plus accounts that appeared in the folder since. The
// settings file is only read. Plain aligned text, or the CSV form with `csv`
// (written in binary mode when `out` is std::cout, so that its CR LF stays CR
// LF on Windows).
// Returns 0; a folder without accounts, a missing or unreadable settings file
// (a pipe or device is refused without waiting for it), one without a game
// folder, and output that cannot be written (checked after the write and the
// flush) print a German message to `err` and return 1.
int runSummary(const std::optional<std::string>& gameFolder, bool csv,
               const std::string& settingsPath, std::ostream& out, std::ostream& err);

} // namespace tarnvik::overview
