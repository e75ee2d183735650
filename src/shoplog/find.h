// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finding lines of the log view by a piece of their text, with the sum of the
// sale amounts of the lines found, so that the user learns what one item or
// one buyer brought in.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnvik::shoplog {

// The lines that hold the text looked for.
struct FindResult {
    std::vector<std::size_t> lines; // numbers of the matching lines, from 0, ascending
    std::int64_t sum = 0;           // sumAmounts of those lines (first amount of each)

    std::size_t count() const { return lines.size(); }
};

// Letter case as the find ignores it: the letters of Windows-1252, the code
// page of the logs, each upper-case letter mapped to its one lower-case
// partner (A-Z, À-Þ but ×, Š, Œ, Ž, Ÿ). Every other character, "ß" included,
// only matches itself; so do characters of UTF-16 text outside that set.
char foldCase(char c) noexcept;         // Windows-1252 bytes
char16_t foldCase(char16_t c) noexcept; // the same letters in UTF-16

// The lines of `text` (separated by '\n') that contain `needle` regardless of
// letter case, and the sum of their amounts. An empty needle, or one holding a
// line break, finds nothing. The whole text is searched in one pass with
// vector compares of the first and last character of the needle, so that a
// million lines take a few tens of milliseconds. An amount of a found line that
// does not fit 32 bits raises the conversion error, as the money labels do.
FindResult findLines(std::string_view text, std::string_view needle);
FindResult findLines(std::u16string_view text, std::u16string_view needle);

// findLines over Windows-1252 text for a UTF-16 needle, as the user types it:
// the needle is taken to the code page first. A needle holding a character the
// code page lacks cannot occur in the text and finds nothing.
FindResult findLinesCp1252(std::string_view text, std::u16string_view needle);

} // namespace tarnvik::shoplog
