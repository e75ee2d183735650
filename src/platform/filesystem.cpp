#include "platform/filesystem.h"

#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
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

struct Search {
    std::string_view namePattern;
    bool wildcard;
    std::vector<std::string>& list;
    std::vector<FolderId> path; // folders on the current search path
    std::vector<char> buffer = std::vector<char>(64 * 1024);

    bool matches(std::string_view name) const {
        if (!wildcard)
            return name.size() == namePattern.size() &&
                   ::strncasecmp(name.data(), namePattern.data(), name.size()) == 0;
        return matchesPattern(name, namePattern);
    }

    // Searches the folder open at `fd` (closed here), whose path is `folder`
    // with its trailing separator. Subfolders are opened relative to their
    // parent, and their DOS attributes are read from the open folder, so no
    // full path is looked up twice.
    void run(int fd, const std::string& folder) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return;
        }
        const FolderId id = idOf(st);
        // A folder already on the current search path is reached through a
        // link loop: it is being searched already and is not entered again.
        for (const FolderId& seen : path)
            if (seen == id) {
                ::close(fd);
                return;
            }

        std::vector<std::string> subfolders;
        listOpenFolder(fd, buffer, [&](std::string_view name, bool isFolder) {
            if (isFolder) {
                // Dot-named folders are hidden and never searched.
                if (name.front() != '.')
                    subfolders.emplace_back(name);
                return;
            }
            if (!matches(name))
                return;
            std::string full = folder + std::string(name);
            if (dosAttributes(full) & DosSystem)
                return;
            list.push_back(std::move(full));
        });

        path.push_back(id);
        for (const std::string& name : subfolders) {
            const int sub = openFolder(fd, name.c_str());
            if (sub < 0)
                continue; // unreadable: yields nothing
            if (dosAttributes(sub) & (DosHidden | DosSystem)) {
                ::close(sub); // hidden and system folders are never searched
                continue;
            }
            run(sub, folder + name + PathDelim);
        }
        path.pop_back();
        ::close(fd);
    }
};

// Walks the folder open at `fd` (closed here) at `depth` below the walk's
// root; `folder` is its path with the trailing separator.
void walkOpenFolder(int fd, const std::string& folder, int depth, int maxDepth,
                    std::set<FolderId>& visited, const FolderVisit& visit,
                    std::vector<char>& buffer) {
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
            !visited.insert(idOf(st)).second) {
            ::close(sub);
            continue;
        }
        std::string path = folder + name;
        if (visit(path, name, depth) && depth < maxDepth) {
            path += PathDelim;
            walkOpenFolder(sub, path, depth + 1, maxDepth, visited, visit, buffer);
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
    walkOpenFolder(fd, dir, 1, maxDepth, visited, visit, buffer);
}

std::string localAppDataFolder() {
    return {};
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

void FindFiles(std::string_view pattern, std::vector<std::string>& list) {
    const auto slash = pattern.rfind(PathDelim);
    const std::string_view folderPart =
        slash == std::string_view::npos ? std::string_view{} : pattern.substr(0, slash + 1);
    const std::string_view namePart =
        slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
    if (namePart.empty())
        return;

    // The game's own spelling of a folder may differ in letter case from the
    // one asked for; on a case-sensitive file system find the real one.
    std::string folder = folderPart.empty() ? std::string{} : resolveCase(folderPart);
    if (!folder.empty() && folder.back() != PathDelim)
        folder += PathDelim;

    const int fd = openFolder(AT_FDCWD, folder.empty() ? "." : folder.c_str());
    if (fd < 0)
        return;
    Search search{namePart, hasWildcard(namePart), list, {}};
    search.run(fd, folder);
}

} // namespace tarnvik::fs
