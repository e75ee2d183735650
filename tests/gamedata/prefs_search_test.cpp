// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/prefs_search.h"

#include "gamedata/gamedata.h"
#include "platform/filesystem.h"
#include "platform/text.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/wide_text.h"
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>

using namespace tarnvik;
using tarnvik::testing::nativePath;
using tarnvik::testing::TempTree;

namespace {

// The per-user game folder of a Wine prefix's user, relative to the tree.
std::string perUser(const std::string& prefix, const std::string& user) {
    return prefix + "/drive_c/users/" + user + "/AppData/Local/Funcom/Anarchy Online";
}

// A folder holding "Prefs" with accounts as the current client lays it out.
std::string clientFolder(const std::string& prefix, const std::string& user,
                         const std::string& id) {
    // The id folder sits between two folders of the same name, and Prefs belongs in the inner one.
    // clientFolder("pfx", "alice", "1") gives
    // "pfx/drive_c/users/alice/AppData/Local/Funcom/Anarchy Online/1/Anarchy Online".
    return perUser(prefix, user) + "/" + id + "/Anarchy Online";
}

// A relative target counts from the folder the link lies in, not from the tree's root:
// "../.local/share/Steam" at "home/.steam/steam" leads to "home/.local/share/Steam".
struct Link {
    const char* at;     // relative to the tree
    const char* target; // as written into the link
};

// The comparable part of a PrefsCandidate. Its lastChange is left out because the trees are
// written during the run, so their times differ from run to run.
struct Found {
    std::string gameDir; // relative to the tree, without the trailing separator
    int accounts;
    bool operator==(const Found&) const = default;
};

// Lets GoogleTest print a mismatch as "Games/AO (2)" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << f.gameDir << " (" << f.accounts << ")";
}

struct TreeCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<Link> links;
    std::string chosen; // the chosen Anarchy.Exe, relative to the tree
    // Order counts: the test compares the whole list, so candidates stand here in the order the
    // search yields them.
    std::vector<Found> expected;
};

void PrintTo(const TreeCase& c, std::ostream* out) {
    *out << c.name;
}

// These strings are built at start-up from top to bottom. ProtonAO needs ProtonPfx, and treeCases
// copies most of them, so they must stay above their users.
const std::string WineExe = "pfx/drive_c/Funcom/Anarchy Online/Anarchy.Exe";
const std::string WineAO = clientFolder("pfx", "alice", "a1b2c3");
const std::string ProtonPfx = "lib/steamapps/compatdata/54321/pfx";
const std::string ProtonAO = clientFolder(ProtonPfx, "steamuser", "77");
const std::string HomeWineAO = clientFolder("home/.wine", "bob", "99");

