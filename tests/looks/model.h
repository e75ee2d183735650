// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A plain model of a few shop logs and of what the program tells about them,
// held against the looks and the history: steps change the logs as the game
// (or a player, or damage) does, restart the program, or look at the logs as
// a refresh does; after every look the marks, the sales told, the sales the
// history books and the view's sum must be what the model says.
//
// The model compares whole texts where the program keeps a record of a size
// and a checksum: a log whose text still begins with what was seen grew by
// the rest (the cleaned lines of the seen text, an unfinished line's pieces
// included, stay the first lines of the log); a text that a NUL byte ends
// within what was seen, while the file still reaches that far, was damaged in
// place and shows nothing new; any other text is a log started afresh, all
// of it new. A NUL is written only into a log as it was last seen, as a crash
// of the game leaves it: a log replaced and then damaged before it is looked
// at again is beyond what a record of size and tail can tell.

#include "history/history.h"
#include "looks/looks.h"
#include "platform/errors.h"
#include "shoplog/shoplog.h"
#include "support/temp_tree.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnvik::testing::model {

enum class Op {
    AppendLines,      // whole lines, each a sale or not (`big`: the first above 2147483647)
    AppendUnfinished, // a sale without its line break, perhaps cut inside its tag
    Finish,           // the rest of an unfinished line and its line break
    WriteNul,         // a NUL byte over a byte of the log as it was last seen (`big`:
                      // after its end)
    Truncate,         // the log cut short
    Replace,          // the log started afresh with other lines
    Restart,          // the program closed and started again
    Look,             // a refresh: every log looked at, in one look
};

struct Step {
    Op op = Op::Look;
    int log = 0;        // which log (0 .. Logs - 1)
    unsigned value = 0; // a size, a place or a count, as the step needs it
    bool big = false;   // an amount above 2147483647 among the lines
};

inline constexpr int Logs = 3;

class Harness {
  public:
    Harness() : store_(history::Store::open(historyPath())) {
        for (int i = 0; i < Logs; ++i) {
            logs_[i].key = "acc/c" + std::to_string(i) + "/Playershoplog.html";
            logs_[i].path = tree_.write("Prefs/" + logs_[i].key, "");
        }
        looks_.start(store_->records(), {});
    }

    // Runs a step; the text of the first disagreement, or empty.
    std::string step(const Step& s) {
        Log& log = logs_[static_cast<std::size_t>(s.log % Logs)];
        switch (s.op) {
        case Op::AppendLines:
            for (unsigned i = 0; i < 1 + s.value % 3; ++i)
                log.bytes += line(s.big && i == 0, i % 2 == 1) + "\r\n";
            break;
        case Op::AppendUnfinished: {
            // `value` says where the line is cut; ~0u: after its "</div>".
            const std::string sale = line(s.big, false);
            const std::size_t cut = s.value == ~0u ? sale.size() : s.value % (sale.size() + 1);
            log.unfinished = sale.substr(cut);
            log.bytes += sale.substr(0, cut);
            break;
        }
        case Op::Finish:
            log.bytes += log.unfinished + "\r\n";
            log.unfinished.clear();
            break;
        case Op::WriteNul: {
            // Only into a log that still begins with what was seen of it,
            // and that agrees with what was seen at the last close as far as
            // both reach: a record of a size and a checksum cannot tell a log
            // replaced since then that holds a NUL before the record's end
            // from the log of the record damaged in place.
            const bool asSeen =
                !log.seen || (log.bytes.size() >= log.seen->size() &&
                              log.bytes.compare(0, log.seen->size(), *log.seen) == 0);
            const std::size_t common =
                log.atStart ? std::min(log.atStart->size(), log.bytes.size()) : 0;
            const bool asAtClose =
                !log.atStart || log.bytes.compare(0, common, *log.atStart, 0, common) == 0;
            if (!asSeen || !asAtClose)
                return {};
            if (s.big) {
                log.bytes += '\0'; // after what was seen
                break;
            }
            if (!log.seen || log.seen->empty())
                return {};
            log.bytes[s.value % log.seen->size()] = '\0';
            break;
        }
        case Op::Truncate:
            if (!log.bytes.empty())
                log.bytes.resize(s.value % log.bytes.size());
            log.unfinished.clear();
            break;
        case Op::Replace:
            log.bytes = "<html> log " + std::to_string(++count_) + "</div>\r\n";
            for (unsigned i = 0; i < s.value % 4; ++i)
                log.bytes += line(false, false) + "\r\n";
            log.unfinished.clear();
            break;
        case Op::Restart:
            restart();
            return {};
        case Op::Look:
            return look();
        }
        std::ofstream(log.path, std::ios::binary | std::ios::trunc) << log.bytes;
        return {};
    }

    std::int64_t booked() const { return booked_; }

  private:
    struct Log {
        std::string key;
        std::string path;
        std::string bytes;
        std::string unfinished;
        std::optional<std::string> seen;    // the text at the last look
        std::optional<std::string> atStart; // the text seen at the last close
    };
    struct Sales {
        std::int64_t count = 0;
        std::int64_t credits = 0;
        bool big = false;
    };

    std::string line(bool big, bool plain) {
        const std::string n = std::to_string(++count_);
        if (plain)
            return "<div indent=wrapped>Buyer " + n + " looked at the shop.</div>";
        return "<div indent=wrapped>Buyer " + n + " bought a Ring for " +
               (big ? "3000000000" : std::to_string(count_ % 97 + 1)) + " credits.</div>";
    }

