// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/bytes.h"

#include <cstring>

namespace tarnvik {

// Searches with memchr and turns its null result into `last`; an empty range, even of null
// pointers, returns before the call.
const char* findByte(const char* first, const char* last, char byte) noexcept {
    if (first == last)
        return last;
    const void* hit = std::memchr(first, byte, static_cast<std::size_t>(last - first));
    return hit ? static_cast<const char*>(hit) : last;
}

} // namespace tarnvik
