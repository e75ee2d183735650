// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history.h"

#include "platform/errors.h"
#include "platform/file_replace.h"
#include "platform/filesystem.h"
#include "platform/native_io.h"
#include "shoplog/lastlook.h"
#include "shoplog/shoplog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace tarnvik::history {

namespace {

// The file's own mark in the SQLite header ("Tvrl"), so that another
// program's SQLite file is told apart from an empty one.
constexpr int ApplicationId = 0x5476726C;

// How long a write waits for another Tarnvik that holds the file.
constexpr int BusyTimeoutMs = 2000;

// The schema, one step per version: Steps[n] takes a file of version n to
// version n + 1. A file of version 0 is new. Sales are kept in time order
// (by `to`) without a separate index, so a period is one range of the table
// and each sale costs its row alone; text is stored as bytes (the log's code
// page, not UTF-8).
constexpr const char* Steps[] = {
    // 0 -> 1
    "CREATE TABLE meta(name TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    // Per log: how far it has been recorded (as the last-look records keep
    // it), where its unfinished last line begins and how many of that line's
    // sales are recorded already, whether its text ended at a NUL byte, when
    // it was last looked at, and how many sales it has given.
    "CREATE TABLE logs(id INTEGER PRIMARY KEY, key BLOB NOT NULL UNIQUE,"
    " account BLOB NOT NULL, char_id BLOB NOT NULL, size INTEGER NOT NULL,"
    " tail_sum INTEGER NOT NULL, line_start INTEGER NOT NULL, held INTEGER NOT NULL,"
    " ended INTEGER NOT NULL, looked INTEGER NOT NULL, sales INTEGER NOT NULL);"
    "CREATE INDEX logs_by_owner ON logs(account, char_id);"
    // id: the time the sale was seen (`to`) times 2^21 plus its number among
    // the sales seen in that second. seen: 0 Before, 1 Between, 2 Live.
    "CREATE TABLE sales(id INTEGER PRIMARY KEY, log INTEGER NOT NULL, seen INTEGER NOT NULL,"
    " \"from\" INTEGER NOT NULL, amount INTEGER NOT NULL, text BLOB NOT NULL);",
    // 1 -> 2
    // id: `to` times 2^31 plus the sale's number in that second (see
    // SecondBits), so the table stays in time order without an index of its
    // own and a start's sales are appended to it; the sales of version 1
    // are numbered anew in the same order.
    "CREATE TABLE sales_v2(id INTEGER PRIMARY KEY, log INTEGER NOT NULL, seen INTEGER NOT NULL,"
    " \"from\" INTEGER NOT NULL, amount INTEGER NOT NULL, text BLOB NOT NULL);"
    "INSERT INTO sales_v2(id, log, seen, \"from\", amount, text)"
    " SELECT ((id >> 21) << 31) + (id & 2097151), log, seen, \"from\", amount, text"
    " FROM sales ORDER BY id;"
    "DROP TABLE sales;"
    "ALTER TABLE sales_v2 RENAME TO sales;"
    // Totals of the sales per quarter hour of `to` (slot: its start) and
    // `since`, so that income() adds up a day from a few rows instead of
    // reading its sales: per log, per account and over all logs. A local
    // day that begins at a quarter hour (as in the zones in use) is a range
    // of slots; a sale of a slot in such a day spans more than its day
    // exactly when its `since` lies before the day. `since`: the quarter
    // hour of `from` where it lies before the slot, else the slot; no
    // earlier than two days before the slot, longer than any day (a sale
    // found before the log's first look counts as from then).
    "CREATE TABLE totals_log(log INTEGER NOT NULL, slot INTEGER NOT NULL, since INTEGER NOT NULL,"
    " sales INTEGER NOT NULL, income INTEGER NOT NULL, PRIMARY KEY(log, slot, since))"
    " WITHOUT ROWID;"
    "CREATE TABLE totals_account(account BLOB NOT NULL, slot INTEGER NOT NULL,"
    " since INTEGER NOT NULL, sales INTEGER NOT NULL, income INTEGER NOT NULL,"
    " PRIMARY KEY(account, slot, since)) WITHOUT ROWID;"
    "CREATE TABLE totals_all(slot INTEGER NOT NULL, since INTEGER NOT NULL,"
    " sales INTEGER NOT NULL, income INTEGER NOT NULL, PRIMARY KEY(slot, since)) WITHOUT ROWID;"
    "INSERT INTO totals_log(log, slot, since, sales, income)"
    " SELECT log, slot, CASE WHEN seen = 0 THEN slot - 172800 ELSE max(slot - 172800,"
    " min(\"from\", slot) - ((min(\"from\", slot) % 900) + 900) % 900) END AS since,"
    " count(*), sum(amount)"
    " FROM (SELECT (id >> 31) - (((id >> 31) % 900) + 900) % 900 AS slot, log, seen, \"from\","
    " amount FROM sales) GROUP BY log, slot, since;"
    "INSERT INTO totals_account(account, slot, since, sales, income)"
    " SELECT logs.account, slot, since, sum(totals_log.sales), sum(income)"
    " FROM totals_log JOIN logs ON logs.id = totals_log.log GROUP BY logs.account, slot, since;"
    "INSERT INTO totals_all(slot, since, sales, income)"
    " SELECT slot, since, sum(sales), sum(income) FROM totals_account GROUP BY slot, since;",
};
constexpr int SchemaVersion = static_cast<int>(std::size(Steps));

// Sales ids per second (see the table of sales): 2^31 sales in one second
// need a log text of at least 12 GiB (six bytes a line), far more than a
// look holds in memory, and `to` keeps its range up to February 2106 (times
// of sales lie within +-SecondsLimit, so that no id leaves 64 bits).
constexpr int SecondBits = 31;
constexpr std::int64_t PerSecond = std::int64_t{1} << SecondBits;
constexpr Time SecondsLimit = (Time{1} << (63 - SecondBits)) - 1;
constexpr std::int64_t firstId(Time t) {
    return t * PerSecond;
}

// The totals' slot: a quarter hour, the finest step of the zones' offsets in use.
constexpr Time SlotSeconds = 900;
constexpr Time slotOf(Time t) {
    return t - ((t % SlotSeconds) + SlotSeconds) % SlotSeconds;
}
// How far before its slot a total's `since` is told apart: more than any day.
constexpr Time SinceReach = 2 * 86400;
// The `since` of the totals for sales of `kind` seen at `to` with `from`.
constexpr Time sinceOf(Seen kind, Time from, Time to) {
    const Time slot = slotOf(to);
    if (kind == Seen::Before)
        return slot - SinceReach;
    return std::max(slot - SinceReach, slotOf(std::min(from, slot)));
}

// --- What the store raises ---------------------------------------------

StoreError storeError(Code code, const std::string& path, bool off, std::string detail = {},
                      int version = 0) {
    Message message;
    message.code = code;
    message.path = path;
    message.detail = std::move(detail);
    message.version = version;
    message.off = off;
    return StoreError(std::move(message));
}

// The faults that switch the history off: after them at open the window goes
// on without it.
StoreError notHistoryFile(const std::string& path) {
    return storeError(Code::NotHistoryFile, path, true);
}
StoreError newerSchema(const std::string& path, int version) {
    return storeError(Code::NewerSchema, path, true, {}, version);
}
StoreError folderInPlace(const std::string& path) {
    return storeError(Code::FolderInPlace, path, true);
}
StoreError noRegularFile(const std::string& path) {
    return storeError(Code::NoRegularFile, path, true);
}
StoreError folderNotWritable(const std::string& folder, const std::string& path) {
    return storeError(Code::FolderNotWritable, path, true, folder);
}
StoreError locked(const std::string& path) {
    return storeError(Code::Locked, path, true);
}
StoreError readOnlyFile(const std::string& path) {
    return storeError(Code::ReadOnly, path, true);
}
StoreError damagedNotRenamed(const std::string& path) {
    return storeError(Code::DamagedNotRenamed, path, true);
}
// The faults after which the store goes on.
StoreError lockedNow(const std::string& path) {
    return storeError(Code::LockedNow, path, false);
}
StoreError renamedAside(const std::string& path, const std::string& aside) {
    return storeError(Code::RenamedAside, path, false, aside);
}
StoreError failed(const std::string& path, int sqliteCode, const std::string& why) {
    Message message;
    message.code = Code::Failed;
    message.path = path;
    message.detail = why;
    message.sqliteCode = sqliteCode;
    return StoreError(std::move(message));
}

const char* codeName(Code code) {
    switch (code) {
    case Code::NotHistoryFile:
        return "not a history file";
    case Code::NewerSchema:
        return "newer schema";
    case Code::FolderInPlace:
        return "folder in place";
    case Code::NoRegularFile:
        return "no regular file";
    case Code::FolderNotWritable:
        return "folder not writable";
    case Code::Locked:
        return "locked";
    case Code::LockedNow:
        return "locked now";
    case Code::ReadOnly:
        return "read-only";
    case Code::RenamedAside:
        return "renamed aside";
    case Code::DamagedNotRenamed:
        return "damaged, not renamed";
    case Code::Failed:
        return "failed";
    case Code::AmountOutOfRange:
        return "amount out of range";
    case Code::ForeignWalMovedAside:
        return "a WAL of another database moved aside";
    case Code::ForeignWalNotMoved:
        return "a WAL of another database could not be moved aside";
    }
    return "?";
}

// --- SQLite in small wrappers -------------------------------------------

// A failed SQLite call; turned into a StoreError where the store's functions
// return.
struct SqlFailure {
    int code = 0; // primary result code
    std::string message;
};

bool isCorrupt(int code) {
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}
bool isBusy(int code) {
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

[[noreturn]] void fail(sqlite3* db, int rc) {
    throw SqlFailure{rc & 0xFF, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
}

void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK)
        fail(db, rc);
}

void exec(sqlite3* db, const char* sql) {
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        check(db, sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Clears the last run; binds start over.
    Statement& reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return *this;
    }
    Statement& bind(int at, std::int64_t value) {
        check(db_, sqlite3_bind_int64(stmt_, at, value));
        return *this;
    }
    Statement& bind(int at, std::string_view bytes) {
        // A zero-length blob, not NULL, for empty text.
        check(db_, sqlite3_bind_blob64(stmt_, at, bytes.empty() ? "" : bytes.data(), bytes.size(),
                                       SQLITE_STATIC));
        return *this;
    }
    // True while a row is there.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        sqlite3_reset(stmt_);
        fail(db_, rc);
    }
    void run() {
        step();
        sqlite3_reset(stmt_);
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string bytes(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int n = sqlite3_column_bytes(stmt_, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(n))
                    : std::string();
    }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE: the write lock is taken before the first read, so what a
// second program records cannot come between reading a log's record and
// writing the sales after it. Rolled back unless committed.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db) { exec(db, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (db_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        exec(db_, "COMMIT");
        db_ = nullptr;
    }

