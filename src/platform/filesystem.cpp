// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filesystem.h"

#include "platform/text.h"
#include "platform/walk_rule.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <unordered_set>
#include <utility>

namespace tarnvik::fs {

namespace {

// Wine keeps the DOS attributes of a file in this extended attribute, as a
// hexadecimal number in text ("0x2" hidden, "0x4" system, "0x6" both). Samba
// writes the same text followed by a NUL and binary data; only the text counts.
constexpr const char* DosAttribute = "user.DOSATTRIB";
constexpr unsigned DosHidden = 0x2;
constexpr unsigned DosSystem = 0x4;

// Parses the attribute text: a hexadecimal number, possibly followed by a NUL.
unsigned parseDosAttributes(char* buf, ssize_t n) {
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    char* end = nullptr;
    const unsigned long v = std::strtoul(buf, &end, 16);
    return end == buf ? 0 : static_cast<unsigned>(v);
}

unsigned dosAttributes(const std::string& path) {
    char buf[64];
    return parseDosAttributes(buf, ::getxattr(path.c_str(), DosAttribute, buf, sizeof buf - 1));
}

unsigned dosAttributes(int fd) {
    char buf[64];
    return parseDosAttributes(buf, ::fgetxattr(fd, DosAttribute, buf, sizeof buf - 1));
}

bool hasWildcard(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

FolderId idOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int openFolder(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Lists the folder open at `fd`: calls onEntry(name, isFolder) for every
// entry but "." and "..", in the order the file system gives them. Links
// count as what they point to; a dangling link is a file. Reads the raw
// listing into `buffer`, which keeps the walk to a few system calls a folder.
template <class OnEntry> void listOpenFolder(int fd, std::vector<char>& buffer, OnEntry&& onEntry) {
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n <= 0)
            return;
        for (ssize_t offset = 0; offset < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + offset);
            offset += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            bool folderEntry = false;
            if (e->d_type == DT_DIR) {
                folderEntry = true;
            } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat target {};
                if (::fstatat(fd, name, &target, 0) == 0)
                    folderEntry = S_ISDIR(target.st_mode);
            }
            onEntry(std::string_view(name), folderEntry);
        }
    }
}

// Lists the folder at `path` (the working folder when empty); false when it
// cannot be opened.
template <class OnEntry> bool readFolder(const std::string& path, OnEntry&& onEntry) {
    const int fd = openFolder(AT_FDCWD, path.empty() ? "." : path.c_str());
    if (fd < 0)
        return false;
    std::vector<char> buffer(32 * 1024);
    listOpenFolder(fd, buffer, onEntry);
    ::close(fd);
    return true;
}

std::string withDelim(std::string_view folder) {
    std::string d(folder);
    if (!d.empty() && d.back() != PathDelim)
        d += PathDelim;
    return d;
}

struct FolderIdHash {
    std::size_t operator()(const FolderId& id) const noexcept {
        return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15u ^ id.device);
    }
};

using FolderIds = std::unordered_set<FolderId, FolderIdHash>;

