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
    // id: the time the sale was seen (`to`) times PerSecond plus its number
    // among the sales seen in that second, so the table is in time order
    // without an index of its own and a start's sales are appended to it.
    // seen: 0 Before, 1 Between, 2 Live.
    "CREATE TABLE sales(id INTEGER PRIMARY KEY, log INTEGER NOT NULL, seen INTEGER NOT NULL,"
    " \"from\" INTEGER NOT NULL, amount INTEGER NOT NULL, text BLOB NOT NULL);",
};
constexpr int SchemaVersion = static_cast<int>(std::size(Steps));

// Sales ids per second (see the table of sales): more than any start finds.
constexpr int SecondBits = 21;
constexpr std::int64_t PerSecond = std::int64_t{1} << SecondBits;
constexpr std::int64_t firstId(Time t) {
    return t * PerSecond;
}

// --- German texts -------------------------------------------------------

constexpr const char* Off = " Der Verlauf ist für diese Sitzung abgeschaltet.";

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}
Error notHistoryFile(const std::string& path) {
    return Error("Der Verlauf " + quoted(path) +
                 " ist keine gültige Verlaufsdatei und bleibt unverändert." + Off);
}
Error newerSchema(const std::string& path, int version) {
    return Error("Der Verlauf " + quoted(path) + " wurde von einer neueren Tarnvik-Version " +
                 "angelegt (Version " + std::to_string(version) + ") und bleibt unverändert." +
                 Off);
}
Error folderInPlace(const std::string& path) {
    return Error("An der Stelle des Verlaufs " + quoted(path) +
                 " liegt ein Ordner; er bleibt unverändert." + Off);
}
Error noRegularFile(const std::string& path) {
    return Error("An der Stelle des Verlaufs " + quoted(path) +
                 " liegt keine gewöhnliche Datei (etwa eine Pipe oder ein Gerät); sie bleibt "
                 "unverändert." +
                 Off);
}
Error folderNotWritable(const std::string& folder, const std::string& path) {
    return Error("Im Ordner " + quoted(folder) + " darf Tarnvik nicht schreiben, der Verlauf " +
                 quoted(path) + " kann dort nicht geführt werden." + Off);
}
Error locked(const std::string& path) {
    return Error("Der Verlauf " + quoted(path) + " ist von einem anderen Programm gesperrt " +
                 "(2 Sekunden gewartet)." + Off);
}
Error lockedNow(const std::string& path) {
    return Error("Der Verlauf " + quoted(path) + " ist von einem anderen Programm gesperrt " +
                 "(2 Sekunden gewartet). Die neuen Verkäufe werden beim nächsten Mal "
                 "eingetragen.");
}
Error readOnlyFile(const std::string& path) {
    return Error("Der Verlauf " + quoted(path) + " ist schreibgeschützt und bleibt unverändert." +
                 Off);
}
Error renamedAside(const std::string& path, const std::string& aside) {
    return Error("Der Verlauf " + quoted(path) + " ist beschädigt. Er wurde in " + quoted(aside) +
                 " umbenannt, ein neuer Verlauf wurde angelegt.");
}
Error damagedNotRenamed(const std::string& path) {
    return Error("Der Verlauf " + quoted(path) +
                 " ist beschädigt und konnte nicht umbenannt werden; er bleibt unverändert." + Off);
}
Error failed(const std::string& path, const std::string& why) {
    return Error("Der Verlauf " + quoted(path) +
                 " konnte nicht gelesen oder geschrieben werden: " + why + ".");
}

// --- SQLite in small wrappers -------------------------------------------

// A failed SQLite call; turned into the program's German error where the
// store's functions return.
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

Error walMovedAside(const std::string& path, const std::string& wal, const std::string& aside) {
    return Error("Neben dem Verlauf " + quoted(path) + " lag die Datei " + quoted(wal) +
                 ", die nicht zu ihm gehört. Sie wurde unverändert in " + quoted(aside) +
                 " umbenannt, der Verlauf selbst blieb unverändert.");
}
Error walNotMoved(const std::string& path, const std::string& wal) {
    return Error("Neben dem Verlauf " + quoted(path) + " liegt die Datei " + quoted(wal) +
                 ", die nicht zu ihm gehört und nicht umbenannt werden konnte; beide bleiben "
                 "unverändert." +
                 Off);
}

