// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include "gamedata/gamedata.h"
#include "platform/errors.h"
#include "support/game_fixture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tarnvik::settings {
namespace {

using testing::TempTree;

// Exercises the settings functions on real files inside temporary folders, from whole account
// tables down to single values, and also checks how the location of the settings file is chosen.
// The builders below make a GameState in memory, save writes it through a ProfileFile, and the
// tests then compare the raw bytes or what another ProfileFile on the same path reads back. Using
// a second object matters, because it shows that the value reached the disk and was not just
// remembered. Suites with parameters run one test body over rows of cases, and shared helpers
// compare tables and conversion errors. Tests keep their files apart by each making their own
// TempTree.
TAccount makeAccount(std::string name, bool visible,
                     const std::vector<std::pair<std::string, std::string>>& chars) {
    TAccount account;
    account.Name = std::move(name);
    account.Visible = visible;
    // The character table needs its slots before the loop, which writes by index and does not
    // append. More pairs than TableSlots would write past the end of the table.
    ensureCharTable(account);
    for (const auto& [id, charName] : chars) {
        // CharCount is both the number of characters and the index of the next free slot. The
        // pairs come as id and then name, while TCharacter is filled with the name first, so the
        // two are swapped here.
        account.Chars[static_cast<std::size_t>(account.CharCount)] = TCharacter{charName, id};
        ++account.CharCount;
    }
    return account;
}

GameState makeState(std::vector<TAccount> accounts, std::string aoDir) {
    GameState state;
    // As with the characters, the account slots must exist before the loop assigns into them by
    // index.
    state.ensureTable();
    // The account goes into the slot at the old AccountCount, and the count then moves on: two
    // accounts fill slots 0 and 1 and leave the count at 2. Slots past the count keep their blank
    // defaults.
    for (auto& account : accounts)
        state.Accounts[static_cast<std::size_t>(state.AccountCount++)] = std::move(account);
    state.AODir = std::move(aoDir);
    return state;
}

// Compares what the counts cover and the size of the tables, but not AODir, which callers check
// for themselves. A failed ASSERT here leaves this helper alone; the calling test runs on with the
// failure recorded.
void expectSameTables(const GameState& expected, const GameState& actual) {
    ASSERT_EQ(static_cast<std::size_t>(TableSlots), actual.Accounts.size());
    // The counts must agree before the loop starts, since it indexes both tables by the expected
    // count. The same holds for the character counts further down.
    ASSERT_EQ(expected.AccountCount, actual.AccountCount);
    for (std::size_t a = 0; a < static_cast<std::size_t>(expected.AccountCount); ++a) {
        // Counted from 1, so that a failure names the account as the file's keys do: slot 0 is
        // reported as account 1, stored under Account1Name.
        SCOPED_TRACE("account " + std::to_string(a + 1));
        const TAccount& want = expected.Accounts[a];
        const TAccount& got = actual.Accounts[a];
        EXPECT_EQ(want.Name, got.Name);
        EXPECT_EQ(want.Visible, got.Visible);
        ASSERT_EQ(want.CharCount, got.CharCount);
        EXPECT_EQ(static_cast<std::size_t>(TableSlots), got.Chars.size());
        for (std::size_t c = 0; c < static_cast<std::size_t>(want.CharCount); ++c) {
            EXPECT_EQ(want.Chars[c].ID, got.Chars[c].ID) << "char " << c + 1;
            EXPECT_EQ(want.Chars[c].Name, got.Chars[c].Name) << "char " << c + 1;
        }
    }
}

// Runs the action and demands an Error with the exact wording around the given text. An exception
// of another type is not caught here and fails the test by itself.
void expectConversionError(const std::string& text, const std::function<void()>& action) {
    try {
        action();
        FAIL() << "no error raised";
    } catch (const Error& e) {
        EXPECT_EQ("'" + text + "' is not a valid integer value", std::string(e.what()));
    }
}

// --- Save and restore ----------------------------------------------------------

TEST(SettingsRoundTrip, RestoreReproducesWhatWasSaved) {
    // The game folder as the platform writes it.
    const std::string folder =
        std::string(1, PathDelim) + "games" + PathDelim + "Anarchy Online" + PathDelim;
    std::vector<std::pair<std::string, std::string>> full;
    // Fills every slot of one account, with names on the odd numbers and empty names on the even
    // ones: id1 is "Name 1", id2 has none. This takes the save to the upper limit of the table and
    // mixes empty values in between.
    for (int i = 1; i <= TableSlots; ++i)
        full.emplace_back("id" + std::to_string(i), i % 2 ? "Name " + std::to_string(i) : "");
    // The four accounts cover a name with a non-ASCII letter, an empty name and one with a blank
    // inside, then a hidden account, an account without characters and a full one.
    const GameState saved = makeState(
        {makeAccount("main", true, {{"50001", "Händler"}, {"50002", ""}, {"50003", "Zweit Name"}}),
         makeAccount("hidden", false, {{"60001", "Alt"}}), makeAccount("empty", true, {}),
         makeAccount("full", false, full)},
        folder);

    TempTree tree;
    const std::string path = tree.path(FileName);
    {
        ProfileFile ini(path);
        // A hidden account as the last one and a negative tax are both stored as given: save
        // neither checks the account's visibility nor limits the number.
        save(ini, saved, "hidden", -5);
    }
    // Kept from the first save, so that the save of the restored state at the end can be compared
    // with it byte for byte.
    const std::string written = tree.read(FileName);

    ProfileFile ini(path);
    EXPECT_FALSE(readFirstRun(ini));
    EXPECT_EQ(folder, readGameFolder(ini));
    EXPECT_EQ(-5, readOrgTax(ini));
    EXPECT_EQ("hidden", readLastAccount(ini));
    GameState restored;
    restoreTables(ini, restored);
    expectSameTables(saved, restored);

    // Saving the restored state over its own file changes no byte. The game
    // folder is not part of the tables; the start takes it over itself.
    restored.AODir = readGameFolder(ini);
    // The arguments repeat those of the first save. A value that restore had altered, or a key
    // added or moved by writing over an existing file, would show up as a difference in the bytes.
    save(ini, restored, "hidden", -5);
    EXPECT_EQ(written, tree.read(FileName));
}

struct SaveCase {
    // Also becomes part of the test's name through the generator at the suite, so labels must be
    // unique and hold just letters, digits and underscores, as GoogleTest requires.
    const char* label;
    GameState state;
    const char* lastAccount;
    std::int32_t orgTax;
    // The complete expected file, including the order of sections and keys and the CRLF line ends,
    // not an excerpt to search for.
    std::string file;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.label;
}

class SettingsSave : public ::testing::TestWithParam<SaveCase> {};

// The save goes to a path where no file exists yet, so the order of the lines is the order in
// which save writes its keys. Over an existing file, keys already there would keep their places.
TEST_P(SettingsSave, WritesKeysInSaveOrder) {
    const SaveCase& c = GetParam();
    TempTree tree;
    ProfileFile ini(tree.path(FileName));
    save(ini, c.state, c.lastAccount, c.orgTax);
    EXPECT_EQ(c.file, tree.read(FileName));
}

// LastAcc stands after the three main keys of the first account and before its characters, because
// a key is appended when it is first written. The character 102 has no name and still gets its
// line, Account1Char2Name with nothing after the equals sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSave,
    ::testing::Values(SaveCase{"TwoAccounts",
                               makeState({makeAccount("alpha", true,
                                                      {{"101", "Tank"}, {"102", ""}}),
                                          makeAccount("beta", false, {})},
                                         "/games/AO/"),
                               "alpha", 12,
                               "[ProgrammIntern]\r\nFirstrun=0\r\n"
                               "[Accounts]\r\nAccCount=2\r\n"
                               "Account1Name=alpha\r\nAccount1Charcount=2\r\nAccount1Visible=1\r\n"
                               "LastAcc=alpha\r\n"
                               "Account1Char1ID=101\r\nAccount1Char1Name=Tank\r\n"
                               "Account1Char2ID=102\r\nAccount1Char2Name=\r\n"
                               "Account2Name=beta\r\nAccount2Charcount=0\r\nAccount2Visible=0\r\n"
                               "[AnarchyOnline]\r\nOrgsteuer=12\r\nVerzeichnis=/games/AO/\r\n"},
                      // No accounts: "LastAcc" is not written at all.
                      SaveCase{"NoAccounts", GameState{}, "", 0,
                               "[ProgrammIntern]\r\nFirstrun=0\r\n"
                               "[Accounts]\r\nAccCount=0\r\n"
                               "[AnarchyOnline]\r\nOrgsteuer=0\r\nVerzeichnis=\r\n"}),
    [](const ::testing::TestParamInfo<SaveCase>& row) { return std::string(row.param.label); });

