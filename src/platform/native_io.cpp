// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/native_io.h"
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

namespace tarnvik::native {

void useStartingConsole() noexcept {}

void occupyClosedStandardStreams() noexcept {
    // The other way round from each stream's use: reads from a missing stdin
    // and writes to a missing stdout or stderr fail with EBADF.
    constexpr int Modes[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open gives the lowest free number, which is this one.
        const int opened = ::open("/dev/null", Modes[fd]);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
}

void binaryStandardOutput() noexcept {}

void markRunning() noexcept {}

std::string errorText(int error) {
    return std::strerror(error);
}

std::string reasonText(int error) {
    return systemErrorText(error);
}

std::optional<std::string> thousandsSeparator() {
    // A locale object of its own: the process's locale is left as it is.
    const locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc)
        return std::nullopt;
    std::optional<std::string> separator;
    if (const char* sep = ::nl_langinfo_l(THOUSEP, loc))
        separator = sep;
    ::freelocale(loc);
    return separator;
}

} // namespace tarnvik::native
