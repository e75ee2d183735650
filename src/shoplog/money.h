// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The earnings shown below the log view and their money text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnvik::shoplog {

// What the money labels read before the first computation.
inline constexpr std::string_view InitialMoneyText = "0 Credits";

// Income, the organisation's share and the profit, in 80-bit extended
// precision as the money text needs them.
struct Earnings {
    long double income;
    long double orgShare;
    long double profit;
};

// The earnings of `sum` at the org percentage `orgTax`:
// income = sum; orgShare = (sum * orgTax) / 100 with the product formed
// exactly as an integer; profit = (1 - orgTax / 100) * sum, evaluated as
// q := orgTax / 100, r := 1 - q, profit := r * sum. All in long double.
Earnings computeEarnings(std::int64_t sum, std::int32_t orgTax);

// The money text of `value`: rounded to 18 significant decimal digits (ties to
// even), then to whole credits (ties away from zero); "-" only in front of a
// result that is not zero; digits in groups of three from the right with
// `separator` (UTF-8, possibly empty) between them; spaces on the left up to
// 100 characters (a longer text is not cut); then " Credits".
std::string moneyText(long double value, std::string_view separator);

// The number of the money text alone: the same rounding, sign and digit
// groups, without the padding and without " Credits" (for tables and lists).
std::string moneyNumber(long double value, std::string_view separator);

// A count (lines, sales, matches) with the money text's digit groups: the
// same separator every three digits from the right ("1.234.567").
std::string countText(std::uint64_t value, std::string_view separator);

// The thousands separator the money text uses, from the platform's group
// separator in UTF-8 (nothing when it cannot be read): a single character is
// used as it is, an empty one means no separator, anything else gives ",".
std::string resolveThousandsSeparator(const std::optional<std::string>& platformSeparator);

} // namespace tarnvik::shoplog