// Renames the WAL beside the history that does not belong to it aside with
// the time in its name, so that it is kept as it is and never played; gives
// the text that says so (empty when it is gone already: another Tarnvik
// starting at the same moment moved it).
std::string moveWalAside(const std::string& path) {
    const std::string wal = path + "-wal";
    const std::string aside = wal + ".fremd-" + stamp(std::time(nullptr));
    if (native::renameNoReplace(wal, aside) == 0)
        return walMovedAside(path, wal, aside).what();
    native::Stat info{};
    if (native::stat(wal, info) != 0 && errno == ENOENT)
        return {};
    throw walNotMoved(path, wal);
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

// The sales of the log's new part and the record that follows it.
struct NewSales {
    bool fresh = false; // the whole log is new (unseen or replaced)
    std::vector<std::pair<std::string, std::int64_t>> sales;
    LogRecord next;
};

// Appends the sales of the cleaned lines of `bytes` to `out`, skipping the
// first `skip` of them; returns how many it found (skipped ones included).
std::int64_t salesOf(std::string_view bytes, std::int64_t skip,
                     std::vector<std::pair<std::string, std::int64_t>>& out) {
    if (bytes.empty())
        return 0;
    shoplog::CleanedLog cleaned;
    shoplog::appendCleanedLog(bytes, cleaned);
    std::int64_t found = 0;
    std::string_view text = cleaned.text;
    for (std::size_t line = 0; line < cleaned.lines; ++line) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view piece = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::optional<std::int64_t> amount = shoplog::lineAmount(piece);
        if (!amount)
            continue;
        if (found++ >= skip)
            out.emplace_back(std::string(piece), *amount);
    }
    return found;
}

// Reads what is new in the log against its record. A sale is recorded once
// its line holds it; a line the game has not finished yet is read again at
// the next look, and the sales of it that were recorded already are skipped
// (the log only ever grows, so that line's start stays as it was).
NewSales readNew(const LogFile& file, const std::optional<LogRecord>& seen) {
    const std::uint64_t size = file.size();
    NewSales out;
    std::uint64_t start = 0; // first byte read
    std::uint64_t from = 0;  // the line the new part begins with
    std::int64_t skip = 0;
    bool ended = false;
    if (seen && seen->size <= size) {
        const std::uint64_t tailStart =
            seen->size - std::min<std::uint64_t>(seen->size, shoplog::LookTailBytes);
        start = std::min(tailStart, seen->lineStart);
        from = seen->lineStart;
        skip = seen->held;
        ended = seen->ended;
    }
    std::string bytes = file.read(start, size);
    if (seen) {
        // The record's tail must still be in place, else the log was started
        // afresh or replaced and every line is new.
        const std::uint64_t tail = std::min<std::uint64_t>(seen->size, shoplog::LookTailBytes);
        const bool intact = seen->size <= start + bytes.size() &&
                            shoplog::lookChecksum(std::string_view(bytes).substr(
                                static_cast<std::size_t>(seen->size - tail - start),
                                static_cast<std::size_t>(tail))) == seen->tailSum;
        if (!intact) {
            if (start > 0)
                bytes = file.read(0, size);
            start = from = 0;
            skip = 0;
            ended = false;
            out.fresh = true;
        }
    } else {
        out.fresh = true;
    }
    const std::uint64_t last = start + bytes.size();

    LogRecord& next = out.next;
    if (seen)
        next = *seen;
    next.size = last;
    next.tailSum = shoplog::lookChecksum(std::string_view(bytes).substr(
        bytes.size() -
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), shoplog::LookTailBytes))));
    next.ended = ended;
    next.lineStart = last;
    next.held = 0;
    if (ended)
        return out;

    // The view's text ends at the first NUL byte; the line it cuts is as
    // finished as it will ever be.
    std::string_view text = std::string_view(bytes).substr(static_cast<std::size_t>(from - start));
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        text = text.substr(0, nul);
        next.ended = true;
        salesOf(text, skip, out.sales);
        return out;
    }
    // Whole lines, then the unfinished last one.
    const std::size_t lastBreak = text.find_last_of("\r\n");
    const std::size_t whole = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
    const std::int64_t before = salesOf(text.substr(0, whole), skip, out.sales);
    const std::int64_t rest = std::max<std::int64_t>(skip - before, 0);
    const std::int64_t tail = salesOf(text.substr(whole), rest, out.sales);
    if (whole < text.size()) {
        next.lineStart = from + whole;
        next.held = tail;
    }
    return out;
}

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

