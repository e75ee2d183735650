// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/income_text.h"

#include "platform/atomic_file.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace tarnvik::history {

namespace {

// U+FEFF in UTF-8. incomeCsv writes it once, ahead of the header row.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Monday first, as ISO weeks count.
constexpr std::array<std::string_view, 7> DayNames = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
constexpr std::array<std::string_view, 12> MonthNames = {
    "Januar", "Februar", "März",      "April",   "Mai",      "Juni",
    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
constexpr std::array<std::string_view, 12> ShortMonthNames = {
    "Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

// Takes the fields as they are. year_month_day does not check them, so month and day have to form
// a real date before dayName or lastDay converts the result to sys_days.
std::chrono::year_month_day dateOf(const Bucket& bucket) {
    return std::chrono::year_month_day{std::chrono::year{bucket.year},
                                       std::chrono::month{static_cast<unsigned>(bucket.month)},
                                       std::chrono::day{static_cast<unsigned>(bucket.day)}};
}

// The calendar date of the bucket's first day. For weeks the bucket's year is
// the ISO week-numbering year: the Monday of week 1 may lie in the December
// before it.
std::chrono::year_month_day firstDay(Period period, const Bucket& bucket) {
    Bucket b = bucket;
    // Week 1 is the one week whose Monday can fall in the year before its ISO year. Week 1 of 2026
    // comes as year 2026, month 12, day 29 and becomes 29.12.2025; without the step back it would
    // lie a year late.
    if (period == Period::Week && b.week == 1 && b.month == 12)
        --b.year;
    return dateOf(b);
}

// Starts from firstDay, so a week's end is counted from the corrected year.
std::chrono::year_month_day lastDay(Period period, const Bucket& bucket) {
    const std::chrono::year_month_day first = firstDay(period, bucket);
    switch (period) {
    case Period::Day:
        return first;
    case Period::Week:
        // Goes through sys_days because year_month_day has no addition of days; the count carries
        // over month and year ends, as from 29.12.2025 to 04.01.2026.
        return std::chrono::sys_days{first} + std::chrono::days{6};
    case Period::Month:
        // The calendar gives the month's length, leap years included: February 2028 ends on the
        // 29th.
        return first.year() / first.month() / std::chrono::last;
    }
    return first;
}

std::string_view dayName(const std::chrono::year_month_day& date) {
    const std::chrono::weekday weekday{std::chrono::sys_days{date}};
    // c_encoding counts from Sunday as 0, DayNames from Monday. Monday gives (1 + 6) % 7 = 0,
    // Sunday (0 + 6) % 7 = 6.
    return DayNames[(weekday.c_encoding() + 6) % 7];
}

// The result has to stay below 64 bytes, because the string's length is snprintf's return value,
// which counts the full text even when the buffer cuts it. The values must match the pattern's
// conversions in type and number.
std::string format(const char* pattern, auto... values) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, pattern, values...);
    // A negative return value means a failed conversion and gives an empty string.
    return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// "14.12." and, with the year, "14.12.2026".
std::string dateText(const std::chrono::year_month_day& date, bool withYear) {
    const unsigned d = static_cast<unsigned>(date.day());
    const unsigned m = static_cast<unsigned>(date.month());
    if (!withYear)
        return format("%02u.%02u.", d, m);
    return format("%02u.%02u.%d", d, m, static_cast<int>(date.year()));
}

// A month outside 1 to 12 gives "?" instead of an index outside the array.
std::string_view monthName(const std::array<std::string_view, 12>& names, int month) {
    return month >= 1 && month <= 12 ? names[static_cast<std::size_t>(month - 1)]
                                     : std::string_view("?");
}

} // namespace

std::string bucketLabel(Period period, const Bucket& bucket) {
    switch (period) {
    case Period::Day: {
        const auto date = firstDay(period, bucket);
        return std::string(dayName(date)) + " " + dateText(date, false);
    }
    case Period::Week:
        return format("KW %d", bucket.week);
    case Period::Month:
        // A month needs no ISO correction, so the bucket's own year is used.
        return std::string(monthName(ShortMonthNames, bucket.month)) + " " +
               std::to_string(bucket.year);
    }
    return {};
}

std::string bucketText(Period period, const Bucket& bucket) {
    switch (period) {
    case Period::Day: {
        const auto date = firstDay(period, bucket);
        return std::string(dayName(date)) + " " + dateText(date, true);
    }
    case Period::Week:
        // The ISO year stands with the week number and the days go without a year, so a week
        // across New Year reads "KW 1/2026 (29.12.–04.01.)".
        return format("KW %d/%d", bucket.week, bucket.year) + " (" +
               dateText(firstDay(period, bucket), false) + "–" +
               dateText(lastDay(period, bucket), false) + ")";
    case Period::Month:
        return std::string(monthName(MonthNames, bucket.month)) + " " + std::to_string(bucket.year);
    }
    return {};
}

std::string coveredDays(Period period, const std::vector<Bucket>& buckets) {
    if (buckets.empty())
        return {};
    // Looks at the first and last bucket only, so the buckets must be in ascending order; gaps
    // between them do not show.
    return dateText(firstDay(period, buckets.front()), true) + " – " +
           dateText(lastDay(period, buckets.back()), true);
}

IncomeTotal totalOf(const std::vector<Bucket>& buckets) {
    IncomeTotal total;
    for (const Bucket& b : buckets) {
        total.income += b.income;
        total.sales += b.sales;
        total.spanning += b.spanning;
    }
    return total;
}

std::string incomeCsv(Period period, const std::vector<Bucket>& buckets) {
    std::string out(ByteOrderMark);
    out += "Zeitraum;Beginn;Verkäufe;Einnahmen;davon über mehrere Tage\r\n";
    for (const Bucket& b : buckets) {
        // "Beginn" takes its year from firstDay, not from the bucket: week 1 of 2026 is written as
        // 2025-12-29.
        const auto first = firstDay(period, b);
        // The text of a bucket holds neither ";" nor quotes, so it needs no quoting as a CSV
        // value.
        out += bucketText(period, b);
        out += format(";%04d-%02u-%02u;", static_cast<int>(first.year()),
                      static_cast<unsigned>(first.month()), static_cast<unsigned>(first.day()));
        out += std::to_string(b.sales) + ";" + std::to_string(b.income) + ";" +
               std::to_string(b.spanning) + "\r\n";
    }
    // Without buckets the file still has its header and the row "Gesamt;;0;0;0".
    const IncomeTotal total = totalOf(buckets);
    // The empty second value keeps the sums under their own columns.
    out += "Gesamt;;" + std::to_string(total.sales) + ";" + std::to_string(total.income) + ";" +
           std::to_string(total.spanning) + "\r\n";
    return out;
}

void writeIncomeCsv(const std::string& path, Period period, const std::vector<Bucket>& buckets) {
    // The whole text is made in memory before the file is written.
    writeFileAtomically(path, incomeCsv(period, buckets));
}

} // namespace tarnvik::history
