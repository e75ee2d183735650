// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The overview table as text: the CSV file, the plain aligned table of the
// command line and the tab-separated text of the clipboard.

#include "overview/overview.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarnvik::overview {

// The CSV form for spreadsheet programs with a German locale, which open it
// without an import dialog: UTF-8 with a byte-order mark, ";" between values,
// CR LF after each row, the German header row first. Amounts are plain digits,
// times "YYYY-MM-DD HH:MM:SS" in local time, a missing time or figure is an
// empty value. A value holding ";", a quote, CR or LF is quoted with its
// quotes doubled. A text value that a spreadsheet would take for a formula
// (beginning with "=", "+", "-", "@", a tab or CR) gets a leading "'", so that
// a folder name is never run as a formula. Rows are written in the order given.
// `withNew` adds the column "Neu" (the window's table; the command line has no
// last look to count new lines against).
std::string csvText(const std::vector<Row>& rows, bool withNew = false);

// Writes csvText to `path` through a temporary file and a rename; raises
// FileNotSaved (platform/atomic_file.h) when that fails.
void writeCsvFile(const std::string& path, const std::vector<Row>& rows, bool withNew = false);

// The plain table of the command line (without "Neu"): the header row and one line per row, columns
// in fixed widths (counted in characters), numbers right-aligned, two spaces between columns, no
// trailing blanks. Amounts use `separator` between digit groups.
std::string plainTable(const std::vector<Row>& rows, const std::string& separator);

// Rows as tab-separated lines ending in '\n', as the window's cells show them,
// after the header line when `withHeader`; tabs and line breaks inside a value
// become spaces.
std::string tabSeparated(const std::vector<const Row*>& rows, const CellFormat& format,
                         bool withHeader = false);

} // namespace tarnvik::overview
