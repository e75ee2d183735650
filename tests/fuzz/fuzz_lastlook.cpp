// SPDX-License-Identifier: GPL-3.0-or-later
// What is new in a log against the record of an earlier look: the one rule
// (looks::newPartOfBytes, one reading of the log in blocks) against a plain
// model over the whole bytes.
//
// The record is that of a prefix of the log as it was read then (grown or
// unchanged; a prefix may end inside a line, a tag or a CR LF pair), of a
// prefix with one byte changed (replaced, or grown when the change lies
// before the remembered tail), of a prefix whose NUL bytes were other bytes
// then (a NUL written into lines already seen), of other bytes, or none. A
// long run of one byte (no line break, line breaks, NUL bytes, '<') can be
// put anywhere, so that logs reach past the remembered tail and lines start
// far before it.
//
// Checks, for every input, at a block size picked from the input:
// - the record of a prefix equals the model's record of its text;
// - the change, the log's lines, the first new line, the new sales (or the
//   conversion error) and the next record equal the model's;
// - looked at again with the next record, nothing is new;
// - the reading that only tallies a file gives the same snapshot and probe as
//   the one that keeps the cleaned text.

#include "looks/looks.h"
#include "platform/errors.h"
#include "shoplog/lastlook.h"
#include "shoplog/shoplog.h"
#include "support/cleaning_model.h"

#include "fuzz_file.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace tarnvik::fuzz;
using namespace tarnvik::shoplog;
using tarnvik::looks::Change;
using tarnvik::looks::NewPartOfBytes;

namespace {

constexpr std::size_t BlockSizes[] = {1, 2, 3, 7, 64, 4096, LogBlockSize};
constexpr char RunBytes[] = {'x', '\n', '\r', '\0', '<'};

// The text of a log as it is read: up to its first NUL byte.
std::string_view textOf(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

LookRecord modelRecord(std::string_view bytes) {
    const std::string_view text = textOf(bytes);
    return {text.size(),
            lookChecksum(text.substr(text.size() - std::min(text.size(), LookTailBytes)))};
}

// The amount of one cleaned line: the digits after its leftmost "for " that
// a digit follows; none when the line has none, or when it is above 32 bits.
struct Amount {
    bool found = false;
    bool outOfRange = false;
    std::int64_t value = 0;
};
Amount amountOf(const std::string& line) {
    for (std::size_t i = 0; i + 4 < line.size(); ++i) {
        if (line.compare(i, 4, "for ") != 0 || line[i + 4] < '0' || line[i + 4] > '9')
            continue;
        Amount a;
        a.found = true;
        for (std::size_t j = i + 4; j < line.size() && line[j] >= '0' && line[j] <= '9'; ++j) {
            a.value = a.value * 10 + (line[j] - '0');
            if (a.value > 2147483647) {
                a.outOfRange = true;
                break;
            }
        }
        return a;
    }
    return {};
}

struct Model {
    Change change = Change::Unseen;
    std::size_t lines = 0;
    std::size_t firstNew = 0;
    std::optional<SaleTotals> newSales; // none: the conversion error
    LookRecord next;
};

// The rule, plainly: the text is compared with the record's size and the
// checksum of its remembered tail; of a grown log the lines are new that
// come after those the text up to the record's end gave (the pieces of a line
// it cut that were already there stay seen); a NUL that ends the text before
// the record's end while the file still reaches it damaged the log in place.
Model model(const std::optional<LookRecord>& record, std::string_view bytes) {
    const std::string_view text = textOf(bytes);
    const std::vector<std::string> lines = tarnvik::testing::modelCleanedLines(text);
    Model m;
    m.lines = lines.size();
    m.next = modelRecord(bytes);
    if (record) {
        const bool reached = text.size() >= record->size;
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(record->size, text.size()));
        const std::string_view tail =
            text.substr(0, size).substr(size - std::min(size, LookTailBytes));
        if (reached && lookChecksum(tail) == record->tailSum) {
            if (text.size() == record->size) {
                m.change = Change::Unchanged;
                m.firstNew = m.lines;
            } else {
                m.change = Change::Appended;
                m.firstNew = std::min(
                    m.lines, tarnvik::testing::modelCleanedLines(text.substr(0, size)).size());
            }
        } else if (!reached && text.size() < bytes.size() && bytes.size() >= record->size) {
            m.change = Change::Ended;
            m.firstNew = m.lines;
            m.next = *record;
        } else {
            m.change = Change::Replaced;
        }
    }
    SaleTotals sales;
    bool outOfRange = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Amount a = amountOf(lines[i]);
        outOfRange = outOfRange || a.outOfRange;
        if (i >= m.firstNew && a.found && !a.outOfRange) {
            ++sales.sales;
            sales.sum += a.value;
        }
    }
    // An amount out of range anywhere stops the tally the new sales come
    // from; an unchanged or damaged log needs none.
    if (m.change == Change::Unchanged || m.change == Change::Ended)
        m.newSales = SaleTotals{};
    else if (!outOfRange)
        m.newSales = sales;
    return m;
}

bool sameTally(const SaleTally& a, const SaleTally& b) {
    return a.totals.sum == b.totals.sum && a.totals.sales == b.totals.sales &&
           a.overflowed == b.overflowed && a.overflow == b.overflow;
}

