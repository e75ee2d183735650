// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/native_io.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace tarnvik {

namespace win {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

std::wstring extendedPath(std::string_view utf8) {
    std::wstring wide = widen(utf8);
    if (wide.empty() || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\"))
        return wide;
    // The classic calls refuse a folder path of MAX_PATH - 12 characters and
    // more (room for an 8.3 file name), a file path of MAX_PATH and more.
    constexpr std::size_t Limit = MAX_PATH - 12;
    const bool absolute =
        (wide.size() >= 3 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/')) ||
        wide.starts_with(L"\\\\") || wide.starts_with(L"//");
    if (absolute && wide.size() < Limit)
        return wide; // absolute and short: no need to ask for the full form
    DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return wide;
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size())
        return wide;
    full.resize(n);
    if (full.size() < Limit)
        return wide;
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
        return full;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace win

namespace native {

namespace {

// The last failure of a call here: its errno and the Windows error the C
// runtime took it from (0 when there was none).
struct Failure {
    int error = 0;
    unsigned long code = 0;
};
thread_local Failure lastFailure;

// Runs a C runtime call that fails with a negative result and remembers the
// Windows error behind a failure. The runtime leaves _doserrno alone on
// success and on its own checks, so it is cleared first.
template <typename Call> auto remembered(Call call) {
    _doserrno = 0;
    const auto result = call();
    if (result < 0)
        lastFailure = {errno, _doserrno};
    return result;
}

} // namespace

std::string errorText(int error) {
    if (lastFailure.error == error && lastFailure.code != 0)
        return systemErrorText(static_cast<int>(lastFailure.code));
    return std::strerror(error);
}

std::string reasonText(int error) {
    if (lastFailure.error == error && lastFailure.code != 0)
        return systemErrorText(static_cast<int>(lastFailure.code));
    // The C runtime's own checks have no Windows error: their English text
    // would stand in a German sentence.
    if (const auto reason = errnoReason(error))
        return std::string(fileReasonText(*reason));
    return std::strerror(error);
}

int open(const std::string& path, int flags) {
    const std::wstring wide = win::extendedPath(path);
    const int fd = remembered([&] { return ::_wopen(wide.c_str(), flags | _O_BINARY); });
    // Windows refuses to open a folder as a file with "access denied"; say
    // what it is, as the callers tell folders from unreadable files.
    if (fd < 0 && errno == EACCES) {
        const DWORD attrs = ::GetFileAttributesW(wide.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0)
            lastFailure = {errno = EISDIR, 0};
    }
    return fd;
}

int stat(const std::string& path, Stat& info) {
    // The C runtime finds no folder named with a trailing separator
    // ("C:\Spiele\AO\"), the form the game folder is kept in; a root ("C:\",
    // "\") and a doubled separator keep theirs.
    std::wstring wide = win::extendedPath(path);
    if (wide.size() > 1 && (wide.back() == L'\\' || wide.back() == L'/') &&
        wide[wide.size() - 2] != L':' && wide[wide.size() - 2] != L'\\' &&
        wide[wide.size() - 2] != L'/')
        wide.pop_back();
    return remembered([&] { return ::_wstat64(wide.c_str(), &info); });
}

int fstat(int fd, Stat& info) {
    return remembered([&] { return ::_fstat64(fd, &info); });
}

long long read(int fd, void* buffer, std::size_t size) {
    const auto chunk = static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size);
    return remembered([&] { return ::_read(fd, buffer, chunk); });
}

int rename(const std::string& from, const std::string& to) {
    return ::_wrename(win::extendedPath(from).c_str(), win::extendedPath(to).c_str());
}

int renameNoReplace(const std::string& from, const std::string& to) {
    // Windows never renames over an existing file.
    return rename(from, to);
}

int unlink(const std::string& path) {
    return ::_wunlink(win::extendedPath(path).c_str());
}

long long pread(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    if (remembered([&] { return ::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET); }) < 0)
        return -1;
    return read(fd, buffer, size);
}

void occupyClosedStandardStreams() noexcept {}

void useStartingConsole() noexcept {
    const auto leadsNowhere = [](DWORD which) {
        const HANDLE h = ::GetStdHandle(which);
        return h == nullptr || h == INVALID_HANDLE_VALUE || ::GetFileType(h) == FILE_TYPE_UNKNOWN;
    };
    const bool out = leadsNowhere(STD_OUTPUT_HANDLE);
    const bool err = leadsNowhere(STD_ERROR_HANDLE);
    if ((!out && !err) || !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    ::SetConsoleOutputCP(CP_UTF8);
    if (out && std::freopen("CONOUT$", "w", stdout))
        std::setvbuf(stdout, nullptr, _IOFBF, 4096);
    if (err)
        std::freopen("CONOUT$", "w", stderr);
}

void markRunning() noexcept {
    // Its name comes from the build, which hands the same name to the setup
    // script. The handle stays open until the process ends, when the system
    // closes it; a second running copy opens the same mutex.
    static const HANDLE mark = ::CreateMutexW(nullptr, FALSE, TARNVIK_RUNNING_MUTEX);
    (void)mark;
}

void binaryStandardOutput() noexcept {
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

std::optional<std::string> thousandsSeparator() {
    wchar_t sep[8] = {};
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, sep, 8) <= 0)
        return std::nullopt;
    return win::narrow(sep);
}

} // namespace native

} // namespace tarnvik