std::pair<std::string, std::string> ownerOfKey(std::string_view logKey) {
    const std::size_t first = logKey.find('/');
    if (first == std::string_view::npos)
        return {};
    const std::string_view rest = logKey.substr(first + 1);
    const std::size_t second = rest.find('/');
    return {std::string(logKey.substr(0, first)),
            second == std::string_view::npos ? std::string() : std::string(rest.substr(0, second))};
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
    Error errorOf(const SqlFailure& failure) {
        if (isBusy(failure.code))
            return lockedNow(path);
        if (failure.code == SQLITE_READONLY)
            return readOnlyFile(path);
        return failed(path, failure.message);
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

    // A sale to be written: its key and where it is in the sales returned.
    struct Row {
        Time to;
        std::int64_t log;
        std::int64_t seq;
        std::size_t sale;
        bool operator<(const Row& o) const {
            return std::tie(to, log, seq) < std::tie(o.to, o.log, o.seq);
        }
    };
    std::vector<Row> rows;

    // Writes the rows in time order, each log's sales in the order of the
    // log, numbered on from the last sale of the same second.
    void writeRows(const std::vector<Sale>& sales) {
        std::sort(rows.begin(), rows.end());
        Statement& insert =
            statement("addSale", "INSERT INTO sales(id, log, seen, \"from\", amount, text)"
                                 " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        std::int64_t next = 0;
        std::optional<Time> second;
        for (const Row& row : rows) {
            if (second != row.to) {
                second = row.to;
                Statement& lastId = statement(
                    "lastId",
                    "SELECT id FROM sales WHERE id >= ?1 AND id < ?2 ORDER BY id DESC LIMIT 1");
                lastId.bind(1, firstId(row.to)).bind(2, firstId(row.to + 1));
                next = lastId.step() ? lastId.integer(0) + 1 : firstId(row.to);
                lastId.reset();
            }
            if (next >= firstId(row.to + 1))
                throw SqlFailure{SQLITE_FULL, "too many sales in one second"};
            const Sale& sale = sales[row.sale];
            insert.reset()
                .bind(1, next++)
                .bind(2, row.log)
                .bind(3, static_cast<std::int64_t>(sale.seen))
                .bind(4, sale.from)
                .bind(5, sale.amount)
                .bind(6, sale.text)
                .run();
        }
        rows.clear();
    }

    void recordOne(const Look& look, std::vector<Sale>& out) {
        const LogFile file(look.path);
        // A log that is missing or no regular file now is not looked at: its
        // record stays, so a log that is back later is not counted again.
        if (!file.readable())
            return;
        const std::optional<LogRecord> seen = findLog(look.logKey);
        NewSales found = readNew(file, seen);
        LogRecord& next = found.next;

        Seen kind = look.seen;
        Time from = look.now;
        if (!seen) {
            kind = Seen::Before;
            from = 0;
        } else if (kind == Seen::Before) {
            from = 0;
        } else if (kind == Seen::Between) {
            // Written after the log's last look: that is the earliest moment
            // a sale not in the log then can have.
            from = std::min(seen->looked, look.now);
        }
        next.looked = look.now;

        if (!seen) {
            Statement& add = statement(
                "addLog", "INSERT INTO logs(key, account, char_id, size, tail_sum, line_start,"
                          " held, ended, looked, sales) VALUES(?1, ?2, ?3, 0, 0, 0, 0, 0, 0, 0)");
            add.bind(1, look.logKey).bind(2, look.account).bind(3, look.charId).run();
            next.id = sqlite3_last_insert_rowid(db);
            next.sales = 0;
        }
        for (auto& [text, amount] : found.sales) {
            rows.push_back({look.now, next.id, ++next.sales, out.size()});
            Sale sale;
            sale.account = look.account;
            sale.charId = look.charId;
            sale.logKey = look.logKey;
            sale.text = std::move(text);
            sale.amount = amount;
            sale.seen = kind;
            sale.from = from;
            sale.to = look.now;
            out.push_back(std::move(sale));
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
    }
};

Store::Store(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Store::~Store() = default;

std::unique_ptr<Store> Store::open(const std::string& path) {
    std::string notice;
    std::unique_ptr<Store> store = open(path, notice);
    if (!notice.empty())
        throw Error(notice);
    return store;
}

std::unique_ptr<Store> Store::open(const std::string& path, std::string& notice) {
    notice.clear();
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
                    notice = moveWalAside(path);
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
            if (!isCorrupt(failure.code) || attempt > 0)
                throw Error(impl->errorOf(failure).what() + std::string(Off));
            notice += (notice.empty() ? "" : " ") +
                      std::string(renamedAside(path, impl->moveAside()).what());
        } catch (const Error&) {
            impl->close(false);
            throw;
        }
    }
    return std::unique_ptr<Store>(new Store(std::move(impl)));
}

std::vector<Sale> Store::record(const Look& look) {
    return record(std::vector<Look>{look});
}

std::vector<Sale> Store::record(const std::vector<Look>& looks) {
    return d->guarded([&] {
        std::vector<Sale> out;
        Transaction transaction(d->db);
        d->rows.clear();
        for (const Look& look : looks)
            d->recordOne(look, out);
        d->writeRows(out);
        transaction.commit();
        return out;
    });
}

void Store::markClosed(Time now) {
    d->guarded([&] {
        d->statement("markClosed", "INSERT OR REPLACE INTO meta(name, value) VALUES('closed', ?1)")
            .bind(1, now)
            .run();
    });
}

std::optional<Time> Store::lastClosed() const {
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
    return d->guarded([&] {
        std::vector<Bucket> out;
        if (from >= until)
            return out;
        // One aggregate per local day, inside SQLite over the day's range of
        // the table; weeks and months add up their days.
        static constexpr const char* Totals =
            "SELECT count(*), coalesce(sum(amount), 0), coalesce(sum(seen = 0 OR \"from\" < ?3), 0)"
            " FROM sales WHERE id >= ?1 AND id < ?2";
        Statement* day = nullptr;
        if (!scope.account) {
            day = &d->statement("dayAll", Totals);
        } else if (!scope.charId) {
            day =
                &d->statement("dayAccount", (std::string(Totals) +
                                             " AND log IN (SELECT id FROM logs WHERE account = ?4)")
                                                .c_str());
        } else {
            day = &d->statement(
                "dayCharacter",
                (std::string(Totals) +
                 " AND log IN (SELECT id FROM logs WHERE account = ?4 AND char_id = ?5)")
                    .c_str());
        }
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
                day->reset()
                    .bind(1, firstId(std::max(dayFrom, from)))
                    .bind(2, firstId(std::min(dayEnd, until)))
                    .bind(3, dayFrom);
                if (scope.account)
                    day->bind(4, *scope.account);
                if (scope.account && scope.charId)
                    day->bind(5, *scope.charId);
                if (day->step()) {
                    bucket.sales += day->integer(0);
                    bucket.income += day->integer(1);
                    bucket.spanning += day->integer(2);
                }
                day->reset();
                dayFrom = dayEnd;
            }
            out.push_back(bucket);
        }
        return out;
    });
}

std::vector<std::pair<std::string, std::vector<std::string>>> Store::owners() const {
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
