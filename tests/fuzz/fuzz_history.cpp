// SPDX-License-Identifier: GPL-3.0-or-later
// The looks at a growing log and the sales history's booking of what they
// find: a log written in up to three appends of arbitrary bytes, looked at
// after each append (an append may end within a line, within a tag or between
// the CR and LF of a line break).
//
// Checks, for every input: the sales booked over all the looks, in order, are
// the lines with an amount of the whole log as the view cleans it (the text
// ending at its first NUL byte); the sales each look tells are the ones it
// books; the marks of the last look (counted from before the first) are the
// whole log's sales; with an amount beyond 32 bits the whole log raises the
// conversion error and nothing is checked but that no look books more than
// the log holds. A last look after nothing new books nothing.
//
// The history file's rows are SQLite's to parse; the store reads them back
// only as typed integers and blobs through SQLite's interface, so the
// reading of logs is what is fuzzed here.

#include "history/history.h"
#include "looks/looks.h"
#include "platform/errors.h"
#include "shoplog/shoplog.h"

#include "fuzz_file.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace tarnvik;
using namespace tarnvik::fuzz;

namespace {

using Sales = std::vector<std::pair<std::string, std::int64_t>>;

// The sales of the whole log: its cleaned lines with an amount.
Sales model(std::string_view bytes) {
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    shoplog::CleanedLog cleaned;
    shoplog::appendCleanedLog(bytes, cleaned);
    Sales out;
    std::string_view text = cleaned.text;
    for (std::size_t line = 0; line < cleaned.lines; ++line) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view piece = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (const std::optional<std::int64_t> amount = shoplog::lineAmount(piece))
            out.emplace_back(std::string(piece), *amount);
    }
    return out;
}

} // namespace

// The fuzzer runs one thread: SQLite's mutexes and its count of memory in use
// would only add a lock around every allocation.
//
// SQLite's page cache lives in a fixed buffer: pages taken from the heap as
// the history file grows would stay held after an input, and libFuzzer takes
// every input that ends with more allocations than frees for a possible leak,
// runs it again and scans the whole heap.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    constexpr int PageSize = 4096;
    constexpr int Pages = 1024;
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK)
        fail("asking SQLite for its page header size");
    const int slot = PageSize + header;
    static std::vector<char> cache(static_cast<std::size_t>(slot) * Pages);
    if (sqlite3_config(SQLITE_CONFIG_SINGLETHREAD) != SQLITE_OK ||
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK ||
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, cache.data(), slot, Pages) != SQLITE_OK)
        fail("setting SQLite up");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string base = processFile("history");
    static const std::string log = base + ".log";
    static const std::string file = base + ".sqlite";
    static std::unique_ptr<history::Store> store;
    static std::int64_t inputs = 0;

    // A fresh history file every few thousand inputs: one file for a whole run
    // would grow by a record per input, and every look would get slower.
    if (inputs % 4096 == 0) {
        store.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file + suffix);
        store = history::Store::open(file);
    }

    FuzzedDataProvider input(data, size);
    // A log of its own per input, so that earlier inputs' records stay apart.
    const std::string key = "acc/" + std::to_string(++inputs) + "/Playershoplog.html";
    looks::Looks looks;
    looks.start(std::map<std::string, shoplog::LookRecord>{}, {});
    const auto lookAndBook = [&](Sales& booked, std::size_t& told) {
        looks::LookResult r = looks.look({{log, key}}, 1000, true);
        std::vector<history::Sale> sales;
        store->book(r.bookings, {}, &sales);
        for (history::Sale& sale : sales)
            booked.emplace_back(std::move(sale.text), sale.amount);
        told += r.sold.sales;
        return r;
    };
    std::string bytes;
    Sales recorded;
    std::size_t told = 0;
    std::size_t marked = 0;
    // Each break between appends ends a look within a line, a tag or a line
    // break, or after it, and two breaks let a look start where the one before
    // ended within a line and end within another; more breaks only repeat
    // that at the cost of a transaction each. Every append rewrites the
    // whole log, the first one from empty.
    const int appends = input.ConsumeIntegralInRange<int>(1, 3);
    for (int i = 0; i < appends; ++i) {
        const std::string part = i + 1 == appends ? input.ConsumeRemainingBytesAsString()
                                                  : input.ConsumeRandomLengthString(400);
        bytes += part;
        writeFile(log, bytes.data(), bytes.size());
        marked = lookAndBook(recorded, told).marks.total.sales;
    }
    Sales whole;
    try {
        whole = model(bytes);
    } catch (const Error&) {
        if (recorded.size() > static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '>')))
            fail("booked more sales than the log can hold");
        return 0;
    }
    if (recorded != whole)
        fail("recorded " + std::to_string(recorded.size()) + " sales, the whole log holds " +
             std::to_string(whole.size()));
    if (told != recorded.size())
        fail("told " + std::to_string(told) + " sales, booked " + std::to_string(recorded.size()));
    if (marked != whole.size())
        fail("marked " + std::to_string(marked) + " sales, the whole log holds " +
             std::to_string(whole.size()));
    Sales again;
    std::size_t toldAgain = 0;
    lookAndBook(again, toldAgain);
    if (!again.empty() || toldAgain != 0)
        fail("a look at an unchanged log booked or told sales");
    return 0;
}
