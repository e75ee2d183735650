// SPDX-License-Identifier: GPL-3.0-or-later
// Syncs that fail. This test program is linked with fsync() wrapped (see
// CMakeLists.txt), so that a failing disk or folder sync can be provoked on
// any file system and for root.
#include "platform/errors.h"
#include "platform/profile_file.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include <sys/stat.h>

extern "C" int __real_fsync(int fd);

namespace {

enum class FailSync { None, Files, Folders };
FailSync failing = FailSync::None;
int folderError = EIO;

} // namespace

extern "C" int __wrap_fsync(int fd) {
    struct stat st {};
    if (failing != FailSync::None && ::fstat(fd, &st) == 0) {
        const bool folder = S_ISDIR(st.st_mode);
        if (folder == (failing == FailSync::Folders)) {
            errno = folder ? folderError : EIO;
            return -1;
        }
    }
    return __real_fsync(fd);
}

namespace tarnvik {
namespace {

using testing::TempTree;

const std::string Default = "<default>";

class ProfileSync : public ::testing::Test {
  protected:
    TempTree tree;
    const std::string before = "[S]\r\nk=1\r\n";

    void TearDown() override {
        failing = FailSync::None;
        folderError = EIO;
    }

    std::ptrdiff_t filesInFolder() const {
        // The writers' lock file "<file>.lock" stays by design.
        std::ptrdiff_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(tree.root()))
            if (entry.path().extension() != ".lock")
                ++n;
        return n;
    }

    void expectWriteError(const std::string& path, const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "no error raised";
        } catch (const Error& e) {
            EXPECT_EQ("Unable to write to " + path, std::string(e.what()));
        }
    }
};

// A file that cannot be synced is not renamed into place: the old file (or
// no file) stays, the temporary file is removed, and the object reads the
// disk again.
TEST_F(ProfileSync, FailingFileSyncKeepsTheOldFile) {
    const struct {
        const char* label;
        bool existing;
        bool batch;
    } cases[] = {
        {"SingleWrite", true, false}, {"BatchCommit", true, true}, {"NewFile", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = c.existing ? tree.write("cfg.ini", before) : tree.path("cfg.ini");
        ProfileFile ini(path);
        failing = FailSync::Files;
        expectWriteError(path, [&] {
            if (c.batch) {
                ini.beginUpdate();
                ini.WriteString("S", "k", "2");
                ini.WriteString("T", "j", "3");
                ini.commit();
            } else {
                ini.WriteString("S", "k", "2");
            }
        });
        failing = FailSync::None;
        if (c.existing) {
            EXPECT_EQ(before, tree.read("cfg.ini"));
            EXPECT_EQ("1", ini.ReadString("S", "k", Default));
            EXPECT_EQ(1, filesInFolder());
            std::filesystem::remove(path);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_EQ(0, filesInFolder());
        }
    }
}

// A folder sync that fails after the rename fails the write: the new content
// is in place but may not survive a crash, so the save is not reported done.
// The object then reads what is on disk.
TEST_F(ProfileSync, FailingFolderSyncFailsTheWrite) {
    const std::string path = tree.write("cfg.ini", before);
    ProfileFile ini(path);
    failing = FailSync::Folders;
    expectWriteError(path, [&] { ini.WriteString("S", "k", "2"); });
    failing = FailSync::None;
    EXPECT_EQ("[S]\r\nk=2\r\n", tree.read("cfg.ini"));
    EXPECT_EQ("2", ini.ReadString("S", "k", Default));
    EXPECT_EQ(1, filesInFolder());
}

// A file system whose folders cannot be synced at all says so with EINVAL;
// there the rename is all there is, and the write succeeds.
TEST_F(ProfileSync, FolderThatCannotBeSyncedIsNoFailure) {
    const std::string path = tree.write("cfg.ini", before);
    ProfileFile ini(path);
    failing = FailSync::Folders;
    folderError = EINVAL;
    ini.WriteString("S", "k", "2");
    EXPECT_EQ("[S]\r\nk=2\r\n", tree.read("cfg.ini"));
}

} // namespace
} // namespace tarnvik