// A file edited by hand: the key is found whatever its letter case, and the
// save writes into that same line, as "Orgsteuer", instead of adding a second one.
TEST(SettingsSaveOverEditedFile, OrgTaxKeyOfAnyCase) {
    TempTree tree;
    const std::string path =
        tree.write(FileName, "[anarchyonline]\r\norgsteuer=25\r\nverzeichnis=/old/\r\n");
    ProfileFile ini(path);
    EXPECT_EQ(25, readOrgTax(ini));
    // The folder is read back with the platform's separators, so the expected text goes through
    // the same conversion.
    EXPECT_EQ(nativeSeparators("/old/"), readGameFolder(ini));
    save(ini, GameState{}, "", 30);
    // The tax line takes the spelling that save uses, while the section heading and the folder key
    // keep the spelling found in the file. The folder's value is emptied because the saved state
    // has no AODir. Sections that the file lacked follow at the end.
    EXPECT_EQ("[anarchyonline]\r\nOrgsteuer=30\r\nverzeichnis=\r\n"
              "[ProgrammIntern]\r\nFirstrun=0\r\n[Accounts]\r\nAccCount=0\r\n",
              tree.read(FileName));
}

// The keys of accounts and characters past the counts stay in the file.
TEST(SettingsSaveOverEditedFile, KeysPastTheCountsStay) {
    TempTree tree;
    const std::string path =
        tree.write(FileName, "[Accounts]\r\nAccCount=2\r\nAccount1Name=a\r\nAccount2Name=b\r\n");
    ProfileFile ini(path);
    save(ini, makeState({makeAccount("x", true, {})}, ""), "x", 0);
    // A separate object reads the file from disk. Account2Name still holds "b", but AccCount is
    // now 1, so restoreTables stops after "x" and the old account does not come back.
    ProfileFile fresh(path);
    EXPECT_EQ("b", fresh.ReadString("Accounts", "Account2Name", ""));
    GameState restored;
    restoreTables(fresh, restored);
    EXPECT_EQ(1, restored.AccountCount);
    EXPECT_EQ("x", restored.Accounts[0].Name);
}

// A file whose name leaves no room for a temporary file's name beside it
// cannot be written, also by root.
TEST(SettingsSaveFailure, FileKeepsItsContentAndTheErrorNamesIt) {
    TempTree tree;
    const std::string before = "[ProgrammIntern]\r\nFirstrun=1\r\n[Accounts]\r\nAccCount=0\r\n";
    // The name is 250 + 4 = 254 bytes long. Where a file name may have 255 bytes, the file itself
    // can be made, but adding even ".tmp" gives 258 and the temporary file cannot be created.
    const std::string name = std::string(250, 'c') + ".ini";
    const std::string path = tree.write(name, before);
    ProfileFile ini(path);
    try {
        save(ini, makeState({makeAccount("a", true, {{"1", "one"}})}, "/games/"), "a", 10);
        FAIL() << "no error raised";
    } catch (const Error& e) {
        EXPECT_EQ("Unable to write to " + path, std::string(e.what()));
    }
    EXPECT_EQ(before, tree.read(name));
    // Asked of the same object that the failed save went through: it must give the old values too,
    // and not the new ones that never reached the disk. A save that had gone through would have
    // left Firstrun=0 and "/games/".
    EXPECT_TRUE(readFirstRun(ini));
    EXPECT_EQ("", readGameFolder(ini));
}

// --- Folder names through save, restore and scan ----------------------------------

struct StoredNameCase {
    const char* label;
    std::string account;   // an account folder name
    std::string character; // a character folder name, also given as its display name
};

void PrintTo(const StoredNameCase& c, std::ostream* os) {
    *os << c.label;
}

class SettingsStoredNames : public ::testing::TestWithParam<StoredNameCase> {};

