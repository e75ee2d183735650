// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The income buckets as text: the chart's short labels, the table's longer
// ones and the CSV file. Day and month names are German whatever the locale.

#include "history/history.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarnvik::history {

// The chart's label of a bucket: "Mo 14.12.", "KW 51", "Dez 2026".
std::string bucketLabel(Period period, const Bucket& bucket);

// The table's text of a bucket: "Mo 14.12.2026", "KW 51/2026 (14.12.–20.12.)",
// "Dezember 2026".
std::string bucketText(Period period, const Bucket& bucket);

// The days the buckets cover, from the first bucket's first day to the last
// one's last day: "16.11.2026 – 15.12.2026"; empty without buckets.
std::string coveredDays(Period period, const std::vector<Bucket>& buckets);

// The buckets' sums.
struct IncomeTotal {
    std::int64_t income = 0;
    std::int64_t sales = 0;
    std::int64_t spanning = 0;
};
IncomeTotal totalOf(const std::vector<Bucket>& buckets);

// The CSV form of the overview's file (UTF-8 with a byte-order mark, ";"
// between values, CR LF after each row, German header row first, amounts as
// plain digits): one row per bucket, oldest first, then "Gesamt". "Beginn" is
// the bucket's first day as "YYYY-MM-DD".
std::string incomeCsv(Period period, const std::vector<Bucket>& buckets);

// Writes incomeCsv to `path` through a temporary file and a rename; raises
// FileNotSaved (platform/atomic_file.h) when that fails.
void writeIncomeCsv(const std::string& path, Period period, const std::vector<Bucket>& buckets);

} // namespace tarnvik::history
