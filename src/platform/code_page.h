// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tarnvik {

// The program keeps every name and path as the system hands it over: on
// Windows as UTF-8 (converted from the system's UTF-16), elsewhere as the
// file system's bytes. Settings files on Windows hold text in the system's
// ANSI code page, as the profile-file service's ANSI functions and earlier
// Windows programs write it, so the settings file converts its values on the
// way in and out. Elsewhere both functions give the bytes unchanged.
//
// Reading (profileTextIn): a value that is well-formed UTF-8 is taken as it
// is (plain ASCII, and files an earlier build of this program wrote in
// UTF-8); any other value is text of the ANSI code page.
//
// Writing (profileTextOut): a name the ANSI code page holds is written in it.
// A name it cannot hold (Cyrillic letters on a German Windows), or one whose
// code-page bytes would read back as different UTF-8 text, is written in
// UTF-8, so that this program reads it back exactly; a program that reads the
// file in the code page sees other letters in that one value. Text that is
// not well-formed UTF-8 is written as it is.
std::string profileTextIn(std::string_view stored);
std::string profileTextOut(std::string_view text);

} // namespace tarnvik
