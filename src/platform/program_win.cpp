// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program.h"

#include "platform/wide_text.h"

#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

namespace tarnvik {

// Gets the arguments and the program's path from Windows as wide text and narrows both, leaving
// the parameters unused.
std::vector<std::string> programArguments(int, char**) {
    std::vector<std::string> args;
    int n = 0;
    // The array and its strings are one allocation, so the single LocalFree after the copying
    // releases them all.
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i)
            args.push_back(win::narrow(wide[i]));
        ::LocalFree(wide);
    }
    return args;
}

std::string programPath() {
    std::wstring path(32768, L'\0');
    const DWORD len = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // The call returns the length without the terminator, or 0 on failure, which leaves the path
    // empty.
    path.resize(len);
    return win::narrow(path);
}

} // namespace tarnvik
