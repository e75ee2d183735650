// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program.h"

#include <filesystem>
#include <system_error>

namespace tarnvik {

// Copies the arguments byte for byte, and asks Linux's /proc for the program's path.
std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string programPath() {
    // With ec given, a failed read yields an empty path instead of throwing.
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

} // namespace tarnvik
