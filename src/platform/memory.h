// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <utility>

namespace tarnvik {

// Large text buffers (a joined log of an account runs to many megabytes) are
// cheaper to fill when backed by huge pages: most of the page faults of the
// first write go away. Call before the buffer is first written. Only a hint:
// small buffers and systems without huge pages are left as they are.
void adviseHugePages(void* data, std::size_t bytes);

// `bytes` bytes (more than 0) that are not initialised, for text that is
// written before it is read. Where the system has transparent huge pages, a
// buffer of a few megabytes or more is mapped on its own, starts on a 2 MiB
// boundary and is advised to huge pages over its whole length, so that its
// first write costs one page fault per 2 MiB from its first byte on (a heap
// block would start a little past such a boundary and fill its first 2 MiB
// page by page). Elsewhere it comes from the heap. Raises std::bad_alloc when
// the memory cannot be had.
char* allocateLargeBuffer(std::size_t bytes);
// Gives back a buffer of allocateLargeBuffer of that size; null is let be.
void freeLargeBuffer(char* data, std::size_t bytes) noexcept;

// A buffer of allocateLargeBuffer that gives itself back; it moves, it is not
// copied.
class LargeBuffer {
  public:
    LargeBuffer() noexcept = default;
    explicit LargeBuffer(std::size_t bytes)
        : data_(bytes > 0 ? allocateLargeBuffer(bytes) : nullptr), size_(bytes) {}
    LargeBuffer(LargeBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    LargeBuffer& operator=(LargeBuffer&& other) noexcept {
        if (this != &other) {
            freeLargeBuffer(data_, size_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    ~LargeBuffer() { freeLargeBuffer(data_, size_); }

    char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace tarnvik
