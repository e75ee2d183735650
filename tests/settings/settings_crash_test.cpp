// SPDX-License-Identifier: GPL-3.0-or-later
// Kills a program while it saves a full settings file, and runs two such
// programs at once: the file is always whole, the old or a new content byte
// for byte, and the next save works. The number of kills can be raised for a
// longer run with TARNVIK_CRASH_KILLS.
#include "crash_states.h"
#include "history/history.h"
#include "platform/errors.h"
#include "platform/profile_file.h"
#include "settings/settings.h"
#include "support/history_look.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnvik {
namespace {

using testing::TempTree;

// The file a save of the state gives (any of these over any other gives the
// same lines with other values).
std::string contentOf(char label, int parity) {
    TempTree tree;
    ProfileFile ini(tree.path("cfg.ini"));
    settings::save(ini, crashtest::fullState(label, parity), "account1", 10);
    return tree.read("cfg.ini");
}

// A running settings_saver whose output the test reads.
struct Saver {
    pid_t pid = -1;
    int out = -1;

    Saver(const std::string& path, char label, int first, int saves)
        : Saver({path, std::string(1, label), std::to_string(first), std::to_string(saves)}) {}

    // Runs the saver with these arguments.
    explicit Saver(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char*> argv{const_cast<char*>(TARNVIK_SETTINGS_SAVER)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(TARNVIK_SETTINGS_SAVER, argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out = fds[0];
    }
    ~Saver() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
    }

    // Everything printed up to the first "\n" (or the end).
    std::string line() const {
        std::string text;
        char c;
        while (::read(out, &c, 1) == 1 && c != '\n')
            text += c;
        return text;
    }
    // Waits for the end; the exit code, or -signal.
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    int kill() {
        ::kill(pid, SIGKILL);
        return wait();
    }
};

int killCount() {
    const char* text = std::getenv("TARNVIK_CRASH_KILLS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 200;
}

std::size_t countTemporaryFiles(const TempTree& tree) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tree.root()))
        if (entry.path().extension() == ".tmp")
            ++n;
    return n;
}

// After a save the file restores to the full table and saves again.
void expectUsable(const std::string& path, char label) {
    ProfileFile ini(path);
    GameState restored;
    settings::restoreTables(ini, restored);
    EXPECT_EQ(TableSlots, restored.AccountCount);
    EXPECT_EQ(crashtest::fullState(label, 0).Accounts[10].Name, restored.Accounts[10].Name);
    EXPECT_NO_THROW(settings::save(ini, crashtest::fullState(label, 1), "account1", 10));
}

TEST(SettingsCrash, KilledSavesLeaveAWholeFile) {
    const std::string contents[2] = {contentOf('A', 0), contentOf('A', 1)};
    TempTree tree;
    const std::string path = tree.write("TarnvikCfg.ini", contents[0]);
    // Temporary files of earlier crashes, of the old fixed name and of the
    // current pattern (of a process that runs), lie around from the start.
    tree.write("TarnvikCfg.ini.tmp", contents[1].substr(0, 1000));
    tree.write("TarnvikCfg.ini.1.00000000deadbeef.tmp", contents[1].substr(0, 5000));

    // How long the saver takes for one save here: the first spread of the
    // kills. After a kill that came before the save's rename the spread grows,
    // after one that came after it shrinks, so that the kills keep landing in
    // every phase of a save on a fast or a slow machine alike.
    double spread = 0;
    {
        Saver saver(path, 'A', 0, 1);
        ASSERT_EQ("ready", saver.line());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ("saves 1 failures 0", saver.line());
        spread = 1.25 * static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
        ASSERT_EQ(0, saver.wait());
    }
    ASSERT_EQ(contents[0], tree.read("TarnvikCfg.ini"));
    const double firstSpread = spread;

    std::mt19937 random(std::random_device{}());
    const int kills = killCount();
    // A machine busy with other work makes every start slow; the loop then
    // stops early, after at least 20 kills, rather than running for minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    int onDisk = 0;        // the content the file has
    int found[2] = {0, 0}; // kills that left the old, the new content
    int k = 0;
    for (; k < kills && (k < 20 || std::chrono::steady_clock::now() < deadline); ++k) {
        // The saver's first save writes the other content.
        Saver saver(path, 'A', 1 - onDisk, 0);
        ASSERT_EQ("ready", saver.line());
        const auto delay = std::uniform_real_distribution<double>(0, spread)(random);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delay)));
        ASSERT_EQ(-SIGKILL, saver.kill()) << "the saver ended by itself at kill " << k;
        const std::string now = tree.read("TarnvikCfg.ini");
        if (now == contents[onDisk]) {
            ++found[0];
            spread *= 1.1;
        } else if (now == contents[1 - onDisk]) {
            ++found[1];
            spread *= 0.9;
            onDisk = 1 - onDisk;
        } else {
            FAIL() << "kill " << k << " left a file of " << now.size() << " bytes that is neither "
                   << "the old nor the new content";
        }
    }
    // Saves were hit before and after their rename.
    EXPECT_GT(found[0], 0);
    EXPECT_GT(found[1], 0);
    const std::size_t leftovers = countTemporaryFiles(tree);
    std::cout << "kills " << k << ", old content " << found[0] << ", new content " << found[1]
              << ", broken 0, temporary files left " << leftovers << ", spread first "
              << static_cast<long>(firstSpread / 1000) << " ms, last "
              << static_cast<long>(spread / 1000) << " ms\n";
    expectUsable(path, 'A');
    // The last save removed the temporary files of the killed savers and
    // left none of its own: what stays are the file of the old fixed name
    // and the one of a process that still runs (process 1 always does).
    EXPECT_EQ(2u, countTemporaryFiles(tree));
    EXPECT_TRUE(std::filesystem::exists(tree.path("TarnvikCfg.ini.tmp")));
    EXPECT_TRUE(std::filesystem::exists(tree.path("TarnvikCfg.ini.1.00000000deadbeef.tmp")));
}

