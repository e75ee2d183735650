// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnvik {

// Why a file could not be written or read, as the user reads it: one German
// table of the common reasons, onto which the platform maps its own codes
// (Linux words them from it; Windows has the system's own texts and uses it
// only where the system has none).
enum class FileReason {
    NotFound,       // the file or a folder of its path does not exist
    NotAFolder,     // a part of the path is a file, not a folder
    IsFolder,       // the path names a folder
    NotRegularFile, // a pipe, device or the like
    AccessDenied,   // the system refuses the access
    ReadOnly,       // the file, the medium or the file system is write-protected
    InUse,          // another program holds the file
    DiskFull,
    QuotaExceeded,
    NameTooLong,
    InvalidName,
    TooManyLinks, // a loop of symbolic links
    TooManyOpenFiles,
    IoError,
};

// The German text of a reason ("Schreibgeschützt").
std::string_view fileReasonText(FileReason reason);

// The reason of a C library error code (errno) that every platform's C library
// has, for a failure that has no system error code of its own; none for the
// others.
std::optional<FileReason> errnoReason(int error);

// The text of a system error code (errno on POSIX, GetLastError on Windows).
// On POSIX the German text of the table for the common codes, the system's own
// text for any other. On Windows the system's own text (FormatMessageW, in the
// user's language, without its final full stop) for every code, and the
// table's text only for a code the system has no text for.
std::string systemErrorText(int code);

} // namespace tarnvik