    static std::string textOf(const std::string& bytes) {
        return bytes.substr(0, bytes.find('\0'));
    }

    static std::vector<std::string> cleaned(std::string_view text) {
        shoplog::CleanedLog log;
        shoplog::appendCleanedLog(text, log);
        std::vector<std::string> lines;
        std::string_view rest = log.text.view();
        for (std::size_t i = 0; i < log.lines; ++i) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            lines.emplace_back(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        return lines;
    }

    static Sales salesOf(const std::vector<std::string>& lines, std::size_t from) {
        Sales out;
        for (std::size_t i = from; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            const std::size_t at = [&] {
                for (std::size_t p = l.find("for "); p != std::string::npos;
                     p = l.find("for ", p + 1))
                    if (p + 4 < l.size() && l[p + 4] >= '0' && l[p + 4] <= '9')
                        return p;
                return std::string::npos;
            }();
            if (at == std::string::npos)
                continue;
            std::int64_t value = 0;
            for (std::size_t d = at + 4; d < l.size() && l[d] >= '0' && l[d] <= '9'; ++d)
                value = std::min<std::int64_t>(value * 10 + (l[d] - '0'), 1LL << 40);
            if (value > 2147483647)
                out.big = true;
            ++out.count;
            out.credits += value;
        }
        return out;
    }

    // Which cleaned line of `text` is the first new one against `seen`, and
    // the text seen after the look.
    struct New {
        std::size_t first = 0;
        std::optional<std::string> seenAfter;
    };
    static New newPart(const std::optional<std::string>& seen, const std::string& text,
                       std::size_t fileSize) {
        if (!seen)
            return {0, text};
        if (text.compare(0, seen->size(), *seen) == 0 && text.size() >= seen->size())
            return {cleaned(*seen).size(), text};
        if (text.size() < seen->size() && seen->compare(0, text.size(), text) == 0 &&
            fileSize >= seen->size() && text.size() < fileSize)
            return {cleaned(text).size(), seen};
        return {0, text};
    }

    std::string look() {
        std::vector<looks::LogToRead> reads;
        for (const Log& log : logs_)
            reads.push_back({log.path, log.key});
        looks::LookResult r = looks_.look(reads, ++now_, true);
        std::int64_t markedSales = 0, markedCredits = 0, toldSales = 0, toldCredits = 0,
                     viewSum = 0;
        bool viewBig = false;
        std::vector<std::string> outOfRange;
        for (Log& log : logs_) {
            const std::string text = textOf(log.bytes);
            const std::vector<std::string> lines = cleaned(text);
            const Sales all = salesOf(lines, 0);
            viewSum += all.credits;
            viewBig = viewBig || all.big;
            const New marks = newPart(log.atStart, text, log.bytes.size());
            const Sales marked = salesOf(lines, marks.first);
            if (!marked.big) {
                markedSales += marked.count;
                markedCredits += marked.credits;
            }
            const New told = newPart(log.seen, text, log.bytes.size());
            const Sales sold = salesOf(lines, told.first);
            if (sold.big) {
                outOfRange.push_back(log.key);
            } else {
                toldSales += sold.count;
                toldCredits += sold.credits;
            }
            log.seen = told.seenAfter;
        }
        std::int64_t bookedNow = 0;
        for (const history::Booked& b : store_->book(r.bookings)) {
            if (b.skipped)
                return "the booking of " + b.logKey + " was skipped";
            bookedNow += b.sales;
        }
        booked_ += bookedNow;
        const auto differ = [](const char* what, std::int64_t got, std::int64_t want) {
            return what + (": " + std::to_string(got)) + ", the model says " + std::to_string(want);
        };
        if (static_cast<std::int64_t>(r.marks.total.sales) != markedSales)
            return differ("marked sales", static_cast<std::int64_t>(r.marks.total.sales),
                          markedSales);
        if (r.marks.total.credits != markedCredits)
            return differ("marked credits", r.marks.total.credits, markedCredits);
        if (static_cast<std::int64_t>(r.sold.sales) != toldSales)
            return differ("told sales", static_cast<std::int64_t>(r.sold.sales), toldSales);
        if (r.sold.credits != toldCredits)
            return differ("told credits", r.sold.credits, toldCredits);
        if (bookedNow != toldSales)
            return differ("booked sales", bookedNow, toldSales);
        if (r.outOfRange != outOfRange)
            return "logs named for an amount out of range differ";
        if (r.tally.overflowed != viewBig)
            return "the view's sum raises where the model does not, or the other way";
        if (!viewBig && r.tally.totals.sum != viewSum)
            return differ("the view's sum", r.tally.totals.sum, viewSum);
        return {};
    }

    void restart() {
        // The close stores the records in the settings file; the start
        // reads them and the history's.
        const std::map<std::string, shoplog::LookRecord> settings = looks_.records();
        store_.reset();
        store_ = history::Store::open(historyPath());
        looks_ = looks::Looks();
        looks_.start(store_->records(), settings);
        for (Log& log : logs_)
            log.atStart = log.seen;
    }

    std::string historyPath() const { return tree_.path("TarnvikVerlauf.sqlite"); }

    TempTree tree_;
    std::unique_ptr<history::Store> store_;
    looks::Looks looks_;
    Log logs_[Logs];
    std::int64_t booked_ = 0;
    history::Time now_ = 1000;
    unsigned count_ = 0;
};

} // namespace tarnvik::testing::model
