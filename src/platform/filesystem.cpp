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

#include <utility>

namespace tarnvik::fs {

namespace {

// Wine keeps the DOS attributes of a file in this extended attribute, as a
// hexadecimal number in text ("0x2" hidden, "0x4" system, "0x6" both). Samba
// writes the same text followed by a NUL and binary data; only the text counts.
constexpr const char* DosAttribute = "user.DOSATTRIB";
constexpr unsigned DosHidden = 0x2;
constexpr unsigned DosSystem = 0x4;

unsigned dosAttributes(const std::string& path) {
    char buf[64];
    const ssize_t n = ::getxattr(path.c_str(), DosAttribute, buf, sizeof buf - 1);
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    char* end = nullptr;
    const unsigned long v = std::strtoul(buf, &end, 16);
    if (end == buf)
        return 0;
    return static_cast<unsigned>(v);
}

bool hasWildcard(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

// Closes a DIR* on every way out of a scope.
struct DirCloser {
    DIR* dir;
    ~DirCloser() {
        if (dir)
            ::closedir(dir);
    }
};

struct FolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId&) const = default;
};

// Reads one folder: entries in listing order with the attributes the search
// needs. Attributes are looked up only where they decide something (folders,
// and files whose name matches), which keeps the scan close to the cost of the
// listing itself.
// `accept` sees the folder's identity before anything is read and may refuse it.
template <class Accept, class OnEntry>
bool readFolder(const std::string& folder, Accept&& accept, OnEntry&& onEntry) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !accept(FolderId{st.st_dev, st.st_ino})) {
        ::close(fd);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    DirCloser closer{dir};
    const int dfd = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        bool folderEntry = false;
        if (e->d_type == DT_DIR) {
            folderEntry = true;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            // Links count as what they point to; a dangling link is a file.
            struct stat target {};
            if (::fstatat(dfd, name, &target, 0) == 0)
                folderEntry = S_ISDIR(target.st_mode);
        }
        onEntry(std::string_view(name), folderEntry);
    }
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

    bool matches(std::string_view name) const {
        if (!wildcard)
            return name.size() == namePattern.size() &&
                   ::strncasecmp(name.data(), namePattern.data(), name.size()) == 0;
        return matchesPattern(name, namePattern);
    }

    void run(const std::string& folder) {
        FolderId id{};
        // A folder already on the current search path is reached through a
        // link loop: it is being searched already and is not entered again.
        const auto notOnPath = [&](FolderId folderId) {
            id = folderId;
            for (const FolderId& seen : path)
                if (seen == folderId)
                    return false;
            return true;
        };
        std::vector<std::string> subfolders;
        const bool ok = readFolder(folder, notOnPath, [&](std::string_view name, bool isFolder) {
            if (isFolder) {
                // Hidden, system and dot-named folders are never searched.
                if (name.front() == '.')
                    return;
                std::string full = folder + std::string(name);
                if (dosAttributes(full) & (DosHidden | DosSystem))
                    return;
                subfolders.push_back(std::move(full));
                return;
            }
            if (!matches(name))
                return;
            std::string full = folder + std::string(name);
            if (dosAttributes(full) & DosSystem)
                return;
            list.push_back(std::move(full));
        });
        if (!ok)
            return;
        path.push_back(id);
        for (std::string& sub : subfolders) {
            sub += PathDelim;
            run(sub);
        }
        path.pop_back();
    }
};

} // namespace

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
            readFolder(resolved, [](FolderId) { return true; }, [&](std::string_view name, bool) {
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
    readFolder(dir, [](FolderId) { return true; }, [&](std::string_view name, bool isFolder) {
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

    Search search{namePart, hasWildcard(namePart), list, {}};
    search.run(folder);
}

} // namespace tarnvik::fs
