// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/table_text.h"

#include "platform/atomic_file.h"

#include <algorithm>
#include <array>

namespace tarnvik::overview {

namespace {

// Turns overview rows into three text forms, all built from the same cellText and columnHeader
// calls. The CSV path quotes awkward values and keeps their line breaks, while the plain table and
// the tab-separated text have no quoting and flatten each cell instead. The column arrays fix the
// order of header and cells alike, so the two stay matched. The plain table needs two passes,
// since no line can be padded before the widest cell of each column is known.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

constexpr std::array<Column, ColumnCount> AllColumns = {
    Column::Account, Column::Character, Column::Id,      Column::Lines, Column::Sales,
    Column::Income,  Column::New,       Column::Changed, Column::Error};
// The command line's columns: it shows no log to the user, so nothing is new
// against a last look there.
constexpr std::array<Column, ColumnCount - 1> SummaryColumns = {
    Column::Account, Column::Character, Column::Id,      Column::Lines,
    Column::Sales,   Column::Income,    Column::Changed, Column::Error};

bool isFormulaStart(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// The apostrophe goes in before the quoting test, so it ends up inside the quotes: the text =a;b
// is written as "'=a;b". With `text` false a leading minus stays the first character, as a number
// needs.
void appendCsvValue(std::string& out, std::string value, bool text) {
    if (text && !value.empty() && isFormulaStart(value.front()))
        value.insert(value.begin(), '\'');
    if (value.find_first_of(";\"\r\n") == std::string::npos) {
        out += value;
        return;
    }
    out.push_back('"');
    for (const char c : value) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t characters(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx: "ü" is C3 BC, so only C3 counts and the result is
    // 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string flattened(std::string value) {
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
        ' ');
    return value;
}

template <std::size_t N>
std::string csvOf(const std::vector<Row>& rows, const std::array<Column, N>& columns) {
    std::string out(ByteOrderMark);
    for (const Column column : columns) {
        // Comparing with the first column works as a position test only while no column occurs
        // twice in the array.
        if (column != columns.front())
            out.push_back(';');
        appendCsvValue(out, std::string(columnHeader(column)), true);
    }
    out += "\r\n";
    CellFormat format;
    format.noDate = "";
    for (const Row& row : rows) {
        for (const Column column : columns) {
            if (column != columns.front())
                out.push_back(';');
            // Changed is exempted by name because it needs no apostrophe although it is not a
            // number column.
            const bool text = !isNumberColumn(column) && column != Column::Changed;
            appendCsvValue(out, cellText(row, column, format), text);
        }
        out += "\r\n";
    }
    return out;
}

} // namespace

std::string csvText(const std::vector<Row>& rows, bool withNew) {
    return withNew ? csvOf(rows, AllColumns) : csvOf(rows, SummaryColumns);
}

void writeCsvFile(const std::string& path, const std::vector<Row>& rows, bool withNew) {
    // The whole text is built in memory before the file is touched.
    writeFileAtomically(path, csvText(rows, withNew));
}

std::string plainTable(const std::vector<Row>& rows, const std::string& separator) {
    CellFormat format;
    format.separator = separator;
    std::vector<std::array<std::string, SummaryColumns.size()>> cells;
    cells.reserve(rows.size() + 1);
    std::array<std::string, SummaryColumns.size()> header;
    for (std::size_t c = 0; c < SummaryColumns.size(); ++c)
        header[c] = std::string(columnHeader(SummaryColumns[c]));
    cells.push_back(std::move(header));
    for (const Row& row : rows) {
        std::array<std::string, SummaryColumns.size()> line;
        // Flattening comes before measuring, so a row stays on one line and the widths fit what is
        // printed.
        for (std::size_t c = 0; c < SummaryColumns.size(); ++c)
            line[c] = flattened(cellText(row, SummaryColumns[c], format));
        cells.push_back(std::move(line));
    }
    std::array<std::size_t, SummaryColumns.size()> widths{};
    for (const auto& line : cells)
        for (std::size_t c = 0; c < SummaryColumns.size(); ++c)
            widths[c] = std::max(widths[c], characters(line[c]));

    std::string out;
    for (const auto& line : cells) {
        std::string text;
        for (std::size_t c = 0; c < SummaryColumns.size(); ++c) {
            if (c > 0)
                text += "  ";
            // This cannot wrap below zero, as widths[c] is the maximum over these same cells,
            // header included. A width of 6 and the value 42 give 4 blanks.
            const std::size_t pad = widths[c] - characters(line[c]);
            if (isNumberColumn(SummaryColumns[c])) {
                text.append(pad, ' ');
                text += line[c];
            } else {
                text += line[c];
                text.append(pad, ' ');
            }
        }
        // In a line of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole line is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        out += text;
        out.push_back('\n');
    }
    return out;
}

std::string tabSeparated(const std::vector<const Row*>& rows, const CellFormat& format,
                         bool withHeader) {
    std::string out;
    if (withHeader) {
        for (std::size_t c = 0; c < ColumnCount; ++c) {
            if (c > 0)
                out.push_back('\t');
            out += columnHeader(AllColumns[c]);
        }
        out.push_back('\n');
    }
    // The pointers must not be null, and their order is the order of the lines.
    for (const Row* row : rows) {
        for (std::size_t c = 0; c < ColumnCount; ++c) {
            if (c > 0)
                out.push_back('\t');
            out += flattened(cellText(*row, AllColumns[c], format));
        }
        out.push_back('\n');
    }
    return out;
}

} // namespace tarnvik::overview