  private:
    sqlite3* db_;
};

std::int64_t pragmaInteger(sqlite3* db, const char* sql) {
    Statement s(db, sql);
    return s.step() ? s.integer(0) : 0;
}

// --- Files ----------------------------------------------------------------

std::string folderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos)
        return ".";
    if (cut == 0)
        return path.substr(0, 1);
    return path.substr(0, cut);
}

// "YYYYMMDD-HHMMSS" in local time.
std::string stamp(std::time_t t) {
    std::tm tm{};
    native::localTime(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return text;
}

// --- Looks that write nothing ---------------------------------------------

// SQLite plays any WAL beside a file that is whole in itself, whoever wrote
// it, into what it reads, and the last connection folds it into the file at
// its close. So a file is looked at on connections that write nothing before
// one that may write opens it: a file the store refuses stays as it is, and
// a WAL of another database beside the history is neither played nor folded.

// Opens a connection; raises SqlFailure for what SQLite refuses.
sqlite3* openConnection(const std::string& name, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        SqlFailure failure{rc & 0xFF, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
        sqlite3_close_v2(db);
        throw failure;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    return db;
}

// The path as an SQLite URI, so that options can go with it: every byte but
// ASCII letters and digits percent-encoded, so that a "?" or "#" in a
// folder's name stays part of the path and a backslash stays what the
// platform takes it for.
std::string uriOf(const std::string& path) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= 'a' && byte <= 'z')) {
            uri += c;
        } else {
            uri += '%';
            uri += Hex[byte >> 4];
            uri += Hex[byte & 0xF];
        }
    }
    return uri;
}

