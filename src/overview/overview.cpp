// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/overview.h"

#include "gamedata/gamedata.h"
#include "looks/looks.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/text.h"
#include "shoplog/money.h"
#include "shoplog/shoplog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <numeric>

#include "platform/native_io.h"

namespace tarnvik::overview {

namespace {

// Gathers the figures of the characters' shop logs and turns them into a table with account totals
// and a grand total. planOverview lists the logs, readAllLogFigures reads them one after another
// through readLogFigures, and buildRows adds the total rows; readOverview runs the three in that
// order. A LogCache, guarded by its own mutex, spares the reading of a log whose size, time and
// last-look record are the same as before. sortRows and cellText then work on the finished rows,
// and a text column is sorted by the very text its cells show.
constexpr std::array<std::string_view, ColumnCount> Headers = {
    "Account", "Char", "ID", "Zeilen", "Verkäufe", "Einnahmen", "Neu", "Letzte Änderung", "Fehler"};

// The file the log view would read for `path`, found as its existence test
// finds it: the exact spelling first (the game's own), else the folder
// listing with letter case ignored. False when there is no such file.
bool findLogFile(const std::string& path, std::string& found, native::Stat& info) {
    if (native::stat(path, info) == 0 && !native::isFolder(info)) {
        found = path;
        return true;
    }
    if (!fs::fileExists(path))
        return false;
    found = fs::resolveCase(path);
    // The stat is repeated for the resolved spelling: `info` still holds the outcome of the first
    // try, and the file may have gone since the listing was read.
    if (native::stat(found, info) != 0 || native::isFolder(info))
        return false;
    return true;
}

// Nothing for 0, else the number with a matching noun: 1 gives "1 Log nicht lesbar", 3 gives "3
// Logs nicht lesbar".
std::string failedText(std::size_t failed) {
    if (failed == 0)
        return {};
    return IntToStr(static_cast<std::int64_t>(failed)) +
           (failed == 1 ? " Log nicht lesbar" : " Logs nicht lesbar");
}

// Text order: ASCII letter case ignored, then byte by byte.
bool textLess(const std::string& a, const std::string& b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so the bytes of an umlaut sort after the ASCII letters; as
        // signed values they would be negative and come first.
        const auto x = static_cast<unsigned char>(lower(a[i]));
        const auto y = static_cast<unsigned char>(lower(b[i]));
        if (x != y)
            return x < y;
    }
    // The shorter text is the beginning of the longer one here, so "Ann" comes before "Anna".
    if (a.size() != b.size())
        return a.size() < b.size();
    // Reached when only letter case can differ: "Anna" comes before "anna". Only identical texts
    // are equal, which keeps the order definite.
    return a < b;
}

// The block a row is sorted into: characters, then account totals, then the grand total. sortRows
// compares this before the column's key and does not reverse it when descending.
int kindRank(RowKind kind) {
    switch (kind) {
    case RowKind::Character:
        return 0;
    case RowKind::AccountTotal:
        return 1;
    case RowKind::GrandTotal:
        return 2;
    }
    return 0;
}

// The numeric sort key of a number or time column.
std::int64_t numberKey(const Row& row, Column column) {
    const LogFigures& f = row.figures;
    // Asked before the Failed test because a log that could not be read still has its file time. A
    // row without a time gets the lowest value, so it comes first ascending and last descending
    // within its kind.
    if (column == Column::Changed)
        return f.modified.value_or(std::numeric_limits<std::int64_t>::min());
    // Below the 0 of a log without sales, so the two do not mix in the order.
    if (f.state == LogFigures::State::Failed)
        return -1;
    switch (column) {
    case Column::Lines:
        return static_cast<std::int64_t>(f.lines);
    case Column::Sales:
        return static_cast<std::int64_t>(f.sales);
    case Column::New:
        return f.newIncome;
    // Income ends here. The text columns do not come this far, as sortRows compares their cell
    // texts instead.
    default:
        return f.income;
    }
}

// The columns sortRows orders by their text. An ID is among them, so "10" comes before "9".
bool isTextColumn(Column column) {
    return column == Column::Account || column == Column::Character || column == Column::Id ||
           column == Column::Error;
}

} // namespace

// The enum value is the index into Headers, so the names there must stand in the order of the
// enumerators.
std::string_view columnHeader(Column column) {
    return Headers[static_cast<std::size_t>(column)];
}

bool isNumberColumn(Column column) {
    return column == Column::Lines || column == Column::Sales || column == Column::Income ||
           column == Column::New;
}

