// SPDX-License-Identifier: GPL-3.0-or-later
// Saves the full settings of crash_states.h over and over, for the crash
// test: settings_saver <file> <label> <first parity> <saves>, 0 saves meaning
// until killed. The saves alternate between the two states of the label,
// beginning with the given parity.
// Prints "ready" when the saves begin and "saves N failures M" at the end;
// exits 1 when a save failed.
// settings_saver <file> keys <prefix> <count> instead writes the keys
// <prefix>1 ... <prefix><count> of the section "Test" one by one, each in a
// save of its own, for the test of two programs saving at once.
// settings_saver <history file> history <log> <count> instead appends five
// sale lines to the log and records it in the sales history, over and over
// (0: until killed), for the crash test of the history.
#include "crash_states.h"
#include "history/history.h"
#include "platform/errors.h"
#include "platform/profile_file.h"
#include "settings/settings.h"
#include "support/history_look.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs save(1), save(2), … up to `count` (for ever when it is 0), counts the
// saves that raised an error and prints the tally the tests read; the exit
// code is 0 when none failed.
template <class Save> int runSaves(long count, Save save) {
    long done = 0;
    long failures = 0;
    for (long n = 1; count == 0 || n <= count; ++n) {
        try {
            save(n);
            ++done;
        } catch (const tarnvik::Error& e) {
            ++failures;
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    std::printf("saves %ld failures %ld\n", done, failures);
    return failures == 0 ? 0 : 1;
}

int saveKeys(const char* path, const std::string& prefix, long count) {
    tarnvik::ProfileFile ini(path);
    ini.ReadString("Test", "", "");
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return runSaves(count,
                    [&](long n) { ini.WriteString("Test", prefix + std::to_string(n), "1"); });
}

int recordHistory(const char* path, const std::string& log, long count) {
    auto store = tarnvik::history::Store::open(path);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return runSaves(count, [&](long n) {
        std::string lines;
        for (int i = 0; i < 5; ++i)
            lines += "<div indent=wrapped>Buyer bought Ring for " + std::to_string(n * 10 + i) +
                     " credits.</div>\r\n";
        // The log with the lines added is renamed into place, so a kill
        // never leaves part of a line (a kill can cut a write short).
        std::string bytes;
        if (std::FILE* in = std::fopen(log.c_str(), "rb")) {
            char block[65536];
            for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
                bytes.append(block, got);
            std::fclose(in);
        }
        bytes += lines;
        const std::string temporary = log + ".tmp";
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0 || std::rename(temporary.c_str(), log.c_str()) != 0)
            throw tarnvik::Error("cannot append to " + log);
        tarnvik::testing::record(
            *store, tarnvik::testing::HistoryLook{"acc", "1", "acc/1/Playershoplog.html", log,
                                                  tarnvik::history::Seen::Live, 1000 + n});
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: settings_saver <file> <label> <first parity> <saves>\n"
                             "       settings_saver <file> keys <prefix> <count>\n");
        return 2;
    }
    if (std::string(argv[2]) == "history")
        return recordHistory(argv[1], argv[3], std::strtol(argv[4], nullptr, 10));
    if (std::string(argv[2]) == "keys") {
        const long count = std::strtol(argv[4], nullptr, 10);
        return count > 0 ? saveKeys(argv[1], argv[3], count) : 2;
    }
    const char label = argv[2][0];
    const long first = std::strtol(argv[3], nullptr, 10);
    const long saves = std::strtol(argv[4], nullptr, 10);
    const tarnvik::GameState states[2] = {tarnvik::crashtest::fullState(label, 0),
                                          tarnvik::crashtest::fullState(label, 1)};
    tarnvik::ProfileFile ini(argv[1]);
    // Read the file now and tell the test the saves begin, so that its kills
    // land in saves rather than in the start of the program.
    ini.ReadString("Accounts", "AccCount", "0");
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return runSaves(saves, [&](long n) {
        tarnvik::settings::save(ini, states[(first + n - 1) % 2], "account1", 10);
    });
}
