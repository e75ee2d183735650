// SPDX-License-Identifier: GPL-3.0-or-later
// The game platform's own path and file rules, run on Windows (under Wine in
// the cross build).
#include "gamedata/gamedata.h"
#include "overview/summary_cli.h"
#include "platform/errors.h"
#include "platform/file_replace.h"
#include "platform/filesystem.h"
#include "platform/install.h"
#include "platform/profile_file.h"
#include "platform/text.h"
#include "platform/wide_text.h"
#include "settings/settings.h"
#include "shoplog/shoplog.h"
#include "support/game_fixture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tarnvik {
namespace {

using testing::TempTree;

std::vector<std::string> find(const std::string& pattern) {
    std::vector<std::string> list;
    fs::FindFiles(pattern, list);
    return list;
}

void setAttributes(const std::string& path, DWORD attrs) {
    ASSERT_TRUE(::SetFileAttributesW(win::widen(path).c_str(), attrs)) << path;
}

// The system's own text of a Windows error, in the user's language, without
// its line break and final full stop.
std::string systemText(DWORD code) {
    wchar_t buffer[512] = {};
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, 0, buffer, 512, nullptr);
    while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L'.' ||
                     buffer[n - 1] == L' '))
        --n;
    return win::narrow(std::wstring_view(buffer, n));
}

TEST(WindowsPaths, FolderOfAPath) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {R"(C:\Games\AO\Anarchy.exe)", R"(C:\Games\AO)"},
        {R"(D:\Anarchy.exe)", R"(D:\)"},
        {R"(D:Anarchy.exe)", R"(D:)"},
        {R"(\\server\share\AO\Anarchy.Exe)", R"(\\server\share\AO)"},
        {R"(\Anarchy.Exe)", R"(\)"},
        {R"(Anarchy.Exe)", ""},
        // "/" separates as "\" does, as Windows itself takes it; Qt's file
        // dialogs give paths in that form.
        {R"(C:\AO/x\Anarchy.Exe)", R"(C:\AO/x)"},
        {R"(C:\AO\x/Anarchy.Exe)", R"(C:\AO\x)"},
        {"Z:/games/AO/Anarchy.Exe", "Z:/games/AO"},
        {"C:/Anarchy.Exe", "C:/"},
        {"/Anarchy.Exe", "/"},
        {"//server/share/Anarchy.Exe", "//server/share"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFileDir(c.path), c.folder);
    }
    // The game folder as stored: the folder and a "\".
    EXPECT_EQ(ExtractFileDir(R"(C:\Games\AO\Anarchy.exe)") + PathDelim, R"(C:\Games\AO\)");
    EXPECT_EQ(ExtractFileDir(R"(D:\Anarchy.exe)") + PathDelim, R"(D:\\)");
}

// A game folder at a drive root ends in "\\": the found paths have an empty
// component where the two meet, and the names still come out right.
TEST(WindowsScan, GameFolderWithADoubledSeparator) {
    TempTree tree;
    GameFixture game{tree, "AO"};
    game.account("acc1");
    game.character("acc1", "c1");
    game.character("acc1", "c2");
    GameState state;
    state.AODir = game.aoDir() + PathDelim;
    state.ensureTable();
    GetNewAccounts(state);
    ASSERT_EQ(state.AccountCount, 1);
    EXPECT_EQ(state.Accounts[0].Name, "acc1");
    ASSERT_EQ(state.Accounts[0].CharCount, 2);
    std::set<std::string> ids{state.Accounts[0].Chars[0].ID, state.Accounts[0].Chars[1].ID};
    EXPECT_EQ(ids, (std::set<std::string>{"c1", "c2"}));
}

