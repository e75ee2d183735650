// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik-summary: the command-line summary without the window, for builds
// without Qt (the Windows core build). Same arguments as `tarnvik --summary`;
// the settings file is the one beside this program.
#include "overview/summary_cli.h"
#include "platform/native_io.h"
#include "platform/text.h"
#include "settings/settings.h"

#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/wide_text.h"
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <filesystem>
#endif

namespace {

// The program's own path and its arguments as UTF-8.
std::string programPath(std::vector<std::string>& args, int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int n = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i)
            args.push_back(tarnvik::win::narrow(wide[i]));
        ::LocalFree(wide);
    }
    std::wstring path(32768, L'\0');
    const DWORD len = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(len);
    return tarnvik::win::narrow(path);
#else
    args.assign(argv, argv + argc);
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
#endif
}

} // namespace

int main(int argc, char** argv) {
    tarnvik::native::occupyClosedStandardStreams();
    std::vector<std::string> args;
    const std::string exe = programPath(args, argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& a : args)
        pointers.push_back(a.c_str());
    const std::string settings = tarnvik::settings::settingsPath(tarnvik::ExtractFileDir(exe));
    return tarnvik::overview::summaryMain(int(pointers.size()), pointers.data(), settings,
                                          std::cout, std::cerr);
}
