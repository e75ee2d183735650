// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tarnvik {

// The first `byte` in [first, last), or `last` when there is none: memchr as
// the hot paths of the log reading use it (a NUL in a block, the next line
// break). The C runtime's memchr is fast on Linux; the one a Windows program
// gets (and the one under Wine) compares a byte at a time, which made a search
// over a whole log several times dearer than its cleaning.
const char* findByte(const char* first, const char* last, char byte) noexcept;

} // namespace tarnvik