// Folder names the file's reader would change if they were written bare come
// back byte for byte: restarting (restore, then the scan of the unchanged
// game folder) adds nothing, keeps every id and name, and every character
// finds its log. Three restarts in a row, each saving again.
TEST_P(SettingsStoredNames, RestartsAddNothingAndFindEveryLog) {
    const StoredNameCase& c = GetParam();
#ifdef _WIN32
    // Windows file names are UTF-16 text without quotes and without a blank
    // at the end: such folders exist on Linux only.
    for (const std::string& name : {c.account, c.character})
        if (!isValidUtf8(name) || name.find('"') != std::string::npos || name.back() == ' ' ||
            name.back() == '\t')
            GTEST_SKIP() << "Linux only: a folder name Windows does not allow";
#endif
    TempTree tree;
    GameFixture g(tree, "AO");
    // The four pairs form two accounts with two characters each, so the unusual names occur as an
    // account, as a character, and beside a plain partner. Both accounts come up twice in the
    // list, while their folders are to appear once in the scan.
    for (const auto& [account, id] : {std::pair<std::string, std::string>{"plain", "c1"},
                                      {c.account, c.character},
                                      {c.account, "c2"},
                                      {"plain", c.character}}) {
        g.account(account);
        g.character(account, id);
        g.log(account, id, "log");
    }
    GameState scanned;
    // GetNewAccounts looks for accounts below AODir, so the folder has to be set before the scan.
    scanned.AODir = g.aoDir();
    ScanOverflow overflow;
    GetNewAccounts(scanned, &overflow);
    EXPECT_TRUE(overflow.empty());
    ASSERT_EQ(2, scanned.AccountCount);
    // Goes over all slots, used or not; blank slots have an empty id and do not match. Giving the
    // character its own folder name as display name sends the unusual text through the name key of
    // the file as well as the id key.
    for (TAccount& account : scanned.Accounts)
        for (TCharacter& character : account.Chars)
            if (character.ID == c.character)
                character.Name = c.character;

    const std::string path = tree.path(FileName);
    {
        ProfileFile ini(path);
        save(ini, scanned, c.account, 10);
    }
    // Each round stands for one start of the program: a new ProfileFile, an empty state, the
    // folder, the tables and then the scan. It restores what the round before saved, so a change
    // that happens once per save would add up and be caught.
    for (int restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        ProfileFile ini(path);
        GameState restored;
        restored.AODir = readGameFolder(ini);
        EXPECT_EQ(g.aoDir(), restored.AODir);
        restoreTables(ini, restored);
        // Compared before and after the scan on purpose. The first comparison shows that the file
        // gave the names back unchanged, the second that the scan recognised all folders and added
        // none.
        expectSameTables(scanned, restored);
        EXPECT_EQ(c.account, readLastAccount(ini));
        ScanOverflow again;
        GetNewAccounts(restored, &again);
        EXPECT_TRUE(again.empty());
        expectSameTables(scanned, restored);
        for (std::int32_t a = 0; a < restored.AccountCount; ++a) {
            const TAccount& account = restored.Accounts[static_cast<std::size_t>(a)];
            for (std::int32_t m = 0; m < account.CharCount; ++m) {
                const std::string& id = account.Chars[static_cast<std::size_t>(m)].ID;
                // The path is built from the restored names, so a lost blank or quote would lead
                // to a folder that does not exist, even if the tables looked alike.
                EXPECT_TRUE(
                    std::filesystem::is_regular_file(shopLogPath(restored, account.Name, id)))
                    << account.Name << "/" << id;
            }
        }
        save(ini, restored, c.account, 10);
    }
}

// The rows cover blanks and tabs at the ends, quotes in pairs and alone, characters that have a
// meaning in the file's syntax, and bytes that are not valid UTF-8. The character called by two
// double quotes is the extreme one: read as a quoted value it would be an empty id.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsStoredNames,
                         ::testing::Values(StoredNameCase{"LeadingBlank", " lead", " c"},
                                           StoredNameCase{"TrailingBlank", "trail ", "c "},
                                           StoredNameCase{"TabsAtBothEnds", "\ttabs\t", "\tc\t"},
                                           StoredNameCase{"DoubleQuoted", "\"q\"", "\"c\""},
                                           StoredNameCase{"SingleQuoted", "'q'", "'c'"},
                                           StoredNameCase{"QuotesAndBlanks", " \" q \" ", "\"\""},
                                           StoredNameCase{"LoneQuote", "\"q", "'"},
                                           StoredNameCase{"IniSyntax", "[a]=b", ";c=d"},
                                           StoredNameCase{"NotUtf8", "H\xe4ndler \x80",
                                                          "\xff\xfe"}),
                         [](const ::testing::TestParamInfo<StoredNameCase>& row) {
                             return std::string(row.param.label);
                         });

// A line break is the one thing no value can hold: such folders are left out
// of the scan and reported, and restarts add nothing.
TEST(SettingsUnstorableNames, AreLeftOutAndReported) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: Windows allows no line breaks in file names";
#endif
    TempTree tree;
    GameFixture g(tree, "AO");
    // Just the first pair can be stored. Two characters fail inside a good account, and two
    // accounts fail as a whole, whatever they contain.
    for (const auto& [account, id] : {std::pair<std::string, std::string>{"good", "c1"},
                                      {"good", "new\nline"},
                                      {"good", "cr\r"},
                                      {"bad\naccount", "c1"},
                                      {"\r", "c1"}}) {
        g.account(account);
        g.character(account, id);
    }
    // Listed in sorted order, where "\r" comes before the letters. An account is reported by its
    // name, a character as account/id. For an account that is left out, its character c1 is not
    // reported in addition.
    const std::vector<std::string> reported = {"\r", "bad\naccount", "good/cr\r", "good/new\nline"};
    // Takes its argument by value, so sorting leaves the list in the overflow record as the scan
    // made it. The test therefore does not depend on the order in which the folders were found.
    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };

    GameState scanned;
    scanned.AODir = g.aoDir();
    ScanOverflow overflow;
    GetNewAccounts(scanned, &overflow);
    EXPECT_EQ(reported, sorted(overflow.unstorable));
    // Names that cannot be stored have their own list, apart from the accounts and characters
    // lists, but they do count for empty().
    EXPECT_TRUE(overflow.accounts.empty());
    EXPECT_TRUE(overflow.characters.empty());
    EXPECT_FALSE(overflow.empty());
    ASSERT_EQ(1, scanned.AccountCount);
    EXPECT_EQ("good", scanned.Accounts[0].Name);
    ASSERT_EQ(1, scanned.Accounts[0].CharCount);

    const std::string path = tree.path(FileName);
    ProfileFile ini(path);
    save(ini, scanned, "good", 0);
    for (int restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        ProfileFile fresh(path);
        GameState restored;
        restored.AODir = g.aoDir();
        restoreTables(fresh, restored);
        // Known accounts are not scanned again; the left-out ones are.
        ScanOverflow again;
        GetNewAccounts(restored, &again);
        EXPECT_EQ((std::vector<std::string>{"\r", "bad\naccount"}), sorted(again.unstorable));
        // The one storable account and its one character stay as they were: meeting the unstorable
        // folders again on a later start must not change the tables.
        expectSameTables(scanned, restored);
        save(fresh, restored, "good", 0);
    }
}

// --- Reading single values ---------------------------------------------------

TEST(SettingsRead, MissingFileMeansFirstRunAndEmptyTables) {
    TempTree tree;
    ProfileFile ini(tree.path(FileName));
    EXPECT_TRUE(readFirstRun(ini));
    EXPECT_EQ("", readGameFolder(ini));
    EXPECT_EQ(0, readOrgTax(ini));
    EXPECT_EQ("", readLastAccount(ini));
    GameState state;
    restoreTables(ini, state);
    EXPECT_EQ(0, state.AccountCount);
    // The table has all its slots even with no account in it, so code that indexes slots after a
    // restore can rely on them.
    EXPECT_EQ(static_cast<std::size_t>(TableSlots), state.Accounts.size());
    // Reading must not create the file. It comes into being with the first write.
    EXPECT_FALSE(std::filesystem::exists(tree.path(FileName)));
}