OverviewPlan planOverview(const GameState& state, bool includeHidden) {
    OverviewPlan plan;
    // A negative count becomes 0 before the cast, which would otherwise turn -1 into a huge
    // number; the table's size is the upper bound.
    const auto accounts = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(state.AccountCount, 0)), state.Accounts.size());
    for (std::size_t a = 0; a < accounts; ++a) {
        const TAccount& account = state.Accounts[a];
        if (!account.Visible && !includeHidden)
            continue;
        // Noted before its characters are gone through, so an account without any still gets its
        // total row.
        plan.accounts.push_back(account.Name);
        const auto chars = std::min<std::size_t>(
            static_cast<std::size_t>(std::max(account.CharCount, 0)), account.Chars.size());
        for (std::size_t c = 0; c < chars; ++c) {
            const TCharacter& ch = account.Chars[c];
            plan.logs.push_back(
                {account.Name, displayLabel(ch), ch.ID, shopLogPath(state, account.Name, ch.ID)});
        }
    }
    return plan;
}

// A hit needs the same size, time and starting record. The record belongs to the key because the
// new income is measured from it: the same file gives another figure once the record has moved.
std::optional<LogFigures> LogCache::find(const std::string& path, std::int64_t size,
                                         std::int64_t modified, const NewCountedFrom& from) const {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(path);
    if (it == entries_.end() || it->second.size != size || it->second.modified != modified ||
        it->second.from != from)
        return std::nullopt;
    return it->second.figures;
}

void LogCache::store(const std::string& path, std::int64_t size, std::int64_t modified,
                     const NewCountedFrom& from, const LogFigures& figures) {
    const std::lock_guard lock(mutex_);
    // One entry for each path; figures for another size, time or record replace the earlier ones.
    entries_[path] = Entry{size, modified, from, figures};
}

std::size_t LogCache::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

// Errors raised while the log is read end up in the returned figures as Failed with their message,
// so one bad log does not stop the others.
LogFigures readLogFigures(const std::string& path, LogCache* cache, const LastLookOf& lastLook) {
    LogFigures figures;
    std::string file;
    native::Stat info{};
    if (!findLogFile(path, file, info))
        return figures; // no log: nothing sold
    // Set before anything can fail, so a failed log still shows when it changed.
    figures.modified = native::mtimeNanoseconds(info);
    // Pipes and devices are turned away before they are opened, as opening a pipe can wait for a
    // writer without end.
    if (!native::isRegular(info)) {
        figures.state = LogFigures::State::Failed;
        figures.error = shoplog::cannotOpen(file, shoplog::NotRegularFile).what();
        return figures;
    }
    const auto size = static_cast<std::int64_t>(info.st_size);
    NewCountedFrom from;
    // `asked` tells two cases apart: without a lookup nothing is counted as new, while a lookup
    // that finds no record makes the whole log new.
    if (lastLook) {
        from.asked = true;
        from.record = lastLook(file);
    }
    if (cache) {
        if (auto kept = cache->find(file, size, *figures.modified, from))
            return *kept;
    }

    try {
        // One reading: lines and sales are counted in the pass that reads and
        // cleans the log, block by block, without keeping its text, and the
        // place the record ends at is noted on the way for the new income.
        // Without records nothing is new: the plain pass (the same cleaning,
        // without looking for the text's end before each block) suffices.
        shoplog::TalliedLog log;
        if (from.asked) {
            std::vector<std::uint64_t> at;
            if (from.record)
                at.push_back(from.record->size);
            // One offset was asked for, so the record's probe is the first. Without a record `at`
            // is empty and there is no probe to point to.
            const shoplog::LogSnapshot snap = shoplog::snapshotTalliedLogFile(file, log, at);
            const shoplog::SnapshotProbe* probe = from.record ? &snap.probes[0] : nullptr;
            // The log is read on its own, so no lines stand before it and the start is 0.
            const looks::NewPart part = looks::newPart(from.record, snap, probe, 0, log.lines);
            // For an appended log, a sum of 500 with 300 before the cut line and 20 in its pieces
            // already seen leaves 180 as new.
            figures.newIncome = looks::newTotals(part, probe, log.tally).sum;
        } else {
            shoplog::tallyCleanedLogFile(file, log);
        }
        const shoplog::SaleTotals totals = log.totals();
        figures.lines = log.lines;
        figures.sales = totals.sales;
        figures.income = totals.sum;
        figures.state = LogFigures::State::Read;
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, which is the base class and
        // would catch this too.
        figures.state = LogFigures::State::Failed;
        figures.error = "Out of memory";
    } catch (const std::exception& e) {
        // Figures set before the error stay in place, but Failed keeps them out of the totals and
        // the cells.
        figures.state = LogFigures::State::Failed;
        figures.error = e.what();
    }
    // Kept under the size and time taken before the reading: if the game writes meanwhile, the
    // next stat differs and the log is read again. Failures are not kept, so they are tried
    // afresh.
    if (cache && figures.state == LogFigures::State::Read)
        cache->store(file, size, *figures.modified, from, figures);
    return figures;
}

