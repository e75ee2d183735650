// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filesystem.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <stdexcept>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

using namespace tarnvik;
using tarnvik::testing::TempTree;

namespace {

std::vector<std::string> find(const std::string& pattern) {
    std::vector<std::string> list;
    fs::FindFiles(pattern, list);
    return list;
}

#ifndef _WIN32
// Marks a path with DOS attributes the way Wine stores them; false when the
// file system here keeps no user attributes.
bool setDosAttributes(const std::string& path, const char* value) {
    return ::setxattr(path.c_str(), "user.DOSATTRIB", value, std::strlen(value), 0) == 0;
}
#endif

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
#ifdef _WIN32
    // The file system finds the folder itself; the path keeps the spelling asked for.
    EXPECT_EQ(find(t.path("Game/Prefs/login.cfg")),
              std::vector<std::string>{t.path("Game/Prefs/acc/login.cfg")});
#else
    EXPECT_EQ(find(t.path("Game/Prefs/login.cfg")),
              std::vector<std::string>{t.path("Game/PREFS/acc/login.cfg")});
#endif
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

#ifndef _WIN32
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

TEST(FindFilesEach, FindsWhatFindFilesFindsForEachPatternAndTellsOfFoldersMetTwice) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links; // link -> target, below the tree
        bool eachFolderOnce;
    };
    const Case cases[] = {
        {"no links", {}, true},
        {"link to a folder outside", {{"p/acc/ext", "elsewhere"}}, true},
        {"two ways into one folder",
         {{"p/acc/ext", "elsewhere"}, {"p/acc/c1/ext", "elsewhere"}},
         false},
        {"link loop", {{"p/acc/c1/loop", "p/acc/c1"}}, false},
        // The start folder and its own subfolders are searched under their
        // own paths; links to them are passed by and count for nothing.
        {"link back to the start", {{"p/acc/loop", "p"}}, true},
        {"link to a subfolder of the start", {{"p/acc/c1/toOther", "p/other"}}, true},
        {"subfolder of the start linked as another", {{"p/same", "p/acc"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        t.write("p/acc/login.cfg");
        t.write("p/acc/c1/CHAR.cfg");
        t.write("p/acc/c1/login.cfg");
        t.write("p/acc/c2/char.cfg");
        t.write("elsewhere/c3/char.cfg");
        t.write("p/other/char.cfg");
        for (const auto& [link, target] : c.links)
            std::filesystem::create_directory_symlink(t.path(target), t.path(link));

        std::vector<std::vector<std::string>> lists;
        EXPECT_EQ(fs::FindFilesEach(t.path("p/"), {"login.cfg", "char.*"}, lists),
                  c.eachFolderOnce);
        ASSERT_EQ(lists.size(), 2u);
        EXPECT_EQ(lists[0], find(t.path("p/login.cfg")));
        EXPECT_EQ(lists[1], find(t.path("p/char.*")));
    }
}

TEST(FindFiles, FindsTheFilesOfEachSubfolderOfTheStartUnderItsOwnPath) {
    // Whichever of "a" and "b" is listed first, the link from the other one
    // must not take its files: "a/toB" and "b/toA" are passed by.
    TempTree t;
    t.write("p/a/login.cfg");
    t.write("p/b/login.cfg");
    t.write("p/c/login.cfg");
    std::filesystem::create_directory_symlink(t.path("p/b"), t.path("p/a/toB"));
    std::filesystem::create_directory_symlink(t.path("p/a"), t.path("p/b/toA"));
    std::filesystem::create_directory_symlink(t.path("p/c"), t.path("p/a/toC"));
    auto found = find(t.path("p/login.cfg"));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{t.path("p/a/login.cfg"), t.path("p/b/login.cfg"),
                                               t.path("p/c/login.cfg")}));

    // Folders outside the search are never entered below its start; the
    // start folder itself is searched even when it is one of them.
    std::set<fs::FolderId> outside{*fs::folderId(t.path("p/a")), *fs::folderId(t.path("p/b"))};
    std::vector<std::vector<std::string>> lists;
    EXPECT_TRUE(fs::FindFilesEach(t.path("p/a"), {"login.cfg"}, lists, outside));
    EXPECT_EQ(lists[0],
              (std::vector<std::string>{t.path("p/a/login.cfg"), t.path("p/a/toC/login.cfg")}));
}

// The number of path components below `root` in `path`.
std::size_t depthBelow(const std::string& root, const std::string& path) {
    return static_cast<std::size_t>(std::count(path.begin() + root.size(), path.end(), '/'));
}

TEST(FindFiles, EveryFolderIsSearchedOnceHoweverManyLinksLeadToIt) {
    // Level i holds a file and two links to level i + 1: 2^20 ways down, 21
    // folders. Each folder is searched once, so each file is listed once,
    // through whichever link led there first.
    TempTree t;
    constexpr int Levels = 20;
    for (int i = 0; i <= Levels; ++i) {
        const std::string level = "L" + std::to_string(i);
        t.write(level + "/char.cfg");
        if (i < Levels) {
            const std::string next = t.path("L" + std::to_string(i + 1));
            std::filesystem::create_directory_symlink(next, t.path(level + "/a"));
            std::filesystem::create_directory_symlink(next, t.path(level + "/b"));
        }
    }
    const std::string root = t.path("L0");
    const auto found = find(root + "/char.cfg");
    ASSERT_EQ(found.size(), static_cast<std::size_t>(Levels + 1));
    // Depth first, each folder's files before those below it: level i is
    // listed i-th, i links below the start.
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(depthBelow(root, found[i]), i + 1) << found[i];
}

