// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Last look": how much of a character's sale log had been shown, so that the
// part the game appended since then can be told apart from what the user has
// already seen.
//
// A log is remembered by its size and a checksum of its last shown bytes (up
// to LookTailBytes before the remembered end). The game only ever appends to a
// log, so a log whose remembered tail is still in place has grown by what lies
// after it; a log that became shorter, or whose tail changed, was started
// afresh (or edited) and counts as wholly new. The rule itself, read from one
// reading of the log, is looks::newPart.

#include "shoplog/shoplog.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvik {
struct GameState;
}

namespace tarnvik::shoplog {

// How many bytes before the remembered end the checksum covers.
inline constexpr std::size_t LookTailBytes = 4096;

// What was shown of one log.
struct LookRecord {
    std::uint64_t size = 0;    // bytes of the log shown
    std::uint64_t tailSum = 0; // lookChecksum of its last min(size, LookTailBytes) bytes

    friend bool operator==(const LookRecord&, const LookRecord&) = default;
};

// 64-bit FNV-1a over the bytes. A fixed, tiny function that gives the same
// value on every platform and in every build, which is all a stored checksum
// needs; it only has to notice a log started afresh, not resist tampering.
std::uint64_t lookChecksum(std::string_view bytes) noexcept;

// What the new part of a log brings to the log view: the number of cleaned
// lines that come from it (the last `lines` lines of this log in the view), the
// number of those lines with a sale amount, and the sum of those amounts.
struct NewLines {
    std::size_t lines = 0;
    std::size_t sales = 0;
    std::int64_t credits = 0;

    friend bool operator==(const NewLines&, const NewLines&) = default;
};

// The key a log is remembered by: its path below the game's "Prefs" folder,
// account folder first, components joined by "/" (e.g.
// "acc1/50001/Playershoplog.html"). So the record stays valid when the game
// folder moves, and it covers logs "Alle" finds in folders of no known
// character as well. `logPath` is a path the scan or the folder search built
// under the game folder; a shorter path is its own key. Empty components (two
// separators in a row, as the search of "Alle" with no account chosen gives
// them) are no part of the key, so one log has one key however its path was
// built.
std::string lastLookKey(const GameState& state, const std::string& logPath);

// A key with the "/" of empty components left out, as lastLookKey makes it:
// records that older versions stored as "/acc1/…" read as "acc1/…".
std::string tidyLookKey(std::string_view key);

// The new lines of the logs one view shows one after another.
struct ShownNewLines {
    // Line ranges [first, end) of the view that are new, in the order added.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    NewLines total;
};

// What the view says about its new lines (UTF-8): "Keine neuen Verkäufe",
// "1 neuer Verkauf, X Credits" or "N neue Verkäufe, X Credits", X the money
// number with `separator` between the digit groups.
std::string newSalesNote(const NewLines& lines, std::string_view separator);

} // namespace tarnvik::shoplog
