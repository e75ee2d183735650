// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaning of a sale log written out one step after the other, as plainly
// as it can be put: the text up to a NUL byte is cut into lines at CR, LF and
// CR LF; each line loses every "<div indent=wrapped>", and what stands before
// each "</div>" of what is left is one cleaned line. The reader cleans in
// blocks with a fast scan; tests and the fuzz target compare it with this.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvik::testing {

inline std::vector<std::string> modelCleanedLines(std::string_view bytes) {
    const std::string_view wrapped = "<div indent=wrapped>";
    const std::string_view close = "</div>";
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(line);

    std::vector<std::string> pieces;
    for (const std::string& raw : lines) {
        std::string kept;
        std::size_t from = 0;
        for (std::size_t at; (at = raw.find(wrapped, from)) != std::string::npos;
             from = at + wrapped.size())
            kept += raw.substr(from, at - from);
        kept += raw.substr(from);
        from = 0;
        for (std::size_t at; (at = kept.find(close, from)) != std::string::npos;
             from = at + close.size())
            pieces.push_back(kept.substr(from, at - from));
    }
    return pieces;
}

} // namespace tarnvik::testing
