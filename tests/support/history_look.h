// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One look at logs and the booking of what it found new, as the window does
// it, for tests of the history: the records are the store's own.

#include "history/history.h"
#include "looks/looks.h"
#include "platform/filesystem.h"

#include <string>
#include <vector>

namespace tarnvik::testing {

struct HistoryLook {
    std::string account;
    std::string charId;
    std::string logKey;
    std::string path;
    history::Seen seen = history::Seen::Live;
    history::Time now = 0;
};

// Looks at the logs (a missing one, or one that is no regular file, is left
// out, as the window does not show it) against the store's records and books
// what is new; returns the sales booked. `seen` Between stands for the first
// look of a run, Live for a later one.
inline std::vector<history::Sale> record(history::Store& store,
                                         const std::vector<HistoryLook>& looks) {
    std::vector<history::Sale> sales;
    looks::Looks reader;
    reader.start(store.records(), {});
    std::vector<history::Booking> bookings;
    for (const HistoryLook& look : looks) {
        if (!fs::fileExists(look.path))
            continue;
        std::vector<history::Booking> found;
        try {
            found = reader.look({{look.path, look.logKey}}, look.now, true).bookings;
        } catch (const Error&) {
            continue; // no regular file
        }
        for (history::Booking& b : found) {
            b.account = look.account;
            b.charId = look.charId;
            b.seen = look.seen;
            bookings.push_back(std::move(b));
        }
    }
    store.book(bookings, {}, &sales);
    return sales;
}

inline std::vector<history::Sale> record(history::Store& store, const HistoryLook& look) {
    return record(store, std::vector<HistoryLook>{look});
}

} // namespace tarnvik::testing
