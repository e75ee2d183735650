// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/gamedata.h"
#include "gamedata/newchars.h"

#include "platform/errors.h"
#include "platform/filesystem.h"
#include "support/game_fixture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tarnvik;
using tarnvik::testing::TempTree;

namespace {

// A game folder in a temporary tree, with the state that scans it.
struct GameFolder {
    TempTree tree;
    GameFixture game;
    GameState state;

    explicit GameFolder(const std::string& gameDir = "Games/AO") : game(tree, gameDir) {
        state.AODir = game.aoDir();
    }
    void account(const std::string& name) { game.account(name); }
    void character(const std::string& account, const std::string& id) {
        game.character(account, id);
    }
    // The characters of an account in the order the file system lists them.
    std::vector<std::string> listedChars(const std::string& account) {
        return game.listed(account, true);
    }
    std::vector<std::string> accountNames() const {
        std::vector<std::string> out;
        for (int i = 0; i < state.AccountCount; ++i)
            out.push_back(state.Accounts[static_cast<std::size_t>(i)].Name);
        return out;
    }
    std::vector<std::string> charIds(int account) const {
        std::vector<std::string> out;
        const TAccount& a = state.Accounts[static_cast<std::size_t>(account)];
        for (int i = 0; i < a.CharCount; ++i)
            out.push_back(a.Chars[static_cast<std::size_t>(i)].ID);
        return out;
    }
};

TEST(Scan, FindsAnAccountWithItsCharactersInListingOrder) {
    GameFolder g;
    g.account("acc1");
    g.character("acc1", "c1");
    g.character("acc1", "c2");
    g.state.ensureTable();
    GetNewAccounts(g.state);

    ASSERT_EQ(g.accountNames(), std::vector<std::string>{"acc1"});
    EXPECT_TRUE(g.state.Accounts[0].Visible);
    EXPECT_EQ(g.charIds(0), g.listedChars("acc1"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(g.state.Accounts[0].Chars[static_cast<std::size_t>(i)].Name, "");
}

TEST(Scan, MergesOnlyNewAccountsAndLeavesKnownOnesAlone) {
    GameFolder g;
    g.account("acc1");
    g.character("acc1", "c1");
    GetNewAccounts(g.state);
    g.state.Accounts[0].Chars[0].Name = "Trader";

    GetNewAccounts(g.state); // same folder again: nothing new
    EXPECT_EQ(g.state.AccountCount, 1);

    g.account("acc2");
    g.character("acc2", "x");
    g.character("acc1", "c9"); // a new character of a known account is not looked for
    GetNewAccounts(g.state);
    EXPECT_EQ(g.accountNames(), (std::vector<std::string>{"acc1", "acc2"}));
    EXPECT_EQ(g.charIds(0), std::vector<std::string>{"c1"});
    EXPECT_EQ(g.state.Accounts[0].Chars[0].Name, "Trader");
    EXPECT_EQ(g.charIds(1), std::vector<std::string>{"x"});
}

TEST(Scan, NamesFollowTheFolderLayoutNotTheFileContents) {
    GameFolder g("prefs/old/Games"); // a "prefs" above the game folder
    g.account("Acc");
#ifndef _WIN32
    // Linux only: folders whose names differ in letter case alone.
    g.account("acc"); // differs in case only: a second account
#endif
    g.tree.write(g.game.prefs("Acc/deeper/login.cfg")); // repeats the name "Acc"
    g.tree.write(g.game.prefs("login.cfg"));            // directly in Prefs
    g.character("Acc", "c1");
    g.tree.write(g.game.prefs("Acc/c1/sub/char.cfg")); // repeats the id "c1"
    g.tree.write(g.game.prefs("Acc/char.cfg"));        // directly in the account folder
    GetNewAccounts(g.state);

    auto names = g.accountNames();
    std::sort(names.begin(), names.end());
#ifdef _WIN32
    EXPECT_EQ(names, (std::vector<std::string>{"Acc", "login.cfg"}));
#else
    EXPECT_EQ(names, (std::vector<std::string>{"Acc", "acc", "login.cfg"}));
#endif
    for (int i = 0; i < g.state.AccountCount; ++i) {
        if (g.state.Accounts[static_cast<std::size_t>(i)].Name != "Acc")
            continue;
        auto ids = g.charIds(i);
        EXPECT_EQ(ids.front(), "char.cfg"); // files of a folder come before its subfolders
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<std::string>{"c1", "char.cfg"}));
    }
}

TEST(Scan, WorksFromAGameFolderAtTheRootShape) {
    // A game folder at a root is "<root>//": an empty component where the two
    // separators meet must not shift the names.
    GameFolder g;
    g.state.AODir += PathDelim;
    g.account("acc1");
    g.character("acc1", "c1");
    GetNewAccounts(g.state);
    EXPECT_EQ(g.accountNames(), std::vector<std::string>{"acc1"});
    EXPECT_EQ(g.charIds(0), std::vector<std::string>{"c1"});
}

#ifndef _WIN32
// The scan walks the "Prefs" tree once for accounts and characters together.
// Whatever links the tree holds, it must find what a search of each account's
// folder on its own finds: the reference here is the account search followed
// by one character search per account. Where the tree fixes the outcome
// whatever the listing order, the row also names it: every account by its own
// folder, each character under the account whose folder holds it.
struct LinkedTree {
    const char* name;
    std::vector<std::pair<std::string, std::string>>
        links; // link below Prefs -> target below Prefs
    // The accounts with their character ids in byte order; empty: not fixed.
    std::map<std::string, std::vector<std::string>> sorted = {};
};

const std::map<std::string, std::vector<std::string>> TwoAccounts{{"a", {"a1", "a2", "a3"}},
                                                                  {"b", {"b1", "b2"}}};

void PrintTo(const LinkedTree& tree, std::ostream* os) {
    *os << tree.name;
}

class ScanWithLinks : public ::testing::TestWithParam<LinkedTree> {};

TEST_P(ScanWithLinks, FindsWhatASearchOfEachAccountFinds) {
    GameFolder g;
    for (const char* acc : {"a", "b"}) {
        g.account(acc);
        for (const char* n : {"1", "2"}) {
            g.character(acc, acc + std::string(n));
            g.game.log(acc, acc + std::string(n), "x");
        }
    }
    g.character("a", "a3/deeper"); // a "char.cfg" below a subfolder counts for "a3"
    for (const auto& [link, target] : GetParam().links)
        std::filesystem::create_directory_symlink(g.tree.path(g.game.prefs(target)),
                                                  g.tree.path(g.game.prefs(link)));
    GetNewAccounts(g.state);

    GameState reference;
    reference.AODir = g.state.AODir;
    std::map<std::string, std::vector<std::string>> expected;
    for (const std::string& acc : GetAccounts(reference))
        expected.emplace(acc, getaccountchars(reference, acc));
    std::map<std::string, std::vector<std::string>> found;
    for (int i = 0; i < g.state.AccountCount; ++i)
        found.emplace(g.accountNames()[static_cast<std::size_t>(i)], g.charIds(i));
    for (auto& [acc, ids] : expected) {
        // Each id once, in search order, as the scan adds them.
        std::vector<std::string> unique;
        for (const std::string& id : ids)
            if (std::find(unique.begin(), unique.end(), id) == unique.end())
                unique.push_back(id);
        ids = unique;
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(g.state.PrefsPos, reference.PrefsPos);
    if (!GetParam().sorted.empty()) {
        for (auto& [acc, ids] : found)
            std::sort(ids.begin(), ids.end());
        EXPECT_EQ(found, GetParam().sorted);
        // "Alle" of an account shows the logs its own folder holds, none of
        // another account's reached through a link.
        for (const std::string acc : {"a", "b"}) {
            std::vector<std::string> owners;
            for (const std::string& log : allShopLogs(g.state, acc))
                owners.push_back(
                    std::filesystem::path(log).parent_path().filename().string().substr(0, 1));
            EXPECT_EQ(owners, std::vector<std::string>(owners.size(), acc)) << acc;
            EXPECT_FALSE(owners.empty()) << acc;
        }
    }
    // Looking into every account again finds nothing the scan missed.
    EXPECT_EQ(findNewCharacters(g.state), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, ScanWithLinks,
    ::testing::Values(LinkedTree{"NoLinks", {}},
                      LinkedTree{"CharacterLinkedWithinItsAccount", {{"a/a4", "a/a1"}}},
                      LinkedTree{"CharacterLinkedFromTheOtherAccount", {{"b/b3", "a/a1"}}},
                      LinkedTree{"CharactersLinkedBothWays", {{"b/b3", "a/a1"}, {"a/a5", "b/b2"}}},
                      LinkedTree{"AccountLinkedAsAnotherAccount", {{"c", "a"}}},
                      LinkedTree{"LinkBackToPrefs", {{"b/b1/up", "."}}, TwoAccounts},
                      // One of these two meets the other account's folder
                      // through the link before its own entry, whatever the
                      // order the file system lists "a" and "b" in.
                      LinkedTree{"AccountLinkedFromTheFirst", {{"a/toB", "b"}}, TwoAccounts},
                      LinkedTree{"AccountLinkedFromTheSecond", {{"b/toA", "a"}}, TwoAccounts},
                      LinkedTree{
                          "AccountsLinkedBothWays", {{"a/toB", "b"}, {"b/toA", "a"}}, TwoAccounts},
                      LinkedTree{"AccountsLinkedBothWaysAndACharacterShared",
                                 {{"a/toB", "b"}, {"b/toA", "a"}, {"b/b3", "a/a1"}},
                                 {{"a", {"a1", "a2", "a3"}}, {"b", {"b1", "b2", "b3"}}}}),
    [](const ::testing::TestParamInfo<LinkedTree>& p) { return std::string(p.param.name); });

// The scan and "Alle" stay inside the game folder's tree: a link to a folder
// that holds "Prefs" (the root, the game folder, any folder above) or into
// /proc, /sys or /dev is not followed; a link to an account's or a
// character's folder kept elsewhere is.
TEST(Scan, FollowsNoLinkOutOfTheGameFoldersTreeButThoseToPlayersFolders) {
    struct Case {
        const char* name;
        std::string link;   // below Prefs
        std::string target; // absolute, or below the temporary tree
        std::map<std::string, std::vector<std::string>> chars;
        // The folders holding each account's logs ("Alle"), in byte order.
        std::map<std::string, std::vector<std::string>> logs;
    };
    const std::map<std::string, std::vector<std::string>> onlyOwn{{"a", {"a1"}}};
    // Another program's folder in /dev/shm, where a walk of /dev finds it.
    struct ShmFolder {
        char path[32] = "/dev/shm/tarnvik-scan-XXXXXX";
        bool made = ::mkdtemp(path) != nullptr;
        ~ShmFolder() {
            if (made)
                std::filesystem::remove_all(path);
        }
    } shm;
    if (shm.made)
        for (const char* name : {"login.cfg", "char.cfg", "Playershoplog.html"})
            std::ofstream(std::string(shm.path) + "/" + name) << "x";
    const Case cases[] = {
        {"z: -> / in an account", "a/z:", "/", onlyOwn, onlyOwn},
        {"z: -> / beside the accounts", "z:", "/", onlyOwn, onlyOwn},
        // /proc leads back to the root through the process's own "root".
        {"link to /proc in a character", "a/a1/proc", "/proc", onlyOwn, onlyOwn},
        {"link to /dev in a character", "a/a1/dev", "/dev", onlyOwn, onlyOwn},
        {"link to the game folder", "a/game", "Games/AO", onlyOwn, onlyOwn},
        {"link to a folder above the game folder", "a/a1/up", ".", onlyOwn, onlyOwn},
        {"account kept elsewhere",
         "acc2",
         "Elsewhere/acc2",
         {{"a", {"a1"}}, {"acc2", {"c9"}}},
         {{"a", {"a1"}}, {"acc2", {"c9"}}}},
        {"character kept elsewhere",
         "a/a7",
         "Elsewhere/a7",
         {{"a", {"a1", "a7"}}},
         {{"a", {"a1", "a7"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder g;
        g.account("a");
        g.character("a", "a1");
        g.game.log("a", "a1", "x");
        // A copy of Prefs kept in the game folder, an account and a character
        // kept elsewhere, and another program's folder with a FIFO by the
        // name of a log.
        g.tree.write("Games/AO/Backup/Prefs/a/a8/char.cfg");
        g.tree.write("Games/AO/Backup/Prefs/a/a8/Playershoplog.html", "x");
        g.tree.write("Elsewhere/acc2/login.cfg");
        g.tree.write("Elsewhere/acc2/c9/char.cfg");
        g.tree.write("Elsewhere/acc2/c9/Playershoplog.html", "x");
        g.tree.write("Elsewhere/a7/char.cfg");
        g.tree.write("Elsewhere/a7/Playershoplog.html", "x");
        g.tree.write("Other/x/login.cfg");
        g.tree.write("Other/x/char.cfg");
        ASSERT_EQ(::mkfifo(g.tree.path("Other/x/Playershoplog.html").c_str(), 0600), 0);
        const std::string target = c.target.front() == '/' ? c.target : g.tree.path(c.target);
        std::filesystem::create_directory_symlink(target, g.tree.path(g.game.prefs(c.link)));

        GetNewAccounts(g.state);
        std::map<std::string, std::vector<std::string>> chars, logs;
        for (int i = 0; i < g.state.AccountCount; ++i) {
            const std::string acc = g.accountNames()[static_cast<std::size_t>(i)];
            auto ids = g.charIds(i);
            std::sort(ids.begin(), ids.end());
            chars[acc] = ids;
            for (const std::string& log : allShopLogs(g.state, acc))
                logs[acc].push_back(std::filesystem::path(log).parent_path().filename().string());
            std::sort(logs[acc].begin(), logs[acc].end());
        }
        EXPECT_EQ(chars, c.chars);
        EXPECT_EQ(logs, c.logs);
        // Looking into every account again finds nothing more.
        EXPECT_EQ(findNewCharacters(g.state), 0);
    }
}
#endif

TEST(Scan, WithoutAnyLoginCfgFailsAndChangesNothing) {
    GameFolder g;
    g.tree.mkdir(g.game.prefs("acc1"));
    g.state.ensureTable();
    g.state.PrefsPos = 7;
    try {
        GetNewAccounts(g.state);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
    EXPECT_EQ(g.state.AccountCount, 0);
    EXPECT_EQ(g.state.PrefsPos, 7);
}

TEST(Scan, KeepsTheFirstHundredAndReportsTheRest) {
    GameFolder g;
    for (int i = 0; i < 103; ++i)
        g.account("acc" + std::to_string(i));
    for (int i = 0; i < 102; ++i)
        g.character("acc0", "c" + std::to_string(i));
    ScanOverflow overflow;
    GetNewAccounts(g.state, &overflow);
    EXPECT_EQ(g.state.AccountCount, TableSlots);
    EXPECT_EQ(g.state.Accounts.size(), static_cast<std::size_t>(TableSlots));
    EXPECT_EQ(overflow.accounts.size(), 3u);

    std::size_t inTable = 0;
    for (int i = 0; i < g.state.AccountCount; ++i)
        if (g.state.Accounts[static_cast<std::size_t>(i)].Name == "acc0")
            inTable =
                static_cast<std::size_t>(g.state.Accounts[static_cast<std::size_t>(i)].CharCount);
    const bool acc0Dropped = std::find(overflow.accounts.begin(), overflow.accounts.end(),
                                       "acc0") != overflow.accounts.end();
    if (!acc0Dropped) {
        EXPECT_EQ(inTable, 100u);
        EXPECT_EQ(overflow.characters.size(), 2u);
    }
}

TEST(NewCharacters, AppendsToEveryKnownAccountAndCountsThem) {
    GameFolder g;
    g.account("acc1");
    g.character("acc1", "c1");
    g.account("acc2");
    g.character("acc2", "x1");
    GetNewAccounts(g.state);
    const int a1 = g.state.Accounts[0].Name == "acc1" ? 0 : 1; // accounts in listing order
    const int a2 = 1 - a1;
    g.state.Accounts[a1].Chars[0].Name = "Named";
    g.state.Accounts[a2].Visible = false; // hidden accounts are searched too

    EXPECT_EQ(findNewCharacters(g.state), 0);
    g.character("acc1", "c2");
    g.character("acc2", "y1");
    g.character("acc2", "y2");
    ScanOverflow overflow;
    EXPECT_EQ(findNewCharacters(g.state, &overflow), 3);
    EXPECT_TRUE(overflow.empty());
    EXPECT_EQ(g.charIds(a1), (std::vector<std::string>{"c1", "c2"}));
    std::vector<std::string> acc2 = g.charIds(a2);
    EXPECT_EQ(acc2.front(), "x1");
    std::sort(acc2.begin() + 1, acc2.end());
    EXPECT_EQ(acc2, (std::vector<std::string>{"x1", "y1", "y2"}));
    EXPECT_EQ(g.state.Accounts[a1].Chars[0].Name, "Named");
    EXPECT_EQ(g.state.AccountCount, 2);
    EXPECT_EQ(findNewCharacters(g.state), 0);
}

TEST(NewCharacters, StopsAtTheHundredSlotsAndReportsTheRest) {
    GameFolder g;
    g.account("acc");
    for (int i = 0; i < 99; ++i)
        g.character("acc", "c" + std::to_string(i));
    GetNewAccounts(g.state);
    for (int i = 99; i < 102; ++i)
        g.character("acc", "c" + std::to_string(i));
    ScanOverflow overflow;
    EXPECT_EQ(findNewCharacters(g.state, &overflow), 1);
    EXPECT_EQ(g.state.Accounts[0].CharCount, TableSlots);
    EXPECT_EQ(overflow.characters.size(), 2u);
}

TEST(NewCharacters, WithoutAGameFolderSearchesNothing) {
    GameState state;
    EXPECT_EQ(findNewCharacters(state), 0);
    state.ensureTable();
    state.AccountCount = 1;
    state.Accounts[0].Name = "acc";
    EXPECT_EQ(findNewCharacters(state), 0);
    EXPECT_EQ(state.Accounts[0].CharCount, 0);
}

struct Character {
    const char* name;
    const char* id;
};

TEST(ShowChars, ListsLabelsThenAlle) {
    TAccount a;
    ensureCharTable(a);
    EXPECT_EQ(ShowChars(a), std::vector<std::string>{"Alle"});
    a.Chars[0] = {"", "c1"};
    a.Chars[1] = {"Trader", "c2"};
    a.CharCount = 2;
    EXPECT_EQ(ShowChars(a), (std::vector<std::string>{"c1", "Trader", "Alle"}));
}

TEST(GetActualID, ResolvesTheSelectedLabel) {
    GameState s;
    s.ensureTable();
    s.AccountCount = 1;
    TAccount& a = s.Accounts[0];
    ensureCharTable(a);
    const Character chars[] = {
        {"", "c1"}, {"Twin", "c2"}, {"Twin", "c3"}, {"Alle", "c4"}, {"c1x", "c5"}};
    for (const auto& c : chars)
        a.Chars[static_cast<std::size_t>(a.CharCount++)] = {c.name, c.id};

    struct Case {
        const char* selected;
        const char* id;
        int actualChar;
    } cases[] = {
        {"c1", "c1", 0},      // unnamed: by its id
        {"Twin", "c3", 2},    // two alike: the later one
        {"c2", "c2", 1},      // a named character still answers to its id
        {"Alle", "Alle", -1}, // the all-characters entry, whatever a character is named
        {"Nobody", "", -1},   // no match: empty id, ActualChar unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        s.ActualChar = -1;
        const std::string selected = c.selected;
        EXPECT_EQ(GetActualID(s, &selected), c.id);
        EXPECT_EQ(s.ActualChar, c.actualChar);
    }
}

TEST(ActualAccount, OnlyAUsedSlot) {
    GameState s;
    EXPECT_EQ(s.actualAccount(), nullptr); // no table
    s.ensureTable();
    s.AccountCount = 2;
    const struct {
        int actual;
        bool found;
    } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}, {TableSlots, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actual);
        s.ActualAccount = c.actual;
        EXPECT_EQ(s.actualAccount(),
                  c.found ? &s.Accounts[static_cast<std::size_t>(c.actual)] : nullptr);
    }
}

TEST(ListedAccounts, UsedSlotsInTableOrderHiddenOnesOnlyWhenAsked) {
    GameState s;
    EXPECT_TRUE(listedAccounts(s, true).empty()); // no table
    s.ensureTable();
    s.Accounts[0] = {"main", true, {}, 0};
    s.Accounts[1] = {"hidden", false, {}, 0};
    s.Accounts[2] = {"alt", true, {}, 0};
    s.Accounts[3] = {"unused", true, {}, 0}; // beyond the used slots
    s.AccountCount = 3;
    EXPECT_EQ(listedAccounts(s, false), (std::vector<std::string>{"main", "alt"}));
    EXPECT_EQ(listedAccounts(s, true), (std::vector<std::string>{"main", "hidden", "alt"}));
}

TEST(SelectAccount, TheLastUsedSlotWithTheName) {
    GameState s;
    s.ensureTable();
    for (const char* name : {"main", "alt", "main", "Alt"})
        s.Accounts[static_cast<std::size_t>(s.AccountCount++)].Name = name;
    s.Accounts[4].Name = "spare"; // beyond the used slots
    const struct {
        const char* name;
        int before;
        int actual;
        const char* actualName;
    } cases[] = {
        {"main", 0, 2, "main"}, // the later of two
        {"alt", 3, 1, "alt"},   // names are compared exactly
        {"spare", 1, 1, "alt"}, // no used slot: the account in view stays
        {"", 3, 3, "Alt"},      // no item selected
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.ActualAccount = c.before;
        s.ActualAccountName = "old";
        selectAccount(s, c.name);
        EXPECT_EQ(s.ActualAccount, c.actual);
        EXPECT_EQ(s.ActualAccountName, c.actualName);
    }
}

TEST(CharacterIndex, TheFirstUsedSlotWithTheId) {
    TAccount a;
    ensureCharTable(a);
    a.Chars[0] = {"Trader", "c1"};
    a.Chars[1] = {"", "c2"};
    a.Chars[2] = {"", "c1"};
    a.Chars[3] = {"", "c9"}; // a slot beyond the used ones
    a.CharCount = 3;
    const std::pair<const char*, int> cases[] = {
        {"c1", 0},      // the first of two
        {"c2", 1},      // the last used slot but one
        {"Trader", -1}, // a name is no id
        {"c9", -1},     // not used
        {"", -1},       // the unused slots' empty id
        {"C2", -1},     // ids are compared exactly
    };
    for (const auto& [id, index] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(characterIndex(a, id), index);
    }
}

// The logs of an account in view: its character c1 with a log whose name has
// other letter cases, c2 without one yet, and a log in the account's folder.
struct AccountWithLogs : GameFolder {
    AccountWithLogs() {
        account("acc");
        account("other");
        character("acc", "c1");
        character("acc", "c2");
        tree.write(game.prefs("acc/c1/PLAYERSHOPLOG.HTML"), "x");
        tree.write(game.prefs("acc/Playershoplog.html"), "x");
        tree.write(game.prefs("other/o1/Playershoplog.html"), "x");
        GetNewAccounts(state);
        for (int i = 0; i < state.AccountCount; ++i)
            if (state.Accounts[static_cast<std::size_t>(i)].Name == "acc")
                state.ActualAccount = i;
        state.ActualAccountName = "acc";
    }
    std::string path(const std::string& rest) const { return tree.path(game.prefs(rest)); }
};

TEST(AllCharactersLogs, ShowsTheAccountsLogsAndWatchesEveryKnownCharactersToo) {
    AccountWithLogs g;
    const AllCharactersLogs logs = allCharactersLogs(g.state);
    // The account's logs, its own beside its characters', and no other account's.
    std::vector<std::string> shown = logs.shown;
    std::vector<std::string> found = {g.path("acc/Playershoplog.html"),
                                      g.path("acc/c1/PLAYERSHOPLOG.HTML")};
    std::sort(shown.begin(), shown.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(shown, found);
    // What it shows, then each character's log as the file system spells it
    // (on Windows, which matches any case itself, as it is built), also the
    // one that does not exist yet.
#ifdef _WIN32
    const std::string c1 = g.path("acc/c1/Playershoplog.html");
#else
    const std::string c1 = g.path("acc/c1/PLAYERSHOPLOG.HTML");
#endif
    std::vector<std::string> watched = logs.shown;
    for (const std::string& id : g.charIds(g.state.ActualAccount))
        watched.push_back(id == "c1" ? c1 : g.path("acc/c2/Playershoplog.html"));
    EXPECT_EQ(logs.watched, watched);

    // With no account in view it watches what it shows.
    g.state.ActualAccount = g.state.AccountCount;
    EXPECT_EQ(allCharactersLogs(g.state).watched, logs.shown);
}

TEST(HasShopLog, AlleAlwaysACharacterWhenItsLogExists) {
    AccountWithLogs g;
    const std::pair<const char*, bool> cases[] = {
        {"Alle", true}, // whatever it shows
        {"c1", true},   // in other letter cases
        {"c2", false},  // none yet
        {"o1", false},  // another account's
    };
    for (const auto& [id, has] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(hasShopLog(g.state, id), has);
    }
    GameState none;
    EXPECT_TRUE(hasShopLog(none, "Alle"));
    EXPECT_FALSE(hasShopLog(none, "c1"));
}

TEST(GetActualID, WithoutASelectionFailsWithTheListError) {
    GameState s;
    s.ensureTable();
    try {
        GetActualID(s, nullptr);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
    }
}

} // namespace

namespace {

// The demo game folder that new users pick must stay a working game folder.
TEST(DemoGame, HoldsTwoAccountsWithTheirCharacters) {
    GameState s;
    s.AODir = std::string(TARNVIK_DEMO_GAME) + PathDelim;
    GetNewAccounts(s);
    std::map<std::string, std::vector<std::string>> found;
    for (int i = 0; i < s.AccountCount; ++i) {
        const TAccount& a = s.Accounts[static_cast<std::size_t>(i)];
        auto& ids = found[a.Name];
        for (int c = 0; c < a.CharCount; ++c)
            ids.push_back(a.Chars[static_cast<std::size_t>(c)].ID);
        std::sort(ids.begin(), ids.end());
    }
    const std::map<std::string, std::vector<std::string>> expected{
        {"Hauptkonto", {"Char1012345", "Char1012346", "Char1012347"}},
        {"Zweitkonto", {"Char2034001", "Char2034002"}},
    };
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(fs::fileExists(shopLogPath(s, "Hauptkonto", "Char1012345")));
}

} // namespace
