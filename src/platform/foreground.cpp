// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foreground.h"

namespace tarnvik::native {

void allowForeground(std::int64_t) {}

} // namespace tarnvik::native
