// SPDX-License-Identifier: GPL-3.0-or-later
#include "looks/looks.h"

#include "platform/bytes.h"
#include "platform/errors.h"

#include <algorithm>

namespace tarnvik::looks {

namespace {

// Where the cleaned line `count` lines after the one at `at` begins in the
// joined text (lines separated by '\n'); `end` when the text ends before.
std::size_t skipLines(std::string_view text, std::size_t at, std::size_t count, std::size_t end) {
    end = std::min(end, text.size());
    for (; count > 0 && at < end; --count) {
        const char* const lineBreak = findByte(text.data() + at, text.data() + end, '\n');
        if (lineBreak == text.data() + end)
            return end;
        at = static_cast<std::size_t>(lineBreak - text.data()) + 1;
    }
    return std::min(at, end);
}

// The sales of a part of the text, from the tallies kept while it was
// cleaned where they hold it, else counted again; the first sale's text is
// looked for only when `first` asks for it.
NewSales salesOfPart(std::string_view text, std::size_t begin, std::size_t end,
                     const shoplog::SaleTally* before, const shoplog::SaleTally* after,
                     bool first) {
    if (before && after && !before->overflowed && !after->overflowed) {
        NewSales out;
        out.sales = after->totals.sales - before->totals.sales;
        out.credits = after->totals.sum - before->totals.sum;
        if (first && out.sales > 0) {
            shoplog::forEachSaleLine(text, begin, end, [&](std::string_view line, std::int64_t) {
                out.firstSale = std::string(line);
                return false;
            });
        }
        return out;
    }
    return salesIn(text, begin, end);
}

// The totals of a tally; raises the conversion error when it overflowed.
shoplog::SaleTotals totalsOf(const shoplog::SaleTally& tally) {
    if (tally.overflowed)
        shoplog::detail::throwAmountOutOfRange(tally.overflow);
    return tally.totals;
}

} // namespace

Owner ownerOf(std::string_view key) {
    const std::size_t first = key.find('/');
    if (first == std::string_view::npos)
        return {};
    Owner owner{std::string(key.substr(0, first)), {}};
    const std::size_t second = key.find('/', first + 1);
    if (second != std::string_view::npos && key.find('/', second + 1) == std::string_view::npos)
        owner.charId = std::string(key.substr(first + 1, second - first - 1));
    return owner;
}

NewPart newPart(const std::optional<LookRecord>& record, const shoplog::LogSnapshot& snap,
                const shoplog::SnapshotProbe* probe, std::size_t logStart, std::size_t logLines) {
    if (!record)
        return {Change::Unseen, 0};
    if (probe && probe->reached && probe->tailSum == record->tailSum) {
        if (snap.textSize == record->size)
            return {Change::Unchanged, logLines};
        const std::size_t line = probe->lines - std::min(probe->lines, logStart) + probe->heldLines;
        return {Change::Appended, std::min(line, logLines)};
    }
    if (probe && !probe->reached && snap.endedAtNul && snap.fileSize >= record->size)
        return {Change::Ended, logLines};
    return {Change::Replaced, 0};
}

shoplog::SaleTotals newTotals(const NewPart& part, const shoplog::SnapshotProbe* probe,
                              const shoplog::SaleTally& tally) {
    switch (part.change) {
    case Change::Unchanged:
    case Change::Ended:
        return {};
    case Change::Appended:
        if (probe) {
            // The tallies before the cut line and of its seen pieces are parts
            // of the log's: when it has not overflowed, neither have they.
            const shoplog::SaleTotals all = totalsOf(tally);
            return {all.sum - probe->tally.totals.sum - probe->heldTally.totals.sum,
                    all.sales - probe->tally.totals.sales - probe->heldTally.totals.sales};
        }
        break;
    case Change::Unseen:
    case Change::Replaced:
        break;
    }
    return totalsOf(tally);
}

LookRecord recordAfter(const std::optional<LookRecord>& record, Change change,
                       const shoplog::LogSnapshot& snap) {
    if (change == Change::Ended && record)
        return *record;
    return {snap.textSize, snap.tailSum};
}

NewPartOfBytes newPartOfBytes(const std::optional<LookRecord>& record, std::string_view bytes,
                              std::size_t blockSize) {
    shoplog::CleanedLog log;
    std::vector<std::uint64_t> at;
    if (record)
        at.push_back(record->size);
    const shoplog::LogSnapshot snap = shoplog::snapshotCleanedLog(bytes, log, at, blockSize);
    NewPartOfBytes out;
    out.lines = log.lines;
    out.part = newPart(record, snap, record ? &snap.probes[0] : nullptr, 0, log.lines);
    out.next = recordAfter(record, out.part.change, snap);
    try {
        out.newSales = newTotals(out.part, record ? &snap.probes[0] : nullptr, log.tally);
    } catch (const Error&) {
    }
    return out;
}

NewSales salesIn(std::string_view text, std::size_t begin, std::size_t end) {
    NewSales out;
    shoplog::forEachSaleLine(text, begin, end, [&](std::string_view line, std::int64_t amount) {
        if (out.sales == 0)
            out.firstSale = std::string(line);
        ++out.sales;
        out.credits += amount;
        return true;
    });
    return out;
}

void Looks::start(std::optional<std::map<std::string, LookRecord>> history,
                  std::map<std::string, LookRecord> settings) {
    looked_.clear();
    historyHas_.clear();
    atStart_ = settings;
    if (history) {
        for (const auto& entry : *history)
            historyHas_.insert(entry.first);
        // What the history has of a log the settings file does not name
        // (the settings file of another installation, a lost one) counts as
        // seen at the last close too.
        for (const auto& [key, record] : *history)
            atStart_.try_emplace(key, record);
        records_ = std::move(*history);
    } else {
        records_ = std::move(settings);
    }
}

LookResult Looks::look(const std::vector<LogToRead>& logs, history::Time now, bool booking) {
    shoplog::CleanedLog log;
    {
        std::vector<std::string> paths;
        paths.reserve(logs.size());
        for (const LogToRead& l : logs)
            paths.push_back(l.path);
        shoplog::reserveForLogFiles(paths, log);
    }
    struct Read {
        shoplog::LogSnapshot snap;
        std::optional<LookRecord> atStart;
        std::optional<LookRecord> previous;
        std::size_t linesBefore = 0;
        shoplog::SaleTally tallyBefore;
        shoplog::SaleTally tallyAfter;
    };
    std::vector<Read> reads(logs.size());
    LookResult result;
    result.logs.resize(logs.size());
    for (std::size_t i = 0; i < logs.size(); ++i) {
        Read& r = reads[i];
        LogLook& l = result.logs[i];
        l.key = logs[i].key;
        l.owner = ownerOf(l.key);
        if (const auto it = atStart_.find(l.key); it != atStart_.end())
            r.atStart = it->second;
        if (const auto it = records_.find(l.key); it != records_.end())
            r.previous = it->second;
        std::vector<std::uint64_t> at;
        if (r.atStart)
            at.push_back(r.atStart->size);
        if (r.previous)
            at.push_back(r.previous->size);
        r.linesBefore = log.lines;
        r.tallyBefore = log.tally;
        l.firstLine = log.lines;
        l.textBegin = log.lines > 0 ? log.text.size() + 1 : log.text.size();
        r.snap = shoplog::snapshotCleanedLogFile(logs[i].path, log, at);
        r.tallyAfter = log.tally;
        l.lines = log.lines - l.firstLine;
        l.textEnd = log.text.size();
        l.textBegin = std::min(l.textBegin, l.textEnd);
    }
    // Every log is read: from here on nothing raises but the amount rule,
    // which is caught per log.
    result.lines = log.lines;
    result.tally = log.tally;
    result.text = std::make_shared<const shoplog::LogText>(std::move(log.text));
    const std::string_view text = result.text->view();

    for (std::size_t i = 0; i < logs.size(); ++i) {
        Read& r = reads[i];
        LogLook& l = result.logs[i];
        const shoplog::SnapshotProbe* startProbe = r.atStart ? &r.snap.probes[0] : nullptr;
        const shoplog::SnapshotProbe* previousProbe =
            r.previous ? &r.snap.probes[r.atStart ? 1 : 0] : nullptr;
        l.sinceStart = newPart(r.atStart, r.snap, startProbe, r.linesBefore, l.lines);
        l.sincePrevious = newPart(r.previous, r.snap, previousProbe, r.linesBefore, l.lines);
        const LookRecord next = recordAfter(r.previous, l.sincePrevious.change, r.snap);

        // The bytes where a new part begins: the log's end when nothing is
        // new, where the reading noted the cut line for an appended log,
        // else counted from the log's first line.
        const auto partBegin = [&](const NewPart& part, const shoplog::SnapshotProbe* probe) {
            if (part.line >= l.lines)
                return l.textEnd;
            if (part.change == Change::Appended && probe)
                return skipLines(text, std::clamp(probe->textAt, l.textBegin, l.textEnd),
                                 probe->heldLines, l.textEnd);
            return skipLines(text, l.textBegin, part.line, l.textEnd);
        };
        const std::size_t startBegin = partBegin(l.sinceStart, startProbe);
        const std::size_t previousBegin = partBegin(l.sincePrevious, previousProbe);
        const bool whole = [](const NewPart& p) { return p.line == 0; }(l.sinceStart);
        // An amount out of range leaves the part it lies in out: the marks of
        // the log, or its sales to tell and to book (named once, as the next
        // look does not find them new again).
        bool markable = true;
        NewSales marked;
        try {
            marked = salesOfPart(text, startBegin, l.textEnd, whole ? &r.tallyBefore : nullptr,
                                 whole ? &r.tallyAfter : nullptr, false);
        } catch (const Error&) {
            markable = false;
        }
        NewSales sold;
        try {
            const bool soldWhole = l.sincePrevious.line == 0;
            sold = salesOfPart(text, previousBegin, l.textEnd, soldWhole ? &r.tallyBefore : nullptr,
                               soldWhole ? &r.tallyAfter : nullptr, true);
        } catch (const Error&) {
            l.outOfRange = true;
            result.outOfRange.push_back(l.key);
        }
        if (markable) {
            const std::size_t newLines = l.lines - l.sinceStart.line;
            if (newLines > 0)
                result.marks.ranges.emplace_back(l.firstLine + l.sinceStart.line,
                                                 l.firstLine + l.lines);
            result.marks.total.lines += newLines;
            result.marks.total.sales += marked.sales;
            result.marks.total.credits += marked.credits;
        }
        if (!l.outOfRange && sold.sales > 0) {
            if (result.sold.sales == 0)
                result.sold.firstSale = sold.firstSale;
            result.sold.sales += sold.sales;
            result.sold.credits += sold.credits;
            result.soldLogs.push_back(l.key);
        }
        if (booking) {
            history::Booking b;
            b.account = l.owner.account;
            b.charId = l.owner.charId;
            b.logKey = l.key;
            // What the history has of the log, which is the record unless
            // the history was started afresh since.
            b.expected = historyHas_.count(l.key) ? r.previous : std::nullopt;
            b.since = r.previous;
            b.next = next;
            b.seen = looked_.count(l.key) ? history::Seen::Live : history::Seen::Between;
            b.now = now;
            b.text = result.text;
            // A log whose new lines hold an amount out of range books its
            // record alone: those sales are not booked, and not found again.
            b.begin = l.outOfRange ? l.textEnd : previousBegin;
            b.end = l.textEnd;
            // Also a log without news: the history notes when it was looked at.
            result.bookings.push_back(std::move(b));
            historyHas_.insert(l.key);
        }
        records_[l.key] = next;
        looked_.insert(l.key);
    }
    return result;
}

void Looks::notBooked(const std::vector<history::Booking>& bookings) {
    for (const history::Booking& b : bookings) {
        if (b.since)
            records_[b.logKey] = *b.since;
        else
            records_.erase(b.logKey);
        if (!b.expected)
            historyHas_.erase(b.logKey);
    }
}

void Looks::historyStartedAfresh() {
    historyHas_.clear();
}

std::vector<history::Message> outOfRangeNotes(const std::vector<LogToRead>& logs,
                                              const std::vector<std::string>& outOfRange) {
    std::vector<history::Message> notes;
    for (const std::string& key : outOfRange)
        for (const LogToRead& log : logs)
            if (log.key == key) {
                history::Message note;
                note.code = history::Code::AmountOutOfRange;
                note.path = log.path;
                notes.push_back(std::move(note));
                break;
            }
    return notes;
}

Owner ownerOfLogs(const std::vector<std::string>& keys) {
    Owner owner;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Owner place = ownerOf(keys[i]);
        if (i == 0)
            owner = place;
        else if (place.charId != owner.charId)
            owner.charId.clear();
    }
    return owner;
}

} // namespace tarnvik::looks
