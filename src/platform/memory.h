// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace tarnvik {

// Large text buffers (a joined log of an account runs to many megabytes) are
// cheaper to fill when backed by huge pages: most of the page faults of the
// first write go away. Call before the buffer is first written. Only a hint:
// small buffers and systems without huge pages are left as they are.
void adviseHugePages(void* data, std::size_t bytes);

} // namespace tarnvik