// Folder links (reparse points) out of the game folder's tree: one to the
// drive's root or to the game folder itself is not followed, one to an
// account kept elsewhere is. Skipped where this system makes no folder links
// that lead to their targets.
TEST(WindowsScan, FollowsNoLinkToAFolderHoldingPrefs) {
    TempTree tree;
    GameFixture game{tree, "AO"};
    game.account("a");
    game.character("a", "a1");
    tree.write("Elsewhere/acc2/login.cfg");
    tree.write("Elsewhere/acc2/c9/char.cfg");
    tree.write("AO/Backup/Prefs/a/a8/char.cfg");
    const std::string prefs = tree.path("AO/Prefs");
    const std::string drive = prefs.substr(0, 3); // "C:\"
    const std::pair<std::string, std::string> links[] = {
        {prefs + "\\a\\z", drive},
        {prefs + "\\a\\game", tree.path("AO")},
        {prefs + "\\acc2", tree.path("Elsewhere/acc2")},
    };
    for (const auto& [link, target] : links)
        if (!::CreateSymbolicLinkW(win::widen(link).c_str(), win::widen(target).c_str(),
                                   SYMBOLIC_LINK_FLAG_DIRECTORY |
                                       SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
            GTEST_SKIP() << "no folder links here (error " << ::GetLastError() << ")";
    // Wine 8 makes the link but does not lead through it.
    for (const auto& [link, target] : links)
        if (fs::folderId(link) != fs::folderId(target))
            GTEST_SKIP() << "folder links here do not lead to their targets";
    GameState state;
    state.AODir = game.aoDir();
    state.ensureTable();
    GetNewAccounts(state);
    std::map<std::string, std::set<std::string>> found;
    for (int i = 0; i < state.AccountCount; ++i) {
        const TAccount& account = state.Accounts[static_cast<std::size_t>(i)];
        for (int c = 0; c < account.CharCount; ++c)
            found[account.Name].insert(account.Chars[static_cast<std::size_t>(c)].ID);
    }
    EXPECT_EQ(found,
              (std::map<std::string, std::set<std::string>>{{"a", {"a1"}}, {"acc2", {"c9"}}}));
}

TEST(WindowsFindFiles, AttributesFromTheFileSystem) {
    TempTree t;
    t.write("p/login.cfg");
    setAttributes(t.write("p/sys/login.cfg"), FILE_ATTRIBUTE_SYSTEM);
    setAttributes(t.write("p/hid/login.cfg"), FILE_ATTRIBUTE_HIDDEN);
    t.write("p/hiddenFolder/login.cfg");
    setAttributes(t.path("p/hiddenFolder"), FILE_ATTRIBUTE_HIDDEN);
    t.write("p/systemFolder/login.cfg");
    setAttributes(t.path("p/systemFolder"), FILE_ATTRIBUTE_SYSTEM);
    t.write("p/.dot/login.cfg");

    // A hidden file is found, a system file is not; hidden, system and
    // dot-named folders are never searched.
    EXPECT_EQ(find(t.path("p/LOGIN.CFG")),
              (std::vector<std::string>{t.path("p/login.cfg"), t.path("p/hid/login.cfg")}));

    std::set<std::string> hidden, system;
    for (const auto& e : fs::listFolder(t.path("p"))) {
        if (e.hidden)
            hidden.insert(e.name);
        if (e.system)
            system.insert(e.name);
    }
    EXPECT_EQ(hidden, (std::set<std::string>{".dot", "hiddenFolder"}));
    EXPECT_EQ(system, (std::set<std::string>{"systemFolder"}));
}

TEST(WindowsFindFiles, WildcardsAndLongNamesOutsideTheAnsiCodePage) {
    TempTree t;
    // Greek, Cyrillic and CJK: no single ANSI code page holds them all.
    const std::string account = "\xCE\xA9mega-\xD0\x96-\xE6\x97\xA5\xE6\x9C\xAC account name";
    t.write("p/" + account + "/Playershoplog.html", "x");
    t.write("p/" + account + "/notes.txt");
    EXPECT_EQ(find(t.path("p/*.HTML")),
              std::vector<std::string>{t.path("p/" + account + "/Playershoplog.html")});
    EXPECT_TRUE(fs::fileExists(t.path("p/" + account + "/playershoplog.html")));
    fileio::FileStamp stamp;
    std::string content;
    EXPECT_EQ(fileio::readWholeFile(t.path("p/" + account + "/Playershoplog.html"), content, stamp),
              fileio::ReadResult::Ok);
    EXPECT_EQ(content, "x");
}

TEST(WindowsFolderIds, SameFolderSameIdOtherFolderOther) {
    TempTree t;
    t.mkdir("a/b");
    t.mkdir("c");
    const auto a = fs::folderId(t.path("a"));
    ASSERT_TRUE(a.has_value());
    EXPECT_NE(a->inode, 0u); // the file index, not the 0 that stat gives
    EXPECT_EQ(fs::folderId(t.path("A") + PathDelim), a);
    EXPECT_EQ(fs::folderId(t.path("a/b/..")), a);
    EXPECT_NE(fs::folderId(t.path("c")), a);
    EXPECT_NE(fs::folderId(t.path("a/b")), a);
    EXPECT_FALSE(fs::folderId(t.write("f")).has_value());

    // A walk meets every folder once, in byte order.
    std::set<fs::FolderId> visited;
    std::vector<std::string> seen;
    fs::walkFolders(t.root(), 3, visited, [&](const std::string&, std::string_view name, int d) {
        seen.push_back(std::string(name) + "@" + std::to_string(d));
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a@1", "b@2", "c@1"}));
    seen.clear();
    fs::walkFolders(t.path("a"), 3, visited, [&](const std::string&, std::string_view, int) {
        seen.push_back("again");
        return true;
    });
    EXPECT_TRUE(seen.empty());

    // The other way round: the identities a walk takes from the listings are
    // those folderId gives, so a folder met as a root is not met again below
    // another, nor what lies below it.
    std::set<fs::FolderId> first;
    fs::walkFolders(t.path("a"), 3, first, [&](const std::string&, std::string_view name, int d) {
        seen.push_back(std::string(name) + "@" + std::to_string(d));
        return true;
    });
    fs::walkFolders(t.root(), 3, first, [&](const std::string&, std::string_view name, int d) {
        seen.push_back(std::string(name) + "@" + std::to_string(d));
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"b@1", "c@1"}));
    EXPECT_EQ(first.count(*fs::folderId(t.path("a/b"))), 1u);
    EXPECT_EQ(first.count(*fs::folderId(t.path("c"))), 1u);
}

TEST(WindowsReplaceFile, KeepsBytesAndReplacesAnExistingFile) {
    TempTree t;
    const std::string path = t.write("cfg.ini", "[S]\r\nk=1\r\n");
    fileio::FileStamp before, written;
    ASSERT_TRUE(fileio::currentStamp(path, before));
    const std::string data = "[S]\r\nk=2\r\nlone\n\r\x1a end";
    ASSERT_TRUE(fileio::replaceFile(path, data, written));
    EXPECT_EQ(t.read("cfg.ini"), data); // no CR LF translation either way
    fileio::FileStamp now;
    ASSERT_TRUE(fileio::currentStamp(path, now));
    EXPECT_EQ(now, written);
    EXPECT_NE(now, before);
    std::string content;
    ASSERT_EQ(fileio::readWholeFile(path, content, now), fileio::ReadResult::Ok);
    EXPECT_EQ(content, data);
    // No temporary file is left.
    EXPECT_EQ(fs::listFolder(t.root()).size(), 1u);

    // A read-only file stays as it is.
    setAttributes(path, FILE_ATTRIBUTE_READONLY);
    std::string why;
    EXPECT_FALSE(fileio::replaceFile(path, "x", written, &why));
    EXPECT_EQ(why, "Schreibgeschützt");
    EXPECT_EQ(t.read("cfg.ini"), data);
    setAttributes(path, FILE_ATTRIBUTE_NORMAL);

    // A missing file is created; a missing folder fails.
    EXPECT_TRUE(fileio::replaceFile(t.path("new.ini"), "n", written));
    EXPECT_EQ(t.read("new.ini"), "n");
    EXPECT_FALSE(fileio::replaceFile(t.path("no/new.ini"), "n", written, &why));
    EXPECT_EQ(why, systemText(ERROR_PATH_NOT_FOUND));
    std::string none;
    EXPECT_EQ(fileio::readWholeFile(t.path("missing.ini"), none, now), fileio::ReadResult::Missing);
}

// The path form handed to the system: short paths as they stand, long ones
// absolute, in native separators, with "." and ".." resolved and in the
// extended form, so that Windows takes them without the machine-wide long
// path switch.
TEST(WindowsLongPaths, TheExtendedFormOfALongPath) {
    const std::string deep = [] {
        std::string d;
        for (int i = 0; i < 30; ++i)
            d += "Ordner" + std::to_string(i) + "\\";
        return d + "Playershoplog.html";
    }();
    ASSERT_GT(deep.size(), 260u);
    const auto slashed = [](std::string p) {
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    };
    wchar_t current[32768];
    const DWORD n = ::GetCurrentDirectoryW(32768, current);
    ASSERT_GT(n, 0u);
    std::wstring here(current, n);
    if (here.back() != L'\\')
        here += L'\\';
    const std::wstring wideDeep = win::widen(deep);

    struct Case {
        const char* what;
        std::string path;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {"empty", "", L""},
        {"short", "C:\\Spiele\\AO\\Prefs\\", L"C:\\Spiele\\AO\\Prefs\\"},
        {"short with /", "C:/Spiele/AO/", L"C:/Spiele/AO/"},
        {"short relative", "Prefs\\login.cfg", L"Prefs\\login.cfg"},
        {"short UNC", "\\\\server\\share\\AO\\", L"\\\\server\\share\\AO\\"},
        {"long", "C:\\" + deep, L"\\\\?\\C:\\" + wideDeep},
        {"long with /", slashed("C:\\" + deep), L"\\\\?\\C:\\" + wideDeep},
        {"long with . and ..", "C:\\AO\\.\\weg\\..\\" + deep, L"\\\\?\\C:\\AO\\" + wideDeep},
        {"long UNC", "\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + wideDeep},
        {"long UNC with /", slashed("\\\\server\\share\\" + deep),
         L"\\\\?\\UNC\\server\\share\\" + wideDeep},
        {"long relative", deep, L"\\\\?\\" + here + wideDeep},
        {"long, umlauts", "C:\\J\xC3\xB6rg\\" + deep, L"\\\\?\\C:\\J\u00F6rg\\" + wideDeep},
        {"already extended", "\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + wideDeep},
        {"already extended UNC", "\\\\?\\UNC\\server\\share\\" + deep,
         L"\\\\?\\UNC\\server\\share\\" + wideDeep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win::narrow(win::extendedPath(c.path)), win::narrow(c.expected)) << c.what;
}

// The platform layer's file and folder calls on a tree deeper than 260
// characters: found, listed, read, written and replaced.
TEST(WindowsLongPaths, FilesBeyond260CharactersWorkThroughThePlatformLayer) {
    TempTree t;
    std::string folder = "p";
    for (int i = 0; i < 40; ++i)
        folder += "/Ordner" + std::to_string(i);
    t.mkdir(folder);
    const std::string log = t.write(folder + "/Playershoplog.html", "x");
    ASSERT_GT(log.size(), 300u);
    EXPECT_EQ(find(t.path("p/*.html")), std::vector<std::string>{log});
    EXPECT_TRUE(fs::fileExists(log));
    EXPECT_TRUE(fs::folderId(t.path(folder)).has_value());
    EXPECT_TRUE(fs::modificationTime(log).has_value());
    EXPECT_EQ(fs::listFolder(t.path(folder)).size(), 1u);
    EXPECT_TRUE(fs::folderWritable(t.path(folder)));
    fileio::FileStamp stamp, written;
    std::string content;
    ASSERT_EQ(fileio::readWholeFile(log, content, stamp), fileio::ReadResult::Ok);
    EXPECT_EQ(content, "x");
    ASSERT_TRUE(fileio::replaceFile(log, "neu", written));
    ASSERT_EQ(fileio::readWholeFile(log, content, stamp), fileio::ReadResult::Ok);
    EXPECT_EQ(content, "neu");
    EXPECT_EQ(fs::listFolder(t.path(folder)).size(), 1u); // no temporary left
}

TEST(WindowsLocalAppData, IsTheEnvironmentsFolder) {
    const wchar_t* value = ::_wgetenv(L"LOCALAPPDATA");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(fs::localAppDataFolder(), win::narrow(value));
    EXPECT_FALSE(fs::localAppDataFolder().empty());
}

// An installed copy (under Program Files, in any spelling of the path) keeps
// its settings in the per-user folder even where Wine lets it write its own
// folder; a portable copy keeps them beside itself, and a folder that cannot
// be written sends them to the per-user folder as well.
TEST(WindowsSettingsPlace, ProgramFilesMeansInstalled) {
    const wchar_t* programFiles = ::_wgetenv(L"ProgramFiles");
    ASSERT_NE(programFiles, nullptr);
    const std::string system = win::narrow(programFiles);
    const std::vector<std::string> folders = fs::systemInstallFolders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), system), folders.end());

    std::string slashed = asciiLower(system) + "/Tarnvik";
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const struct {
        std::string exeDir;
        bool installed;
    } cases[] = {
        {system + "\\Tarnvik", true},
        {system, true},
        {asciiLower(system) + "\\TARNVIK", true},
        {slashed, true},
        {system + "x\\Tarnvik", false},
        {R"(D:\Spiele\Tarnvik)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.installed, settings::inSystemFolder(c.exeDir, folders)) << c.exeDir;

    TempTree tree;
    const std::string fakeSystem = tree.mkdir("Programme");
    const std::string installed = tree.mkdir("Programme\\Tarnvik");
    const std::string portable = tree.mkdir("Stick\\Tarnvik");
    const std::string user = tree.path("Roaming\\Tarnvik");
    EXPECT_EQ(settings::locateSettingsFile(installed, user, {fakeSystem}),
              user + "\\TarnvikCfg.ini");
    EXPECT_EQ(settings::locateSettingsFile(portable, user, {fakeSystem}),
              portable + "\\TarnvikCfg.ini");
    EXPECT_EQ(settings::locateSettingsFile(tree.path("fehlt"), user, {fakeSystem}),
              user + "\\TarnvikCfg.ini");
    EXPECT_TRUE(fs::folderWritable(portable));
    EXPECT_FALSE(fs::folderWritable(tree.path("fehlt")));
    // The probe leaves nothing behind.
    EXPECT_TRUE(find(portable + "\\*").empty());
}

// Settings files hold names in the system's ANSI code page (1252 on the
// German and English Windows the tests assume), as earlier Windows programs
// wrote them; files an earlier build wrote in UTF-8 read as well, and names
// the code page cannot hold stay UTF-8.
TEST(WindowsSettingsCodePage, ValuesAreReadAndWrittenInTheAnsiCodePage) {
    ASSERT_EQ(::GetACP(), 1252u) << "the cases below are written for code page 1252";
    const struct {
        const char* label;
        std::string stored;  // as a file holds it
        std::string text;    // as the program keeps it
        std::string written; // as this program writes it
    } cases[] = {
        {"ASCII", "Hauptkonto", "Hauptkonto", "Hauptkonto"},
        {"code page", "J\xF6rg", "J\xC3\xB6rg", "J\xF6rg"},
        {"euro sign", "\x80 5", "\xE2\x82\xAC 5", "\x80 5"},
        {"UTF-8 of an earlier build", "J\xC3\xB6rg", "J\xC3\xB6rg", "J\xF6rg"},
        {"outside the code page", "\xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F",
         "\xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F", "\xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F"},
        {"partly outside", "J\xC3\xB6rg \xD0\x96", "J\xC3\xB6rg \xD0\x96", "J\xC3\xB6rg \xD0\x96"},
        // "Ã¶" is C3 B6 in the code page, which reads as UTF-8 "ö": kept UTF-8.
        {"code page bytes that are UTF-8", "\xC3\x83\xC2\xB6", "\xC3\x83\xC2\xB6",
         "\xC3\x83\xC2\xB6"},
        {"path", "C:\\Users\\J\xF6rg\\AppData\\Local\\", "C:\\Users\\J\xC3\xB6rg\\AppData\\Local\\",
         "C:\\Users\\J\xF6rg\\AppData\\Local\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        ProfileFile stored(tree.write("a.ini", "[S]\r\nk=" + c.stored + "\r\n"));
        EXPECT_EQ(stored.ReadString("S", "k", ""), c.text);
        ProfileFile written(tree.path("b.ini"));
        written.WriteString("S", "k", c.text);
        EXPECT_EQ(tree.read("b.ini"), "[S]\r\nk=" + c.written + "\r\n");
        ProfileFile again(tree.path("b.ini"));
        EXPECT_EQ(again.ReadString("S", "k", ""), c.text);
    }
}

// A player whose Windows user name has an umlaut: the game folder and an
// account stored in the code page restore, the scan finds nothing new, and a
// file the earlier build left with the account twice (once in each spelling)
// restores it once and is saved in the code page (the second entry's keys,
// past the count, stay and are ignored).
TEST(WindowsSettingsCodePage, AnUmlautGameFolderAndAccountRestoreOnce) {
    TempTree tree;
    ASSERT_TRUE(std::all_of(tree.root().begin(), tree.root().end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    GameFixture game{tree, "J\xC3\xB6rgs Spiel"};
    game.account("J\xC3\xB6rg");
    game.character("J\xC3\xB6rg", "c1");
    game.character("J\xC3\xB6rg", "c2");
    const std::string storedDir = tree.root() + "\\J\xF6rgs Spiel\\";
    const std::string ini =
        tree.write("TarnvikCfg.ini", "[ProgrammIntern]\r\nFirstrun=0\r\n"
                                     "[AnarchyOnline]\r\nVerzeichnis=" +
                                         storedDir +
                                         "\r\n[Accounts]\r\nAccCount=2\r\n"
                                         "Account1Name=J\xF6rg\r\nAccount1Charcount=1\r\n"
                                         "Account1Visible=1\r\nLastAcc=J\xF6rg\r\n"
                                         "Account1Char1ID=c1\r\nAccount1Char1Name=Sigrun\r\n"
                                         "Account2Name=J\xC3\xB6rg\r\nAccount2Charcount=2\r\n"
                                         "Account2Visible=1\r\nAccount2Char1ID=c1\r\n"
                                         "Account2Char2ID=c2\r\n");
    ProfileFile file(ini);
    GameState state;
    state.AODir = settings::readGameFolder(file);
    EXPECT_EQ(state.AODir, game.aoDir());
    settings::restoreTables(file, state);
    GetNewAccounts(state);
    ASSERT_EQ(state.AccountCount, 1);
    EXPECT_EQ(state.Accounts[0].Name, "J\xC3\xB6rg");
    ASSERT_EQ(state.Accounts[0].CharCount, 2);
    EXPECT_EQ(state.Accounts[0].Chars[0].Name, "Sigrun");
    EXPECT_EQ(settings::readLastAccount(file), "J\xC3\xB6rg");

    settings::save(file, state, "J\xC3\xB6rg", 0);
    const std::string saved = tree.read("TarnvikCfg.ini");
    for (const std::string& line :
         {"Verzeichnis=" + storedDir, std::string("AccCount=1"),
          std::string("Account1Name=J\xF6rg"), std::string("LastAcc=J\xF6rg"),
          std::string("Account1Char1Name=Sigrun")})
        EXPECT_NE(saved.find(line + "\r\n"), std::string::npos) << line;
}

// A game folder written with "/" (as Windows itself takes it, and as a player
// may type it into the file) is taken in the native form, from the settings
// file and from the command line alike: the scan then finds the real accounts
// and no phantom account "login.cfg".
TEST(WindowsGameFolder, SlashesAreTakenInTheNativeForm) {
    const struct {
        const char* path;
        const char* native;
    } cases[] = {
        {"C:/Spiele/AO/", R"(C:\Spiele\AO\)"},
        {R"(C:\Spiele/AO\)", R"(C:\Spiele\AO\)"},
        {"//server/share/AO/", R"(\\server\share\AO\)"},
        {R"(D:\)", R"(D:\)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nativeSeparators(c.path), c.native) << c.path;

    TempTree tree;
    GameFixture game{tree, "AO"};
    game.account("acc1");
    game.character("acc1", "c1");
    game.account("acc2");
    game.character("acc2", "c2");
    std::string slashed = game.aoDir();
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const std::string ini = tree.write("TarnvikCfg.ini", "[ProgrammIntern]\r\nFirstrun=0\r\n"
                                                         "[AnarchyOnline]\r\nVerzeichnis=" +
                                                             slashed + "\r\n");
    ProfileFile file(ini);
    GameState state;
    state.AODir = settings::readGameFolder(file);
    EXPECT_EQ(state.AODir, game.aoDir());
    settings::restoreTables(file, state);
    GetNewAccounts(state);
    std::set<std::string> names;
    for (int i = 0; i < state.AccountCount; ++i)
        names.insert(state.Accounts[static_cast<std::size_t>(i)].Name);
    EXPECT_EQ(names, (std::set<std::string>{"acc1", "acc2"}));

    for (const std::optional<std::string>& given :
         {std::optional<std::string>{}, std::optional<std::string>{slashed}}) {
        SCOPED_TRACE(given ? "folder on the command line" : "folder from the settings file");
        std::ostringstream out, err;
        EXPECT_EQ(overview::runSummary(given, true, ini, out, err), 0) << err.str();
        EXPECT_NE(out.str().find("acc1;c1"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("acc2;c2"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("login.cfg"), std::string::npos) << out.str();
    }
}

// A file another program holds open without sharing: the error quotes the
// system's reason in the user's language (the tests run with German regional
// settings), not the C runtime's English "Permission denied".
TEST(WindowsSystemErrors, AFileInUseIsSaidInTheSystemsWords) {
    if (PRIMARYLANGID(::GetUserDefaultUILanguage()) != LANG_GERMAN)
        GTEST_SKIP() << "runs with German regional settings (windows_platform_test_german)";
    const std::string inUse = systemText(ERROR_SHARING_VIOLATION);
    ASSERT_FALSE(inUse.empty());
    TempTree tree;
    const std::string log = tree.write("Playershoplog.html", "x");
    const std::string ini = tree.write("TarnvikCfg.ini", "[ProgrammIntern]\r\nFirstrun=0\r\n");
    const auto hold = [](const std::string& path) {
        return ::CreateFileW(win::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE heldLog = hold(log);
    const HANDLE heldIni = hold(ini);
    ASSERT_NE(heldLog, INVALID_HANDLE_VALUE);
    ASSERT_NE(heldIni, INVALID_HANDLE_VALUE);
    try {
        shoplog::readLogFile(log);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + log + "\". " + inUse);
    }
    std::ostringstream out, err;
    EXPECT_EQ(overview::runSummary(std::nullopt, false, ini, out, err), 1);
    EXPECT_EQ(err.str(), "Die Einstellungsdatei \u201E" + ini +
                             "\u201C kann nicht gelesen werden: " + inUse + "\n");
    ::CloseHandle(heldLog);
    ::CloseHandle(heldIni);
}

// A setup into a folder of the player's choice is an installed copy: the
// folder named by the setup's entry in the list of programs keeps its
// settings in the per-user folder, in any spelling; another folder is
// portable.
TEST(WindowsSettingsPlace, TheSetupsFolderMeansInstalledWhereverItIs) {
    TempTree tree;
    const std::string chosen = tree.mkdir("Spiele\\L\xC3\xA4"
                                          "den Tool\\Tarnvik \xC3\xA4");
    const std::string other = tree.mkdir("Stick\\Tarnvik");
    const std::string user = tree.path("Roaming\\Tarnvik");
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, TARNVIK_UNINSTALL_KEY, 0, nullptr, 0,
                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A value an installation in the test's prefix left is put back at the end.
    wchar_t kept[1024] = {};
    DWORD keptSize = sizeof(kept);
    const bool hadValue =
        ::RegQueryValueExW(key, L"InstallLocation", nullptr, nullptr, reinterpret_cast<BYTE*>(kept),
                           &keptSize) == ERROR_SUCCESS;
    const std::wstring location = win::widen(asciiLower(chosen) + "\\");
    ASSERT_EQ(::RegSetValueExW(key, L"InstallLocation", 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(location.c_str()),
                               static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_TRUE(fs::installedBySetup(chosen));
    EXPECT_FALSE(fs::installedBySetup(other));
    EXPECT_EQ(settings::locateSettingsFile(chosen, user, {}), user + "\\TarnvikCfg.ini");
    EXPECT_EQ(settings::locateSettingsFile(other, user, {}), other + "\\TarnvikCfg.ini");
    if (hadValue)
        ::RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(kept),
                         keptSize);
    else
        ::RegDeleteValueW(key, L"InstallLocation");
    ::RegCloseKey(key);
}

} // namespace
} // namespace tarnvik
