#include "platform/filesystem.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/xattr.h>
#include <unistd.h>

using namespace tarnvik;
using tarnvik::testing::TempTree;

namespace {

std::vector<std::string> find(const std::string& pattern) {
    std::vector<std::string> list;
    fs::FindFiles(pattern, list);
    return list;
}

// Marks a path with DOS attributes the way Wine stores them; false when the
// file system here keeps no user attributes.
bool setDosAttributes(const std::string& path, const char* value) {
    return ::setxattr(path.c_str(), "user.DOSATTRIB", value, std::strlen(value), 0) == 0;
}

std::vector<std::string> names(const std::vector<fs::DirEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

TEST(MatchesPattern, IgnoresLetterCaseAndKnowsWildcards) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"Playershoplog.html", "playershoplog.html", true},
        {"LOGIN.CFG", "login.cfg", true},
        {"login.cfg.bak", "login.cfg", false},
        {"xlogin.cfg", "login.cfg", false},
        {"anything", "*.*", true},
        {"Anarchy.Exe", "*.exe", true},
        {"char.cfg", "ch?r.cfg", true},
        {"chr.cfg", "ch?r.cfg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
        EXPECT_EQ(fs::matchesPattern(c.name, c.pattern), c.match);
    }
}

TEST(FindFiles, ListsAFoldersFilesBeforeItsSubfoldersInListingOrder) {
    TempTree t;
    t.write("top/login.cfg");
    t.write("top/a/login.cfg");
    t.write("top/a/deep/login.cfg");
    t.write("top/b/LOGIN.CFG");
    t.write("top/b/other.txt");
    t.write("top/c/Login.Cfg");

    std::vector<std::string> expected{t.path("top/login.cfg")};
    // Subfolders in the order the file system lists them, each depth first.
    for (const std::string& sub : names(fs::listFolder(t.path("top")))) {
        if (sub == "a") {
            expected.push_back(t.path("top/a/login.cfg"));
            expected.push_back(t.path("top/a/deep/login.cfg"));
        } else if (sub == "b") {
            expected.push_back(t.path("top/b/LOGIN.CFG"));
        } else if (sub == "c") {
            expected.push_back(t.path("top/c/Login.Cfg"));
        }
    }
    EXPECT_EQ(find(t.path("top/login.cfg")), expected);
}

TEST(FindFiles, FindsTheFolderOfThePatternWhateverItsLetterCase) {
    TempTree t;
    t.write("Game/PREFS/acc/login.cfg");
    EXPECT_EQ(find(t.path("Game/Prefs/login.cfg")),
              std::vector<std::string>{t.path("Game/PREFS/acc/login.cfg")});
    EXPECT_TRUE(find(t.path("Game/Nowhere/login.cfg")).empty());
}

TEST(FindFiles, SkipsDotFoldersButKeepsDotFiles) {
    TempTree t;
    t.write("p/.hidden/login.cfg");
    t.write("p/.login.cfg");
    t.write("p/x/login.cfg");
    EXPECT_EQ(find(t.path("p/login.cfg")), std::vector<std::string>{t.path("p/x/login.cfg")});
    EXPECT_EQ(find(t.path("p/.login.cfg")), std::vector<std::string>{t.path("p/.login.cfg")});
}

TEST(FindFiles, HonoursWineDosAttributes) {
    TempTree t;
    const std::string hiddenFile = t.write("p/a/login.cfg");
    const std::string systemFile = t.write("p/b/login.cfg");
    const std::string hiddenFolder = t.mkdir("p/c");
    t.write("p/c/login.cfg");
    const std::string systemFolder = t.mkdir("p/d");
    t.write("p/d/login.cfg");
    const std::string bothFolder = t.mkdir("p/e");
    t.write("p/e/login.cfg");
    if (!setDosAttributes(hiddenFile, "0x2"))
        GTEST_SKIP() << "no user extended attributes on this file system";
    ASSERT_TRUE(setDosAttributes(systemFile, "0x4"));
    ASSERT_TRUE(setDosAttributes(hiddenFolder, "0x2"));
    ASSERT_TRUE(setDosAttributes(systemFolder, "0x4"));
    // Samba style: the text, a NUL, then binary data.
    ASSERT_EQ(::setxattr(bothFolder.c_str(), "user.DOSATTRIB", "0x6\0\x01\x02", 6, 0), 0);

    // A hidden file is found; system files and hidden or system folders are not.
    EXPECT_EQ(find(t.path("p/login.cfg")), std::vector<std::string>{hiddenFile});

    const auto entries = fs::listFolder(t.path("p"));
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(e.folder);
        EXPECT_EQ(e.hidden, e.name == "c" || e.name == "e");
        EXPECT_EQ(e.system, e.name == "d" || e.name == "e");
    }
}

