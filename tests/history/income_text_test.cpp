// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/income_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tarnvik::history::Bucket;
using tarnvik::history::Period;

// Checks the German texts made from income buckets: the short label, the full text, the span of
// days covered and the CSV export. Buckets are built by hand, so no store or log is needed. One
// table drives the three text functions for single buckets; the tests after it cover lists,
// including empty ones.
Bucket bucket(int year, int month, int day, int week = 0) {
    Bucket b;
    // For a week this is the ISO year, not always the calendar year of its Monday: 2026, 12, 29
    // with week 1 begins on 29.12.2025.
    b.year = year;
    b.month = month;
    b.day = day;
    b.week = week;
    return b;
}

struct TextCase {
    const char* name;
    Period period;
    Bucket bucket;
    const char* label;
    const char* text;
    // First and last day, both inclusive, so a single day appears twice.
    const char* covered;
};

// German names whatever the locale; weeks whose Monday lies in another
// calendar year than their ISO year; a leap February.
const TextCase TextCases[] = {
    {"monday", Period::Day, bucket(2026, 12, 14), "Mo 14.12.", "Mo 14.12.2026",
     "14.12.2026 – 14.12.2026"},
    {"sunday", Period::Day, bucket(2026, 12, 20), "So 20.12.", "So 20.12.2026",
     "20.12.2026 – 20.12.2026"},
    {"leapDay", Period::Day, bucket(2028, 2, 29), "Di 29.02.", "Di 29.02.2028",
     "29.02.2028 – 29.02.2028"},
    {"week", Period::Week, bucket(2026, 12, 14, 51), "KW 51", "KW 51/2026 (14.12.–20.12.)",
     "14.12.2026 – 20.12.2026"},
    {"week1FromDecember", Period::Week, bucket(2026, 12, 29, 1), "KW 1",
     "KW 1/2026 (29.12.–04.01.)", "29.12.2025 – 04.01.2026"},
    {"week53", Period::Week, bucket(2026, 12, 28, 53), "KW 53", "KW 53/2026 (28.12.–03.01.)",
     "28.12.2026 – 03.01.2027"},
    {"march", Period::Month, bucket(2026, 3, 1), "Mär 2026", "März 2026",
     "01.03.2026 – 31.03.2026"},
    {"leapFebruary", Period::Month, bucket(2028, 2, 1), "Feb 2028", "Februar 2028",
     "01.02.2028 – 29.02.2028"},
};

TEST(IncomeText, BucketLabelsAndTexts) {
    for (const TextCase& c : TextCases) {
        // Names the row in a failure, since all rows share these expectations.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tarnvik::history::bucketLabel(c.period, c.bucket), c.label);
        EXPECT_EQ(tarnvik::history::bucketText(c.period, c.bucket), c.text);
        EXPECT_EQ(tarnvik::history::coveredDays(c.period, {c.bucket}), c.covered);
    }
}

TEST(IncomeText, CoveredDaysFromFirstToLastBucket) {
    EXPECT_EQ(tarnvik::history::coveredDays(Period::Month, {}), "");
    // The span runs from the first bucket's first day to the last bucket's last day; the months
    // between need not be listed.
    EXPECT_EQ(
        tarnvik::history::coveredDays(Period::Month, {bucket(2026, 1, 1), bucket(2026, 12, 1)}),
        "01.01.2026 – 31.12.2026");
}

TEST(IncomeText, CsvRowsAndTotal) {
    Bucket a = bucket(2026, 12, 14);
    // spanning stays unset here, so the 0 ending this row relies on Bucket's default.
    a.sales = 2;
    a.income = 3500;
    Bucket b = bucket(2026, 12, 15);
    b.sales = 3;
    b.income = 5'000'000'000; // beyond 32 bits
    b.spanning = 1;
    // The last row adds up each column, 3500 + 5000000000 = 5000003500, and leaves Beginn empty.
    EXPECT_EQ(tarnvik::history::incomeCsv(Period::Day, {a, b}),
              "\xEF\xBB\xBF"
              "Zeitraum;Beginn;Verkäufe;Einnahmen;davon über mehrere Tage\r\n"
              "Mo 14.12.2026;2026-12-14;2;3500;0\r\n"
              "Di 15.12.2026;2026-12-15;3;5000000000;1\r\n"
              "Gesamt;;5;5000003500;1\r\n");
    // Without buckets the header and a total row of zeros remain.
    EXPECT_EQ(tarnvik::history::incomeCsv(Period::Day, {}),
              "\xEF\xBB\xBF"
              "Zeitraum;Beginn;Verkäufe;Einnahmen;davon über mehrere Tage\r\n"
              "Gesamt;;0;0;0\r\n");
}

} // namespace
