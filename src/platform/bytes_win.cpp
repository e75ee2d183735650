// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/bytes.h"

#include <emmintrin.h>

namespace tarnvik {

// Sixty-four bytes a round while nothing matches, then sixteen at a time to
// the match: every x86-64 processor has SSE2.
const char* findByte(const char* first, const char* last, char byte) noexcept {
    const __m128i wanted = _mm_set1_epi8(byte);
    const auto matches = [&](const char* at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), wanted);
    };
    for (; last - first >= 64; first += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(matches(first), matches(first + 16)),
                                         _mm_or_si128(matches(first + 32), matches(first + 48)));
        if (_mm_movemask_epi8(any) != 0)
            break;
    }
    for (; last - first >= 16; first += 16)
        if (const auto hits = static_cast<unsigned>(_mm_movemask_epi8(matches(first))); hits != 0)
            return first + __builtin_ctz(hits);
    for (; first != last; ++first)
        if (*first == byte)
            return first;
    return last;
}

} // namespace tarnvik
