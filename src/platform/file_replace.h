#pragma once

#include <cstdint>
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
// in `why` when given (German, see systemErrorText).
bool replaceFile(const std::string& path, std::string_view data, FileStamp& written,
                 std::string* why = nullptr);

} // namespace tarnvik::fileio