// The identities of the folders that hold the folder open at `fd`, whose path
// is `path`: those up its ".." chain (where it really lies) and those its
// path names (where links took it). The file system's root is among them.
FolderIds foldersAbove(int fd, const std::string& path) {
    FolderIds above;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return above;
    FolderId here = idOf(st);
    int at = fd;
    // The root is its own "..": the chain ends there. The bound only guards
    // against a file system that never says so.
    for (int step = 0; step < 4096; ++step) {
        const int up = openFolder(at, "..");
        if (at != fd)
            ::close(at);
        if (up < 0)
            break;
        at = up;
        if (::fstat(up, &st) != 0 || idOf(st) == here)
            break;
        here = idOf(st);
        above.insert(here);
    }
    if (at != fd)
        ::close(at);

    // A path that climbs ("a/../b") names folders that need not hold it.
    std::string folder = path;
    if ((PathDelim + folder + PathDelim).find("/../") != std::string::npos)
        return above;
    while (!folder.empty() && folder.back() == PathDelim)
        folder.pop_back();
    for (;;) {
        const std::size_t delim = folder.rfind(PathDelim);
        if (delim == std::string::npos)
            break;
        folder.resize(delim);
        const std::string named = folder.empty() ? std::string(1, PathDelim) : folder;
        if (::stat(named.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            above.insert(idOf(st));
        while (!folder.empty() && folder.back() == PathDelim)
            folder.pop_back();
        if (folder.empty())
            break;
    }
    return above;
}

// Whether the folder open at `fd` lies in a file system the kernel makes up
// for processes, devices and its own objects (/proc, /sys, /dev and those
// mounted below them): no game files lie there, /proc leads back to the
// root through every process's "root" and "cwd", and reading some of their
// files blocks or has effects. Asked only where a walk crosses into another
// file system.
bool onPseudoFileSystem(int fd) {
    // The f_type magic numbers of <linux/magic.h>, kept here because older
    // headers lack some of them.
    static constexpr unsigned long PseudoTypes[] = {
        0x9fa0,     // proc
        0x62656572, // sysfs
        0x1cd1,     // devpts
        0x27e0eb,   // cgroup
        0x63677270, // cgroup2
        0x64626720, // debugfs
        0x74726163, // tracefs
        0x73636673, // securityfs
        0x6165676c, // pstore
        0xcafe4a11, // bpf
        0x62656570, // configfs
        0xde5e81e4, // efivarfs
        0xf97cff8c, // selinuxfs
        0x19800202, // mqueue
        0x42494e4d, // binfmt_misc
        0x65735543, // fusectl
        0x6e736673, // nsfs
    };
    struct statfs info {};
    if (::fstatfs(fd, &info) == 0) {
        const auto type = static_cast<unsigned long>(info.f_type) & 0xffffffffu;
        for (const unsigned long pseudo : PseudoTypes)
            if (type == pseudo)
                return true;
    }
    // /dev is a tmpfs like /tmp: it is told by where the folder really lies.
    char real[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), real, sizeof real);
    if (n <= 0)
        return false;
    const std::string_view where(real, static_cast<std::size_t>(n));
    for (const std::string_view top : {"/proc", "/sys", "/dev"})
        if (where.substr(0, top.size()) == top &&
            (where.size() == top.size() || where[top.size()] == PathDelim))
            return true;
    return false;
}

// The walk holds at most this many folders open; a folder whose handle was
// given back is opened again from the nearest open folder above it.
constexpr std::size_t MaxOpenFolders = 32;

// A depth-first walk without recursion. Every folder on the current search
// path is one frame; each frame keeps the names of its subfolders still to
// search. Handles are given back when more than MaxOpenFolders frames hold
// one, and also whenever the process runs out of them (EMFILE, ENFILE), so a
// tree of any depth is searched whole; a frame without a handle opens again,
// one name at a time from the nearest frame above it that has one, so no
// path ever gets longer than one name and the file system's path limit does
// not matter either.
struct Search {
    Search(const std::vector<std::string_view>& patterns,
           std::vector<std::vector<std::string>>& out, const std::set<FolderId>& notInto)
        : namePatterns(patterns), lists(out), outside(notInto) {
        for (std::string_view p : patterns)
            wildcard.push_back(hasWildcard(p));
        lists.resize(patterns.size());
    }

    const std::vector<std::string_view>& namePatterns;
    std::vector<bool> wildcard;
    std::vector<std::vector<std::string>>& lists;
    // Folders never entered below the start folder.
    const std::set<FolderId>& outside;
    // Set when a folder was reached a second time and skipped.
    bool metAgain = false;
    std::vector<char> buffer = std::vector<char>(64 * 1024);

    struct Frame {
        std::string name; // the folder's name in its parent; the root: its path
        std::string path; // full path with trailing separator, as listed
        FolderId id{};
        int fd = -1;
        std::vector<std::string> subfolders;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    std::size_t openCount = 0;
    // Every folder entered in this scan: each is searched once, however many
    // links lead to it, and a link loop ends at the first folder seen again.
    FolderIds visited;
    // The start folder and its own subfolders: each is searched under its
    // own path, never through a link further down.
    FolderId start{};
    FolderIds startFolders;
    // The folders that hold the start folder: never entered.
    FolderIds above;

    bool matches(std::string_view name, std::size_t i) const {
        const std::string_view pattern = namePatterns[i];
        if (!wildcard[i])
            return name.size() == pattern.size() &&
                   ::strncasecmp(name.data(), pattern.data(), name.size()) == 0;
        return matchesPattern(name, pattern);
    }

    void closeFrame(Frame& frame) {
        if (frame.fd >= 0) {
            ::close(frame.fd);
            frame.fd = -1;
            --openCount;
        }
    }

    // Gives back the handle of the open frame nearest the root, but never
    // that of frame `keep`; false when there is none to give back.
    bool closeOldest(std::size_t keep) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (i != keep && frames[i].fd >= 0) {
                closeFrame(frames[i]);
                return true;
            }
        }
        return false;
    }

    // Opens the folder `name` in the folder open at `parent`; when handles
    // run out, gives back those of other frames (never frame `keep`, whose
    // handle is `parent`) and tries again.
    int openIn(int parent, const char* name, std::size_t keep) {
        for (;;) {
            const int fd = openFolder(parent, name);
            if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !closeOldest(keep))
                return fd;
        }
    }

    // Takes a fresh handle into the walk, giving back the oldest when too
    // many are held.
    void hold(Frame& frame, int fd) {
        frame.fd = fd;
        ++openCount;
        if (openCount > MaxOpenFolders)
            closeOldest(static_cast<std::size_t>(&frame - frames.data()));
    }

    // The handle of frame `index`, opened again if it was given back; -1 when
    // the folder can no longer be opened or is another folder by now.
    int handle(std::size_t index) {
        if (frames[index].fd >= 0)
            return frames[index].fd;
        std::size_t from = index;
        while (from > 0 && frames[from].fd < 0)
            --from;
        if (frames[from].fd < 0) {
            // Not even the root is open: open it by its path.
            const int fd = openIn(AT_FDCWD, frames[0].name.c_str(), frames.size());
            if (fd < 0 || !sameFolder(fd, frames[0].id))
                return fail(fd);
            hold(frames[0], fd);
        }
        for (std::size_t i = from + 1; i <= index; ++i) {
            const int fd = openIn(frames[i - 1].fd, frames[i].name.c_str(), i - 1);
            if (fd < 0 || !sameFolder(fd, frames[i].id))
                return fail(fd);
            hold(frames[i], fd);
        }
        return frames[index].fd;
    }

    static int fail(int fd) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    static bool sameFolder(int fd, const FolderId& id) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && idOf(st) == id;
    }

    bool passesBy(const FolderId& id, std::size_t depth) const {
        return detail::walkPassesBy(id, depth, start, outside, above, startFolders, visited);
    }

    // Enters the folder open at `fd` (the walk takes it over) unless this
    // scan has been there: lists its matching files and pushes its frame.
    void enter(int fd, std::string name, std::string path) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return;
        }
        const std::size_t depth = frames.size();
        if (passesBy(idOf(st), depth) ||
            (depth > 0 && idOf(st).device != frames.back().id.device && onPseudoFileSystem(fd))) {
            ::close(fd);
            return;
        }
        if (!visited.insert(idOf(st)).second) {
            metAgain = true;
            ::close(fd);
            return;
        }
        if (depth == 0) {
            start = idOf(st);
            above = foldersAbove(fd, path);
        }
        Frame frame;
        frame.name = std::move(name);
        frame.path = std::move(path);
        frame.id = idOf(st);
        listOpenFolder(fd, buffer, [&](std::string_view entry, bool isFolder) {
            if (isFolder) {
                // Dot-named folders are hidden and never searched.
                if (entry.front() != '.') {
                    frame.subfolders.emplace_back(entry);
                    struct stat sub {};
                    if (depth == 0 && ::fstatat(fd, frame.subfolders.back().c_str(), &sub, 0) == 0)
                        startFolders.insert(idOf(sub));
                }
                return;
            }
            std::string full;
            unsigned attributes = 0;
            for (std::size_t i = 0; i < namePatterns.size(); ++i) {
                if (!matches(entry, i))
                    continue;
                if (full.empty()) {
                    full = frame.path + std::string(entry);
                    attributes = fileAttributes(fd, full, entry);
                }
                if ((attributes & DosSystem) == 0)
                    lists[i].push_back(full);
            }
        });
        frames.push_back(std::move(frame));
        hold(frames.back(), fd);
    }

    // The DOS attributes of a file in the folder open at `folder`: read by its
    // full path, or through the open folder when that path is too long.
    static unsigned fileAttributes(int folder, const std::string& full, std::string_view name) {
        if (full.size() < PATH_MAX)
            return dosAttributes(full);
        return dosAttributes("/proc/self/fd/" + std::to_string(folder) + "/" + std::string(name));
    }

    void run(int rootFd, const std::string& folder) {
        enter(rootFd, folder.empty() ? "." : folder, folder);
        while (!frames.empty()) {
            const std::size_t top = frames.size() - 1;
            if (frames[top].next == frames[top].subfolders.size()) {
                closeFrame(frames[top]);
                frames.pop_back();
                continue;
            }
            const std::string& name = frames[top].subfolders[frames[top].next++];
            const int parent = handle(top);
            if (parent < 0) {
                // The folder is gone or was replaced: nothing more below it.
                frames[top].next = frames[top].subfolders.size();
                continue;
            }
            const int sub = openIn(parent, name.c_str(), top);
            if (sub < 0)
                continue; // unreadable: yields nothing
            if (dosAttributes(sub) & (DosHidden | DosSystem)) {
                ::close(sub); // hidden and system folders are never searched
                continue;
            }
            std::string path = frames[top].path + name + PathDelim;
            enter(sub, name, std::move(path));
        }
    }
};

