// What the fuzz targets that read a file share: the stop at a finding, and
// one file per process that each input is written to.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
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

} // namespace tarnvik::fuzz
