// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/code_page.h"

namespace tarnvik {

// The settings file holds the same bytes as the file system's names.
std::string profileTextIn(std::string_view stored) {
    return std::string(stored);
}

std::string profileTextOut(std::string_view text) {
    return std::string(text);
}

} // namespace tarnvik
