// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The few file calls the core makes on file descriptors, for both platforms.
// On Linux these are the POSIX calls themselves. On Windows paths are UTF-8
// and go to the wide-character calls (so names outside the ANSI code page
// work), every file opens in binary mode (no CR LF translation) and is not
// inherited by child processes, and flags Windows lacks (no pipes wait on
// open there, no terminals) are 0.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tarnvik::native {

#ifdef _WIN32

using Stat = struct _stat64;

inline constexpr int OpenClosedOnExec = _O_NOINHERIT | _O_BINARY;
inline constexpr int OpenNonBlocking = 0;
inline constexpr int OpenNoTerminal = 0;

int open(const std::string& path, int flags);
int stat(const std::string& path, Stat& info);
int rename(const std::string& from, const std::string& to);
int renameNoReplace(const std::string& from, const std::string& to);
int unlink(const std::string& path);
int fstat(int fd, Stat& info);
long long read(int fd, void* buffer, std::size_t size);
// Reads at `offset` (the descriptor's position moves; it is not shared).
long long pread(int fd, void* buffer, std::size_t size, std::uint64_t offset);
inline int close(int fd) {
    return ::_close(fd);
}
// Descriptors on Windows never are non-blocking.
inline int clearNonBlocking(int) {
    return 0;
}
inline bool isRegular(const Stat& info) {
    return (info.st_mode & _S_IFMT) == _S_IFREG;
}
inline bool isFolder(const Stat& info) {
    return (info.st_mode & _S_IFMT) == _S_IFDIR;
}
// Windows keeps whole seconds in these fields.
inline std::int64_t mtimeNanoseconds(const Stat& info) {
    return static_cast<std::int64_t>(info.st_mtime) * 1'000'000'000;
}
inline bool localTime(const std::time_t* t, std::tm* out) {
    return ::localtime_s(out, t) == 0;
}
#else

using Stat = struct stat;

inline constexpr int OpenClosedOnExec = O_CLOEXEC;
inline constexpr int OpenNonBlocking = O_NONBLOCK;
inline constexpr int OpenNoTerminal = O_NOCTTY;

inline int open(const std::string& path, int flags) {
    return ::open(path.c_str(), flags);
}
inline int stat(const std::string& path, Stat& info) {
    return ::stat(path.c_str(), &info);
}
// Renames; fails (and leaves both alone) on Windows when `to` exists.
inline int rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str());
}
inline int unlink(const std::string& path) {
    return ::unlink(path.c_str());
}
// Reads from `fd` wait for data again (a file opened with OpenNonBlocking,
// so that opening a FIFO does not wait for a writer); -1 with errno on failure.
inline int clearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}
// Renames unless `to` exists (then fails with EEXIST and leaves both alone).
inline int renameNoReplace(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str());
    if (errno == EEXIST)
        return -1;
    // A file system without hard links: a plain rename when `to` is free.
    if (::access(to.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from.c_str(), to.c_str());
}
inline int fstat(int fd, Stat& info) {
    return ::fstat(fd, &info);
}
inline long long read(int fd, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}
inline long long pread(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}
inline int close(int fd) {
    return ::close(fd);
}
inline bool isRegular(const Stat& info) {
    return S_ISREG(info.st_mode);
}
inline bool isFolder(const Stat& info) {
    return S_ISDIR(info.st_mode);
}
inline std::int64_t mtimeNanoseconds(const Stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
           static_cast<std::int64_t>(info.st_mtim.tv_nsec);
}
inline bool localTime(const std::time_t* t, std::tm* out) {
    return ::localtime_r(t, out) != nullptr;
}

#endif

// Fills the standard streams the program was started without (a closed
// stdin, stdout or stderr) with the null device, opened so that using it
// fails: otherwise the next file the program opens takes that number, and
// output meant for stdout lands in it. Call at the start of main, before any
// file is opened. Nothing to do on Windows, where a missing stream has no
// number to reuse.
void occupyClosedStandardStreams() noexcept;

// For a Windows program without a console of its own (the window program):
// standard output and error that lead nowhere are connected to the console
// of the program that started it, if any, with UTF-8 output, so that answers
// to the command line show where it was typed. Streams already redirected to
// a file or pipe stay as they are. Nothing to do on Linux.
void useStartingConsole() noexcept;

// The system's words for why the last call of this layer (open, stat, fstat,
// read, pread) failed with `error` (its errno): on Linux strerror(error); on
// Windows the system's own text of the Windows error behind it, in the user's
// language (systemErrorText), or strerror(error) when that failure had no
// Windows error (the C runtime's own checks, or this layer's EISDIR for a
// folder). Ask right after the failure.
std::string errorText(int error);
// The same failure worded as the program's own messages word file errors: on
// Linux the German reasons of systemErrorText for the common codes (the C
// library's text for any other); on Windows the system's own text of the
// Windows error behind it, in the user's language, and for a failure without
// one the German reason of its errno. Ask right after the failure.
std::string reasonText(int error);

// Marks this process as a running Tarnvik for as long as it runs: on Windows a
// named mutex (the setup and the uninstaller look for it before they replace
// or remove the program's files), held until the process ends. Nothing to do
// on Linux, where the package manager replaces a running program's files.
void markRunning() noexcept;

// Puts standard output into binary mode, for text that already ends its
// lines in CR LF (the CSV): the C runtime's text mode on Windows would write
// CR CR LF. What was written before is flushed first. Nothing to do on Linux.
void binaryStandardOutput() noexcept;

// The thousands separator of the user's regional settings (on Linux the
// numeric locale of the environment), as UTF-8; nothing when it cannot be read.
std::optional<std::string> thousandsSeparator();

} // namespace tarnvik::native
