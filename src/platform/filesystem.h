// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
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

// Who a folder is: its device and inode. A folder reached through links under
// several paths has one identity.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FolderId&) const = default;
};

// Appends to `list` the full path of every file below the folder of `pattern`
// whose name matches the name part of `pattern`: first the matching files of
// the folder itself (system files and folders left out), then, depth first and
// in listing order, those of each subfolder that is neither hidden, system nor
// dot-named. Each folder is searched at most once per call, however many links
// lead to it (so link loops end and fanned-out links cost nothing extra); an
// unreadable folder yields nothing. The folder of the pattern and its own
// subfolders are searched under their own paths only: a link further down that
// leads to one of them is not followed, so their files never turn up under
// another subfolder's path, whatever order the folders are listed in. Trees of
// any depth are searched whole: the walk holds only a few folders open at a time.
void FindFiles(std::string_view pattern, std::vector<std::string>& list);

// FindFiles for several name patterns in one walk: searches below `folder`
// (which may end with the path separator) and appends the files matching
// namePatterns[i] to lists[i]; `lists` grows to one list per pattern. A file
// matching several patterns is in each of their lists. Folders in `outside`
// are never entered below `folder` (links to them are not followed). Returns
// false when the walk reached some other folder than `folder`, its own
// subfolders or those outside a second time (through a link) and skipped it;
// then a search of one of its subfolders, with `folder` and its other
// subfolders outside, may find files that this walk gave to another
// subfolder, or not at all. True otherwise.
bool FindFilesEach(std::string_view folder, const std::vector<std::string_view>& namePatterns,
                   std::vector<std::vector<std::string>>& lists,
                   const std::set<FolderId>& outside = {});

// The identity of an existing folder (links followed); nothing otherwise.
std::optional<FolderId> folderId(std::string_view path);

// The last change of a file or folder in seconds since 1970-01-01 UTC;
// nothing when it cannot be read.
std::optional<std::int64_t> modificationTime(std::string_view path);

// Called for each folder of a walk with its full path (no trailing
// separator), its bare name and its depth below the walk's root (1 for the
// root's own subfolders). Returns whether the walk goes into the folder.
using FolderVisit = std::function<bool(const std::string& path, std::string_view name, int depth)>;

// Walks the folders below `root` depth first, each level in byte order of
// the names, down to `maxDepth` levels; `root` itself is not reported. Links
// to folders are followed. Dot-named folders and folders with the hidden or
// system attribute are left out, like FindFiles does. Every folder whose
// identity is in `visited` is skipped, and every folder met is added, so a
// link loop ends at once and several walks sharing `visited` meet each folder
// (the root included) only once. Unreadable folders yield nothing.
void walkFolders(std::string_view root, int maxDepth, std::set<FolderId>& visited,
                 const FolderVisit& visit);

// The user's local application data folder, where current game clients keep
// their per-user files (%LOCALAPPDATA% on Windows). Linux has no such folder
// of its own (the game's per-user files lie in Wine prefixes): empty.
std::string localAppDataFolder();

// Whether this process may create and rename files in the folder at `path`
// (the working folder when empty); false when it does not exist.
bool folderWritable(std::string_view path);

// The folders programs are installed into by the system's package manager or
// its administrator: on Linux /usr (with /usr/local and /usr/games) and /opt,
// on Windows the system's program folders (Program Files, 64 and 32 bits).
std::vector<std::string> systemInstallFolders();

// The absolute path of the folder at `path` with every link resolved; `path`
// unchanged when it cannot be resolved (it does not exist, for one). Windows:
// `path` unchanged.
std::string realFolderPath(std::string_view path);

// Whether `c` separates folder names in a path of this system ('/'; on
// Windows also '\\').
bool isPathSeparator(char c);
// Whether two paths name the same folder as text: equal bytes; on Windows in
// any ASCII letter case and with '/' for '\\'.
bool samePathText(std::string_view a, std::string_view b);

} // namespace tarnvik::fs