// The figures come back in the order of `logs`, which buildRows relies on to pair them by index.
// Cancelling takes effect between two logs: the one being read is finished, and the list gathered
// so far is dropped, though the cache keeps what was stored.
std::optional<std::vector<LogFigures>> readAllLogFigures(const std::vector<CharacterLog>& logs,
                                                         LogCache* cache,
                                                         const std::atomic<bool>& cancel,
                                                         const Progress& progress,
                                                         const LastLookOf& lastLook) {
    std::vector<LogFigures> out;
    out.reserve(logs.size());
    for (const CharacterLog& log : logs) {
        // Relaxed order is enough, as the flag only says stop and no other data is read on the
        // strength of it.
        if (cancel.load(std::memory_order_relaxed))
            return std::nullopt;
        out.push_back(readLogFigures(log.path, cache, lastLook));
        // Called after each log, so for three logs it reports 1, 2 and 3 of 3.
        if (progress)
            progress(out.size(), logs.size());
    }
    return out;
}

// Lays out the rows as all characters, then one total for each account, then the grand total.
std::vector<Row> buildRows(const OverviewPlan& plan, const std::vector<LogFigures>& figures) {
    std::vector<Row> rows;
    rows.reserve(plan.logs.size() + plan.accounts.size() + 1);
    const auto add = [](Row& total, const Row& row) {
        LogFigures& t = total.figures;
        const LogFigures& f = row.figures;
        if (f.state == LogFigures::State::Read) {
            t.lines += f.lines;
            t.sales += f.sales;
            t.income += f.income;
            t.newIncome += f.newIncome;
        }
        // A total shows the newest change below it, failed logs included.
        if (f.modified && (!t.modified || *f.modified > *t.modified))
            t.modified = f.modified;
        // A character counts as one failure at most, while an account total brings its own count:
        // accounts with 1 and 2 failed logs make 3 in the grand total.
        total.failed += row.kind == RowKind::Character
                            ? (f.state == LogFigures::State::Failed ? 1 : 0)
                            : row.failed;
    };
    for (std::size_t i = 0; i < plan.logs.size() && i < figures.size(); ++i) {
        const CharacterLog& log = plan.logs[i];
        Row row;
        row.account = log.account;
        row.label = log.label;
        row.id = log.id;
        row.figures = figures[i];
        rows.push_back(std::move(row));
    }
    // Fixed before totals are appended, since those rows carry an account name as well and must
    // not be summed as characters.
    const std::size_t characters = rows.size();
    Row grand;
    grand.kind = RowKind::GrandTotal;
    // `add` takes the sums of Read rows only, so an account total needs this state too for its
    // sums to reach the grand total.
    grand.figures.state = LogFigures::State::Read;
    for (const std::string& account : plan.accounts) {
        Row total;
        total.kind = RowKind::AccountTotal;
        total.account = account;
        total.figures.state = LogFigures::State::Read;
        // Account names are unique in the table, so the name finds its rows.
        for (std::size_t i = 0; i < characters; ++i)
            if (rows[i].account == account)
                add(total, rows[i]);
        // Must come before the move below, which empties `total`.
        add(grand, total);
        rows.push_back(std::move(total));
    }
    rows.push_back(std::move(grand));
    // Remembers the built order, which sortRows restores when no column is chosen and uses to
    // settle equal keys.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].position = i;
    return rows;
}

// Gives nothing when cancelled, never a table with some logs left out.
std::optional<std::vector<Row>> readOverview(const GameState& state, bool includeHidden,
                                             LogCache* cache, const std::atomic<bool>& cancel,
                                             const Progress& progress, const LastLookOf& lastLook) {
    const OverviewPlan plan = planOverview(state, includeHidden);
    auto figures = readAllLogFigures(plan.logs, cache, cancel, progress, lastLook);
    if (!figures)
        return std::nullopt;
    return buildRows(plan, *figures);
}