// Some rows mark limits in pairs. A Prefs three folders below the per-user folder (a/b/c) is
// found, one four below (a/b/c/d) is not. An account needs a login.cfg in its own folder: a
// char.cfg alone, a login.cfg directly in Prefs or an account folder starting with a dot yields
// nothing. In LinkLoopNearTheSearch, "loop" leads back to the per-user folder, "up" to the users
// folder and home/.wine to the same prefix again, yet the one folder must be listed once.
const TreeCase treeCases[] = {
    {"Classic",
     {"Games/AO/Anarchy.Exe", "Games/AO/Prefs/acc1/login.cfg", "Games/AO/Prefs/acc2/login.cfg"},
     {},
     "Games/AO/Anarchy.Exe",
     {{"Games/AO", 2}}},
    {"PerUserInTheChosenFilesWinePrefix",
     {WineExe, WineAO + "/Prefs/acc1/login.cfg", WineAO + "/Prefs/acc1/c1/char.cfg"},
     {},
     WineExe,
     {{WineAO, 1}}},
    {"OlderPerUserPlaceInTheWinePrefix",
     {WineExe, "pfx/drive_c/users/alice/Local Settings/Application Data/Funcom/Anarchy Online/"
               "old/Anarchy Online/Prefs/acc/login.cfg"},
     {},
     WineExe,
     {{"pfx/drive_c/users/alice/Local Settings/Application Data/Funcom/Anarchy Online/"
       "old/Anarchy Online",
       1}}},
    {"ProtonPrefixBesideTheSteamLibrary",
     {"lib/steamapps/common/Anarchy Online/Anarchy.Exe", ProtonAO + "/Prefs/acc/login.cfg"},
     {},
     "lib/steamapps/common/Anarchy Online/Anarchy.Exe",
     {{ProtonAO, 1}}},
    {"ProtonPrefixOfTheUsersSteamReachedTwiceThroughItsLink",
     {"elsewhere/Anarchy.Exe",
      clientFolder("home/.local/share/Steam/steamapps/compatdata/1/pfx", "steamuser", "5") +
          "/Prefs/acc/login.cfg"},
     {{"home/.steam/steam", "../.local/share/Steam"}},
     "elsewhere/Anarchy.Exe",
     {{clientFolder("home/.steam/steam/steamapps/compatdata/1/pfx", "steamuser", "5"), 1}}},
    {"UsersWinePrefixWhenTheChosenFileLiesInNone",
     {"Downloads/Anarchy.Exe", HomeWineAO + "/Prefs/acc/login.cfg"},
     {},
     "Downloads/Anarchy.Exe",
     {{HomeWineAO, 1}}},
    {"BothClassicWins",
     {"pfx/drive_c/AO/Anarchy.Exe", "pfx/drive_c/AO/Prefs/acc/login.cfg",
      WineAO + "/Prefs/other/login.cfg"},
     {},
     "pfx/drive_c/AO/Anarchy.Exe",
     {{"pfx/drive_c/AO", 1}}},
    {"TwoCandidatesInSearchOrder",
     {WineExe, clientFolder("pfx", "bob", "2") + "/Prefs/b/login.cfg",
      clientFolder("pfx", "alice", "1") + "/Prefs/a1/login.cfg",
      clientFolder("pfx", "alice", "1") + "/Prefs/a2/login.cfg", HomeWineAO + "/Prefs/h/login.cfg"},
     {},
     WineExe,
     {{clientFolder("pfx", "alice", "1"), 2},
      {clientFolder("pfx", "bob", "2"), 1},
      {HomeWineAO, 1}}},
    {"NoneWhenNoPrefsHoldsALoginCfg",
     {WineExe, WineAO + "/Prefs/acc/c1/char.cfg", WineAO + "/Prefs/login.cfg",
      WineAO + "/Prefs/.acc/login.cfg", perUser("pfx", "alice") + "/.cache/x/Prefs/a/login.cfg",
      perUser("pfx", "alice") + "/a/b/c/d/Prefs/a/login.cfg"},
     {},
     WineExe,
     {}},
    {"OddLetterCase",
     {"PFX/Drive_C/Funcom/Anarchy.Exe",
      "PFX/Drive_C/USERS/Carol/appdata/LOCAL/funcom/ANARCHY ONLINE/Id/anarchy online/"
      "PREFS/Acc/LOGIN.CFG"},
     {},
     "PFX/Drive_C/Funcom/Anarchy.Exe",
     {{"PFX/Drive_C/USERS/Carol/appdata/LOCAL/funcom/ANARCHY ONLINE/Id/anarchy online", 1}}},
    {"DeepestLevelStillSearched",
     {WineExe, perUser("pfx", "alice") + "/a/b/c/Prefs/acc/login.cfg"},
     {},
     WineExe,
     {{perUser("pfx", "alice") + "/a/b/c", 1}}},
    {"LinkLoopNearTheSearch",
     {WineExe, WineAO + "/Prefs/acc/login.cfg"},
     {{"pfx/drive_c/users/alice/AppData/Local/Funcom/Anarchy Online/a1b2c3/loop", ".."},
      {"pfx/drive_c/users/alice/AppData/Local/Funcom/Anarchy Online/up", "../../../../.."},
      {"home/.wine", "../pfx"}},
     WineExe,
     {{WineAO, 1}}},
};

class PrefsSearchTree : public ::testing::TestWithParam<TreeCase> {};