TEST(FindFiles, FollowsFolderLinksButNeverLoops) {
    TempTree t;
    t.write("p/acc/login.cfg");
    t.write("elsewhere/linked/login.cfg");
    std::filesystem::create_directory_symlink(t.path("elsewhere"), t.path("p/acc/ext"));
    std::filesystem::create_directory_symlink(t.path("p"), t.path("p/acc/loop"));
    std::filesystem::create_directory_symlink(t.path("p/acc"), t.path("p/acc/self"));
    std::filesystem::create_symlink(t.path("missing"), t.path("p/acc/dangling"));

    const auto found = find(t.path("p/login.cfg"));
    EXPECT_EQ(std::count(found.begin(), found.end(), t.path("p/acc/login.cfg")), 1);
    EXPECT_EQ(std::count(found.begin(), found.end(), t.path("p/acc/ext/linked/login.cfg")), 1);
    EXPECT_EQ(found.size(), 2u);
}

TEST(FindFiles, AnUnreadableFolderYieldsNothingAndTheScanGoesOn) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    TempTree t;
    t.write("p/closed/login.cfg");
    t.write("p/open/login.cfg");
    std::filesystem::permissions(t.path("p/closed"), std::filesystem::perms::none);
    EXPECT_EQ(find(t.path("p/login.cfg")), std::vector<std::string>{t.path("p/open/login.cfg")});
}

// Which folders a walk reports, "path@depth" relative to the tree.
std::vector<std::string> walk(const TempTree& t, const std::string& root, int maxDepth,
                              std::set<fs::FolderId>& visited) {
    std::vector<std::string> seen;
    fs::walkFolders(t.path(root), maxDepth, visited,
                    [&](const std::string& path, std::string_view name, int depth) {
                        seen.push_back(path.substr(t.root().size() + 1) + "@" +
                                       std::to_string(depth));
                        return name != "stop";
                    });
    return seen;
}

TEST(WalkFolders, VisitsEachFolderOnceInByteOrderDownToItsDepth) {
    TempTree t;
    t.mkdir("r/b/deep/deeper/deepest");
    t.mkdir("r/a/stop/inside");
    t.mkdir("r/B");
    t.mkdir("r/.dot/x");
    t.write("r/file");
    t.mkdir("r/hidden/x");
    const std::string hidden = t.path("r/hidden");
    std::filesystem::create_directory_symlink("..", t.path("r/b/up"));
    std::filesystem::create_directory_symlink("../a", t.path("r/b/toA"));
    const bool attributes = setDosAttributes(hidden, "0x2");

    std::set<fs::FolderId> visited;
    std::vector<std::string> expected{"r/B@1", "r/a@1",      "r/a/stop@2",
                                      "r/b@1", "r/b/deep@2", "r/b/deep/deeper@3"};
    if (!attributes)
        expected.insert(expected.end(), {"r/hidden@1", "r/hidden/x@2"});
    EXPECT_EQ(walk(t, "r", 3, visited), expected);

    // A second walk sharing what was visited meets nothing again, its root included.
    EXPECT_EQ(walk(t, "r/b", 3, visited), std::vector<std::string>{});
    // Walked alone, the links count: each leads to a folder not met before.
    std::set<fs::FolderId> fresh;
    EXPECT_EQ(walk(t, "r/b/", 1, fresh),
              (std::vector<std::string>{"r/b/deep@1", "r/b/toA@1", "r/b/up@1"}));
}

TEST(FileExists, IsTrueForFilesOfAnyLetterCaseOnly) {
    TempTree t;
    t.write("acc/c1/playershoplog.html");
    t.mkdir("acc/c2/Playershoplog.html");
    EXPECT_TRUE(fs::fileExists(t.path("acc/c1/Playershoplog.html")));
    EXPECT_TRUE(fs::fileExists(t.path("ACC/C1/PLAYERSHOPLOG.HTML")));
    EXPECT_FALSE(fs::fileExists(t.path("acc/c2/Playershoplog.html"))); // a folder
    EXPECT_FALSE(fs::fileExists(t.path("acc/c3/Playershoplog.html")));
    EXPECT_EQ(fs::resolveCase(t.path("ACC/C1/PLAYERSHOPLOG.HTML")),
              t.path("acc/c1/playershoplog.html"));
}

} // namespace
