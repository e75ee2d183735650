// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets that read a file share: the stop at a finding, one
// file per process that each input is written to, and files in memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tarnvik::fuzz {

// Ends the run as a finding; libFuzzer keeps the input that did it.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "mismatch: %s\n", what.c_str());
    std::abort();
}

// A file named `name` in a folder of this process on a memory file system
// where there is one; the folder is removed at exit.
inline const std::string& processFile(const char* name) {
    struct TempFile {
        std::string folder;
        std::string path;
        explicit TempFile(const char* fileName) {
            folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
            folder += "/tarnvik-fuzz-XXXXXX";
            if (!::mkdtemp(folder.data()))
                fail("mkdtemp");
            path = folder + "/" + fileName;
        }
        ~TempFile() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    };
    static const TempFile file(name);
    return file.path;
}

// Replaces the file's content with the bytes.
inline void writeFile(const std::string& path, const void* bytes, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes, size) != static_cast<ssize_t>(size) || ::close(fd) != 0)
        fail("writing the file");
}

// The input as a file without a file system: an anonymous memory file, opened
// by path through /proc, so that the code under test goes through its own
// open, type check and reads while nothing touches a disk.
class MemoryFile {
  public:
    MemoryFile() {
        fd_ = ::memfd_create("tarnvik-fuzz", MFD_CLOEXEC);
        if (fd_ < 0)
            fail("memfd_create");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the content with the bytes; returns the path to open it by.
    const std::string& hold(std::string_view bytes) {
        if (::ftruncate(fd_, 0) != 0 ||
            ::pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            fail("writing the memory file");
        return path_;
    }

  private:
    int fd_ = -1;
    std::string path_;
};

} // namespace tarnvik::fuzz
