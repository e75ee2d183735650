#include "platform/native_io.h"

#include <langinfo.h>
#include <locale.h>

namespace tarnvik::native {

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