TEST(SettingsRead, GameFolderIsWrittenAtOnce) {
    TempTree tree;
    ProfileFile ini(tree.path(FileName));
    writeGameFolder(ini, "/games/AO/");
    ProfileFile fresh(tree.path(FileName));
    EXPECT_EQ(nativeSeparators("/games/AO/"), readGameFolder(fresh));
    // Writing the folder alone does not end the first run: the file has no Firstrun key yet, and a
    // missing key reads as true. A full save is what writes Firstrun=0.
    EXPECT_TRUE(readFirstRun(fresh));
}

struct BoolCase {
    const char* stored; // nullptr: no such key
    bool firstRun;
};

TEST(SettingsRead, FirstRunTakesIntegerTextOnly) {
    // An integer of zero gives false, any other integer in the list true, and text that is no
    // integer falls back to true. "$0" is a hexadecimal zero, and the blank and the quotes around
    // the other zeros do not get in the way. "false", "1.0" and a bare "0x" are no integers, so
    // they read as true.
    const BoolCase cases[] = {
        {nullptr, true}, {"0", false},  {"1", true},      {"2", true},
        {"-1", true},    {"$0", false}, {" 0", false},    {"false", true},
        {"", true},      {"1.0", true}, {"\"0\"", false}, {"0x", true},
    };
    for (const BoolCase& c : cases) {
        SCOPED_TRACE(c.stored ? std::string("Firstrun=") + c.stored : "no Firstrun");
        TempTree tree;
        const std::string content =
            c.stored ? std::string("[ProgrammIntern]\r\nFirstrun=") + c.stored + "\r\n" : "";
        ProfileFile ini(tree.write(FileName, content));
        EXPECT_EQ(c.firstRun, readFirstRun(ini));
    }
}

TEST(SettingsRead, OrgTaxByIntegerRule) {
    // The number is not limited to a percentage: -5 and 150 come back unchanged. "$19" is
    // hexadecimal, 1 * 16 + 9 = 25.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"25", 25}, {"-5", -5}, {"150", 150}, {"$19", 25}, {"  7", 7}};
    for (const auto& [stored, value] : cases) {
        SCOPED_TRACE(stored);
        TempTree tree;
        ProfileFile ini(
            tree.write(FileName, std::string("[AnarchyOnline]\r\nOrgSteuer=") + stored + "\r\n"));
        EXPECT_EQ(value, readOrgTax(ini));
    }
    // Unlike Firstrun, the tax has no fallback for bad text: it raises. An empty value counts as
    // bad text too, whereas a missing key reads as 0, as the test of the missing file shows.
    for (const char* bad : {"12a", "", "1.5"}) {
        TempTree tree;
        ProfileFile ini(
            tree.write(FileName, std::string("[AnarchyOnline]\r\nOrgSteuer=") + bad + "\r\n"));
        expectConversionError(bad, [&] { readOrgTax(ini); });
    }
}

TEST(SettingsRead, LanguageIsGermanUnlessEnglishWasChosen) {
    // Just "en", in either letter case, selects English. The whole value has to match: "english"
    // starts the same way and still gives German, as do unknown codes, an empty value and a
    // missing key.
    const std::pair<const char*, Language> cases[] = {
        {nullptr, Language::German},  {"de", Language::German}, {"en", Language::English},
        {"EN", Language::English},    {"", Language::German},   {"fr", Language::German},
        {"english", Language::German}};
    for (const auto& [stored, language] : cases) {
        SCOPED_TRACE(stored ? stored : "no key");
        TempTree tree;
        ProfileFile ini(tree.write(
            FileName, stored ? std::string("[Sprache]\r\nSprache=") + stored + "\r\n" : ""));
        EXPECT_EQ(language, readLanguage(ini));
    }
}

TEST(SettingsRead, LanguageIsWrittenInItsOwnSectionAndLeavesTheRest) {
    TempTree tree;
    ProfileFile ini(tree.path(FileName));
    writeGameFolder(ini, "/games/AO/");
    writeLanguage(ini, Language::English);
    ProfileFile fresh(tree.path(FileName));
    EXPECT_EQ(Language::English, readLanguage(fresh));
    EXPECT_EQ(nativeSeparators("/games/AO/"), readGameFolder(fresh));
    EXPECT_NE(std::string::npos, tree.read(FileName).find("[Sprache]\r\nSprache=en\r\n"));
    GameState state;
    restoreTables(fresh, state);
    // The save knows nothing of the language and has to leave its section alone. The state carries
    // no AODir, as restoreTables does not fill it, so this save empties the game folder; after it
    // the test asks for the language alone.
    save(fresh, state, "", 0);
    EXPECT_EQ(Language::English, readLanguage(fresh));
    // Replaces the stored "en" through the object that already read it, and the check uses a new
    // one, so the change must have gone to the disk.
    writeLanguage(fresh, Language::German);
    ProfileFile again(tree.path(FileName));
    EXPECT_EQ(Language::German, readLanguage(again));
}

// --- Restore -------------------------------------------------------------------

TEST(SettingsRestore, VisibleDefaultsToTrue) {
    TempTree tree;
    ProfileFile ini(tree.write(FileName, "[Accounts]\r\nAccCount=4\r\n"
                                         "Account1Visible=0\r\n"
                                         "Account2Visible=nein\r\n"
                                         "Account3Visible=1\r\n"));
    GameState state;
    restoreTables(ini, state);
    // None of the four entries has a name, and they still count as four accounts: equal empty
    // names are not joined the way a name stored twice is.
    ASSERT_EQ(4, state.AccountCount);
    EXPECT_FALSE(state.Accounts[0].Visible);
    // "nein" is no integer, so it falls back to the default like a missing key and does not hide
    // the account.
    EXPECT_TRUE(state.Accounts[1].Visible);
    EXPECT_TRUE(state.Accounts[2].Visible);
    EXPECT_TRUE(state.Accounts[3].Visible); // no key
}

