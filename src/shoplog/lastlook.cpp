// SPDX-License-Identifier: GPL-3.0-or-later
#include "shoplog/lastlook.h"

#include "gamedata/gamedata.h"
#include "shoplog/money.h"

namespace tarnvik::shoplog {

// Checksum, key and note for a log's last look share no state; lastLookKey passes its joined path
// through tidyLookKey, so stored and fresh keys match.
std::uint64_t lookChecksum(std::string_view bytes) noexcept {
    std::uint64_t hash = 14695981039346656037u; // FNV-1a 64 offset basis
    for (const char c : bytes) {
        // Without the cast a negative char would sign-extend into the upper bits; RangeChecksum
        // must keep the same steps.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211u; // FNV-1a 64 prime
    }
    return hash;
}

std::string lastLookKey(const GameState& state, const std::string& logPath) {
    const std::vector<std::string> parts = splitPath(logPath);
    // Clamped before use, as a negative sum cast to size_t would become a huge index.
    const auto first = static_cast<std::size_t>(std::max(state.PrefsPos + 2, 0));
    if (first >= parts.size())
        return logPath;
    std::string key = parts[first];
    for (std::size_t i = first + 1; i < parts.size(); ++i)
        key += '/' + parts[i];
    return tidyLookKey(key);
}

std::string tidyLookKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (const char c : key)
        if (c != '/' || (!out.empty() && out.back() != '/'))
            out += c;
    // Runs are already collapsed, so one pop is enough: "/a//b/" is "a/b/" here.
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

std::string newSalesNote(const NewLines& lines, std::string_view separator) {
    // One sale of amount 0 still reads "1 neuer Verkauf, 0 Credits".
    if (lines.sales == 0 && lines.credits == 0)
        return "Keine neuen Verk\u00e4ufe";
    const std::string credits =
        moneyNumber(static_cast<long double>(lines.credits), separator) + " Credits";
    if (lines.sales == 1)
        return "1 neuer Verkauf, " + credits;
    return std::to_string(lines.sales) + " neue Verk\u00e4ufe, " + credits;
}

} // namespace tarnvik::shoplog
