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
// afresh (or edited) and counts as wholly new.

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

// The record of a log whose bytes `bytes` are being shown now.
LookRecord lookAt(std::string_view bytes) noexcept;

// The record of a log file as it is on disk now, read from its size and its
// last bytes only. A missing file gives the record of an empty log. A file
// that is not a regular file (a pipe, a device) is not read and also gives the
// record of an empty log, so this never blocks. A file that exists but cannot
// be read raises "Cannot open file "<path>". <reason>".
LookRecord lookAtFile(const std::string& path);

// Where the new part of a log begins, compared with its record.
struct NewPart {
    enum class Kind {
        Unseen,    // no record: the whole log is new
        Unchanged, // the log is as it was shown: nothing is new
        Appended,  // bytes were added after the shown part
        Replaced,  // shorter than shown, or changed before the shown end: wholly new
    };
    Kind kind = Kind::Unseen;
    std::size_t offset = 0; // first new byte; the log's size when nothing is new
};

NewPart findNewPart(const std::optional<LookRecord>& seen, std::string_view bytes) noexcept;

// What the new part of a log brings to the log view: the number of cleaned
// lines that come from it (the last `lines` lines of this log in the view), the
// number of those lines with a sale amount, and the sum of those amounts.
struct NewLines {
    std::size_t lines = 0;
    std::size_t sales = 0;
    std::int64_t credits = 0;

    friend bool operator==(const NewLines&, const NewLines&) = default;
};

// The cleaned lines of `bytes` that come from the bytes at and after
// `offset`. A log line that the offset cuts (the shown part ended within an
// unfinished line) belongs to the new part as a whole, so do its pieces. The
// text ends at its first NUL byte, as the log view reads it. Raises the
// conversion error for an amount that does not fit 32 bits.
NewLines newLinesFrom(std::string_view bytes, std::size_t offset);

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

// findNewPart and newLinesFrom in one.
NewLines newSinceLastLook(const std::optional<LookRecord>& seen, std::string_view bytes);

// The count of the cleaned lines `cleaned` (separated by '\n') that hold an
// amount and the sum of those amounts; `lines` is taken as the line count.
NewLines summarizeCleaned(std::string_view cleaned, std::size_t lines);

// The new part of a log file compared with its record, read from the file's
// end only: the bytes of the remembered tail and what follows it. For a log
// that is unseen or replaced `appended` stays empty (the caller has the
// figures of the whole log, which then are all new); for an appended log it
// holds the lines of the appended part, the same as newLinesFrom gives over
// the whole file. The remembered tail is compared first; only then is the
// rest read, in blocks of `blockSize` bytes, never held whole. A log line the
// remembered end cuts is new as a whole; when the tail holds no line break
// before that end the file is searched backwards for where the line begins.
// The text ends at its first NUL byte, as the view reads it: when the new
// part holds lines, the log before it is checked for one. A missing file, or
// one that is no regular file, reads as an empty log. Raises "Cannot open
// file" as lookAtFile does, and the conversion error of newLinesFrom.
struct FileNewPart {
    NewPart::Kind kind = NewPart::Kind::Unseen;
    NewLines appended;
};
FileNewPart newPartOfFile(const std::optional<LookRecord>& seen, const std::string& path,
                          std::size_t blockSize = LogBlockSize);

// The new lines of the logs one view shows one after another.
struct ShownNewLines {
    // Line ranges [first, end) of the view that are new, in the order added.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    NewLines total;
};

// Adds a log the view shows: read from `path`, cleaned to `cleaned` (its
// `lines` lines, separated by '\n'), from line `firstLine` of the view on.
// An unseen or replaced log is new as a whole; of an appended one the last
// lines are, as many as its appended part gave (never more than the log has
// in the view, should the file have changed between the two reads).
// `totals`, when given, are the sales of `cleaned` as the cleaning tallied
// them (sumAndCountAmounts of it), so a log new as a whole is not summed again.
void addShownLog(ShownNewLines& out, const std::optional<LookRecord>& seen, const std::string& path,
                 std::string_view cleaned, std::size_t firstLine, std::size_t lines,
                 const std::optional<SaleTotals>& totals = std::nullopt);

// The sales among the new lines of a log: how many, their sum and the text
// of the first one (the cleaned line, Windows-1252 bytes; empty when none).
struct NewSales {
    std::size_t sales = 0;
    std::int64_t credits = 0;
    std::string firstSale;

    friend bool operator==(const NewSales&, const NewSales&) = default;
};

// The sales in the last `newLines` lines of the cleaned lines `cleaned`
// (separated by '\n'; a '\n' in front, as a log joined to others has it,
// starts no line of its own). Raises the conversion error for an amount
// that does not fit 32 bits.
NewSales salesOfLastLines(std::string_view cleaned, std::size_t newLines);

// The sales of a log the view shows now that are new against `seen`, the
// record of an earlier look: the log read from `path` and cleaned to
// `cleaned` (its `lines` lines, perhaps after a '\n' that joins it to the
// logs before it in the view). The new lines are the ones addShownLog marks
// against the same record: all of an unseen or replaced log, the appended
// ones of a grown log. Raises as newPartOfFile does.
NewSales newSalesOfShownLog(const std::optional<LookRecord>& seen, const std::string& path,
                            std::string_view cleaned, std::size_t lines);

// Adds the sales of one more log: counts and sums add up, the first sale
// stays the first.
void addNewSales(NewSales& total, const NewSales& more);

// What the view says about its new lines (UTF-8): "Keine neuen Verkäufe",
// "1 neuer Verkauf, X Credits" or "N neue Verkäufe, X Credits", X the money
// number with `separator` between the digit groups.
std::string newSalesNote(const NewLines& lines, std::string_view separator);

} // namespace tarnvik::shoplog
