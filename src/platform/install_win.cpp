// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/install.h"

#include "platform/text.h"
#include "platform/wide_text.h"

#include <windows.h>

#include <string>

namespace tarnvik::fs {

namespace {

// A folder without its trailing separators, in the native form.
std::wstring bareFolder(std::string_view folder) {
    std::wstring wide = win::widen(nativeSeparators(folder));
    while (wide.size() > 1 && wide.back() == L'\\')
        wide.pop_back();
    return wide;
}

} // namespace

bool installedBySetup(std::string_view exeDir) {
    // The setup's key, named by the build as in the setup script; this 64-bit
    // program reads the 64-bit view, where the 64-bit setup writes it.
    wchar_t location[MAX_PATH * 4] = {};
    DWORD size = sizeof(location);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, TARNVIK_UNINSTALL_KEY, L"InstallLocation", RRF_RT_REG_SZ,
                       nullptr, location, &size) != ERROR_SUCCESS)
        return false;
    const std::wstring installed = bareFolder(win::narrow(location));
    const std::wstring here = bareFolder(exeDir);
    return !here.empty() &&
           ::CompareStringOrdinal(installed.data(), static_cast<int>(installed.size()), here.data(),
                                  static_cast<int>(here.size()), TRUE) == CSTR_EQUAL;
}

} // namespace tarnvik::fs