// Walks the folder open at `fd` (closed here) at `depth` below the walk's
// root; `folder` is its path with the trailing separator.
void walkOpenFolder(int fd, const std::string& folder, int depth, int maxDepth,
                    std::set<FolderId>& visited, const FolderIds& above, const FolderVisit& visit,
                    std::vector<char>& buffer) {
    struct stat own {};
    const bool ownKnown = ::fstat(fd, &own) == 0;
    std::vector<std::string> subfolders;
    listOpenFolder(fd, buffer, [&](std::string_view name, bool isFolder) {
        // Dot-named folders are hidden and never walked.
        if (isFolder && name.front() != '.')
            subfolders.emplace_back(name);
    });
    // Byte order, so the walk does not depend on the file system's order.
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& name : subfolders) {
        const int sub = openFolder(fd, name.c_str());
        if (sub < 0)
            continue; // unreadable: yields nothing
        struct stat st {};
        if ((dosAttributes(sub) & (DosHidden | DosSystem)) != 0 || ::fstat(sub, &st) != 0 ||
            above.count(idOf(st)) != 0 ||
            (ownKnown && st.st_dev != own.st_dev && onPseudoFileSystem(sub)) ||
            !visited.insert(idOf(st)).second) {
            ::close(sub);
            continue;
        }
        std::string path = folder + name;
        if (visit(path, name, depth) && depth < maxDepth) {
            path += PathDelim;
            walkOpenFolder(sub, path, depth + 1, maxDepth, visited, above, visit, buffer);
        } else {
            ::close(sub);
        }
    }
    ::close(fd);
}

} // namespace

