// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace tarnvik::native {

// Lets the process `pid` bring its window to the front. Windows gives the
// foreground only to the program the user is working with (this one, just
// started) and to the programs it names; elsewhere the window system needs
// nothing of the sort.
void allowForeground(std::int64_t pid);

} // namespace tarnvik::native
