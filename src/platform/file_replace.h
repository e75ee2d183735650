// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnvik::fileio {

// What tells one state of a file from another: which file it is (device and
// inode), its size and its modification time. A file changed by another
// program, or replaced by one, gets another stamp.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;

    bool operator==(const FileStamp&) const = default;
};

enum class ReadResult { Ok, Missing, Failed };

// Reads the whole file and the stamp of what was read. A missing file gives
// Missing, an empty `content` and a stamp that says so.
ReadResult readWholeFile(const std::string& path, std::string& content, FileStamp& stamp);

// The stamp of the file as it is now (symbolic links followed); false when it
// cannot be looked at (a missing file is no failure).
bool currentStamp(const std::string& path, FileStamp& stamp);

// Replaces the content of the file at `path` with `data` so that the file
// holds either its old or its new content at any moment, also when the
// program is killed or several programs write at once:
// - a symbolic link is followed to the file it names, which is written; the
//   link stays a link;
// - an existing file must be a regular file we may write to, or the write
//   fails and the file is left alone;
// - the data goes into a temporary file that this call creates exclusively
//   beside the file ("<file>.<pid>.<random>.tmp"), is synced to disk and
//   renamed over the file; the folder is then synced, and a failing folder
//   sync fails the write. The temporary file is removed when the write fails;
// - when the folder does not let us create or rename the temporary file but
//   the file itself may be written, the file is written in place, truncated
//   to the new size and synced (not atomic, but the only way there).
// Gives the stamp of the written file; false on any failure, with the reason
// in `why` when given (German, see systemErrorText). After a successful
// write, removeStaleTemporaries cleans up beside the file when staleCheckDue
// says so.
bool replaceFile(const std::string& path, std::string_view data, FileStamp& written,
                 std::string* why = nullptr);

// A new name for a temporary file of the file at `path`, as replaceFile
// names its own ("<path>.<pid>.<hex digits>.tmp"), for a file that another
// part of the program builds beside it and renames into place when whole.
// removeStaleTemporaries removes it once its process is gone.
std::string temporaryPathFor(const std::string& path);

// The process id in the name of a temporary file of the file named
// `fileName` ("<fileName>.<pid>.<hex digits>.tmp", or that name followed by
// "-journal", "-wal" or "-shm": the files SQLite keeps beside a database it
// writes); nothing for any other name.
std::optional<std::uint32_t> temporaryWriter(std::string_view name, std::string_view fileName);

// Removes the temporary files left beside the file at `path` (links
// followed) by a write that was cut off (the program was killed), those of
// replaceFile and those of a file built under a name of temporaryPathFor:
// those whose writing process is gone, and those older than StaleAfter, whose
// process id may belong to another program by now. A temporary file of a
// living process younger than that (another program writing the file right
// now) is never touched, nor is any file of another name.
inline constexpr std::chrono::seconds StaleAfter{3600};
void removeStaleTemporaries(const std::string& path);

// Whether a write of the file at `path` looks for stale temporary files now:
// at the first write of that file in this process, then at most once per
// StaleCheckInterval. A program that saves at every change then does not
// list its folder each time (a portable copy may sit in a crowded downloads
// folder), and a temporary file left by a killed writer still goes at the
// next start's first save.
inline constexpr std::chrono::seconds StaleCheckInterval{60};
bool staleCheckDue(const std::string& path);

// An advisory lock that writers of one file take around reading it again,
// writing and renaming the new content over it, so that no writer renames
// its file over another's between that one's re-read and its rename. The lock
// is on "<file>.lock" beside the file (links followed), which is created when
// missing and left in place: removing it would let two writers lock two
// different files of that name. A writer waits up to `wait` for the lock;
// held() tells whether it got it (not when another writer kept it that long,
// or the lock file cannot be made, e.g. in a folder we may not create files in).
class WriteLock {
  public:
    WriteLock(const std::string& path, std::chrono::milliseconds wait);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool held() const { return handle_ != Unlocked; }

  private:
    static constexpr std::intptr_t Unlocked = -1;
    std::intptr_t handle_ = Unlocked;
};

} // namespace tarnvik::fileio
