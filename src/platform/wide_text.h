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

} // namespace tarnvik::win

#endif
