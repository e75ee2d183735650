// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Looks at the shop logs. A look reads each log it is given once, as one
// snapshot of its bytes (up to the first NUL byte, as the view shows it), and
// takes from that snapshot everything the program tells about the log: the
// cleaned text for the view, the lines new since the last close (the marks),
// the sales new since the previous look (a notification), the sales the
// history books, and the log's next record. A sale the game writes while a
// look reads is in all of them or in none, and counts at the next look.
//
// How far each log has been seen is kept in one record per log (size and
// tail checksum, shoplog::LookRecord), held here for the run: at start it is
// the history's (which keeps it in the same transaction as the sales), or,
// when there is no history, the settings file's; the settings file gets it
// again at close.

#include "history/history.h"
#include "shoplog/lastlook.h"
#include "shoplog/shoplog.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvik::looks {

using shoplog::LookRecord;

// --- The rules --------------------------------------------------------------

// Whose a log is, by its key (shoplog::lastLookKey): a character's own log,
// "account/character/file", belongs to that character; any other log below an
// account ("account/file", or deeper, "account/character/folder/file")
// belongs to the account alone, so it counts for the account's "Alle" and
// for no character. A key without "/" belongs to no account.
struct Owner {
    std::string account;
    std::string charId;
    friend bool operator==(const Owner&, const Owner&) = default;
};
Owner ownerOf(std::string_view key);

// What a log's text holds that a record had not seen.
enum class Change {
    Unseen,    // no record: all of it
    Unchanged, // as it was seen: nothing
    Appended,  // grown after the seen part: the lines from there on, less the
               // pieces of a line the record cut that it had already seen
    Replaced,  // shorter (truncated), or other bytes before the seen end: all of it
    Ended,     // a NUL byte ends the text before the seen end while the file
               // still reaches it: the log was damaged in place, not started
               // afresh; nothing is new and the record stays
};

// Where the new part of one log begins, as a cleaned line of that log (0:
// the whole log is new; the log's line count: nothing is).
struct NewPart {
    Change change = Change::Unseen;
    std::size_t line = 0;
};

// The rule: the new part of the log read as `snap` against `record`, where
// `probe` is what the reading noted at the record's size (see
// shoplog::snapshotCleanedLogFile) and `logStart` the cleaned log's line
// count before this log was read (its probe's line numbers count from the
// start of the joined text).
NewPart newPart(const std::optional<LookRecord>& record, const shoplog::LogSnapshot& snap,
                const shoplog::SnapshotProbe* probe, std::size_t logStart, std::size_t logLines);

// The sales of the new part of a log read on its own (`tally` and `probe`
// count from the log's start), from the tallies of that one reading: all of
// the log's for Unseen and Replaced, none for Unchanged and Ended, and for
// Appended those after the start of the line the record cut, less the pieces
// of it the record had already seen. Raises the conversion error when the
// part needs the tally and the log holds an amount above 2147483647.
shoplog::SaleTotals newTotals(const NewPart& part, const shoplog::SnapshotProbe* probe,
                              const shoplog::SaleTally& tally);

// The record after a look: the text as read, unless the record stays (Ended).
LookRecord recordAfter(const std::optional<LookRecord>& record, Change change,
                       const shoplog::LogSnapshot& snap);

// The same rule over bytes in memory, read as a file is: the new part of the
// log `bytes` against `record`, and the record after it.
struct NewPartOfBytes {
    NewPart part;
    std::size_t lines = 0; // the cleaned lines of the log
    LookRecord next;
    // newTotals of the part; none when it raises the conversion error.
    std::optional<shoplog::SaleTotals> newSales;
};
NewPartOfBytes newPartOfBytes(const std::optional<LookRecord>& record, std::string_view bytes,
                              std::size_t blockSize = shoplog::LogBlockSize);

// --- A look -----------------------------------------------------------------

// A log to look at: where it is read from and its key.
struct LogToRead {
    std::string path;
    std::string key;
};