// A Windows build that read code-page names as other text stored such an
// account a second time, as the scan found it. The file reads as one account:
// the first entry's place, visibility and names, the second's characters and
// names where the first has none.
TEST(SettingsRestore, AnAccountStoredTwiceIsRestoredOnce) {
    TempTree tree;
    ProfileFile ini(tree.write(FileName, "[Accounts]\r\nAccCount=3\r\n"
                                         "Account1Name=acc\r\nAccount1Visible=0\r\n"
                                         "Account1Charcount=2\r\n"
                                         "Account1Char1ID=c1\r\nAccount1Char1Name=Sigrun\r\n"
                                         "Account1Char2ID=c2\r\n"
                                         "Account2Name=other\r\nAccount2Charcount=0\r\n"
                                         "Account3Name=acc\r\nAccount3Charcount=3\r\n"
                                         "Account3Char1ID=c1\r\nAccount3Char1Name=Neu\r\n"
                                         "Account3Char2ID=c2\r\nAccount3Char2Name=Berit\r\n"
                                         "Account3Char3ID=c3\r\n"));
    GameState state;
    restoreTables(ini, state);
    // Three entries become two. Of the characters, c1 keeps "Sigrun" from the first entry although
    // the second says "Neu", c2 had no name and takes "Berit", and c3 is added at the end. The
    // second entry has no Visible key, which would read as true, but the first entry's 0 wins.
    ASSERT_EQ(2, state.AccountCount);
    const TAccount& acc = state.Accounts[0];
    EXPECT_EQ("acc", acc.Name);
    EXPECT_FALSE(acc.Visible);
    ASSERT_EQ(3, acc.CharCount);
    const std::vector<std::pair<std::string, std::string>> chars{
        {acc.Chars[0].ID, acc.Chars[0].Name},
        {acc.Chars[1].ID, acc.Chars[1].Name},
        {acc.Chars[2].ID, acc.Chars[2].Name}};
    EXPECT_EQ(chars, (std::vector<std::pair<std::string, std::string>>{
                         {"c1", "Sigrun"}, {"c2", "Berit"}, {"c3", ""}}));
    EXPECT_EQ("other", state.Accounts[1].Name);
}

// "Als CSV speichern…" starts in the folder last saved into while it exists,
// else in the documents folder given; the folder is written at once, in a
// section of its own.
TEST(SettingsExportFolder, LastFolderWhileItExistsElseTheDocuments) {
    TempTree tree;
    const std::string documents = tree.mkdir("Dokumente");
    const std::string used = tree.mkdir("Auswertung");
    ProfileFile ini(tree.path(FileName));
    // Nothing has been stored at this point, so the documents folder is the answer.
    EXPECT_EQ(documents, exportStartFolder(ini, documents));
    writeExportFolder(ini, used);
    ProfileFile fresh(tree.path(FileName));
    EXPECT_EQ(used, exportStartFolder(fresh, documents));
    EXPECT_EQ("[Export]\r\nOrdner=" + used + "\r\n", tree.read(FileName));
    // The folder "weg" is never created. It can be stored all the same, and the fallback happens
    // when the start folder is asked for.
    writeExportFolder(fresh, tree.path("weg"));
    EXPECT_EQ(documents, exportStartFolder(fresh, documents));
}

struct CountCase {
    const char* label;
    // Kept as text, so that rows can hold hexadecimal and out-of-range counts just as a file
    // would.
    const char* accCount;
    const char* charCount; // of the first account
    std::int32_t accounts;
    std::int32_t chars;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.label;
}

class SettingsRestoreCounts : public ::testing::TestWithParam<CountCase> {};

// The file lists more accounts and characters than a table holds; the counts
// decide what is read, limited to the table slots.
TEST_P(SettingsRestoreCounts, AreLimitedToTheTable) {
    const CountCase& c = GetParam();
    std::string content = "[Accounts]\r\nAccCount=" + std::string(c.accCount) + "\r\n";
    // 150 accounts, and below 150 characters, are more than the 100 slots of a table. With a count
    // of 150 there is thus a real entry for every number, and the limit alone decides where
    // reading stops.
    for (int n = 1; n <= 150; ++n)
        content += "Account" + std::to_string(n) + "Name=acc" + std::to_string(n) + "\r\n";
    content += "Account1Charcount=" + std::string(c.charCount) + "\r\n";
    for (int m = 1; m <= 150; ++m)
        content += "Account1Char" + std::to_string(m) + "ID=id" + std::to_string(m) + "\r\n";

    TempTree tree;
    ProfileFile ini(tree.write(FileName, content));
    GameState state;
    restoreTables(ini, state);
    EXPECT_EQ(static_cast<std::size_t>(TableSlots), state.Accounts.size());
    ASSERT_EQ(c.accounts, state.AccountCount);
    if (c.accounts == 0)
        return;
    // The last restored account must be the one with the number of the count: for "150" the count
    // becomes 100 and slot 99 holds acc100. That shows the entries were cut off at the end, not
    // shifted or thinned out.
    EXPECT_EQ("acc" + std::to_string(c.accounts),
              state.Accounts[static_cast<std::size_t>(c.accounts - 1)].Name);
    const TAccount& first = state.Accounts[0];
    EXPECT_EQ(static_cast<std::size_t>(TableSlots), first.Chars.size());
    ASSERT_EQ(c.chars, first.CharCount);
    if (c.chars > 0) {
        EXPECT_EQ("id" + std::to_string(c.chars),
                  first.Chars[static_cast<std::size_t>(c.chars - 1)].ID);
    }
}

// "$3" and "0x7" are two spellings of hexadecimal numbers. Counts above the table are lowered to
// 100 and negative ones raised to 0; neither is an error, in contrast to text that is no number.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsRestoreCounts,
                         ::testing::Values(CountCase{"WithinTable", "3", "7", 3, 7},
                                           CountCase{"HexCounts", "$3", "0x7", 3, 7},
                                           CountCase{"AccountsAboveTable", "150", "1", 100, 1},
                                           CountCase{"AccountsBelowZero", "-3", "1", 0, 0},
                                           CountCase{"CharsAboveTable", "1", "150", 1, 100},
                                           CountCase{"CharsBelowZero", "1", "-3", 1, 0}),
                         [](const ::testing::TestParamInfo<CountCase>& row) {
                             return std::string(row.param.label);
                         });

struct ErrorCase {
    const char* label;
    std::string accounts; // the "Accounts" section's lines
    // The text as the error message quotes it, after the file's reader has removed surrounding
    // quotes.
    std::string badText;
    std::int32_t restored; // accounts restored before the error
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.label;
}

class SettingsRestoreErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SettingsRestoreErrors, RaiseTheConversionErrorKeepingWhatWasRestored) {
    const ErrorCase& c = GetParam();
    TempTree tree;
    ProfileFile ini(tree.write(FileName, "[Accounts]\r\n" + c.accounts));
    GameState state;
    expectConversionError(c.badText, [&] { restoreTables(ini, state); });
    // The table is at full size even when AccCount itself is bad, so a caller that catches the
    // error still finds its slots.
    EXPECT_EQ(static_cast<std::size_t>(TableSlots), state.Accounts.size());
    // An account is counted once it has been read completely. In the row with "zwei" the second
    // account fails, so the count stays at 1, acc1 remains usable and the third account is not
    // reached.
    ASSERT_EQ(c.restored, state.AccountCount);
    for (std::size_t a = 0; a < static_cast<std::size_t>(c.restored); ++a)
        EXPECT_EQ("acc" + std::to_string(a + 1), state.Accounts[a].Name);
    // The account whose count failed is not half in the table.
    EXPECT_EQ("", state.Accounts[static_cast<std::size_t>(c.restored)].Name);
}

