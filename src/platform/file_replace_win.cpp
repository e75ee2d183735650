// SPDX-License-Identifier: GPL-3.0-or-later
// The settings writer on Windows: a temporary file beside the file, written,
// flushed to disk and moved over the file with MoveFileExW (replace existing,
// write through). Files are read and written as bytes (no CR LF translation).
#include "platform/file_replace.h"

#include "platform/system_error.h"
#include "platform/wide_text.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

namespace tarnvik::fileio {

namespace {

FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileStamp s;
    s.exists = true;
    s.device = info.dwVolumeSerialNumber;
    s.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    s.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                       info.nFileSizeLow);
    // 100 ns steps since 1601-01-01 UTC.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    s.mtimeSec = static_cast<std::int64_t>(ticks / 10'000'000) - 11'644'473'600LL;
    s.mtimeNsec = static_cast<std::int64_t>(ticks % 10'000'000) * 100;
    return s;
}

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a move over a file that another program holds open is tried.
constexpr std::chrono::milliseconds MoveRetry{2000};

// Moves the temporary file over the target. Windows refuses to replace a file
// for as long as any program has it open (another Tarnvik reading its
// settings, a virus scanner, an indexer), which is mostly a few milliseconds:
// the move is tried again until that reader is done or MoveRetry has passed.
bool moveOver(const std::wstring& from, const std::wstring& to) {
    const auto until = std::chrono::steady_clock::now() + MoveRetry;
    for (;;) {
        if (::MoveFileExW(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            std::chrono::steady_clock::now() >= until) {
            ::SetLastError(error);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool writeAll(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = data.size() > 0x40000000u ? 0x40000000u : DWORD(data.size());
        DWORD done = 0;
        if (!::WriteFile(h, data.data(), chunk, &done, nullptr))
            return false;
        if (done == 0) {
            ::SetLastError(ERROR_WRITE_FAULT); // nothing written and no reason given
            return false;
        }
        data.remove_prefix(done);
    }
    return true;
}

// Whether the process with this id runs; one we may not look at runs too.
// This process counts as running: another of its threads may be writing.
bool processRuns(std::uint32_t pid) {
    if (pid == ::GetCurrentProcessId())
        return true;
    const HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!h)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool runs = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    ::CloseHandle(h);
    return runs;
}

// 100 ns steps since 1601-01-01 UTC.
std::uint64_t ticksOf(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

} // namespace

ReadResult readWholeFile(const std::string& path, std::string& content, FileStamp& stamp) {
    content.clear();
    stamp = {};
    const HANDLE h = ::CreateFileW(win::extendedPath(path).c_str(), GENERIC_READ, ShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return isMissing(::GetLastError()) ? ReadResult::Missing : ReadResult::Failed;
    BY_HANDLE_FILE_INFORMATION info;
    // Only a regular disk file is read: a pipe or device could block or never end.
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(h);
        return ReadResult::Failed;
    }
    stamp = stampOf(info);
    if (stamp.size > 0)
        content.reserve(static_cast<std::size_t>(stamp.size));
    char buffer[65536];
    ReadResult result = ReadResult::Ok;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            result = ReadResult::Failed;
            break;
        }
        if (n == 0)
            break;
        content.append(buffer, n);
    }
    ::CloseHandle(h);
    return result;
}

