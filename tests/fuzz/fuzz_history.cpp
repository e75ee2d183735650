// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary sequences of steps on a few shop logs (lines appended whole or
// unfinished and finished later, NUL bytes written into what was seen or
// after it, logs truncated and started afresh, the program restarted, looks
// as refreshes take them) against the plain model of tests/looks/model.h:
// after every look the marks, the sales told, the sales the history books
// and the view's sum are the model's.
//
// The history file's rows are SQLite's to parse; the store reads them back
// only as typed integers and blobs through SQLite's interface, so the looks
// and the bookings are what is fuzzed here.

#include "looks/model.h"

#include "fuzz_file.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace tarnvik;
using namespace tarnvik::fuzz;
using namespace tarnvik::testing::model;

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
    FuzzedDataProvider input(data, size);
    // A history and logs of its own per input: the steps restart the program,
    // which reopens the history.
    Harness harness;
    for (int n = 0; n < 32 && input.remaining_bytes() > 0; ++n) {
        Step step;
        step.op = static_cast<Op>(input.ConsumeIntegralInRange<int>(0, 7));
        step.log = input.ConsumeIntegralInRange<int>(0, Logs - 1);
        step.value = input.ConsumeBool() ? ~0u : input.ConsumeIntegral<unsigned>();
        step.big = input.ConsumeIntegralInRange<int>(0, 7) == 0;
        const std::string fault = harness.step(step);
        if (!fault.empty())
            fail("step " + std::to_string(n) + ": " + fault);
    }
    const std::string fault = harness.step({Op::Look});
    if (!fault.empty())
        fail("the last look: " + fault);
    return 0;
}
