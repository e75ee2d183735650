// SPDX-License-Identifier: GPL-3.0-or-later
#include "shoplog/money.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace tarnvik::shoplog {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the earnings arithmetic needs the 80-bit extended long double");

namespace {

constexpr std::size_t MoneyWidth = 100;
constexpr int SignificantDigits = 18;

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// True when `text` is exactly one well-formed UTF-8 sequence.
bool isOneUtf8Character(std::string_view text) {
    if (text.empty())
        return false;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    if (lead < 0x80)
        length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || text.size() != length)
        return false;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return false;
    return true;
}

// Adds one to a string of decimal digits.
void incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The magnitude of `value` rounded to whole credits as decimal digits without
// leading zeros ("0" for zero), and whether the value is negative.
std::string wholeCreditDigits(long double value, bool& negative) {
    // glibc prints the binary value exactly rounded to the requested digits,
    // ties to even in the default rounding mode: that is the rounding to 18
    // significant digits. The decimal point may be a locale's, so only the
    // digits and the exponent are taken from the text.
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.*Le", SignificantDigits - 1, value);
    negative = printed[0] == '-';
    std::string significand;
    const char* p = printed;
    for (; *p != '\0' && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '0' && *p <= '9')
            significand.push_back(*p);
    const long exponent = *p != '\0' ? std::strtol(p + 1, nullptr, 10) : 0;

    // value = 0.d1 d2 ... d18 * 10^(exponent + 1): the first exponent + 1
    // digits are the whole credits, the next one decides the rounding.
    const long integerCount = exponent + 1;
    std::string digits;
    bool roundUp = false;
    if (integerCount >= static_cast<long>(significand.size())) {
        digits = significand;
        digits.append(static_cast<std::size_t>(integerCount) - significand.size(), '0');
    } else if (integerCount >= 0) {
        digits = significand.substr(0, static_cast<std::size_t>(integerCount));
        roundUp = significand[static_cast<std::size_t>(integerCount)] >= '5';
    }
    if (roundUp)
        incrementDigits(digits);
    const auto firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return "0";
    return digits.substr(firstNonZero);
}

} // namespace

Earnings computeEarnings(std::int64_t sum, std::int32_t orgTax) {
    __extension__ typedef __int128 Int128;
    Earnings e{};
    e.income = static_cast<long double>(sum);
    // sum * orgTax does not fit 64 bits for every sum; formed in 128 bits it
    // is exact, and so is its conversion as long as it fits 64 mantissa bits.
    const Int128 product = static_cast<Int128>(sum) * orgTax;
    e.orgShare = static_cast<long double>(product) / 100.0L;
    const long double q = static_cast<long double>(orgTax) / 100.0L;
    const long double r = 1.0L - q;
    e.profit = r * static_cast<long double>(sum);
    return e;
}

namespace {

// Appends decimal digits with `separator` before every group of three from
// the right, counting the characters appended.
void appendGrouped(std::string& out, std::size_t& characters, std::string_view digits,
                   std::string_view separator) {
    const std::size_t separatorLength = utf8Length(separator);
    out.reserve(out.size() + digits.size() + digits.size() / 3 * separator.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out.append(separator);
            characters += separatorLength;
        }
        out.push_back(digits[i]);
        ++characters;
    }
}

// The number of the money text and its length in characters.
std::string moneyNumberText(long double value, std::string_view separator,
                            std::size_t& characters) {
    std::string number;
    characters = 0;
    if (std::isnan(value)) {
        number = "NAN";
        characters = number.size();
    } else if (std::isinf(value)) {
        number = value < 0 ? "-INF" : "INF";
        characters = number.size();
    } else {
        bool negative = false;
        const std::string digits = wholeCreditDigits(value, negative);
        if (negative && digits != "0")
            number.push_back('-');
        characters = number.size();
        appendGrouped(number, characters, digits, separator);
    }
    return number;
}

} // namespace

std::string moneyText(long double value, std::string_view separator) {
    std::size_t characters = 0;
    const std::string number = moneyNumberText(value, separator, characters);
    std::string text;
    if (characters < MoneyWidth)
        text.assign(MoneyWidth - characters, ' ');
    text += number;
    text += " Credits";
    return text;
}

std::string moneyNumber(long double value, std::string_view separator) {
    std::size_t characters = 0;
    return moneyNumberText(value, separator, characters);
}

std::string countText(std::uint64_t value, std::string_view separator) {
    std::string out;
    std::size_t characters = 0;
    appendGrouped(out, characters, std::to_string(value), separator);
    return out;
}

std::string resolveThousandsSeparator(const std::optional<std::string>& platformSeparator) {
    if (!platformSeparator)
        return ",";
    if (platformSeparator->empty())
        return "";
    if (isOneUtf8Character(*platformSeparator))
        return *platformSeparator;
    return ",";
}

} // namespace tarnvik::shoplog
