// Settings restore: any file content. The restore and the other reads at
// start may raise the program's error for text that is not a number, but
// never crash, and every count they leave stays within the table's slots.

#include "platform/errors.h"
#include "platform/profile_file.h"
#include "settings/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "failed: %s\n", what);
    std::abort();
}

// One folder per process on a memory file system where there is one, removed
// at exit.
struct TempFile {
    std::string folder;
    std::string path;
    TempFile() {
        folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        folder += "/tarnvik-fuzz-XXXXXX";
        if (!::mkdtemp(folder.data()))
            fail("mkdtemp");
        path = folder + "/TarnvikCfg.ini";
    }
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

const std::string& filePath() {
    static const TempFile file;
    return file.path;
}

bool inSlots(std::int32_t count) {
    return count >= 0 && count <= tarnvik::TableSlots;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = filePath();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::close(fd) != 0)
        fail("writing the file");

    tarnvik::ProfileFile ini(path);
    tarnvik::GameState state;
    try {
        (void)tarnvik::settings::readFirstRun(ini);
        (void)tarnvik::settings::readGameFolder(ini);
        (void)tarnvik::settings::readLastAccount(ini);
        tarnvik::settings::restoreTables(ini, state);
    } catch (const tarnvik::Error&) {
        // A count that is not a number: the restore stops there.
    }
    try {
        (void)tarnvik::settings::readOrgTax(ini);
    } catch (const tarnvik::Error&) {
    }

    if (state.Accounts.size() != static_cast<std::size_t>(tarnvik::TableSlots))
        fail("account table size");
    if (!inSlots(state.AccountCount))
        fail("account count");
    for (std::int32_t n = 0; n < state.AccountCount; ++n) {
        const tarnvik::TAccount& account = state.Accounts[static_cast<std::size_t>(n)];
        if (!inSlots(account.CharCount) ||
            account.Chars.size() < static_cast<std::size_t>(account.CharCount) ||
            account.Chars.size() > static_cast<std::size_t>(tarnvik::TableSlots))
            fail("character count");
    }
    return 0;
}
