// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no transparent huge pages (its large pages need a privilege a
// player's account does not have): the buffers come from the heap and the
// hint does nothing.
#include "platform/memory.h"

#include <new>

namespace tarnvik {

void adviseHugePages(void* data, std::size_t bytes) {
    (void)data;
    (void)bytes;
}

char* allocateLargeBuffer(std::size_t bytes) {
    return static_cast<char*>(::operator new(bytes));
}

void freeLargeBuffer(char* data, std::size_t bytes) noexcept {
    (void)bytes;
    ::operator delete(data);
}

} // namespace tarnvik
