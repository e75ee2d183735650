// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_replace.h"

#include "platform/system_error.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnvik::fileio {

namespace {

// How many links a path may pass through before it counts as a loop, as the
// kernel's own limit.
constexpr int MaxLinkHops = 40;

FileStamp stampOf(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    s.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return s;
}

// Writes all of `data`, retrying after interruptions and partial writes.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO; // nothing written and no reason given
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The folder part of a path, for links and temporary files: "" for a bare
// file name (the working folder), "/" for a file at the root.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

// Follows symbolic links in the last component of `path` to the file they
// name (which may not exist yet). Links in the folders above need no
// resolving: the temporary file goes into the same folder either way.
bool resolveLinks(const std::string& path, std::string& target) {
    std::string p = path;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return false;
            target = p;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = p;
            return true;
        }
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(p.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) {
            if (n >= 0)
                errno = EIO; // changed while being read, or empty
            return false;
        }
        std::string link(buffer.data(), static_cast<std::size_t>(n));
        p = link.front() == '/' ? link : folderOf(p) + link;
    }
    errno = ELOOP;
    return false;
}

// Creates a temporary file beside `target` that did not exist before; never
// follows a link planted under the chosen name. -1 with errno set on failure.
int createTemporary(const std::string& target, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryPathFor(target);
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Flushes a written file to the disk. Fuzz builds leave that out: it only
// matters when the machine itself goes down, and a fuzzer saves files in
// memory hundreds of times a second.
bool syncFile(int fd) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    (void)fd;
    return true;
#else
    return ::fsync(fd) == 0;
#endif
}

// Makes a rename in the folder of `target` durable. A file system whose
// folders cannot be synced at all (EINVAL) has nothing more to do; any other
// failure means the new name may not survive a crash.
bool syncFolderOf(const std::string& target) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    (void)target;
    return true;
#else
    const std::string folder = folderOf(target);
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
#endif
}

// Writes the existing file itself: new content from the start, the rest cut
// off, then synced.
bool writeInPlace(const std::string& target, std::string_view data, FileStamp& written) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeAll(fd, data) &&
              ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 && syncFile(fd) &&
              ::fstat(fd, &st) == 0;
    if (ok)
        written = stampOf(st);
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

bool mayUseFileInstead(int error) {
    return error == EACCES || error == EPERM;
}

// Whether the process with this id runs (one we may not signal runs too).
// This process counts as running: another of its threads may be writing.
bool processRuns(std::uint32_t pid) {
    if (pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max()))
        return false;
    const auto id = static_cast<pid_t>(pid);
    return id == ::getpid() || ::kill(id, 0) == 0 || errno == EPERM;
}

} // namespace

// A name no other writer uses: the process id keeps processes apart, the
// random part keeps writers of one process apart (replaceFile's exclusive
// creation makes sure for its own files).
std::string temporaryPathFor(const std::string& path) {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%016llx.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(engine()));
    return path + suffix;
}

ReadResult readWholeFile(const std::string& path, std::string& content, FileStamp& stamp) {
    content.clear();
    stamp = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    // Only a regular file is read: a pipe or device could block or never end.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::Failed;
    }
    stamp = stampOf(st);
    if (st.st_size > 0)
        content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    ReadResult result = ReadResult::Ok;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result = ReadResult::Failed;
            break;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return result;
}

bool currentStamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        stamp = {};
        return errno == ENOENT;
    }
    stamp = stampOf(st);
    return true;
}

bool replaceFile(const std::string& path, std::string_view data, FileStamp& written,
                 std::string* why) {
    // Takes errno at once: the clean-up calls below may change it.
    const auto fail = [why](int error) {
        if (why)
            *why = systemErrorText(error);
        return false;
    };
    const auto failFor = [why](FileReason reason) {
        if (why)
            *why = std::string(fileReasonText(reason));
        return false;
    };
    std::string target;
    if (!resolveLinks(path, target))
        return fail(errno);

    struct stat old {};
    const bool hadFile = ::stat(target.c_str(), &old) == 0;
    if (!hadFile && errno != ENOENT)
        return fail(errno);
    // A file we may not write stays as it is; renaming over it would replace
    // it all the same, so this is checked here.
    if (hadFile && S_ISDIR(old.st_mode))
        return failFor(FileReason::IsFolder);
    if (hadFile && !S_ISREG(old.st_mode))
        return failFor(FileReason::NotRegularFile);
    if (hadFile && ::access(target.c_str(), W_OK) != 0) {
        // A file without any write permission is a write-protected file.
        if (errno == EACCES && (old.st_mode & 0222) == 0)
            return failFor(FileReason::ReadOnly);
        return fail(errno);
    }

    std::string temp;
    const int fd = createTemporary(target, temp);
    if (fd < 0) {
        const int error = errno;
        if (hadFile && mayUseFileInstead(error))
            return writeInPlace(target, data, written) || fail(errno);
        return fail(error);
    }
    // The renamed file takes the temporary file's permissions; keep those the
    // user gave the file.
    if (hadFile)
        ::fchmod(fd, old.st_mode & 07777);

    struct stat st {};
    bool ok = writeAll(fd, data) && syncFile(fd) && ::fstat(fd, &st) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(error);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        if (hadFile && mayUseFileInstead(error))
            return writeInPlace(target, data, written) || fail(errno);
        return fail(error);
    }
    written = stampOf(st);
    if (!syncFolderOf(target))
        return fail(errno);
    if (staleCheckDue(target))
        removeStaleTemporaries(target);
    return true;
}

void removeStaleTemporaries(const std::string& path) {
    std::string target;
    if (!resolveLinks(path, target))
        return;
    const std::string folder = folderOf(target);
    const std::string fileName = target.substr(folder.size());
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const auto pid = temporaryWriter(entry->d_name, fileName);
        if (!pid)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        const bool old = now - st.st_mtime > StaleAfter.count();
        if (old || !processRuns(*pid))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

WriteLock::WriteLock(const std::string& path, std::chrono::milliseconds wait) {
    std::string target;
    if (!resolveLinks(path, target))
        return;
    const std::string name = target + ".lock";
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    // A lock file another user made may be ours to read only; that locks as well.
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                handle_ = fd;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ::close(fd);
}

// Closing the lock file gives the lock back.
WriteLock::~WriteLock() {
    if (held())
        ::close(static_cast<int>(handle_));
}

} // namespace tarnvik::fileio
