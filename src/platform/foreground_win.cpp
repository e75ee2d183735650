// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foreground.h"

#include <windows.h>

namespace tarnvik::native {

void allowForeground(std::int64_t pid) {
    // Fails when this process has no foreground right to give (it was not
    // started by the user); the other window then only flashes in the task bar.
    if (pid > 0)
        ::AllowSetForegroundWindow(static_cast<DWORD>(pid));
}

} // namespace tarnvik::native
