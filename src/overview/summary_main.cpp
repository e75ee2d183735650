// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik-summary: the command-line summary without the window, for builds
// without Qt (the Windows core build). Same arguments as `tarnvik --summary`;
// the settings file is the one beside this program.
#include "overview/summary_cli.h"
#include "platform/native_io.h"
#include "platform/program.h"
#include "platform/text.h"
#include "settings/settings.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    tarnvik::native::occupyClosedStandardStreams();
    const std::vector<std::string> args = tarnvik::programArguments(argc, argv);
    const std::string exe = tarnvik::programPath();
    std::vector<const char*> pointers;
    for (const std::string& a : args)
        pointers.push_back(a.c_str());
    const std::string settings = tarnvik::settings::settingsPath(tarnvik::ExtractFileDir(exe));
    return tarnvik::overview::summaryMain(int(pointers.size()), pointers.data(), settings,
                                          std::cout, std::cerr);
}