// What a look found in one log.
struct LogLook {
    std::string key;
    Owner owner;
    std::size_t firstLine = 0; // the log's lines in the joined text
    std::size_t lines = 0;
    std::size_t textBegin = 0; // its bytes in the joined text
    std::size_t textEnd = 0;
    NewPart sinceStart;    // against the record of the last close: the marks
    NewPart sincePrevious; // against the record of the previous look: sales to tell and book
    // A line new since the previous look holds an amount above 2147483647:
    // its sales are not told, and the history books none of them (a marked
    // line with one leaves the log's marks out).
    bool outOfRange = false;
};

// The sales among some new lines: how many, their sum and the first one's
// text (Windows-1252 bytes).
struct NewSales {
    std::size_t sales = 0;
    std::int64_t credits = 0;
    std::string firstSale;
    friend bool operator==(const NewSales&, const NewSales&) = default;
};

struct LookResult {
    // The view's text: the cleaned lines of every log, one after another,
    // with the tally of their sales kept while they were cleaned.
    std::shared_ptr<const shoplog::LogText> text;
    std::size_t lines = 0;
    shoplog::SaleTally tally;
    std::vector<LogLook> logs;
    // The marks: line ranges [first, end) of the joined text new since the
    // last close, and what they add up to.
    shoplog::ShownNewLines marks;
    // The sales new since the previous look, and the keys of the logs they are in.
    NewSales sold;
    std::vector<std::string> soldLogs;
    // What the history is to book (empty without a history).
    std::vector<history::Booking> bookings;
    // The keys of the logs whose new lines hold an amount above 2147483647.
    std::vector<std::string> outOfRange;
};

class Looks {
  public:
    // The records at start. With a history, its records are the records and
    // `settings` (the settings file's, written at the last close) only says
    // what had been shown then: the marks count from it where it has the log.
    // Without a history, the settings file's records are the records.
    void start(std::optional<std::map<std::string, LookRecord>> history,
               std::map<std::string, LookRecord> settings);

    // Reads the logs once each, in order. `now` is the time of the look;
    // `booking` whether the history books what is new. Raises the error of a
    // log that cannot be read ("Cannot open file …"); nothing changes then.
    LookResult look(const std::vector<LogToRead>& logs, history::Time now, bool booking);

    // The history could not book these: their records go back to what it
    // has, so a later look finds their sales again.
    void notBooked(const std::vector<history::Booking>& bookings);
    // The history was started afresh (a damaged file put aside): it has no
    // record of any log now, so the next bookings are measured against none
    // while the marks and what is told stay as they were.
    void historyStartedAfresh();

    // How far each log has been seen: the one record, for the settings file.
    const std::map<std::string, LookRecord>& records() const { return records_; }
    // What had been seen at the last close: what the marks count from.
    const std::map<std::string, LookRecord>& atStart() const { return atStart_; }

  private:
    std::map<std::string, LookRecord> records_;
    std::map<std::string, LookRecord> atStart_;
    std::set<std::string> looked_;     // logs looked at in this run
    std::set<std::string> historyHas_; // logs the history has a record of
};

// The sales among the cleaned lines [begin, end) of `text`; raises the
// conversion error for an amount above 2147483647.
NewSales salesIn(std::string_view text, std::size_t begin, std::size_t end);

// What is said about the logs of a look whose new lines hold an amount out of
// range (LookResult::outOfRange): one AmountOutOfRange message for each, with
// the path the log was read from.
std::vector<history::Message> outOfRangeNotes(const std::vector<LogToRead>& logs,
                                              const std::vector<std::string>& outOfRange);

// Where the sales of some logs (by key) are shown: the first log's account,
// with the character when every log is that one character's own log, else
// with none (the account's "Alle"). Nothing for no logs.
Owner ownerOfLogs(const std::vector<std::string>& keys);

} // namespace tarnvik::looks