// Sorts by kind, then key, then position. Only the key follows `descending`, so totals stay at the
// bottom. Positions differ from row to row, so equal keys have a fixed order although std::sort is
// not stable.
void sortRows(std::vector<Row>& rows, std::optional<Column> column, bool descending) {
    if (!column) {
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return a.position < b.position; });
        return;
    }
    // Keys are made once per row, not once per comparison.
    const CellFormat plain;
    std::vector<std::string> texts;
    if (isTextColumn(*column)) {
        texts.reserve(rows.size());
        for (const Row& row : rows)
            texts.push_back(cellText(row, *column, plain));
    }
    // Indices are sorted rather than the rows, because texts[i] belongs to rows[i] and would no
    // longer match once rows moved.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto keyLess = [&](std::size_t a, std::size_t b) {
        // Empty for a number or time column. It is also empty without rows, but then nothing is
        // compared.
        if (!texts.empty())
            return textLess(texts[a], texts[b]);
        return numberKey(rows[a], *column) < numberKey(rows[b], *column);
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int ra = kindRank(rows[a].kind);
        const int rb = kindRank(rows[b].kind);
        if (ra != rb)
            return ra < rb;
        if (keyLess(a, b))
            return !descending;
        // When neither key is less, the rows are equal in this column and their position decides
        // in both directions.
        if (keyLess(b, a))
            return descending;
        return rows[a].position < rows[b].position;
    });
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

// Valid UTF-8 passes unchanged; a single invalid sequence makes the whole text count as
// Windows-1252.
std::string toUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes))
        return std::string(bytes);
    // Each Windows-1252 byte becomes one code unit, so the byte count is the exact size for the
    // decoder's output.
    std::u16string wide(bytes.size(), u'\0');
    shoplog::decodeCp1252(bytes, wide.data());
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char16_t c : wide) {
        // Windows-1252 has no character outside the basic plane.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // Two bytes: "ü" is U+00FC, which gives 0xC3 0xBC.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Three bytes: the euro sign is U+20AC, which gives 0xE2 0x82 0xAC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

namespace {

std::string localTimeText(std::int64_t nanoseconds, const char* pattern) {
    // Division cuts towards zero, which is a second too late for times before 1970: -1.5 seconds
    // gives -1 with a negative remainder, and the step below makes it -2.
    std::int64_t seconds = nanoseconds / 1'000'000'000;
    if (nanoseconds % 1'000'000'000 < 0)
        --seconds; // round towards the past
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A time the platform cannot convert gives an empty text.
    if (!native::localTime(&t, &local))
        return {};
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, pattern, &local);
    return std::string(text, n);
}

} // namespace

std::string isoLocalTime(std::int64_t nanoseconds) {
    return localTimeText(nanoseconds, "%Y-%m-%d %H:%M:%S");
}

std::string germanLocalTime(std::int64_t nanoseconds) {
    // Digits only: no month name or locale word can get in.
    return localTimeText(nanoseconds, "%d.%m.%Y %H:%M");
}

// Says only that a log is found and is no folder; readLogFigures may still report it as Failed.
bool hasLogFile(const std::string& path) {
    std::string found;
    native::Stat info{};
    return findLogFile(path, found, info);
}

std::string cellText(const Row& row, Column column, const CellFormat& format) {
    const LogFigures& f = row.figures;
    const bool failed = row.kind == RowKind::Character && f.state == LogFigures::State::Failed;
    switch (column) {
    case Column::Account:
        return row.kind == RowKind::GrandTotal ? std::string(GrandTotalLabel) : toUtf8(row.account);
    case Column::Character:
        if (row.kind == RowKind::Character)
            return toUtf8(row.label);
        return row.kind == RowKind::AccountTotal ? std::string(AccountTotalLabel) : std::string();
    case Column::Id:
        return row.kind == RowKind::Character ? toUtf8(row.id) : std::string();
    case Column::Lines:
    case Column::Sales: {
        // Left empty rather than 0, so an unreadable log does not look like one without sales.
        if (failed)
            return {};
        const std::uint64_t count = column == Column::Lines ? f.lines : f.sales;
        return format.groupCounts ? shoplog::countText(count, format.separator)
                                  : IntToStr(static_cast<std::int64_t>(count));
    }
    case Column::Income:
        return failed ? std::string()
                      : shoplog::moneyNumber(static_cast<long double>(f.income), format.separator);
    case Column::New:
        return failed
                   ? std::string()
                   : shoplog::moneyNumber(static_cast<long double>(f.newIncome), format.separator);
    case Column::Changed:
        if (!f.modified)
            return std::string(format.noDate);
        return format.germanTimes ? germanLocalTime(*f.modified) : isoLocalTime(*f.modified);
    case Column::Error:
        // A character shows its own error message, a total only how many logs below it failed.
        return row.kind == RowKind::Character ? toUtf8(f.error) : failedText(row.failed);
    case Column::ColumnCount:
        break;
    }
    return {};
}

} // namespace tarnvik::overview