// The quoted "2 " keeps its blank at the end, which a bare value would lose on reading, and that
// blank makes it an invalid number. An empty AccCount raises an error as well and does not count
// as zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRestoreErrors,
    ::testing::Values(
        ErrorCase{"AccCountText", "AccCount=x\r\nAccount1Name=acc1\r\n", "x", 0},
        ErrorCase{"AccCountEmpty", "AccCount=\r\nAccount1Name=acc1\r\n", "", 0},
        ErrorCase{"AccCountTrailingSpace", "AccCount=\"2 \"\r\nAccount1Name=acc1\r\n", "2 ", 0},
        ErrorCase{"CharcountText",
                  "AccCount=3\r\nAccount1Name=acc1\r\nAccount1Charcount=1\r\n"
                  "Account1Char1ID=1\r\nAccount2Name=acc2\r\nAccount2Charcount=zwei\r\n"
                  "Account3Name=acc3\r\n",
                  "zwei", 1}),
    [](const ::testing::TestParamInfo<ErrorCase>& row) { return std::string(row.param.label); });

TEST(SettingsPath, BesideTheExecutable) {
    // A separator at the end of the folder is not doubled, and the root keeps its single one. With
    // an empty folder the bare file name remains, a path relative to the current directory.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/tarnvik", "/opt/tarnvik/TarnvikCfg.ini"},
        {"/opt/tarnvik/", "/opt/tarnvik/TarnvikCfg.ini"},
        {"/", "/TarnvikCfg.ini"},
        {"", "TarnvikCfg.ini"},
    };
    // The same with the platform's separator.
    for (const auto& [dir, path] : cases)
        EXPECT_EQ(testing::nativePath(path), settingsPath(testing::nativePath(dir)))
            << "folder '" << dir << "'";
}

struct PlaceCase {
    const char* label;
    // Decides first: when it is set and a per-user folder is known, the file beside the executable
    // and the write access no longer matter.
    bool exeInstalled;
    bool fileBesideExe;
    bool exeDirWritable;
    const char* userConfigDir;
    const char* expected;
};

TEST(SettingsPlace, BesideTheExecutableUnlessItCannotBeWritten) {
    // Without an installation, either an existing file or a writable folder keeps the settings
    // beside the executable; when both are missing, the per-user folder is taken. If no per-user
    // folder is known, the place beside the executable is the last resort, even where it cannot be
    // written. The facts are passed in as arguments, so the paths in the rows need not exist.
    const PlaceCase cases[] = {
        {"portable, file there", false, true, true, "/home/u/.config/Tarnvik",
         "/opt/tv/TarnvikCfg.ini"},
        {"copied file in a read-only folder", false, true, false, "/home/u/.config/Tarnvik",
         "/opt/tv/TarnvikCfg.ini"},
        {"first start in a writable folder", false, false, true, "/home/u/.config/Tarnvik",
         "/opt/tv/TarnvikCfg.ini"},
        {"installed into a system folder", false, false, false, "/home/u/.config/Tarnvik",
         "/home/u/.config/Tarnvik/TarnvikCfg.ini"},
        {"per-user folder with a trailing slash", false, false, false, "/home/u/.config/Tarnvik/",
         "/home/u/.config/Tarnvik/TarnvikCfg.ini"},
        {"no per-user folder known", false, false, false, "", "/opt/tv/TarnvikCfg.ini"},
        // An installed program never writes beside itself: not as root, whose
        // writes to the folder would outlive the package's removal, and not
        // into a file some earlier run left there.
        {"installed, run by root", true, false, true, "/root/.config/Tarnvik",
         "/root/.config/Tarnvik/TarnvikCfg.ini"},
        {"installed, stray file beside it", true, true, true, "/root/.config/Tarnvik",
         "/root/.config/Tarnvik/TarnvikCfg.ini"},
        {"installed, read-only, stray file", true, true, false, "/home/u/.config/Tarnvik",
         "/home/u/.config/Tarnvik/TarnvikCfg.ini"},
        {"installed, no per-user folder known", true, false, false, "", "/opt/tv/TarnvikCfg.ini"},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(testing::nativePath(c.expected),
                  chooseSettingsPath(testing::nativePath("/opt/tv"), c.exeInstalled,
                                     c.fileBesideExe, c.exeDirWritable,
                                     testing::nativePath(c.userConfigDir)));
    }
}

TEST(SettingsPlace, SystemFoldersAreMatchedByWholeFolderNames) {
    const std::vector<std::string> posix = {"/usr", "/opt"};
    // A match needs the whole folder name: "/usr2/bin" begins with "/usr", but the next character
    // is no separator. The system folder itself counts as inside. A folder called usr further down
    // a path, or a relative path, does not match.
    const std::pair<const char*, bool> cases[] = {
        {"/usr/bin", true},
        {"/usr/local/bin", true},
        {"/usr/games", true},
        {"/usr/lib/tarnvik", true},
        {"/opt/tarnvik/bin", true},
        {"/usr", true},
        {"/opt", true},
        {"/usr2/bin", false},
        {"/usrlocal", false},
        {"/optional/tarnvik", false},
        {"/home/u/usr/bin", false},
        {"/home/u/opt/tarnvik", false},
        {"/home/u/tarnvik", false},
        {"/media/stick/Tarnvik", false},
        {"/", false},
        {"", false},
        {"usr/bin", false},
    };
    for (const auto& [dir, installed] : cases)
        EXPECT_EQ(installed, inSystemFolder(dir, posix)) << "folder '" << dir << "'";
    // A system folder given with a trailing separator, and the root itself.
    EXPECT_TRUE(inSystemFolder("/usr/bin", {"/usr/"}));
    // The separator at the end of "/usr/" must not weaken the rule of whole names. With the root
    // as a system folder every absolute path lies inside, and with an empty list nothing does.
    EXPECT_FALSE(inSystemFolder("/usr2/bin", {"/usr/"}));
    EXPECT_TRUE(inSystemFolder("/home/u", {"/"}));
    EXPECT_FALSE(inSystemFolder("/usr/bin", {}));
}

TEST(SettingsPlace, ProbesTheFolderAndCreatesThePerUserFolder) {
    TempTree tree;
    // A writable folder keeps the file beside the executable.
    EXPECT_EQ(tree.path("bin/TarnvikCfg.ini"),
              locateSettingsFile(tree.mkdir("bin"), tree.path("config/Tarnvik")));
    // The per-user folder is made when it is needed, so a start that keeps its file beside the
    // executable leaves no empty folder behind.
    EXPECT_FALSE(std::filesystem::exists(tree.path("config")));
    // A folder that cannot be written (here: one that does not exist, which
    // holds also for root) sends it to the per-user folder, made on the way.
    EXPECT_EQ(tree.path("config/Tarnvik/TarnvikCfg.ini"),
              locateSettingsFile(tree.path("gone/bin"), tree.path("config/Tarnvik")));
    // Both levels, config and Tarnvik below it, were missing before the call. The returned path
    // can therefore be written to without a further step.
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("config/Tarnvik")));
}

