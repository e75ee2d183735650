// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tarnvik {

// Why a file could not be written or read, as the user reads it. The program
// speaks German whatever the system's language, so the common reasons come
// from one German table; the platform maps its own codes onto them.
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

// The text of a system error code (errno on POSIX, GetLastError on Windows):
// the German text of the table for the common codes, the system's own text
// (in the system's language) for any other.
std::string systemErrorText(int code);

} // namespace tarnvik
