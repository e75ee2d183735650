// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/install.h"

namespace tarnvik::fs {

bool installedBySetup(std::string_view) {
    return false;
}

} // namespace tarnvik::fs
