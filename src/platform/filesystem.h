#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvik::fs {

// One entry of a folder listing, in the file system's own order.
struct DirEntry {
    std::string name;    // bare name, no path
    bool folder = false; // a folder, or a link to one
    bool hidden = false; // name begins with ".", or DOS attribute 0x2
    bool system = false; // DOS attribute 0x4
};

// Matches a file name against a pattern with "*" and "?" wildcards, ignoring
// ASCII letter case, as the game's platform matches names. "*.*" matches every
// name.
bool matchesPattern(std::string_view name, std::string_view pattern);

// Finds an existing path whose components equal those of `path` apart from
// ASCII letter case (the exact spelling wins where it exists). Returns the path
// unchanged when no such path exists.
std::string resolveCase(std::string_view path);

// True when the folder listing holds an entry for the path (letter case
// ignored, see resolveCase) that is not a folder. The file is not opened.
bool fileExists(std::string_view path);

// Lists a folder without "." and "..". A folder that cannot be read lists
// nothing. `folder` may end with the path separator.
std::vector<DirEntry> listFolder(std::string_view folder);

// Appends to `list` the full path of every file below the folder of `pattern`
// whose name matches the name part of `pattern`: first the matching files of
// the folder itself (system files and folders left out), then, depth first and
// in listing order, those of each subfolder that is neither hidden, system nor
// dot-named. Each folder is searched at most once per call, however many links
// lead to it (so link loops end and fanned-out links cost nothing extra); an
// unreadable folder yields nothing. Trees of any depth are searched whole: the
// walk holds only a few folders open at a time.
void FindFiles(std::string_view pattern, std::vector<std::string>& list);

} // namespace tarnvik::fs