// Whose file a connection shows: a history, an empty SQLite file (no
// tables, no mark), which becomes one, or another program's.
enum class Owner { History, Empty, Other };
struct Content {
    Owner owner = Owner::Other;
    std::int64_t version = 0;
};

Content contentOf(sqlite3* db) {
    Content c;
    const std::int64_t appId = pragmaInteger(db, "PRAGMA application_id");
    c.version = pragmaInteger(db, "PRAGMA user_version");
    if (appId == ApplicationId)
        c.owner = Owner::History;
    else if (appId == 0 && pragmaInteger(db, "SELECT count(*) FROM sqlite_schema") == 0)
        c.owner = Owner::Empty;
    return c;
}

// Raises the error of a file the store refuses: another program's or one
// of a newer schema.
void checkTaken(const Content& c, const std::string& path) {
    if (c.owner == Owner::Other)
        throw notHistoryFile(path);
    if (c.version > SchemaVersion)
        throw newerSchema(path, static_cast<int>(c.version));
}

// A read-only connection that folds no WAL at its close. `alone`: the file
// as it lies (immutable: no WAL played, no lock taken, nothing made beside
// it).
class Reader {
  public:
    Reader(const std::string& path, bool alone)
        : db_(openConnection(uriOf(path) + (alone ? "?immutable=1" : ""),
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)) {
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    ~Reader() { sqlite3_close_v2(db_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    Content content() const { return contentOf(db_); }

  private:
    sqlite3* db_;
};

// The file at `path` as it lies, without its WAL, raising the error of one
// the store refuses (another program's file or a newer one), so that such a
// file is refused before anything may write it. Nothing when it cannot be
// read so: that is left to the open that follows, which finds out under
// SQLite's locks (and renames a damaged file aside with its WAL).
std::optional<Content> contentAlone(const std::string& path) {
    Content alone;
    try {
        alone = Reader(path, true).content();
    } catch (const SqlFailure&) {
        return std::nullopt;
    }
    checkTaken(alone, path);
    return alone;
}

// Whether the WAL beside the file at `path` (not empty), whose file alone
// shows `alone` (nothing: unknown), belongs to it; raises the error of a
// file the store refuses as the WAL makes it, and SqlFailure for one another
// program holds locked. A WAL that makes a history another program's file,
// or an empty one, or damages the page of its header, belongs to another
// database (a WAL of the history's own holds whole pages of it, and SQLite
// plays no torn one). One beside an empty SQLite file is that file's own: a
// new database of another program may have all it holds in its WAL, and is
// refused as such. One beside a file of no bytes belongs to none (SQLite
// deletes such a one, so it is not looked at). What this look cannot read
// is left to the open that follows, as above.
bool walBelongs(const std::string& path, bool emptyFile, const std::optional<Content>& alone) {
    if (emptyFile)
        return false;
    if (!alone)
        return true;
    try {
        const Content played = Reader(path, false).content();
        if (alone->owner == Owner::History && played.owner != Owner::History)
            return false;
        checkTaken(played, path);
        return true;
    } catch (const SqlFailure& failure) {
        if (isBusy(failure.code))
            throw;
        return !(isCorrupt(failure.code) && alone->owner == Owner::History);
    }
}

// Renames the WAL beside the history that does not belong to it aside with
// the time in its name, so that it is kept as it is and never played; gives
// the message that says so (none when it is gone already: another Tarnvik
// starting at the same moment moved it).
std::optional<Message> moveWalAside(const std::string& path) {
    const std::string wal = path + "-wal";
    const std::string aside = wal + ".fremd-" + stamp(std::time(nullptr));
    if (native::renameNoReplace(wal, aside) == 0)
        return storeError(Code::ForeignWalMovedAside, path, false, aside).message();
    native::Stat info{};
    if (native::stat(wal, info) != 0 && errno == ENOENT)
        return std::nullopt;
    throw storeError(Code::ForeignWalNotMoved, path, true);
}

// A log file as the store reads it: only a regular file, opened without
// waiting (a pipe opened for reading would wait for a writer).
class LogFile {
  public:
    explicit LogFile(const std::string& path) : path_(path) {
        fd_ = native::open(path, O_RDONLY | native::OpenNonBlocking | native::OpenClosedOnExec);
        if (fd_ < 0) {
            if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR)
                return;
            throw shoplog::cannotOpen(path, errno);
        }
        native::Stat info{};
        if (native::fstat(fd_, info) != 0) {
            const int error = errno;
            native::close(fd_);
            fd_ = -1;
            throw shoplog::cannotOpen(path, error);
        }
        regular_ = native::isRegular(info);
        if (regular_ && info.st_size > 0)
            size_ = static_cast<std::uint64_t>(info.st_size);
    }
    ~LogFile() {
        if (fd_ >= 0)
            native::close(fd_);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // False for a missing file and for one that is no regular file.
    bool readable() const { return fd_ >= 0 && regular_; }
    std::uint64_t size() const { return size_; }

    // The bytes [from, to); fewer when the file shrank meanwhile.
    std::string read(std::uint64_t from, std::uint64_t to) const {
        std::string bytes(static_cast<std::size_t>(to - from), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const long long n =
                native::pread(fd_, bytes.data() + got, bytes.size() - got, from + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw shoplog::cannotOpen(path_, errno);
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool regular_ = false;
    std::uint64_t size_ = 0;
};

// What the store keeps of one log.
struct LogRecord {
    std::int64_t id = 0;
    std::uint64_t size = 0;
    std::uint64_t tailSum = 0;
    std::uint64_t lineStart = 0; // where the unfinished last line begins (== size: none)
    std::int64_t held = 0;       // sales of that line recorded already
    bool ended = false;          // the text ended at a NUL byte before `size`
    Time looked = 0;
    std::int64_t sales = 0;
};

// --- Local calendar -----------------------------------------------------

std::tm localOf(Time t) {
    const auto seconds = static_cast<std::time_t>(t);
    std::tm tm{};
    native::localTime(&seconds, &tm);
    return tm;
}

// Local midnight of the day `days` after the date in `tm` (whose time of day
// is ignored); the day counts and months wrap as the calendar does.
Time midnight(std::tm tm, int days, int months = 0) {
    tm.tm_mday += days;
    tm.tm_mon += months;
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<Time>(std::mktime(&tm));
}

// ISO week number and week-numbering year of the week beginning on the
// Monday `start`: those of its Thursday.
std::pair<int, int> isoWeek(Time start) {
    std::tm thursday = localOf(start);
    thursday.tm_mday += 3;
    thursday.tm_hour = 12;
    thursday.tm_isdst = -1;
    std::mktime(&thursday);
    return {thursday.tm_year + 1900, thursday.tm_yday / 7 + 1};
}

} // namespace

StoreError::StoreError(Message message)
    : Error("history \"" + message.path + "\": " + codeName(message.code) +
            (message.detail.empty() ? std::string() : " (" + message.detail + ")")),
      message_(std::move(message)) {}

bool bookInBackground(const std::vector<Booking>& bookings, std::size_t from, bool underWay) {
    if (underWay)
        return true;
    std::size_t bytes = 0;
    for (const Booking& b : bookings)
        bytes += b.end - b.begin;
    return bytes >= from;
}

std::string historyPathBeside(std::string_view settingsFile) {
    const std::string path(settingsFile);
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos)
        return FileName;
    return path.substr(0, cut + 1) + FileName;
}

Time bucketStart(Period period, Time t) {
    const std::tm tm = localOf(t);
    switch (period) {
    case Period::Day:
        return midnight(tm, 0);
    case Period::Week:
        return midnight(tm, -((tm.tm_wday + 6) % 7));
    case Period::Month:
        return midnight(tm, 1 - tm.tm_mday);
    }
    return t;
}

Time addBuckets(Period period, Time start, int count) {
    const std::tm tm = localOf(start);
    switch (period) {
    case Period::Day:
        return midnight(tm, count);
    case Period::Week:
        return midnight(tm, 7 * count);
    case Period::Month:
        return midnight(tm, 1 - tm.tm_mday, count);
    }
    return start;
}

// --- The store ------------------------------------------------------------

struct Store::Impl {
    std::string path;
    sqlite3* db = nullptr;
    // One call at a time: a booking may run on a thread of its own while the
    // window asks for figures.
    std::mutex mutex;

    ~Impl() { close(); }
    // `fold`: the last connection folds the WAL into the file, as SQLite does;
    // without, the file and its WAL stay as they are (a refused or damaged
    // file is not written).
    void close(bool fold = true) {
        statements.clear();
        if (db && !fold)
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }

    // Statements prepared once per connection, by name.
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements;
    Statement& statement(const char* name, const char* sql) {
        auto found = statements.find(name);
        if (found == statements.end())
            found = statements.emplace(name, std::make_unique<Statement>(db, sql)).first;
        return found->second->reset();
    }

    // Opens the file as it is; raises SqlFailure for what SQLite refuses.
    void connect() { db = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); }

    // Checks whose file it is and brings its schema up to date.
    void prepare() {
        const Content content = contentOf(db);
        checkTaken(content, path);
        const std::int64_t version = content.version;
        {
            Statement mode(db, "PRAGMA journal_mode=WAL");
            if (!mode.step() || mode.bytes(0) != "wal")
                throw SqlFailure{SQLITE_CANTOPEN, "WAL journal not available"};
        }
        // In WAL mode a commit is whole after a crash of the program; only a
        // crash of the system may lose the last commits (never mix them).
        exec(db, "PRAGMA synchronous=NORMAL");
        // No memory map of the file: one cut short by another program (a sync
        // tool putting back an older copy) would end the process with SIGBUS
        // at the first page read through the map past its new end. Read
        // calls report the short read instead, which the store takes for
        // damage; its reads are small.
        exec(db, "PRAGMA mmap_size=0");
        // A checkpoint leaves the write-ahead log at most this long.
        exec(db, "PRAGMA journal_size_limit=4194304");
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // A fuzzer is the file's only user: it keeps the lock instead of
        // taking and giving it back around each of its thousands of looks.
        exec(db, "PRAGMA locking_mode=EXCLUSIVE");
#endif
        if (version < SchemaVersion)
            migrate();
        // Reads the schema and the table of logs, so a damaged file shows
        // here rather than in the middle of the session.
        pragmaInteger(db, "SELECT count(*) FROM logs");
    }

    void migrate() {
        Transaction transaction(db);
        // Read again under the lock: another program may have done it.
        std::int64_t version = pragmaInteger(db, "PRAGMA user_version");
        if (version > SchemaVersion)
            throw newerSchema(path, static_cast<int>(version));
        for (; version < SchemaVersion; ++version)
            exec(db, Steps[version]);
        exec(db, ("PRAGMA application_id=" + std::to_string(ApplicationId)).c_str());
        exec(db, ("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str());
        transaction.commit();
    }

    // Makes a new history at `path` whole or not at all: it is built under a
    // name of its own beside it and renamed into place, so that a program
    // killed while making it leaves no half-made file that the next start
    // would refuse. When another program made one meanwhile, that one stays.
    // The name is that of a temporary file of `path` (the process id in it):
    // what a program killed meanwhile leaves goes at the next open.
    static void createWhole(const std::string& path) {
        Impl fresh;
        fresh.path = fileio::temporaryPathFor(path);
        try {
            fresh.connect();
            fresh.prepare();
            fresh.close(); // the last connection folds the WAL into the file
        } catch (...) {
            fresh.close();
            for (const char* end : {"", "-journal", "-wal", "-shm"})
                native::unlink(fresh.path + end);
            throw;
        }
        if (native::renameNoReplace(fresh.path, path) != 0)
            native::unlink(fresh.path);
    }

    // Moves a damaged file aside with the time in its name (its WAL with it,
    // which belongs to it and must not be played into the new file).
    std::string moveAside() {
        close(false);
        const std::string aside = path + ".defekt-" + stamp(std::time(nullptr));
        if (native::rename(path, aside) != 0)
            throw damagedNotRenamed(path);
        // An empty WAL (made by the connection that found the damage) holds nothing.
        native::Stat wal{};
        if (native::stat(path + "-wal", wal) == 0 && wal.st_size == 0)
            native::unlink(path + "-wal");
        else
            native::rename(path + "-wal", aside + "-wal");
        native::unlink(path + "-shm");
        return aside;
    }

    // The error of a failed call at the store's surface.
    StoreError errorOf(const SqlFailure& failure) {
        if (isBusy(failure.code))
            return lockedNow(path);
        if (failure.code == SQLITE_READONLY)
            return readOnlyFile(path);
        return failed(path, failure.code, failure.message);
    }

    // Runs `work`; a damaged file is moved aside and a new one started, and
    // the error says so.
    template <class Work> auto guarded(Work work) -> decltype(work()) {
        try {
            return work();
        } catch (const SqlFailure& failure) {
            if (!isCorrupt(failure.code))
                throw errorOf(failure);
        }
        const std::string aside = moveAside();
        try {
            createWhole(path);
            connect();
            prepare();
        } catch (const SqlFailure& failure) {
            close();
            throw errorOf(failure);
        }
        throw renamedAside(path, aside);
    }

    std::optional<LogRecord> findLog(const std::string& key) {
        Statement& s = statement("findLog", "SELECT id, size, tail_sum, line_start, held, ended,"
                                            " looked, sales FROM logs WHERE key = ?1");
        s.bind(1, key);
        if (!s.step())
            return std::nullopt;
        LogRecord r;
        r.id = s.integer(0);
        r.size = static_cast<std::uint64_t>(s.integer(1));
        r.tailSum = static_cast<std::uint64_t>(s.integer(2));
        r.lineStart = static_cast<std::uint64_t>(s.integer(3));
        r.held = s.integer(4);
        r.ended = s.integer(5) != 0;
        r.looked = s.integer(6);
        r.sales = s.integer(7);
        s.reset();
        return r;
    }

    // Books one log's new sales and its next record (see Store::book); inside
    // the caller's transaction.
    Booked bookOne(const Booking& booking, std::vector<Sale>* detail) {
        Booked booked;
        booked.logKey = booking.logKey;
        const std::optional<LogRecord> seen = findLog(booking.logKey);
        const bool matches = seen ? booking.expected && booking.expected->size == seen->size &&
                                        booking.expected->tailSum == seen->tailSum
                                  : !booking.expected;
        if (!matches) {
            booked.skipped = true;
            return booked;
        }
        LogRecord next = seen ? *seen : LogRecord{};
        Seen kind = booking.seen;
        Time from = booking.now;
        if (!seen) {
            kind = Seen::Before;
            from = 0;
        } else if (kind == Seen::Before) {
            from = 0;
        } else if (kind == Seen::Between) {
            // Written after the log's last look: that is the earliest moment
            // a sale not in the log then can have.
            from = std::min(seen->looked, booking.now);
        }
        booked.seen = kind;
        if (!seen) {
            Statement& add = statement(
                "addLog", "INSERT INTO logs(key, account, char_id, size, tail_sum, line_start,"
                          " held, ended, looked, sales) VALUES(?1, ?2, ?3, 0, 0, 0, 0, 0, 0, 0)");
            add.bind(1, booking.logKey).bind(2, booking.account).bind(3, booking.charId).run();
            next.id = sqlite3_last_insert_rowid(db);
            next.sales = 0;
        }
        next.size = booking.next.size;
        next.tailSum = booking.next.tailSum;
        next.lineStart = booking.next.size;
        next.held = 0;
        next.ended = false;
        next.looked = booking.now;

        if (booking.text && booking.begin < booking.end) {
            if (booking.now < -SecondsLimit || booking.now >= SecondsLimit)
                throw SqlFailure{SQLITE_RANGE, "time out of range"};
            Statement& insert =
                statement("addSale", "INSERT INTO sales(id, log, seen, \"from\", amount, text)"
                                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
            // Numbered on from the last sale of the same second.
            Statement& lastId = statement(
                "lastId",
                "SELECT id FROM sales WHERE id >= ?1 AND id < ?2 ORDER BY id DESC LIMIT 1");
            lastId.bind(1, firstId(booking.now)).bind(2, firstId(booking.now + 1));
            std::int64_t id = lastId.step() ? lastId.integer(0) + 1 : firstId(booking.now);
            lastId.reset();
            shoplog::forEachSaleLine(
                booking.text->view(), booking.begin, booking.end,
                [&](std::string_view line, std::int64_t amount) {
                    if (id >= firstId(booking.now + 1))
                        throw SqlFailure{SQLITE_FULL, "too many sales in one second"};
                    insert.reset()
                        .bind(1, id++)
                        .bind(2, next.id)
                        .bind(3, static_cast<std::int64_t>(kind))
                        .bind(4, from)
                        .bind(5, amount)
                        .bind(6, line)
                        .run();
                    ++next.sales;
                    ++booked.sales;
                    booked.credits += amount;
                    if (detail) {
                        Sale sale;
                        sale.account = booking.account;
                        sale.charId = booking.charId;
                        sale.logKey = booking.logKey;
                        sale.text = std::string(line);
                        sale.amount = amount;
                        sale.seen = kind;
                        sale.from = from;
                        sale.to = booking.now;
                        detail->push_back(std::move(sale));
                    }
                    return true;
                });
            // The look's sales share their time, kind and interval: one row
            // of each table of totals takes them all.
            if (booked.sales > 0) {
                const Time slot = slotOf(booking.now);
                const Time since = sinceOf(kind, from, booking.now);
                statement("addTotalLog", "INSERT INTO totals_log(log, slot, since, sales, income)"
                                         " VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(log, slot, since)"
                                         " DO UPDATE SET sales = sales + excluded.sales,"
                                         " income = income + excluded.income")
                    .bind(1, next.id)
                    .bind(2, slot)
                    .bind(3, since)
                    .bind(4, booked.sales)
                    .bind(5, booked.credits)
                    .run();
                statement("addTotalAccount",
                          "INSERT INTO totals_account(account, slot, since, sales, income)"
                          " SELECT account, ?2, ?3, ?4, ?5 FROM logs"
                          " WHERE id = ?1 ON CONFLICT(account, slot, since)"
                          " DO UPDATE SET sales = sales + excluded.sales,"
                          " income = income + excluded.income")
                    .bind(1, next.id)
                    .bind(2, slot)
                    .bind(3, since)
                    .bind(4, booked.sales)
                    .bind(5, booked.credits)
                    .run();
                statement("addTotalAll", "INSERT INTO totals_all(slot, since, sales, income)"
                                         " VALUES(?1, ?2, ?3, ?4) ON CONFLICT(slot, since)"
                                         " DO UPDATE SET sales = sales + excluded.sales,"
                                         " income = income + excluded.income")
                    .bind(1, slot)
                    .bind(2, since)
                    .bind(3, booked.sales)
                    .bind(4, booked.credits)
                    .run();
            }
        }
        Statement& update = statement(
            "updateLog", "UPDATE logs SET size = ?2, tail_sum = ?3, line_start = ?4, held = ?5,"
                         " ended = ?6, looked = ?7, sales = ?8 WHERE id = ?1");
        update.bind(1, next.id)
            .bind(2, static_cast<std::int64_t>(next.size))
            .bind(3, static_cast<std::int64_t>(next.tailSum))
            .bind(4, static_cast<std::int64_t>(next.lineStart))
            .bind(5, next.held)
            .bind(6, next.ended ? 1 : 0)
            .bind(7, next.looked)
            .bind(8, next.sales)
            .run();
        return booked;
    }
};

Store::Store(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Store::~Store() = default;

std::unique_ptr<Store> Store::open(const std::string& path) {
    std::vector<Message> notices;
    std::unique_ptr<Store> store = open(path, notices);
    if (!notices.empty())
        throw StoreError(std::move(notices.back()));
    return store;
}

std::unique_ptr<Store> Store::open(const std::string& path, std::vector<Message>& notices) {
    notices.clear();
    // Looked at before SQLite opens it, which would wait on a pipe.
    native::Stat info{};
    bool exists = false;
    if (native::stat(path, info) == 0) {
        exists = true;
        if (native::isFolder(info))
            throw folderInPlace(path);
        if (!native::isRegular(info))
            throw noRegularFile(path);
    }
    // SQLite keeps its journal beside the file: the folder must take new files.
    const std::string folder = folderOf(path);
    if (!fs::folderWritable(folder))
        throw folderNotWritable(folder, path);
    // What a program killed while making the file left beside it.
    fileio::removeStaleTemporaries(path);
    if (exists && info.st_size > 0) {
        // Only an SQLite file is handed to SQLite; anything else stays as it is.
        const LogFile file(path);
        if (!file.readable() || file.read(0, 16) != std::string("SQLite format 3\0", 16))
            throw notHistoryFile(path);
    }
    // Looked at on connections that write nothing first (see walBelongs).
    if (exists) {
        const bool emptyFile = info.st_size == 0;
        const std::optional<Content> alone =
            emptyFile ? std::optional<Content>() : contentAlone(path);
        native::Stat wal{};
        if (native::stat(path + "-wal", wal) == 0 && native::isRegular(wal) && wal.st_size > 0) {
            try {
                if (!walBelongs(path, emptyFile, alone))
                    if (std::optional<Message> moved = moveWalAside(path))
                        notices.push_back(std::move(*moved));
            } catch (const SqlFailure&) {
                throw locked(path);
            }
        }
    }

    auto impl = std::make_unique<Impl>();
    impl->path = path;
    for (int attempt = 0;; ++attempt) {
        try {
            if (!exists || attempt > 0)
                Impl::createWhole(path);
            impl->connect();
            impl->prepare();
            break;
        } catch (const SqlFailure& failure) {
            impl->close(false);
            if (isBusy(failure.code))
                throw locked(path);
            if (!isCorrupt(failure.code) || attempt > 0) {
                // Whatever failed, the window goes on without a history.
                Message message = impl->errorOf(failure).message();
                message.off = true;
                throw StoreError(std::move(message));
            }
            notices.push_back(renamedAside(path, impl->moveAside()).message());
        } catch (const Error&) {
            impl->close(false);
            throw;
        }
    }
    return std::unique_ptr<Store>(new Store(std::move(impl)));
}

std::vector<Booked> Store::book(const std::vector<Booking>& bookings,
                                const std::function<bool()>& cancelled, std::vector<Sale>* sales,
                                std::size_t* done) {
    const std::lock_guard lock(d->mutex);
    if (done)
        *done = 0;
    if (bookings.empty() || (cancelled && cancelled()))
        return {};
    std::vector<Booked> out = d->guarded([&] {
        std::vector<Booked> booked;
        const std::size_t salesBefore = sales ? sales->size() : 0;
        try {
            Transaction transaction(d->db);
            for (const Booking& booking : bookings)
                booked.push_back(d->bookOne(booking, sales));
            transaction.commit();
        } catch (...) {
            if (sales)
                sales->resize(salesBefore);
            throw;
        }
        return booked;
    });
    if (done)
        *done = bookings.size();
    // The write-ahead log is folded into the file after each look, so that
    // it stays small however much a first look books.
    sqlite3_wal_checkpoint_v2(d->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return out;
}

std::map<std::string, shoplog::LookRecord> Store::records() const {
    const std::lock_guard lock(d->mutex);
    return d->guarded([&] {
        std::map<std::string, shoplog::LookRecord> out;
        Statement& s = d->statement("records", "SELECT key, size, tail_sum FROM logs");
        while (s.step())
            out[s.bytes(0)] = shoplog::LookRecord{static_cast<std::uint64_t>(s.integer(1)),
                                                  static_cast<std::uint64_t>(s.integer(2))};
        return out;
    });
}

void Store::markClosed(Time now) {
    const std::lock_guard lock(d->mutex);
    d->guarded([&] {
        d->statement("markClosed", "INSERT OR REPLACE INTO meta(name, value) VALUES('closed', ?1)")
            .bind(1, now)
            .run();
    });
}

std::optional<Time> Store::lastClosed() const {
    const std::lock_guard lock(d->mutex);
    return d->guarded([&]() -> std::optional<Time> {
        Statement& s = d->statement("lastClosed", "SELECT value FROM meta WHERE name = 'closed'");
        if (!s.step() || s.isNull(0))
            return std::nullopt;
        const Time t = s.integer(0);
        s.reset();
        return t;
    });
}

std::vector<Bucket> Store::income(Period period, const Scope& scope, Time from, Time until) const {
    const std::lock_guard lock(d->mutex);
    return d->guarded([&] {
        std::vector<Bucket> out;
        if (from >= until)
            return out;
        from = std::clamp(from, -SecondsLimit, SecondsLimit);
        until = std::clamp(until, -SecondsLimit, SecondsLimit);
        if (from >= until)
            return out;
        // One aggregate per local day, inside SQLite: over the day's rows of
        // totals, and over the sales themselves for what of the day does not
        // fill whole slots (a query's odd ends, a zone whose day does not
        // begin at a quarter hour); weeks and months add up their days.
        static constexpr const char* SalesSql =
            "SELECT count(*), coalesce(sum(amount), 0), coalesce(sum(seen = 0 OR \"from\" < ?3), 0)"
            " FROM sales WHERE id >= ?1 AND id < ?2";
        static constexpr const char* TotalsSql =
            "SELECT coalesce(sum(sales), 0), coalesce(sum(income), 0),"
            " coalesce(sum(CASE WHEN since < ?3 THEN sales ELSE 0 END), 0) FROM ";
        static constexpr const char* OfAccount =
            " AND log IN (SELECT id FROM logs WHERE account = ?4)";
        static constexpr const char* OfCharacter =
            " AND log IN (SELECT id FROM logs WHERE account = ?4 AND char_id = ?5)";
        Statement* salesOfDay = nullptr;
        Statement* totalsOfDay = nullptr;
        if (!scope.account) {
            salesOfDay = &d->statement("salesAll", SalesSql);
            totalsOfDay = &d->statement(
                "totalsAll",
                (std::string(TotalsSql) + "totals_all WHERE slot >= ?1 AND slot < ?2").c_str());
        } else if (!scope.charId) {
            salesOfDay = &d->statement("salesAccount", (std::string(SalesSql) + OfAccount).c_str());
            totalsOfDay = &d->statement(
                "totalsAccount", (std::string(TotalsSql) +
                                  "totals_account WHERE account = ?4 AND slot >= ?1 AND slot < ?2")
                                     .c_str());
        } else {
            salesOfDay =
                &d->statement("salesCharacter", (std::string(SalesSql) + OfCharacter).c_str());
            totalsOfDay =
                &d->statement("totalsCharacter", (std::string(TotalsSql) +
                                                  "totals_log WHERE log IN (SELECT id FROM logs"
                                                  " WHERE account = ?4 AND char_id = ?5)"
                                                  " AND slot >= ?1 AND slot < ?2")
                                                     .c_str());
        }
        // Adds the sales seen in [begin, end) of the day starting at `dayFrom`.
        const auto add = [&](Bucket& bucket, Statement& query, std::int64_t begin, std::int64_t end,
                             Time dayFrom) {
            query.reset().bind(1, begin).bind(2, end).bind(3, dayFrom);
            if (scope.account)
                query.bind(4, *scope.account);
            if (scope.account && scope.charId)
                query.bind(5, *scope.charId);
            if (query.step()) {
                bucket.sales += query.integer(0);
                bucket.income += query.integer(1);
                bucket.spanning += query.integer(2);
            }
            query.reset();
        };
        const auto addSales = [&](Bucket& bucket, Time begin, Time end, Time dayFrom) {
            if (begin < end)
                add(bucket, *salesOfDay, firstId(begin), firstId(end), dayFrom);
        };
        // The days outside the sales held need no query.
        Time first = 0;
        Time last = -1;
        {
            // Each from the end of the table's order (both in one query
            // would read the whole table).
            Statement& oldest = d->statement("oldest", "SELECT id FROM sales ORDER BY id LIMIT 1");
            if (oldest.step())
                first = oldest.integer(0) >> SecondBits;
            oldest.reset();
            Statement& newest =
                d->statement("newest", "SELECT id FROM sales ORDER BY id DESC LIMIT 1");
            if (newest.step())
                last = newest.integer(0) >> SecondBits;
            newest.reset();
        }
        for (Time start = bucketStart(period, from); start < until;
             start = addBuckets(period, start, 1)) {
            Bucket bucket;
            bucket.start = start;
            const std::tm tm = localOf(start);
            bucket.year = tm.tm_year + 1900;
            bucket.month = tm.tm_mon + 1;
            bucket.day = tm.tm_mday;
            if (period == Period::Week)
                std::tie(bucket.year, bucket.week) = isoWeek(start);
            const Time end = addBuckets(period, start, 1);
            const bool holdsSales = end > first && start <= last;
            for (Time dayFrom = start; holdsSales && dayFrom < end && dayFrom < until;) {
                const Time dayEnd = addBuckets(Period::Day, dayFrom, 1);
                const Time begin = std::max(dayFrom, from);
                const Time stop = std::min(dayEnd, until);
                // The whole slots inside [begin, stop) from their totals
                // where the day begins at a quarter hour (so that a slot's
                // `since` tells whether its sales span more than the day),
                // the rest from the sales.
                const Time slotsFrom = slotOf(begin + SlotSeconds - 1);
                const Time slotsUntil = slotOf(stop);
                if (slotOf(dayFrom) == dayFrom && slotsFrom < slotsUntil) {
                    addSales(bucket, begin, slotsFrom, dayFrom);
                    add(bucket, *totalsOfDay, slotsFrom, slotsUntil, dayFrom);
                    addSales(bucket, slotsUntil, stop, dayFrom);
                } else {
                    addSales(bucket, begin, stop, dayFrom);
                }
                dayFrom = dayEnd;
            }
            out.push_back(bucket);
        }
        return out;
    });
}

std::vector<std::pair<std::string, std::vector<std::string>>> Store::owners() const {
    const std::lock_guard lock(d->mutex);
    return d->guarded([&] {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        Statement& s = d->statement("owners", "SELECT DISTINCT account, char_id FROM logs"
                                              " WHERE sales > 0 ORDER BY account, char_id");
        while (s.step()) {
            std::string account = s.bytes(0);
            if (out.empty() || out.back().first != account)
                out.emplace_back(std::move(account), std::vector<std::string>{});
            out.back().second.push_back(s.bytes(1));
        }
        return out;
    });
}

} // namespace tarnvik::history