// Two programs write different keys at once, each key in a save of its own:
// a save re-reads what the other program saved and keeps it, and the lock
// keeps the other from renaming its file in between, so every key of both is
// in the file at the end. The lock file stays beside the settings file.
TEST(SettingsCrash, TwoWritersKeepEachOthersKeys) {
    TempTree tree;
    const std::string path = tree.write("TarnvikCfg.ini", "[Test]\r\n");
    constexpr int Keys = 200;
    {
        Saver a({path, "keys", "a", std::to_string(Keys)});
        Saver b({path, "keys", "b", std::to_string(Keys)});
        ASSERT_EQ("ready", a.line());
        ASSERT_EQ("ready", b.line());
        const std::string done = "saves " + std::to_string(Keys) + " failures 0";
        EXPECT_EQ(done, a.line());
        EXPECT_EQ(done, b.line());
        EXPECT_EQ(0, a.wait());
        EXPECT_EQ(0, b.wait());
    }
    ProfileFile ini(path);
    std::vector<std::string> lost;
    for (const char* prefix : {"a", "b"})
        for (int n = 1; n <= Keys; ++n)
            if (ini.ReadString("Test", prefix + std::to_string(n), "") != "1")
                lost.push_back(prefix + std::to_string(n));
    EXPECT_TRUE(lost.empty()) << lost.size() << " keys lost, the first " << lost.front();
    EXPECT_TRUE(std::filesystem::is_regular_file(tree.path("TarnvikCfg.ini.lock")));
    EXPECT_EQ(0u, countTemporaryFiles(tree));
}

// Two programs save at once: whatever anyone reads at any moment is one whole
// save of one of them, every save succeeds, and killing both mid-save leaves
// a whole file too.
TEST(SettingsCrash, TwoWritersAtOnce) {
    const std::vector<std::string> contents = {contentOf('A', 0), contentOf('A', 1),
                                               contentOf('B', 0), contentOf('B', 1)};
    const auto whole = [&](const std::string& text) {
        return std::find(contents.begin(), contents.end(), text) != contents.end();
    };
    TempTree tree;
    const std::string path = tree.write("TarnvikCfg.ini", contents[0]);

    {
        Saver a(path, 'A', 1, 4);
        Saver b(path, 'B', 0, 4);
        ASSERT_EQ("ready", a.line());
        ASSERT_EQ("ready", b.line());
        int reads = 0;
        for (; reads < 100; ++reads) {
            const std::string now = tree.read("TarnvikCfg.ini");
            ASSERT_TRUE(whole(now)) << "read " << reads << " saw " << now.size() << " bytes";
        }
        EXPECT_EQ("saves 4 failures 0", a.line());
        EXPECT_EQ("saves 4 failures 0", b.line());
        EXPECT_EQ(0, a.wait());
        EXPECT_EQ(0, b.wait());
        EXPECT_TRUE(whole(tree.read("TarnvikCfg.ini")));
    }

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, 200);
    for (int round = 0; round < 4; ++round) {
        Saver a(path, 'A', 1, 0);
        Saver b(path, 'B', 0, 0);
        ASSERT_EQ("ready", a.line());
        ASSERT_EQ("ready", b.line());
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        a.kill();
        b.kill();
        ASSERT_TRUE(whole(tree.read("TarnvikCfg.ini"))) << "round " << round;
    }
    expectUsable(path, 'B');
}