// Builds the row's tree, searches from its chosen file and turns each result back into the table's
// notation, so that rows need not know where the temporary tree lies.
TEST_P(PrefsSearchTree, YieldsTheFoldersHoldingPrefs) {
    const TreeCase& c = GetParam();
#ifdef _WIN32
    // Stands before the tree is built, so a skipped row leaves nothing to clean up.
    if (!c.links.empty())
        GTEST_SKIP() << "Linux only: symbolic links to folders";
#endif
    TempTree t;
    // The home folder exists in every row, even where no file of the row lies in it, because
    // places.home always points there.
    t.mkdir("home");
    for (const std::string& f : c.files)
        t.write(f);
    for (const Link& l : c.links) {
        // A link's folder may hold no file of the row, as with home/.steam, and creating the link
        // would fail without it.
        std::filesystem::create_directories(std::filesystem::path(t.path(l.at)).parent_path());
        std::filesystem::create_directory_symlink(l.target, t.path(l.at));
    }

    PrefsSearchPlaces places;
    places.home = t.path("home");
    std::vector<Found> found;
    for (const PrefsCandidate& p : findGameFolders(t.path(c.chosen), places)) {
        const std::string prefix = t.root() + PathDelim;
        // Both checks must pass before the cut below. With the prefix "/tmp/x/" (7 characters) and
        // the result "/tmp/x/Games/AO/" (16), the cut takes 16 - 7 - 1 = 8 characters from
        // position 7: "Games/AO".
        ASSERT_EQ(p.gameDir.substr(0, prefix.size()), prefix);
        ASSERT_EQ(p.gameDir.back(), PathDelim);
        std::string relative =
            p.gameDir.substr(prefix.size(), p.gameDir.size() - prefix.size() - 1);
        // The table is written with forward slashes, so native separators are replaced before
        // comparing.
        std::replace(relative.begin(), relative.end(), PathDelim, '/');
        found.push_back({relative, p.accounts});
    }
    EXPECT_EQ(found, c.expected);
}

// GoogleTest builds the test names from the row names, which therefore must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Trees, PrefsSearchTree, ::testing::ValuesIn(treeCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The game folder found is one the scan then reads: accounts and characters
// come out as for a classic game folder.
TEST(PrefsSearch, TheScanReadsTheFolderFound) {
    TempTree t;
    t.write(WineExe);
    t.write(WineAO + "/Prefs/acc1/login.cfg");
    t.write(WineAO + "/Prefs/acc1/c1/char.cfg");
    // With empty places, the chosen file's own prefix is the only lead to the account.
    const auto found = findGameFolders(t.path(WineExe), {});
    ASSERT_EQ(found.size(), 1u);

    GameState state;
    // gameDir goes in unchanged, with its trailing separator. AODir and the table are set up
    // before GetNewAccounts runs, and the counts are read only afterwards.
    state.AODir = found[0].gameDir;
    state.ensureTable();
    GetNewAccounts(state);
    ASSERT_EQ(state.AccountCount, 1);
    EXPECT_EQ(state.Accounts[0].Name, "acc1");
    ASSERT_EQ(state.Accounts[0].CharCount, 1);
    EXPECT_EQ(state.Accounts[0].Chars[0].ID, "c1");
}

// localAppData stands for the AppData/Local level itself, so "funcom" follows directly below it.
// Its folder comes before the one in the chosen file's prefix, and the result keeps the spelling
// found on disk.
TEST(PrefsSearch, LocalAppDataIsSearchedFirst) {
    TempTree t;
    t.write(WineExe);
    t.write(WineAO + "/Prefs/acc/login.cfg");
    t.write("appdata/funcom/Anarchy Online/9/Anarchy Online/Prefs/w/login.cfg");
    PrefsSearchPlaces places;
    places.localAppData = t.path("appdata");
    const auto found = findGameFolders(t.path(WineExe), places);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].gameDir, t.path("appdata/funcom/Anarchy Online/9/Anarchy Online/"));
    EXPECT_EQ(found[1].gameDir, t.path(WineAO) + PathDelim);
}