std::optional<FolderId> folderId(std::string_view path) {
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return idOf(st);
}

std::optional<std::int64_t> modificationTime(std::string_view path) {
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtime);
}

void walkFolders(std::string_view root, int maxDepth, std::set<FolderId>& visited,
                 const FolderVisit& visit) {
    const std::string dir = withDelim(root);
    if (dir.empty() || maxDepth < 1)
        return;
    const int fd = openFolder(AT_FDCWD, dir.c_str());
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !visited.insert(idOf(st)).second) {
        ::close(fd);
        return;
    }
    std::vector<char> buffer(32 * 1024);
    walkOpenFolder(fd, dir, 1, maxDepth, visited, foldersAbove(fd, dir), visit, buffer);
}

std::string localAppDataFolder() {
    return {};
}

bool folderWritable(std::string_view path) {
    const std::string folder = path.empty() ? std::string(".") : std::string(path);
    return ::access(folder.c_str(), W_OK) == 0;
}

std::vector<std::string> systemInstallFolders() {
    return {"/usr", "/opt"};
}

std::string realFolderPath(std::string_view path) {
    const std::string folder = path.empty() ? std::string(".") : std::string(path);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real)
        return std::string(path);
    std::string result(real);
    std::free(real);
    return result;
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
    if (pattern == "*.*" || pattern == "*")
        return true;
    const std::string n(name);
    const std::string p(pattern);
    return ::fnmatch(p.c_str(), n.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

std::string resolveCase(std::string_view path) {
    std::string exact(path);
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0)
        return exact;

    // Walk the components, taking each one as spelled where it exists and
    // otherwise the first listing entry that equals it apart from letter case.
    std::string resolved;
    std::size_t pos = 0;
    if (!path.empty() && path.front() == PathDelim) {
        while (pos < path.size() && path[pos] == PathDelim) {
            resolved += PathDelim;
            ++pos;
        }
    }
    while (pos < path.size()) {
        std::size_t end = path.find(PathDelim, pos);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(pos, end - pos);
        std::string candidate = resolved + std::string(component);
        if (!component.empty() && ::lstat(candidate.c_str(), &st) != 0) {
            std::string found;
            readFolder(resolved, [&](std::string_view name, bool) {
                if (found.empty() && name.size() == component.size() &&
                    ::strncasecmp(name.data(), component.data(), name.size()) == 0)
                    found = std::string(name);
            });
            if (found.empty())
                return exact;
            candidate = resolved + found;
        }
        resolved = std::move(candidate);
        pos = end;
        while (pos < path.size() && path[pos] == PathDelim) {
            resolved += PathDelim;
            ++pos;
        }
    }
    return resolved;
}

