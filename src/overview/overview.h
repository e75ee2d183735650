// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The overview of every shop: one row per character of the account table with
// the figures of its sale log, a total row per account and a grand total row.
// Reading the logs is a plain function with a cancel flag and a progress
// callback, so a window can run it on another thread; results are kept per
// log file so that unchanged logs are not read again.

#include "gamedata/tables.h"
#include "shoplog/lastlook.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnvik::overview {

// The columns in the order they are shown. A new column goes before
// ColumnCount and gets its header, cell texts and order in overview.cpp.
enum class Column {
    Account,
    Character,
    Id,
    Lines,
    Sales,
    Income,
    New, // income of the lines added since the last close
    Changed,
    Error,
    ColumnCount
};
inline constexpr std::size_t ColumnCount = static_cast<std::size_t>(Column::ColumnCount);

// The German header of a column (UTF-8).
std::string_view columnHeader(Column column);
// Whether a column holds numbers (shown right-aligned).
bool isNumberColumn(Column column);

// What a character's sale log gave.
struct LogFigures {
    enum class State { Missing, Read, Failed };
    State state = State::Missing;
    std::uint64_t lines = 0; // cleaned log lines, as the log view shows them
    std::uint64_t sales = 0; // lines that hold an amount
    std::int64_t income = 0; // sum of the amounts
    // Sum of the amounts of the lines added since the last look (see
    // LastLookOf); the whole income of a log never looked at or replaced.
    std::int64_t newIncome = 0;
    // The file's last change in nanoseconds since 1970 (UTC); none without a file.
    std::optional<std::int64_t> modified;
    std::string error; // why the log could not be read (State::Failed)
};

enum class RowKind { Character, AccountTotal, GrandTotal };

struct Row {
    RowKind kind = RowKind::Character;
    std::string account;      // the account's folder name, as stored (not converted)
    std::string label;        // the character's display label, as stored
    std::string id;           // the character's folder name
    LogFigures figures;       // totals: the sums over the character rows
    std::size_t failed = 0;   // totals: how many logs could not be read
    std::size_t position = 0; // place in the unsorted table
};

// What the overview lists, in table order: the used accounts (hidden ones
// only with `includeHidden`) and the sale log path of each of their used
// character slots.
struct CharacterLog {
    std::string account;
    std::string label;
    std::string id;
    std::string path;
};
struct OverviewPlan {
    std::vector<std::string> accounts;
    std::vector<CharacterLog> logs;
};
OverviewPlan planOverview(const GameState& state, bool includeHidden);

// The record of what had been shown of a log at the last close, by the path
// of the log's file (as found, letter case resolved); none when never shown.
// Called from the reading thread: it must only read what it holds.
using LastLookOf = std::function<std::optional<shoplog::LookRecord>(const std::string& file)>;

// What the new income of figures was counted against: no record asked for
// (nothing counts as new), or the log's record (none: never shown).
struct NewCountedFrom {
    bool asked = false;
    std::optional<shoplog::LookRecord> record;
    friend bool operator==(const NewCountedFrom&, const NewCountedFrom&) = default;
};

// Results per log file, keyed by path, size and modification time, so that an
// unchanged log is not read again. The new income is kept with the record it
// was counted against, so an unchanged log asked against the same record (the
// records of the last close stay the same for a session) is not read again
// either. Safe to use from several threads.
class LogCache {
  public:
    // The figures kept for the file, when its size and time still match and
    // its new income was counted against `from`.
    std::optional<LogFigures> find(const std::string& path, std::int64_t size,
                                   std::int64_t modified, const NewCountedFrom& from) const;
    void store(const std::string& path, std::int64_t size, std::int64_t modified,
               const NewCountedFrom& from, const LogFigures& figures);
    std::size_t size() const;

