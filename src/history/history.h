// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sales history: every sale Tarnvik sees for the first time, with when it
// was seen, kept in an SQLite file beside the settings file so that income can
// be shown per day, week and month.
//
// The game's logs carry no date that can be relied on, so a sale's time is
// when Tarnvik first saw it:
//  - Live: a refresh while the program runs found it; exact to that refresh.
//  - Between: found at start; it was written some time between the log's last
//    look (a shown log is looked at whenever it changes, so for it that is
//    close to the previous close) and this start. Kept as that interval, not
//    as a made-up moment.
//  - Before: the first look at a log the history had no record of; the sale
//    was written some time before that look.
//
// The store keeps, per log, how far it has recorded it (size and tail
// checksum, as the last-look records do), inside the same transaction as the
// sales, so that refreshing a view, restarting the program or running two
// instances never counts a sale twice.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvik::history {

inline constexpr const char* FileName = "TarnvikVerlauf.sqlite";

// Seconds since 1970-01-01 00:00 UTC.
using Time = std::int64_t;

enum class Seen {
    Before,  // before `to`; `from` is 0
    Between, // some time in [from, to]
    Live,    // at `to` (== from)
};

// One sale as stored.
struct Sale {
    std::string account;
    std::string charId;
    std::string logKey; // the key of the log's last-look record
    std::string text;   // the cleaned log line, as the view shows it (Windows-1252 bytes)
    std::int64_t amount = 0;
    Seen seen = Seen::Live;
    Time from = 0;
    Time to = 0;
};

// What one look at one log found.
struct Look {
    std::string account;    // the account folder's name; empty when the log lies in none
    std::string charId;     // the character folder's name; empty when none
    std::string logKey;     // shoplog::lastLookKey of the log
    std::string path;       // where the log is read from now
    Seen seen = Seen::Live; // Live for a refresh while running, Between for the first look
                            // of this run (Before is chosen by the store for unknown logs)
    Time now = 0;
};

enum class Period { Day, Week, Month };

// Which sales a query covers.
struct Scope {
    std::optional<std::string> account; // none: all accounts
    std::optional<std::string> charId;  // with an account: that account's character
};

// The income of one day, ISO week (Monday first) or month, in local time.
struct Bucket {
    Time start = 0; // local midnight of the bucket's first day, as UTC seconds
    int year = 0;   // local calendar year of the start; for weeks the ISO week-numbering year
    int month = 0;  // 1..12 of the start (weeks: month of their Monday)
    int day = 0;    // 1..31 of the start
    int week = 0;   // ISO week number for Period::Week, else 0
    std::int64_t income = 0;
    std::int64_t sales = 0;
    // Sales found at start whose interval spans more than one local day: they
    // are counted in the bucket of the day they were found (`to`).
    std::int64_t spanning = 0;
};

// The account and character id of a log by its key ("acc1/50001/…"): the
// first component and, when a file lies below it, the second; empty parts
// when the key has none.
std::pair<std::string, std::string> ownerOfKey(std::string_view logKey);

// The history file beside the settings file whose path is given.
std::string historyPathBeside(std::string_view settingsFile);

class Store {
  public:
    // Opens (or creates) the history at `path`: WAL journal, busy timeout,
    // schema created or migrated. Raises tarnvik::Error with a German text for
    // a file that is no SQLite database, is corrupt (it is renamed aside with
    // the time in its name and a new one started: the text says so), comes
    // from a newer schema, lies in a folder that cannot be written, is no
    // regular file, or stays locked. A file it refuses is not written, nor
    // is its WAL. A WAL beside the history that belongs to another database
    // is renamed aside with the time in its name, never played into the
    // history, and the text says so too. Files a program killed while it
    // made the history left beside it are removed. Never blocks on a FIFO or
    // device.
    static std::unique_ptr<Store> open(const std::string& path);

    // As open(path), but a corrupt file or a WAL of another database is
    // renamed aside and the store returned, with the text that says so in
    // `notice` (empty otherwise). The other faults raise as above.
    static std::unique_ptr<Store> open(const std::string& path, std::string& notice);

    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Records the sales of the part of the log the history has not recorded
    // yet, in one transaction, and returns them (empty when there are none).
    // The new part is found as the last-look records find it: appended lines
    // only; a log started afresh or replaced counts its lines as new. A log
    // the store has no record of stores its sales as Seen::Before `now`.
    // The text of the log ends at its first NUL byte. Amounts are 64-bit;
    // a digit run beyond them raises the conversion error and nothing of the
    // call is kept. A sale in a line the game has not finished (no line
    // break yet) is recorded now and not again when the line is finished. A
    // log that is missing or no regular file is not looked at: its record
    // stays. Raises the German error of a locked or damaged file (a damaged
    // one is renamed aside and a new one started, as open does).
    std::vector<Sale> record(const Look& look);

    // Several looks in one transaction (a view of "Alle").
    std::vector<Sale> record(const std::vector<Look>& looks);

    // Notes that the program closes now (see lastClosed). The next start's
    // Between interval of a log begins at the log's own last look: a log that
    // was not in view until the close may have grown before it, so the close
    // alone would make the interval too short.
    void markClosed(Time now);
    // The time markClosed stored last; nothing before the first close.
    std::optional<Time> lastClosed() const;

    // Income per bucket for the sales whose `to` lies in [from, until), in
    // local time (the process's time zone), oldest first; buckets without
    // sales are included, so a chart has one bar per bucket.
    std::vector<Bucket> income(Period period, const Scope& scope, Time from, Time until) const;

    // The accounts and, per account, the character ids the history holds, sorted.
    std::vector<std::pair<std::string, std::vector<std::string>>> owners() const;

  private:
    struct Impl;
    explicit Store(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// Local calendar helpers for periods (the process's time zone).
// The start of the bucket holding `t`.
Time bucketStart(Period period, Time t);
// The start of the bucket `count` buckets after (or before, negative) the one starting at `start`.
Time addBuckets(Period period, Time start, int count);

} // namespace tarnvik::history