bool fileExists(std::string_view path) {
    const std::string real = resolveCase(path);
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0)
        return false;
    return !S_ISDIR(st.st_mode);
}

std::vector<DirEntry> listFolder(std::string_view folder) {
    std::vector<DirEntry> entries;
    const std::string dir = withDelim(folder);
    readFolder(dir, [&](std::string_view name, bool isFolder) {
        DirEntry e;
        e.name = std::string(name);
        e.folder = isFolder;
        const unsigned attrs = dosAttributes(dir + e.name);
        e.hidden = name.front() == '.' || (attrs & DosHidden) != 0;
        e.system = (attrs & DosSystem) != 0;
        entries.push_back(std::move(e));
    });
    return entries;
}

bool FindFilesEach(std::string_view folderPart, const std::vector<std::string_view>& namePatterns,
                   std::vector<std::vector<std::string>>& lists,
                   const std::set<FolderId>& outside) {
    lists.resize(namePatterns.size());
    // The game's own spelling of a folder may differ in letter case from the
    // one asked for; on a case-sensitive file system find the real one.
    std::string folder = folderPart.empty() ? std::string{} : resolveCase(folderPart);
    if (!folder.empty() && folder.back() != PathDelim)
        folder += PathDelim;

    const int fd = openFolder(AT_FDCWD, folder.empty() ? "." : folder.c_str());
    if (fd < 0)
        return true;
    Search search(namePatterns, lists, outside);
    search.run(fd, folder);
    return !search.metAgain;
}

bool isPathSeparator(char c) {
    return c == '/';
}

bool samePathText(std::string_view a, std::string_view b) {
    return a == b;
}

} // namespace tarnvik::fs