// The temporary tree stands in for /usr: its writable folder, even with a
// settings file left in it, is not where an installed program keeps its file.
TEST(SettingsPlace, AnInstalledProgramKeepsItsFileInThePerUserFolder) {
    TempTree tree;
    // Passed as the third argument, this list takes the place of the real system folders, so the
    // test needs no rights outside its own tree.
    const std::vector<std::string> system = {tree.path("usr")};
    const std::string bin = tree.mkdir("usr/bin");
    const std::string portable = tree.mkdir("home/stick");
    EXPECT_EQ(tree.path("config/Tarnvik/TarnvikCfg.ini"),
              locateSettingsFile(bin, tree.path("config/Tarnvik"), system));
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("config/Tarnvik")));
    // Written between two equal calls: the first finds a writable folder without a settings file,
    // the second the same folder with one. Either would keep a portable copy's file there, and
    // neither may do so for an installed one.
    tree.write("usr/bin/TarnvikCfg.ini", "[ProgrammIntern]\r\nFirstrun=0\r\n");
    EXPECT_EQ(tree.path("config/Tarnvik/TarnvikCfg.ini"),
              locateSettingsFile(bin, tree.path("config/Tarnvik"), system));
    // A copy outside the system folders keeps its file beside itself.
    EXPECT_EQ(tree.path("home/stick/TarnvikCfg.ini"),
              locateSettingsFile(portable, tree.path("config/Tarnvik"), system));
    // Without system folders (Windows) a writable folder keeps the file.
    EXPECT_EQ(tree.path("usr/bin/TarnvikCfg.ini"),
              locateSettingsFile(bin, tree.path("config/Tarnvik"), {}));
}

// What counts is where the program really lies: a link to a folder below
// /usr is installed, a link from there to a copy elsewhere is not.
TEST(SettingsPlace, LinksAreJudgedByTheFolderTheyLeadTo) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: Windows has no system folders for this rule";
#endif
    TempTree tree;
    const std::vector<std::string> system = {tree.path("usr")};
    tree.mkdir("usr/bin");
    tree.mkdir("home/stick");
    // The two links cross: home/bin leads into the system folder and usr/stick leads out of it.
    // Judging by the written path would get both wrong.
    std::filesystem::create_directory_symlink(tree.path("usr/bin"), tree.path("home/bin"));
    std::filesystem::create_directory_symlink(tree.path("home/stick"), tree.path("usr/stick"));
    EXPECT_EQ(tree.path("config/Tarnvik/TarnvikCfg.ini"),
              locateSettingsFile(tree.path("home/bin"), tree.path("config/Tarnvik"), system));
    // The folder the link leads to decides whether the program is installed, but the result keeps
    // the path as it was given: usr/stick, not home/stick.
    EXPECT_EQ(tree.path("usr/stick/TarnvikCfg.ini"),
              locateSettingsFile(tree.path("usr/stick"), tree.path("config/Tarnvik"), system));
    // A system folder reached through a link in its own path.
    std::filesystem::create_directory_symlink(tree.path("usr"), tree.path("usrlink"));
    EXPECT_EQ(tree.path("config/Tarnvik/TarnvikCfg.ini"),
              locateSettingsFile(tree.path("usrlink/bin"), tree.path("config/Tarnvik"), system));
}

} // namespace
} // namespace tarnvik::settings

// --- The "Zuletzt" section -----------------------------------------------------