// Only a and b count, b through its upper-case file name. The others fail one by one: noLogin has
// just a character, deep has its login.cfg one level too low, .dot starts with a dot, and the last
// file lies in Prefs itself.
TEST(PrefsCandidate, CountsAccountFoldersWithALoginCfgAndTakesTheNewestChange) {
    TempTree t;
    t.write("AO/Prefs/a/login.cfg");
    t.write("AO/Prefs/b/LOGIN.CFG");
    t.write("AO/Prefs/b/c1/char.cfg");
    t.write("AO/Prefs/noLogin/c1/char.cfg");
    t.write("AO/Prefs/deep/x/login.cfg");
    t.write("AO/Prefs/.dot/login.cfg");
    t.write("AO/Prefs/login.cfg");

    using namespace std::chrono;
    // Takes seconds since 1970. Call it only after all files are written, since creating an entry
    // in a folder changes that folder's time again.
    const auto setTime = [&](const std::string& rel, std::int64_t secs) {
#ifdef _WIN32
        // MinGW's last_write_time cannot open folders (no backup semantics).
        const HANDLE h = ::CreateFileW(win::widen(t.path(rel)).c_str(), FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        // An ASSERT leaves only this lambda, not the test, and needs the lambda to return void.
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << rel;
        // FILETIME counts steps of 100 ns from 1601, which is 11,644,473,600 seconds before 1970.
        // For 1,700,000,000 the sum is 13,344,473,600 seconds, or 133,444,736,000,000,000 steps,
        // split into a low and a high half below.
        const auto ticks = static_cast<std::uint64_t>(secs + 11'644'473'600LL) * 10'000'000u;
        const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &ft));
        ::CloseHandle(h);
#else
        // The file clock's epoch depends on the standard library, so the Unix time is converted
        // rather than used directly.
        std::filesystem::last_write_time(
            t.path(rel),
            std::filesystem::file_time_type::clock::from_sys(sys_seconds(seconds(secs))));
#endif
    };
    // Puts Prefs, both accounts and their login.cfg files on one base time. Otherwise the moment
    // they were written would compete with the values set next.
    for (const char* p : {"AO/Prefs", "AO/Prefs/a", "AO/Prefs/a/login.cfg", "AO/Prefs/b",
                          "AO/Prefs/b/LOGIN.CFG", "AO/Prefs/noLogin"})
        setTime(p, 1'700'000'000);
    setTime("AO/Prefs/b/LOGIN.CFG", 1'800'000'000);
    setTime("AO/Prefs/noLogin", 1'900'000'000); // no account: does not count

    const auto c = prefsCandidate(t.path("AO") + PathDelim);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->gameDir, t.path("AO") + PathDelim);
    EXPECT_EQ(c->accounts, 2);
    EXPECT_EQ(c->lastChange, 1'800'000'000);

    // An account folder without login.cfg gives no candidate, just like a game folder that does
    // not exist.
    t.mkdir("Empty/Prefs/acc");
    EXPECT_FALSE(prefsCandidate(t.path("Empty") + PathDelim));
    EXPECT_FALSE(prefsCandidate(t.path("Missing") + PathDelim));
}

// A folder that holds a Prefs is the game folder, even if it is named Prefs itself. A picked Prefs
// holding none gives its parent, in any of the spellings used here. Anything else comes back as
// picked. The result ends in a separator whether or not the picked path did.
TEST(GameFolderOfPickedFolder, TakesThePrefsFoldersParentOrTheFolderHoldingIt) {
    TempTree t;
    t.write("Games/AO/Prefs/acc/login.cfg");
    t.mkdir("Games/Other/prefs/acc");
    t.mkdir("Games/Nothing");
    t.write("Games/Prefs/Prefs/acc/login.cfg");
    struct Case {
        std::string picked;
        std::string gameDir;
    } cases[] = {
        {"Games/AO/Prefs", "Games/AO/"},
        {"Games/AO/Prefs/", "Games/AO/"},
        {"Games/AO", "Games/AO/"},
        {"Games/AO/", "Games/AO/"},
        {"Games/Other/prefs", "Games/Other/"}, // no accounts: the scan reports that
        {"Games/Nothing", "Games/Nothing/"},
        {"Games/Prefs", "Games/Prefs/"}, // a folder named Prefs holding the game's Prefs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        EXPECT_EQ(gameFolderOfPickedFolder(t.path(c.picked)), t.path(c.gameDir));
    }
}

// A game folder with accounts is its own start. Without accounts, the folder above drive_c is
// preferred if it exists. Outside a prefix, the nearest existing folder is taken:
// "Games/Gone/Deeper/" leads up to "Games".
TEST(PrefsDialogStartFolder, GameFolderOrThePrefixItLiesInOrHome) {
    TempTree t;
    t.write("Games/AO/Prefs/acc/login.cfg");
    t.mkdir("Games/Empty/Prefs/acc");                   // no accounts
    t.mkdir("pfx/drive_c/Funcom/Anarchy Online/Prefs"); // classic folder, accounts elsewhere
    t.write(clientFolder("pfx", "alice", "1") + "/Prefs/acc/login.cfg");
    t.mkdir("home");
    const std::string home = t.path("home");
    struct Case {
        std::string aoDir; // relative; "-" for none
        // An empty string is not home but the root of the tree, the nearest folder left for
        // "gone/drive_c/Funcom/".
        std::string start; // relative; "-" for home
    } cases[] = {
        {"Games/AO/", "Games/AO"},
        {"Games/Empty/", "Games/Empty"},
        {"Games/Gone/Deeper/", "Games"},
        {"pfx/drive_c/Funcom/Anarchy Online/", "pfx"},
        {"pfx/drive_c/Gone/", "pfx"},
        {clientFolder("pfx", "alice", "1") + "/", clientFolder("pfx", "alice", "1")},
        {"gone/drive_c/Funcom/", ""}, // the prefix is gone as well: the nearest folder left
        {"-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aoDir);
        // The table's closing slash is cut off and the native separator added, so the argument has
        // the form of a real game folder. The expected start folder carries none.
        const std::string aoDir = c.aoDir == "-"
                                      ? std::string()
                                      : t.path(c.aoDir.substr(0, c.aoDir.size() - 1)) + PathDelim;
        EXPECT_EQ(prefsDialogStartFolder(aoDir, home), c.start == "-" ? home : t.path(c.start));
    }
    // With neither a game folder nor a home there is nothing to start from, and the answer is
    // empty.
    EXPECT_EQ(prefsDialogStartFolder("", ""), "");
}

} // namespace

namespace {

// The demo Wine prefix stays a working search target: the search from its
// Anarchy.Exe finds the one per-user game folder, and the scan reads it.
TEST(DemoWinePrefix, ItsExecutableLeadsToItsAccounts) {
    // The demo prefix is used in place, not copied into a temporary tree, so a change to its
    // accounts or characters must be matched in the expectations below.
    const std::string prefix = TARNVIK_DEMO_WINE_PREFIX;
    const auto found =
        findGameFolders(prefix + nativePath("/drive_c/Funcom/Anarchy Online/Anarchy.Exe"), {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].gameDir, prefix + nativePath("/drive_c/users/spieler/AppData/Local/Funcom/"
                                                    "Anarchy Online/3f9a1c07/Anarchy Online/"));
    EXPECT_EQ(found[0].accounts, 2);

    GameState state;
    state.AODir = found[0].gameDir;
    state.ensureTable();
    GetNewAccounts(state);
    // A map and sorted ids make the comparison independent of the order in which the scan lists
    // accounts and characters.
    std::map<std::string, std::vector<std::string>> accounts;
    for (int i = 0; i < state.AccountCount; ++i) {
        const TAccount& a = state.Accounts[static_cast<std::size_t>(i)];
        // Creates the entry even for an account without characters, so that an unexpected empty
        // account still shows up as a difference.
        auto& ids = accounts[a.Name];
        for (int c = 0; c < a.CharCount; ++c)
            ids.push_back(a.Chars[static_cast<std::size_t>(c)].ID);
        std::sort(ids.begin(), ids.end());
    }
    const std::map<std::string, std::vector<std::string>> expected{
        {"Nordkonto", {"Char3051001", "Char3051002", "Char3051003"}},
        {"Suedkonto", {"Char3062001"}},
    };
    EXPECT_EQ(accounts, expected);
    // The path is derived from the state just scanned, so this also ties the demo's shop log to
    // the folder the search found.
    EXPECT_TRUE(fs::fileExists(shopLogPath(state, "Nordkonto", "Char3051001")));
}

} // namespace