// Lowers the limit of open files for the lifetime of the object.
class OpenFileLimit {
  public:
    explicit OpenFileLimit(rlim_t files) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min<rlim_t>(files, saved_.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

  private:
    rlimit saved_{};
};

// A chain of folders "d/d/d/..." far deeper than a path may be long, built and
// removed one name at a time, in a folder of its own (on the memory file
// system where there is one: thousands of folders are made and removed).
// Some levels hold "char.cfg", some a side folder "s" with one, so the walk
// comes back up past many levels to go on.
class DeepTree {
  public:
    DeepTree(int depth, const std::set<int>& files, const std::set<int>& sides) {
        top_ = ::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm")
                                               : std::filesystem::temp_directory_path().string();
        top_ += "/tarnvik-deep-XXXXXX";
        if (!::mkdtemp(top_.data()))
            throw std::runtime_error("cannot create a temporary folder");
        int fd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; fd >= 0; ++level) {
            if (files.count(level))
                ::close(::openat(fd, "char.cfg", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            if (sides.count(level) && ::mkdirat(fd, "s", 0755) == 0) {
                const int side = ::openat(fd, "s", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::close(::openat(side, "char.cfg", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                ::close(side);
            }
            const int next = level < depth && ::mkdirat(fd, "d", 0755) == 0
                                 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                 : -1;
            ::close(fd);
            fd = next;
        }
    }
    // Takes the chain apart from the top: empties "top/d" but for its "d",
    // moves that up in its place, and again.
    ~DeepTree() {
        namespace sfs = std::filesystem;
        std::error_code ec;
        const sfs::path d = sfs::path(top_) / "d";
        const sfs::path next = sfs::path(top_) / "next";
        while (sfs::exists(d, ec)) {
            for (const auto& e : sfs::directory_iterator(d, ec))
                if (e.path().filename() != "d")
                    sfs::remove_all(e.path(), ec);
            if (!sfs::exists(d / "d", ec)) {
                sfs::remove(d, ec);
                break;
            }
            sfs::rename(d / "d", next, ec);
            sfs::remove(d, ec);
            sfs::rename(next, d, ec);
            if (ec)
                break;
        }
        sfs::remove_all(top_, ec);
    }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    const std::string& root() const { return top_; }

  private:
    std::string top_;
};

class DeepFindFiles : public ::testing::TestWithParam<rlim_t> {};

TEST_P(DeepFindFiles, FindsEveryFileHoweverDeepAndFewTheOpenFiles) {
    constexpr int Depth = 10000;
    const std::set<int> files = {0, 1, 31, 32, 33, 500, 5000, 9999, 10000};
    const std::set<int> sides = {2, 40, 41, 1000, 7777, 9998};
    const DeepTree tree(Depth, files, sides);

    std::vector<std::string> found;
    {
        const OpenFileLimit limit(GetParam());
        fs::FindFiles(tree.root() + "/char.cfg", found);
    }
    // Level n's file has n "d/" in its path; a side folder's one more "s/".
    std::multiset<std::size_t> depths;
    for (const std::string& path : found)
        depths.insert(depthBelow(tree.root(), path));
    std::multiset<std::size_t> expected;
    for (int level : files)
        expected.insert(static_cast<std::size_t>(level) + 1);
    for (int level : sides)
        expected.insert(static_cast<std::size_t>(level) + 2);
    EXPECT_EQ(depths, expected);
}

// Open files allowed: barely more than the program already holds, fewer than
// the walk likes to keep open, and the usual 1024.
INSTANTIATE_TEST_SUITE_P(Limits, DeepFindFiles,
                         ::testing::Values(rlim_t{12}, rlim_t{40}, rlim_t{1024}));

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
    // Walked alone, a link to a folder not met before counts; one to a folder
    // holding the root ("up" to "r") is not followed.
    std::set<fs::FolderId> fresh;
    EXPECT_EQ(walk(t, "r/b/", 1, fresh), (std::vector<std::string>{"r/b/deep@1", "r/b/toA@1"}));
}
#else
// Linux only: these need symbolic links, Wine's DOS attributes kept as extended
// attributes, POSIX permission bits or the open-file limit (setrlimit); the
// Windows build has its own tests of the same rules in windows_test.cpp.
TEST(FindFiles, LinuxOnlyLinksAttributesPermissionsAndOpenFileLimit) {
    GTEST_SKIP() << "Linux only: symbolic links, user.DOSATTRIB, permission bits, setrlimit";
}
#endif

TEST(FileExists, IsTrueForFilesOfAnyLetterCaseOnly) {
    TempTree t;
    t.write("acc/c1/playershoplog.html");
    t.mkdir("acc/c2/Playershoplog.html");
    EXPECT_TRUE(fs::fileExists(t.path("acc/c1/Playershoplog.html")));
    EXPECT_TRUE(fs::fileExists(t.path("ACC/C1/PLAYERSHOPLOG.HTML")));
    EXPECT_FALSE(fs::fileExists(t.path("acc/c2/Playershoplog.html"))); // a folder
    EXPECT_FALSE(fs::fileExists(t.path("acc/c3/Playershoplog.html")));
#ifndef _WIN32
    // Linux only: Windows file systems find the name in any case themselves,
    // so the path comes back as asked.
    EXPECT_EQ(fs::resolveCase(t.path("ACC/C1/PLAYERSHOPLOG.HTML")),
              t.path("acc/c1/playershoplog.html"));
#endif
}

} // namespace