namespace tarnvik::settings {
namespace {

// Built on the first call and then shared by the tests of the later sections; the const reference
// keeps one test from changing it for the next.
const GameState& lookState() {
    static const GameState state =
        makeState({makeAccount("main", true, {{"50001", "Händler"}, {"50002", ""}}),
                   makeAccount("hidden", false, {{"60001", "Alt"}})},
                  "/games/AO/");
    return state;
}

TEST(SettingsLastLook, RoundTripLeavesTheOtherKeysAsTheyWere) {
    LastLookState look;
    look.autoRefresh = false;
    // Both numbers are chosen for their width: the first does not fit into 32 bits, and the second
    // has its highest bit set, so it would turn negative or be refused if it went through a signed
    // 64-bit type.
    look.logs["main/50001/Playershoplog.html"] = {123456789012, 0xfedcba9876543210u};
    // Keys with what the file format would trim, unquote, cut or take as a comment.
    look.logs[" lead/and trail /x.html "] = {0, 0};
    look.logs["\"quoted\""] = {1, 2};
    look.logs["100%;=[x]\tÄ"] = {3, 4};

    TempTree tree;
    {
        ProfileFile ini(tree.path("plain.ini"));
        save(ini, lookState(), "main", 10);
    }
    {
        ProfileFile ini(tree.path(FileName));
        save(ini, lookState(), "main", 10, &look);
    }
    // The keys of the tables come first, byte for byte as without the section.
    const std::string plain = tree.read("plain.ini");
    const std::string withLook = tree.read(FileName);
    // Must hold before the next line, because it shows that the file is at least as long as the
    // plain one; substr throws when its start lies past the end. The 11 characters compared next
    // are the heading, 9, and its line end, 2.
    ASSERT_EQ(withLook.substr(0, plain.size()), plain);
    EXPECT_EQ(withLook.substr(plain.size(), 11), "[Zuletzt]\r\n");

    ProfileFile ini(tree.path(FileName));
    EXPECT_EQ(readLastLook(ini), look);
    GameState restored;
    restoreTables(ini, restored);
    expectSameTables(lookState(), restored);
    EXPECT_EQ(10, readOrgTax(ini));
    EXPECT_EQ("main", readLastAccount(ini));
}

TEST(SettingsLastLook, FileWithoutTheSectionReadsTheDefaults) {
    TempTree tree;
    {
        ProfileFile ini(tree.path(FileName));
        save(ini, lookState(), "main", 10);
    }
    ProfileFile ini(tree.path(FileName));
    // A save without a last look writes no such section, and reading then gives the same as a
    // default LastLookState, with automatic refresh on.
    EXPECT_EQ(readLastLook(ini), LastLookState{});
    EXPECT_TRUE(readLastLook(ini).autoRefresh);
}

TEST(SettingsLastLook, FewerRecordsLeaveOldKeysThatAreIgnored) {
    TempTree tree;
    ProfileFile ini(tree.path(FileName));
    LastLookState look;
    look.logs["a"] = {1, 1};
    look.logs["b"] = {2, 2};
    writeLastLook(ini, look);
    look.logs.erase("a");
    // Written through the same object over a section that lists two records. Reading must now give
    // "b" alone; if the old number of records still counted, what the first write left could be
    // taken for current records.
    writeLastLook(ini, look);
    EXPECT_EQ(readLastLook(ini), look);
}

// The braces fill the members in the order of their declaration, the switch first and the records
// second, while the parameters are the other way round so that the switch can be left out.
LastLookState withLogs(std::map<std::string, shoplog::LookRecord> logs, bool autoRefresh = true) {
    return LastLookState{autoRefresh, std::move(logs)};
}

TEST(SettingsLastLook, ARecordAReadWouldCutIsNotWritten) {
    // "<size>,<16 hex digits>," and the key: 19 bytes before the key here.
    const std::string fits(MaxProfileValue - 1 - 19, 'f');
    const std::string cut(MaxProfileValue - 19, 'c');
    LastLookState look;
    look.logs[fits] = {1, 1};
    look.logs[cut] = {2, 2};
    look.logs["d/long%" + cut] = {3, 3};
    // Sorted after the two long keys, so it also shows that a record left out does not end the
    // writing of those behind it.
    look.logs["e/short"] = {4, 4};
    TempTree tree;
    {
        ProfileFile ini(tree.path(FileName));
        writeLastLook(ini, look);
    }
    ProfileFile ini(tree.path(FileName));
    // The stored number counts the records written, 2, and not the 4 entries of the map.
    EXPECT_EQ(ini.ReadString(LastLookSection, "Logs", ""), "2");
    EXPECT_EQ(readLastLook(ini), withLogs({{fits, {1, 1}}, {"e/short", {4, 4}}}));
}

struct LookFileCase {
    const char* name;
    std::string section;
    LastLookState expected;
};

class SettingsLastLookRead : public ::testing::TestWithParam<LookFileCase> {};

TEST_P(SettingsLastLookRead, BadRecordsAreSkipped) {
    TempTree tree;
    tree.write(FileName, "[Zuletzt]\r\n" + GetParam().section);
    ProfileFile ini(tree.path(FileName));
    // In the rows with one log under two keys, "/acc/c/P.html" and "acc/c/P.html" end up as the
    // key without the slash. The larger size wins wherever it stands: 20 over 10 when it comes
    // last, 30 over 20 when it comes first.
    EXPECT_EQ(readLastLook(ini), GetParam().expected);
}

// Logs=3 with just Log2 present reads that one and passes over the gaps; its ff is 255 and %20 a
// blank. The seven bad records fail in turn on a missing field, a size that is no number, a digit
// that is not hexadecimal, an unfinished escape, an empty key and a negative size, until Log7 is
// taken. 18446744073709551616 is 2 to the 64th, one more than an unsigned 64-bit size can hold.
// "1,1," and a key of MaxProfileValue - 5 bytes stay one byte below the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLastLookRead,
    ::testing::Values(
        LookFileCase{"autoOff", "AutoAktualisieren=0\r\n", withLogs({}, false)},
        LookFileCase{"autoNotAnInteger", "AutoAktualisieren=false\r\n", withLogs({})},
        LookFileCase{"countNotAnInteger", "Logs=zwei\r\nLog1=1,1,a\r\n", withLogs({})},
        LookFileCase{"countBeyondTheRecords", "Logs=3\r\nLog2=5,00000000000000ff,a%20b\r\n",
                     withLogs({{"a b", {5, 0xff}}})},
        LookFileCase{"negativeCount", "Logs=-1\r\nLog1=1,1,a\r\n", withLogs({})},
        LookFileCase{"badRecords",
                     "Logs=7\r\nLog1=1,1\r\nLog2=x,1,a\r\nLog3=1,g,a\r\nLog4=1,1,a%4\r\n"
                     "Log5=1,1,\r\nLog6=-1,1,a\r\nLog7=7,7,ok\r\n",
                     withLogs({{"ok", {7, 7}}})},
        LookFileCase{"sizeTooLarge", "Logs=1\r\nLog1=18446744073709551616,1,a\r\n", withLogs({})},
        // A record as long as a read gives may have been cut: its key would
        // name another log, or none.
        LookFileCase{"recordOfTheLengthAReadCuts",
                     "Logs=2\r\nLog1=1,1," + std::string(MaxProfileValue - 4, 'k') +
                         "\r\nLog2=1,1," + std::string(MaxProfileValue - 5, 'k') + "\r\n",
                     withLogs({{std::string(MaxProfileValue - 5, 'k'), {1, 1}}})},
        // One log under the key of a search from "Prefs//" and under its own:
        // one record, the one that saw more of the log.
        LookFileCase{"oneLogUnderTwoKeysLargerLast",
                     "Logs=2\r\nLog1=10,1,/acc/c/P.html\r\nLog2=20,2,acc/c/P.html\r\n",
                     withLogs({{"acc/c/P.html", {20, 2}}})},
        LookFileCase{"oneLogUnderTwoKeysLargerFirst",
                     "Logs=2\r\nLog1=30,3,/acc/c/P.html\r\nLog2=20,2,acc/c/P.html\r\n",
                     withLogs({{"acc/c/P.html", {30, 3}}})}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace tarnvik::settings

// --- The "Benachrichtigungen" section ------------------------------------------

namespace tarnvik::settings {
namespace {

// The switch reads as booleans do (on when missing or not an integer), is
// written last in the save, and leaves every other key as it was.
TEST(SettingsNotifications, SectionOfItsOwn) {
    // "aus" and an empty value are no integers and leave the notifications on, as a missing key
    // does; an integer zero turns them off.
    const std::pair<const char*, bool> stored[] = {
        {nullptr, true}, {"0", false}, {"1", true}, {"aus", true}, {"", true}};
    for (const auto& [text, on] : stored) {
        SCOPED_TRACE(text ? std::string("Aktiv=") + text : "no Aktiv");
        TempTree tree;
        ProfileFile ini(tree.write(
            FileName, text ? std::string("[Benachrichtigungen]\r\nAktiv=") + text + "\r\n" : ""));
        EXPECT_EQ(readNotifications(ini), on);
    }

    TempTree tree;
    LastLookState look;
    look.logs["main/50001/Playershoplog.html"] = {1, 2};
    {
        ProfileFile ini(tree.path("plain.ini"));
        // Saved without the last argument, this file has no notifications section and serves as
        // the reference for both rounds below.
        save(ini, lookState(), "main", 10, &look);
    }
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        {
            ProfileFile ini(tree.path(FileName));
            // Both rounds use the same file, so the second one saves over a section that already
            // says 0. The comparison below then shows that the value is replaced in its place and
            // that no second section is added.
            save(ini, lookState(), "main", 10, &look, on);
        }
        const std::string plain = tree.read("plain.ini");
        EXPECT_EQ(tree.read(FileName),
                  plain + "[Benachrichtigungen]\r\nAktiv=" + (on ? "1" : "0") + "\r\n");
        ProfileFile ini(tree.path(FileName));
        EXPECT_EQ(readNotifications(ini), on);
        EXPECT_EQ(readLastLook(ini), look);
    }
}

} // namespace
} // namespace tarnvik::settings
