// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system_error.h"

#include "platform/wide_text.h"

#include <optional>

#include <windows.h>

namespace tarnvik {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED of the Windows SDK, which MinGW's headers lack.
constexpr DWORD DiskQuotaExceeded = 1295;

// Sorts Windows codes into the shared reasons. systemErrorText asks it only once the system's own
// text has come out empty, so a mapping here does not replace a Windows message.
std::optional<FileReason> reasonOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return FileReason::NotFound;
    case ERROR_DIRECTORY:
        return FileReason::NotAFolder;
    case ERROR_ACCESS_DENIED:
        return FileReason::AccessDenied;
    case ERROR_WRITE_PROTECT:
        return FileReason::ReadOnly;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // Windows reports this when a file cannot be changed because a program has it mapped into
    // memory, so it counts as in use.
    case ERROR_USER_MAPPED_FILE:
        return FileReason::InUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileReason::DiskFull;
    case DiskQuotaExceeded:
        return FileReason::QuotaExceeded;
    case ERROR_FILENAME_EXCED_RANGE:
        return FileReason::NameTooLong;
    case ERROR_INVALID_NAME:
        return FileReason::InvalidName;
    case ERROR_CANT_RESOLVE_FILENAME:
        return FileReason::TooManyLinks;
    case ERROR_TOO_MANY_OPEN_FILES:
        return FileReason::TooManyOpenFiles;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
        return FileReason::IoError;
    default:
        return std::nullopt;
    }
}

} // namespace

std::string systemErrorText(int code) {
    const auto error = static_cast<DWORD>(code);
    // The system's own text in the user's language, without its line break
    // and final full stop (the messages that quote it add their own).
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores the address of its own buffer in text, hence the
    // cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such as %1 in place,
    // which matters as no arguments are passed for them.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message;
    if (n != 0 && text != nullptr)
        message.assign(text, n);
    // Freed only after the copy into message, which no longer needs the buffer.
    if (text != nullptr)
        ::LocalFree(text);
    // Strips from the end one character at a time: "Access is denied.\r\n" loses the line feed,
    // the carriage return and then the full stop. A text made only of such characters ends up
    // empty and counts as none.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (!message.empty())
        return win::narrow(message);
    if (const auto reason = reasonOf(error))
        return std::string(fileReasonText(*reason));
    // Last resort for a code with neither a system text nor a reason: its number, printed as the
    // signed value passed in.
    return "Fehler " + std::to_string(code);
}

} // namespace tarnvik
