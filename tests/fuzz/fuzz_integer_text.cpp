// SPDX-License-Identifier: GPL-3.0-or-later
// Integer text: any bytes. The conversion must agree with a second, plainly
// written reading of the same rule (built on the C library's strtoll and
// strtoull), raise exactly when it gives nothing, and read back what it
// writes.

#include "platform/errors.h"
#include "platform/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool isDecimal(char c) {
    return c >= '0' && c <= '9';
}

bool isHex(char c) {
    return isDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The rule read step by step: the text up to its first NUL; spaces; a sign;
// "$", "x", "X", "0x" or "0X" and one to eight significant hex digits, or
// decimal digits within 32 bits; nothing after.
std::optional<std::int32_t> reference(std::string_view text) {
    const std::string s(text.substr(0, text.find('\0')));
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string::npos)
        return std::nullopt;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-')
        negative = s[i++] == '-';
    std::size_t digits = i;
    bool hex = false;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        digits = i + 1;
    } else if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0) {
        hex = true;
        digits = i + 2;
    }
    const std::string run = s.substr(digits);
    if (run.empty())
        return std::nullopt;
    for (char c : run)
        if (!(hex ? isHex(c) : isDecimal(c)))
            return std::nullopt;
    if (hex) {
        const std::size_t first = run.find_first_not_of('0');
        if (first != std::string::npos && run.size() - first > 8)
            return std::nullopt;
        auto value = static_cast<std::uint32_t>(std::strtoull(run.c_str(), nullptr, 16));
        if (negative)
            value = 0u - value;
        return static_cast<std::int32_t>(value);
    }
    const std::size_t first = run.find_first_not_of('0');
    if (first != std::string::npos && run.size() - first > 10)
        return std::nullopt;
    long long value = std::strtoll(run.c_str(), nullptr, 10);
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> value = tarnvik::tryStrToInt(text);
    if (value != reference(text))
        std::abort();

    bool raised = false;
    try {
        if (tarnvik::StrToInt(text) != value)
            std::abort();
    } catch (const tarnvik::Error&) {
        raised = true;
    }
    if (raised != !value.has_value())
        std::abort();

    if (value && tarnvik::tryStrToInt(tarnvik::IntToStr(*value)) != value)
        std::abort();
    return 0;
}
