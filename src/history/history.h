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

#include "platform/errors.h"
#include "shoplog/lastlook.h"

#include <cstdint>
#include <functional>
#include <map>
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

// The sales one look at one log found new, to be booked: the cleaned lines
// [begin, end) of `text` (lines joined by '\n'; the part may start just after
// a '\n'), with the record of the look that found them. A line's amount is
// the shop log's rule (shoplog::lineAmount).
struct Booking {
    std::string account; // the account folder's name; empty when the log lies in none
    std::string charId;  // the character folder's name; empty for a log of no character
    std::string logKey;  // shoplog::lastLookKey of the log
    // The record the look measured the new part against: the one this store
    // gave for the log (none when it had none). A log whose record has moved
    // on since (another program booked it) is not booked again.
    std::optional<shoplog::LookRecord> expected;
    // The record of the previous look, which the lines [begin, end) are new
    // against: the same as `expected` unless the history was started afresh
    // since (it books then what is new since that look).
    std::optional<shoplog::LookRecord> since;
    shoplog::LookRecord next; // the record after this look
    Seen seen = Seen::Live;   // Live for a refresh while running, Between for the first look
                              // of this run (Before is chosen by the store for unknown logs)
    Time now = 0;
    std::shared_ptr<const shoplog::LogText> text;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Whether a look's bookings are booked after the look on a thread of their
// own: when their new lines come to at least `from` bytes, so that a first
// look at large logs does not hold the window back, and always while earlier
// bookings are still under way, so that a log's bookings keep the order of
// the looks.
bool bookInBackground(const std::vector<Booking>& bookings, std::size_t from, bool underWay);

// What a booking added.
struct Booked {
    std::string logKey;
    Seen seen = Seen::Live;
    std::int64_t sales = 0;
    std::int64_t credits = 0;
    bool skipped = false; // the log's record had moved on: nothing was booked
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

// What the store tells the window about the history file; the window words
// it in the language shown.
enum class Code {
    NotHistoryFile,       // no SQLite file, or another program's; left as it is
    NewerSchema,          // made by a newer version (`version`); left as it is
    FolderInPlace,        // a folder where the file belongs
    NoRegularFile,        // a pipe, device or the like where the file belongs
    FolderNotWritable,    // the folder (`detail`) takes no new files
    Locked,               // another program held it for the busy timeout at open
    LockedNow,            // the same at a later call; its sales are recorded next time
    ReadOnly,             // the file or its medium is write-protected
    RenamedAside,         // damaged; renamed to `detail` and a new one started
    DamagedNotRenamed,    // damaged and could not be renamed; left as it is
    Failed,               // SQLite refused otherwise, its own (English) reason in `detail`
    AmountOutOfRange,     // the log at `path` holds an amount above 2147483647: its
                          // sales are not recorded
    ForeignWalMovedAside, // a WAL of another database lay beside the history; renamed
                          // unchanged to `detail`, the history left as it is
    ForeignWalNotMoved,   // such a WAL that could not be renamed; both stay as they are
};

struct Message {
    Code code = Code::Failed;
    std::string path;   // the history file; for AmountOutOfRange the log
    std::string detail; // the folder, the name put aside or SQLite's reason (see Code)
    int version = 0;    // NewerSchema: the file's schema version
    int sqliteCode = 0; // Failed: SQLite's primary result code, for the window's words
    bool off = false;   // the history is switched off for this session
};

// The error the store raises. It is a tarnvik::Error, so every handler that
// shows errors catches it; what() names the code and path for logs and test
// output only, the window words message().
class StoreError : public Error {
  public:
    explicit StoreError(Message message);
    const Message& message() const { return message_; }

  private:
    Message message_;
};

// The history file beside the settings file whose path is given.
std::string historyPathBeside(std::string_view settingsFile);

// Its calls may come from several threads; they run one at a time.
class Store {
  public:
    // Opens (or creates) the history at `path`: WAL journal, busy timeout,
    // schema created or migrated. Raises StoreError for a file that is no
    // SQLite database, is corrupt (it is renamed aside with the time in its
    // name and a new one started: Code::RenamedAside), comes from a newer
    // schema, lies in a folder that cannot be written, is no regular file, or
    // stays locked. A file it refuses is not written, nor is its WAL. A WAL
    // beside the history that belongs to another database is renamed aside
    // with the time in its name and never played into the history
    // (Code::ForeignWalMovedAside). Files a program killed while it made the
    // history left beside it are removed. Never blocks on a FIFO or device.
    static std::unique_ptr<Store> open(const std::string& path);

    // As open(path), but a corrupt file or a WAL of another database is
    // renamed aside and the store returned, with what was done in `notices`
    // (none otherwise). The other faults raise as above.
    static std::unique_ptr<Store> open(const std::string& path, std::vector<Message>& notices);

    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Books the bookings in one transaction: each one's sales (one row per
    // cleaned line that holds an amount) and its log's record, so that a
    // refresh, a restart or a second program never books a sale twice. A log
    // the store has no record of books its sales as Seen::Before `now`; the
    // first look of a run books Seen::Between, from the log's last look on.
    // `cancelled`, when given, is asked first: a call it stops books nothing
    // (the logs keep their old record and are booked at a later look). With
    // `sales`, the booked sales are appended to it. Raises the error of a
    // locked or damaged file (a damaged one is renamed aside and a new one
    // started, as open does), and then books nothing.
    // `done`, when given, is set to the number of bookings committed.
    std::vector<Booked> book(const std::vector<Booking>& bookings,
                             const std::function<bool()>& cancelled = {},
                             std::vector<Sale>* sales = nullptr, std::size_t* done = nullptr);

    // Every log's record, by key.
    std::map<std::string, shoplog::LookRecord> records() const;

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