bool currentStamp(const std::string& path, FileStamp& stamp) {
    stamp = {};
    const HANDLE h = ::CreateFileW(win::extendedPath(path).c_str(), 0, ShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return isMissing(::GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (ok)
        stamp = stampOf(info);
    return ok;
}

// The process id keeps processes apart, the random part the files of one
// process (and of an earlier process that had the same id).
std::string temporaryPathFor(const std::string& path) {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%lu.%016llx.tmp",
                  static_cast<unsigned long>(::GetCurrentProcessId()),
                  static_cast<unsigned long long>(engine()));
    return path + suffix;
}

bool replaceFile(const std::string& path, std::string_view data, FileStamp& written,
                 std::string* why) {
    // Takes the error code at once: the clean-up calls below may change it.
    const auto fail = [why](DWORD error) {
        if (why)
            *why = systemErrorText(static_cast<int>(error));
        return false;
    };
    const auto failFor = [why](FileReason reason) {
        if (why)
            *why = std::string(fileReasonText(reason));
        return false;
    };
    const std::wstring target = win::extendedPath(path);
    const DWORD attrs = ::GetFileAttributesW(target.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (!isMissing(error))
            return fail(error);
    } else if ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return failFor(FileReason::IsFolder);
    } else if ((attrs & FILE_ATTRIBUTE_READONLY) != 0) {
        // A file we may not write stays as it is; moving over it would
        // replace it all the same.
        return failFor(FileReason::ReadOnly);
    }

    // "<file>.<pid>.<n>.tmp", created exclusively: never a file of another writer.
    static std::atomic<unsigned> counter{0};
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = win::extendedPath(path + "." + std::to_string(::GetCurrentProcessId()) + "." +
                                 std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) +
                                 ".tmp");
        h = ::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS)
                return fail(error);
        }
    }
    if (h == INVALID_HANDLE_VALUE)
        return fail(error);
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = writeAll(h, data) && ::FlushFileBuffers(h) && ::GetFileInformationByHandle(h, &info);
    error = ok ? ERROR_SUCCESS : ::GetLastError();
    if (!::CloseHandle(h) && ok) {
        ok = false;
        error = ::GetLastError();
    }
    if (ok && !moveOver(temp, target)) {
        ok = false;
        error = ::GetLastError();
    }
    if (!ok) {
        ::DeleteFileW(temp.c_str());
        return fail(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
    }
    written = stampOf(info);
    if (staleCheckDue(path))
        removeStaleTemporaries(path);
    return true;
}

void removeStaleTemporaries(const std::string& path) {
    const std::size_t delim = path.find_last_of("\\/:");
    const std::string folder =
        delim == std::string::npos ? std::string{} : path.substr(0, delim + 1);
    const std::string fileName = path.substr(folder.size());
    FILETIME nowTime;
    ::GetSystemTimeAsFileTime(&nowTime);
    const std::uint64_t now = ticksOf(nowTime);
    const auto stale = static_cast<std::uint64_t>(StaleAfter.count()) * 10'000'000u;
    WIN32_FIND_DATAW data;
    const HANDLE h = ::FindFirstFileExW(win::extendedPath(path + ".*.tmp*").c_str(),
                                        FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0)
            continue;
        const std::string name = win::narrow(data.cFileName);
        const auto pid = temporaryWriter(name, fileName);
        if (!pid)
            continue;
        const std::uint64_t written = ticksOf(data.ftLastWriteTime);
        const bool old = now > written && now - written > stale;
        if (old || !processRuns(*pid))
            ::DeleteFileW(win::extendedPath(folder + name).c_str());
    } while (::FindNextFileW(h, &data));
    ::FindClose(h);
}

WriteLock::WriteLock(const std::string& path, std::chrono::milliseconds wait) {
    const HANDLE h =
        ::CreateFileW(win::extendedPath(path + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                      ShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    if (::GetFileType(h) == FILE_TYPE_DISK) {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            OVERLAPPED at{};
            if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                             &at)) {
                handle_ = reinterpret_cast<std::intptr_t>(h);
                return;
            }
            if (::GetLastError() != ERROR_LOCK_VIOLATION ||
                std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ::CloseHandle(h);
}

// Closing the lock file gives the lock back; unlocking first makes it free at once.
WriteLock::~WriteLock() {
    if (!held())
        return;
    const auto h = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED at{};
    ::UnlockFileEx(h, 0, 1, 0, &at);
    ::CloseHandle(h);
}

} // namespace tarnvik::fileio