const char* changeName(Change change) {
    switch (change) {
    case Change::Unseen:
        return "unseen";
    case Change::Unchanged:
        return "unchanged";
    case Change::Appended:
        return "appended";
    case Change::Replaced:
        return "replaced";
    case Change::Ended:
        return "ended";
    }
    return "?";
}

std::string salesText(const std::optional<SaleTotals>& s) {
    return s ? std::to_string(s->sales) + "/" + std::to_string(s->sum) : "the conversion error";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    FuzzedDataProvider in(data, size);
    const int recordKind = in.ConsumeIntegralInRange(0, 4);
    const std::size_t blockSize =
        BlockSizes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(BlockSizes) - 1)];
    const auto cut = in.ConsumeIntegral<std::uint16_t>();
    const auto change = in.ConsumeIntegral<std::uint16_t>();
    // The run: none, a short one, or one about as long as the remembered tail.
    std::size_t runLength = 0;
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 1:
        runLength = in.ConsumeIntegralInRange<std::size_t>(1, 255);
        break;
    case 2:
        runLength = LookTailBytes - 16 + in.ConsumeIntegralInRange<std::size_t>(0, 400);
        break;
    default:
        break;
    }
    const char runByte =
        RunBytes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(RunBytes) - 1)];
    const auto runAt = in.ConsumeIntegral<std::uint16_t>();
    std::string bytes = in.ConsumeRemainingBytesAsString();
    bytes.insert(std::min<std::size_t>(runAt, bytes.size()), runLength, runByte);

    // Some sixteen blocks per log at most keep the runs fast; tiny blocks
    // still meet every kind of small log.
    const std::size_t blocks = std::max(blockSize, bytes.size() / 16 + 1);

    // Where the earlier look ended: counted from the start or from the end.
    const std::size_t half = cut >> 1;
    const std::size_t shownSize =
        (cut & 1) ? bytes.size() - std::min(bytes.size(), half) : std::min(bytes.size(), half);
    std::string shown = bytes.substr(0, shownSize);
    std::optional<LookRecord> record;
    switch (recordKind) {
    case 1:
        break;
    case 2:
        if (!shown.empty())
            shown[shown.size() - 1 - change % shown.size()] ^= static_cast<char>(1 + (change >> 8));
        break;
    case 3:
        std::replace(shown.begin(), shown.end(), '\0', static_cast<char>(change | 1));
        break;
    case 4:
        record = LookRecord{shownSize + (change & 3), change};
        break;
    default:
        break;
    }
    if (recordKind >= 1 && recordKind <= 3) {
        record = tarnvik::looks::newPartOfBytes(std::nullopt, shown, blocks).next;
        if (*record != modelRecord(shown))
            fail("record of the earlier look against the model's");
    }

    const NewPartOfBytes got = tarnvik::looks::newPartOfBytes(record, bytes, blocks);
    const Model want = model(record, bytes);
    if (got.part.change != want.change)
        fail(std::string("change ") + changeName(got.part.change) + ", the model says " +
             changeName(want.change));
    if (got.lines != want.lines || got.part.line != want.firstNew)
        fail("lines " + std::to_string(got.part.line) + " of " + std::to_string(got.lines) +
             " are seen, the model says " + std::to_string(want.firstNew) + " of " +
             std::to_string(want.lines));
    if (got.newSales.has_value() != want.newSales.has_value() ||
        (got.newSales &&
         (got.newSales->sales != want.newSales->sales || got.newSales->sum != want.newSales->sum)))
        fail("new sales " + salesText(got.newSales) + ", the model says " +
             salesText(want.newSales));
    if (got.next != want.next)
        fail("the next record against the model's");
    const NewPartOfBytes again = tarnvik::looks::newPartOfBytes(got.next, bytes, blocks);
    if (again.part.line != again.lines)
        fail("looked at again with the next record, lines are new");

    // The reading that only tallies the file notes the same.
    std::vector<std::uint64_t> at;
    if (record)
        at.push_back(record->size);
    CleanedLog cleaned;
    const LogSnapshot kept = snapshotCleanedLog(bytes, cleaned, at, blocks);
    TalliedLog tallied;
    const LogSnapshot counted = snapshotTalliedLogFile(file.hold(bytes), tallied, at, blocks);
    if (kept.fileSize != counted.fileSize || kept.textSize != counted.textSize ||
        kept.endedAtNul != counted.endedAtNul || kept.tailSum != counted.tailSum ||
        cleaned.lines != tallied.lines || !sameTally(cleaned.tally, tallied.tally))
        fail("the tallied reading's snapshot against the cleaned one's");
    for (std::size_t i = 0; i < at.size(); ++i) {
        const SnapshotProbe& a = kept.probes[i];
        const SnapshotProbe& b = counted.probes[i];
        if (a.reached != b.reached || a.tailSum != b.tailSum || a.lines != b.lines ||
            a.heldLines != b.heldLines || !sameTally(a.tally, b.tally) ||
            !sameTally(a.heldTally, b.heldTally))
            fail("the tallied reading's probe against the cleaned one's");
    }
    return 0;
}
