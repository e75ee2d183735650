// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// UTF-8 <-> UTF-16 for the Windows calls: the core keeps every name and path
// as UTF-8 bytes and converts only where it calls the system.

#ifdef _WIN32

#include <string>
#include <string_view>

namespace tarnvik::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The wide form of a path for a Win32 call. A path whose absolute form is
// shorter than the folder limit of the classic calls (MAX_PATH - 12) is
// handed over as it stands. A longer one is made absolute against the
// current folder, its "/" turned into "\\" and its "." and ".." steps
// resolved, and given the extended form ("\\?\C:\...",
// "\\?\UNC\server\share\..."), which Windows takes up to 32,767
// characters without the machine-wide long path switch. A path already in
// the extended or device form is handed over as it stands.
std::wstring extendedPath(std::string_view utf8);

} // namespace tarnvik::win

#endif
