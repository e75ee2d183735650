// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/memory.h"

#include <cstdint>
#include <limits>
#include <new>

#include <sys/mman.h>

namespace tarnvik {

namespace {

constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;

#if defined(MADV_HUGEPAGE)
// From this size a buffer is mapped on its own: two huge pages or more, so
// that whole huge pages make up most of it.
constexpr std::size_t OwnMappingFrom = 2 * HugePage;

std::size_t wholeHugePages(std::size_t bytes) {
    return (bytes + HugePage - 1) & ~(HugePage - 1);
}
#endif

} // namespace

void adviseHugePages(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    if (bytes < 2 * HugePage)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(HugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

char* allocateLargeBuffer(std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    if (bytes >= OwnMappingFrom) {
        if (bytes > std::numeric_limits<std::size_t>::max() - 2 * HugePage)
            throw std::bad_alloc();
        const std::size_t length = wholeHugePages(bytes);
        // One huge page more than the buffer, so that a 2 MiB boundary lies
        // within it; what lies before that boundary and after the buffer is
        // given back at once.
        void* const mapped = ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + HugePage - 1) & ~(HugePage - 1);
        if (aligned != start)
            ::munmap(mapped, aligned - start);
        const std::uintptr_t end = start + length + HugePage;
        if (end != aligned + length)
            ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
        ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
        return reinterpret_cast<char*>(aligned);
    }
#endif
    return static_cast<char*>(::operator new(bytes));
}

void freeLargeBuffer(char* data, std::size_t bytes) noexcept {
    if (!data)
        return;
#if defined(MADV_HUGEPAGE)
    if (bytes >= OwnMappingFrom) {
        ::munmap(data, wholeHugePages(bytes));
        return;
    }
#endif
    ::operator delete(data);
}

} // namespace tarnvik
