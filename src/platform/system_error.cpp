// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace tarnvik {

namespace {

// The common codes, with the ones only POSIX systems have.
std::optional<FileReason> reasonOf(int code) {
    switch (code) {
    case ETXTBSY:
        return FileReason::InUse;
    case EDQUOT:
        return FileReason::QuotaExceeded;
    case ELOOP:
        return FileReason::TooManyLinks;
    default:
        return errnoReason(code);
    }
}

} // namespace

std::string systemErrorText(int code) {
    if (const auto reason = reasonOf(code))
        return std::string(fileReasonText(*reason));
    // The C library's text, in the language of the locale's messages. Only
    // the user-interface thread shows errors, but strerror_r keeps this safe
    // from any thread all the same.
    char buffer[256];
    buffer[0] = '\0';
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return std::string(::strerror_r(code, buffer, sizeof buffer));
#else
    if (::strerror_r(code, buffer, sizeof buffer) != 0)
        return "Fehler " + std::to_string(code);
    return std::string(buffer);
#endif
}

} // namespace tarnvik