// One value of an SQL query on the file, as text.
std::string queryText(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    std::string out = "(cannot open)";
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        out = "(no row)";
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        else
            out = sqlite3_errmsg(db);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// A program killed while it records sales in the history leaves a file that
// passes SQLite's integrity check and holds whole observations (five sales
// each, the log's count of them matching its rows); the next record adds
// what the killed one did not, so every line of the log is in it once.
TEST(SettingsCrash, KilledHistoryWritesLeaveWholeObservations) {
    TempTree tree;
    const std::string path = tree.path(history::FileName);
    const std::string log = tree.write("acc/1/Playershoplog.html", "");
    std::mt19937 random(std::random_device{}());
    // Killed while it makes the file: there is no file yet, or a whole one,
    // and the next open removes what the killed one was building.
    for (int round = 0; round < 20; ++round) {
        for (const char* end : {"", "-wal", "-shm"})
            std::filesystem::remove(path + end);
        Saver saver({path, "history", log, "0"});
        const auto delay = std::uniform_int_distribution<int>(0, 30000)(random);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        saver.kill();
        try {
            history::Store::open(path);
        } catch (const Error& e) {
            FAIL() << "round " << round << ": " << e.what();
        }
        for (const auto& entry : std::filesystem::directory_iterator(tree.root())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.rfind(history::FileName + std::string("."), 0) != 0)
                << "round " << round << " left " << name;
        }
    }
    for (const char* end : {"", "-wal", "-shm"})
        std::filesystem::remove(path + end);
    tree.write("acc/1/Playershoplog.html", "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    double spread = 20000; // microseconds
    int k = 0;
    int midWrite = 0; // kills that left lines of the log unrecorded
    for (; k < killCount() && (k < 20 || std::chrono::steady_clock::now() < deadline); ++k) {
        Saver saver({path, "history", log, "0"});
        ASSERT_EQ("ready", saver.line());
        const auto delay = std::uniform_real_distribution<double>(0, spread)(random);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delay)));
        ASSERT_EQ(-SIGKILL, saver.kill()) << "the saver ended by itself at kill " << k;
        ASSERT_EQ("ok", queryText(path, "PRAGMA integrity_check")) << "kill " << k;
        const long rows = std::stol(queryText(path, "SELECT count(*) FROM sales"));
        ASSERT_EQ(0, rows % 5) << "kill " << k << " left part of an observation: " << rows
                               << " sales, "
                               << queryText(path, "SELECT group_concat(n) FROM (SELECT count(*) "
                                                  "AS n FROM sales GROUP BY id >> 31)");
        ASSERT_EQ(std::to_string(rows), queryText(path, "SELECT coalesce(sum(sales), 0) FROM logs"))
            << "kill " << k;
        const std::string lines = tree.read("acc/1/Playershoplog.html");
        const long written = static_cast<long>(std::count(lines.begin(), lines.end(), '\n'));
        ASSERT_LE(rows, written);
        midWrite += rows < written;
    }
    auto store = history::Store::open(path);
    testing::record(*store, testing::HistoryLook{"acc", "1", "acc/1/Playershoplog.html", log,
                                                 history::Seen::Live, 999999});
    store.reset();
    const std::string lines = tree.read("acc/1/Playershoplog.html");
    EXPECT_EQ(std::to_string(std::count(lines.begin(), lines.end(), '\n')),
              queryText(path, "SELECT count(*) FROM sales"));
    std::cout << "kills " << k << ", of them between a write of the log and its record " << midWrite
              << ", sales " << queryText(path, "SELECT count(*) FROM sales") << "\n";
}

} // namespace
} // namespace tarnvik