  private:
    struct Entry {
        std::int64_t size;
        std::int64_t modified;
        NewCountedFrom from;
        LogFigures figures;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// Reads one log with the program's log pipeline: the existence test of the
// log view (the name matched ignoring letter case, folders are no log), the
// line cleaning, and the sum and count of the amounts. A log that cannot be
// read, or holds an amount that does not fit, gives State::Failed with the
// error text. Only regular files are read: a pipe or device would block or
// never end. `cache` may be null.
//
// With `lastLook`, newIncome is the income of the lines added since the log's
// record, by the rule of looks::newPart, from the same one reading of the
// log: the figures and the new income cannot disagree.
LogFigures readLogFigures(const std::string& path, LogCache* cache,
                          const LastLookOf& lastLook = {});

// Called after each log with the number read so far and the number in all.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// The figures of every log, in the order given. Stops early when `cancel`
// becomes true; then nothing is returned.
std::optional<std::vector<LogFigures>> readAllLogFigures(const std::vector<CharacterLog>& logs,
                                                         LogCache* cache,
                                                         const std::atomic<bool>& cancel,
                                                         const Progress& progress = {},
                                                         const LastLookOf& lastLook = {});

// The table: character rows in table order, then one total row per account
// of the plan (also for an account without characters) in account order,
// then the grand total row. `figures` holds one entry per log of the plan.
std::vector<Row> buildRows(const OverviewPlan& plan, const std::vector<LogFigures>& figures);

// planOverview, readAllLogFigures and buildRows in one.
std::optional<std::vector<Row>> readOverview(const GameState& state, bool includeHidden,
                                             LogCache* cache, const std::atomic<bool>& cancel,
                                             const Progress& progress = {},
                                             const LastLookOf& lastLook = {});

// Sorts the rows by a column: the character rows among themselves and the
// account total rows among themselves, so the totals stay at the bottom and
// the grand total last. Numbers sort as numbers (an unreadable log below 0),
// times as times (no file first), text by its UTF-8 form with ASCII letter
// case ignored and then byte by byte — the same order in the window, the CSV
// file and on the command line, whatever the locale. Equal rows keep their
// table order. No column (std::nullopt) restores the table order.
void sortRows(std::vector<Row>& rows, std::optional<Column> column, bool descending);

// Text of names read from the settings file or the folder tree as UTF-8:
// valid UTF-8 stays, anything else is read as Windows-1252.
std::string toUtf8(std::string_view bytes);

// The label total rows show in the character column, and the grand total's
// text in the account column.
inline constexpr std::string_view AccountTotalLabel = "Summe";
inline constexpr std::string_view GrandTotalLabel = "Gesamt";
// The date of a row without a log.
inline constexpr std::string_view NoDate = "\u2014";

// How a cell is written.
struct CellFormat {
    std::string separator; // thousands separator of amounts; empty for plain digits
    std::string_view noDate = NoDate;
    // Counts (lines, sales) with the amounts' separator too, as the window
    // shows them; files and the command line keep plain digits.
    bool groupCounts = false;
    // Times as the window shows them, "15.12.2026 16:22", instead of
    // "2026-12-15 16:22:05".
    bool germanTimes = false;
};

// The text of a cell (UTF-8). Counts are plain digits (or grouped, see
// CellFormat), the income is the money text's number without padding, the
// time is local "YYYY-MM-DD HH:MM:SS" (or "DD.MM.YYYY HH:MM"). The figures of
// an unreadable log are empty.
std::string cellText(const Row& row, Column column, const CellFormat& format);

// "YYYY-MM-DD HH:MM:SS" in local time for nanoseconds since 1970.
std::string isoLocalTime(std::int64_t nanoseconds);
// "DD.MM.YYYY HH:MM" in local time, the one form of date the windows show,
// whatever the locale.
std::string germanLocalTime(std::int64_t nanoseconds);

// Whether `path` has a log the overview reads, found as readLogFigures finds
// it (name matched ignoring letter case, a folder is no log).
bool hasLogFile(const std::string& path);

} // namespace tarnvik::overview
