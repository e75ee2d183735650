// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace tarnvik {

// The program's arguments as UTF-8, its name first: `argv` as it is on Linux;
// on Windows the wide command line, as `argv` holds only what the ANSI code
// page can spell.
std::vector<std::string> programArguments(int argc, char** argv);

// The path of the running program's file as UTF-8; empty when the system
// cannot say.
std::string programPath();

} // namespace tarnvik
