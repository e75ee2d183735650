// On Windows the CSV file goes through the settings writer: a temporary file
// beside it, flushed and moved over the file (MoveFileExW, replace existing,
// write through).
#include "platform/atomic_file.h"

#include "platform/errors.h"
#include "platform/file_replace.h"

namespace tarnvik {

void writeFileAtomically(const std::string& path, std::string_view data) {
    fileio::FileStamp written;
    if (!fileio::replaceFile(path, data, written))
        throw Error("Unable to write to " + path);
}

} // namespace tarnvik
