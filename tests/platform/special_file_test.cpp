// SPDX-License-Identifier: GPL-3.0-or-later
// A log or settings path that is no regular file (a pipe, a socket, a device)
// must be refused at once: it is never waited for and nothing is read from it.

#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/profile_file.h"
#include "platform/system_error.h"
#include "shoplog/shoplog.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarnvik {
namespace {

using testing::TempTree;

enum class Kind { Fifo, Socket, NullDevice, Folder };

struct SpecialCase {
    const char* label;
    Kind kind;
    const char* reason;      // the reason the log error gives; nullptr: any
    const char* writeReason; // the reason a file export gives
};

void PrintTo(const SpecialCase& c, std::ostream* os) {
    *os << c.label;
}

// Puts a thing of the given kind at `path` (the device is used where it is).
// Returns the path to read, or "" when this system cannot make it.
std::string make(Kind kind, const std::string& path, int& socketFd) {
    switch (kind) {
    case Kind::Fifo:
        return ::mkfifo(path.c_str(), 0644) == 0 ? path : "";
    case Kind::Socket: {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketFd < 0 || path.size() >= sizeof address.sun_path)
            return "";
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return ::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                   ? path
                   : "";
    }
    case Kind::NullDevice:
        return "/dev/null";
    case Kind::Folder:
        return ::mkdir(path.c_str(), 0755) == 0 ? path : "";
    }
    return "";
}

// Runs `read` on a thread. Should it still wait after a few seconds, a writer
// opens and closes the pipe, which ends the wait of a reader stuck on it, and
// the test fails instead of hanging.
void runWithDeadline(const std::string& path, const std::function<void()>& read) {
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        done.get();
        return;
    }
    ADD_FAILURE() << "reading " << path << " waited";
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    done.get();
}

class SpecialFile : public ::testing::TestWithParam<SpecialCase> {
  protected:
    void SetUp() override {
        path_ = make(GetParam().kind, tree_.path("Playershoplog.html"), socket_);
        if (path_.empty())
            GTEST_SKIP() << "cannot make a " << GetParam().label << " here";
    }
    void TearDown() override {
        if (socket_ >= 0)
            ::close(socket_);
    }

    // The log error for the path, with the expected reason where one is given.
    void expectLogError(const std::function<void()>& read) {
        std::string message;
        runWithDeadline(path_, [&] {
            try {
                read();
            } catch (const Error& e) {
                message = e.what();
            }
        });
        const std::string prefix = "Cannot open file \"" + path_ + "\". ";
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << "error: " << message;
        EXPECT_GT(message.size(), prefix.size()) << "no reason given";
        if (GetParam().reason) {
            EXPECT_EQ(message.substr(prefix.size()), GetParam().reason);
        }
    }

    TempTree tree_;
    std::string path_;
    int socket_ = -1;
};

TEST_P(SpecialFile, LogIsRefusedWithTheOpenError) {
    expectLogError([&] { shoplog::readLogFile(path_); });
    shoplog::CleanedLog log{"kept", 1};
    expectLogError([&] { shoplog::appendCleanedLogFile(path_, log); });
    EXPECT_EQ(log.text, "kept");
    EXPECT_EQ(log.lines, 1u);
}

TEST_P(SpecialFile, SettingsFileReadsAsDefaultsAndIsNeverReplaced) {
    // A writer gone wrong must not get the chance to replace a system device.
    if (GetParam().kind == Kind::NullDevice)
        GTEST_SKIP() << "not tried on a system device";
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    runWithDeadline(path_, [&] {
        ProfileFile ini(path_);
        EXPECT_EQ(ini.ReadString("Accounts", "AccCount", "none"), "none");
        EXPECT_THROW(ini.WriteString("Accounts", "AccCount", "1"), Error);
    });
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// The CSV export refuses the thing in the way and says why, in German.
TEST_P(SpecialFile, ExportIsRefusedWithTheReason) {
    if (GetParam().kind == Kind::NullDevice)
        GTEST_SKIP() << "not tried on a system device";
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    std::string saved;
    std::string reason;
    runWithDeadline(path_, [&] {
        try {
            writeFileAtomically(path_, "Account;Char\r\n");
        } catch (const FileNotSaved& e) {
            saved = e.path();
            reason = e.reason();
        }
    });
    EXPECT_EQ(path_, saved);
    EXPECT_EQ(GetParam().writeReason, reason);
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFile,
    ::testing::Values(
        SpecialCase{"pipe", Kind::Fifo, "Not a regular file", "Keine gewöhnliche Datei"},
        // A socket cannot be opened at all; the system says why.
        SpecialCase{"socket", Kind::Socket, nullptr, "Keine gewöhnliche Datei"},
        SpecialCase{"device", Kind::NullDevice, "Not a regular file", "Keine gewöhnliche Datei"},
        SpecialCase{"folder", Kind::Folder, "Is a directory", "Ist ein Ordner"}),
    [](const ::testing::TestParamInfo<SpecialCase>& row) { return std::string(row.param.label); });

// The common reasons are German whatever the locale's messages; any other
// code keeps the C library's own text.
TEST(SystemErrorText, CommonCodesAreGermanOthersAsTheSystemSays) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "Datei oder Ordner nicht gefunden"},
        {EACCES, "Zugriff verweigert"},
        {EPERM, "Zugriff verweigert"},
        {EROFS, "Schreibgeschützt"},
        {ENOSPC, "Kein Platz mehr auf dem Datenträger"},
        {EDQUOT, "Speicherkontingent überschritten"},
        {EISDIR, "Ist ein Ordner"},
        {ENOTDIR, "Ein Teil des Pfads ist kein Ordner"},
        {ENAMETOOLONG, "Dateiname zu lang"},
        {EIO, "Ein-/Ausgabefehler"},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(systemErrorText(code), text);
    }
    EXPECT_EQ(systemErrorText(EDOM), std::strerror(EDOM));
}

} // namespace
} // namespace tarnvik
