// SPDX-License-Identifier: GPL-3.0-or-later
// The folder services on Windows: listings from FindFirstFileExW (long names,
// the hidden and system attributes the file system keeps, the file system's
// order, name patterns matched by the file system without regard to letter
// case) and folder identities from the volume serial number and file index,
// asked of a folder only where its listing cannot tell them (a reparse point).
#include "platform/filesystem.h"

#include "platform/text.h"
#include "platform/walk_rule.h"
#include "platform/wide_text.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnvik::fs {

namespace {

std::string withDelim(std::string_view folder) {
    std::string d(folder);
    if (!d.empty() && d.back() != PathDelim)
        d += PathDelim;
    return d;
}

bool isDotOrDotDot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Lists the entries matching `pattern` (a folder + a name pattern) with their
// attributes, "." and ".." left out, in the file system's order. False when
// the folder cannot be read; a pattern matching nothing is no failure.
template <class OnEntry> bool findEntries(const std::string& pattern, OnEntry&& onEntry) {
    WIN32_FIND_DATAW data;
    const HANDLE h = ::FindFirstFileExW(win::extendedPath(pattern).c_str(), FindExInfoBasic, &data,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (!isDotOrDotDot(data.cFileName))
            onEntry(win::narrow(data.cFileName), data.dwFileAttributes);
    } while (::FindNextFileW(h, &data));
    ::FindClose(h);
    return true;
}

bool isHiddenFolderEntry(const std::string& name, DWORD attrs) {
    return name.front() == '.' || (attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

// A subfolder a walk may enter, with its identity when the listing gave it.
struct Subfolder {
    std::string name;
    std::optional<FolderId> id; // none: to be asked for (folderId) on entering
};

// The subfolders of `folder` (with trailing separator) that are neither hidden,
// system nor dot-named, in the file system's order, from one listing that
// also gives each entry's file index. Asking a folder for its identity
// (folderId) is dear, above all under Wine, and a folder that is no reparse
// point lies on the volume of the folder that lists it, with the index the
// listing gives: its identity is known without asking. A reparse point (a
// link or a mount point) may lead anywhere, so it is asked for when entered.
// The listing's indexes are only taken when its "." entry shows the index of
// `own`, the identity of `folder` itself; otherwise every subfolder is asked
// for. Nothing when the folder cannot be read.
std::vector<Subfolder> listSubfolders(const std::string& folder,
                                      const std::optional<FolderId>& own) {
    std::vector<Subfolder> subfolders;
    const HANDLE h =
        ::CreateFileW(win::extendedPath(folder.empty() ? "." : folder).c_str(), FILE_LIST_DIRECTORY,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return subfolders;
    bool indexesHold = false;
    std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t)); // 8-byte aligned
    const auto bytes = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(h, kind, buffer.data(), bytes)) {
        kind = FileIdBothDirectoryInfo;
        const char* at = reinterpret_cast<const char*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const std::wstring_view wide(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            const auto index = static_cast<std::uint64_t>(entry->FileId.QuadPart);
            if (wide == L".") {
                indexesHold = own && own->inode == index;
            } else if (wide != L".." && (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                std::string name = win::narrow(wide);
                if (!isHiddenFolderEntry(name, entry->FileAttributes)) {
                    Subfolder sub{std::move(name), std::nullopt};
                    if (own && (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                        sub.id = FolderId{own->device, index};
                    subfolders.push_back(std::move(sub));
                }
            }
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
    ::CloseHandle(h);
    if (!indexesHold)
        for (Subfolder& sub : subfolders)
            sub.id.reset();
    return subfolders;
}

// The identity of a subfolder: the listing's, or asked for.
std::optional<FolderId> idOf(const Subfolder& sub, const std::string& path) {
    return sub.id ? sub.id : folderId(path);
}

// The folder holding `path` (no trailing separator but a drive root's): its
// path up to the last separator, a drive root keeping its own; empty at a
// root or a bare name.
std::string parentPath(const std::string& path) {
    std::string folder = path;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    if (folder.empty() || folder.back() == ':' || folder.back() == '?')
        return {}; // "C:", "\\?" or a root
    const std::size_t delim = folder.find_last_of("\\/");
    if (delim == std::string::npos || delim == 0)
        return {};
    folder.resize(delim);
    if (folder.back() == ':')
        folder += '\\';
    return folder;
}

// The identities of the folders that hold `folder`: those its path names
// (where junctions and links took it) and those of its final path (where it
// really lies). The drive's root is among them.
std::set<FolderId> foldersAbove(const std::string& folder) {
    std::vector<std::string> paths;
    std::wstring full(MAX_PATH, L'\0');
    const std::wstring wide = win::widen(folder.empty() ? "." : folder);
    DWORD n =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n);
        n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n > 0 && n < full.size())
        paths.push_back(win::narrow(std::wstring_view(full.data(), n)));
    const HANDLE h =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        std::wstring real(MAX_PATH, L'\0');
        DWORD m = ::GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()), 0);
        if (m >= real.size()) {
            real.resize(m);
            m = ::GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()), 0);
        }
        if (m > 0 && m < real.size())
            paths.push_back(win::narrow(std::wstring_view(real.data(), m)));
        ::CloseHandle(h);
    }
    std::set<FolderId> above;
    for (const std::string& path : paths)
        for (std::string up = parentPath(path); !up.empty(); up = parentPath(up))
            if (const auto id = folderId(up))
                above.insert(*id);
    return above;
}

// The unix time of a Windows file time (100 ns steps since 1601-01-01 UTC).
std::int64_t unixSeconds(const FILETIME& t) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10'000'000) - 11'644'473'600LL;
}

// The files of a folder tree that match some names, depth first without
// recursion: each frame is a folder whose subfolders are still to search.
// The file system matches each name pattern itself (short names included).
struct Search {
    Search(const std::vector<std::string_view>& patterns,
           std::vector<std::vector<std::string>>& out, const std::set<FolderId>& notInto)
        : namePatterns(patterns), lists(out), outside(notInto) {}

    const std::vector<std::string_view>& namePatterns;
    std::vector<std::vector<std::string>>& lists;
    // Folders never entered below the start folder.
    const std::set<FolderId>& outside;
    std::set<FolderId> visited;
    // Set when a folder was reached a second time and skipped.
    bool metAgain = false;
    // The start folder and its own subfolders: each is searched under its
    // own path, never through a link further down.
    std::optional<FolderId> start;
    std::set<FolderId> startFolders;
    // The folders that hold the start folder: never entered.
    std::set<FolderId> above;

    struct Frame {
        std::string path; // with trailing separator
        std::vector<Subfolder> subfolders;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;

    bool passesBy(const FolderId& id, std::size_t depth) const {
        return detail::walkPassesBy(id, depth, start, outside, above, startFolders, visited);
    }

    void enter(std::string path, const std::optional<FolderId>& id) {
        const std::size_t depth = frames.size();
        if (id && passesBy(*id, depth))
            return;
        // A folder whose identity cannot be read is searched, but only via
        // this one path; links to it cannot bring the search back here then
        // either, since a link's target is read the same way.
        if (id && !visited.insert(*id).second) {
            metAgain = true;
            return;
        }
        Frame frame;
        frame.path = std::move(path);
        for (std::size_t i = 0; i < namePatterns.size(); ++i) {
            findEntries(frame.path + std::string(namePatterns[i]),
                        [&](std::string name, DWORD attrs) {
                            if ((attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM)) == 0)
                                lists[i].push_back(frame.path + name);
                        });
        }
        frame.subfolders = listSubfolders(frame.path, id);
        if (depth == 0) {
            start = id;
            for (Subfolder& sub : frame.subfolders) {
                // Asked for once here, not again on entering.
                sub.id = idOf(sub, frame.path + sub.name);
                if (sub.id)
                    startFolders.insert(*sub.id);
            }
        }
        frames.push_back(std::move(frame));
    }

    void run(const std::string& root) {
        above = foldersAbove(root);
        enter(root, folderId(root));
        while (!frames.empty()) {
            Frame& top = frames.back();
            if (top.next == top.subfolders.size()) {
                frames.pop_back();
                continue;
            }
            const Subfolder& next = top.subfolders[top.next++];
            std::string path = top.path + next.name;
            const std::optional<FolderId> id = idOf(next, path);
            enter(std::move(path += PathDelim), id);
        }
    }
};

// `folder` (with trailing separator) has the identity `own`.
void walk(const std::string& folder, const std::optional<FolderId>& own, int depth, int maxDepth,
          std::set<FolderId>& visited, const std::set<FolderId>& above, const FolderVisit& visit) {
    std::vector<Subfolder> subfolders = listSubfolders(folder, own);
    // Byte order, so the walk does not depend on the file system's order.
    std::sort(subfolders.begin(), subfolders.end(),
              [](const Subfolder& a, const Subfolder& b) { return a.name < b.name; });
    for (const Subfolder& sub : subfolders) {
        std::string path = folder + sub.name;
        const auto id = idOf(sub, path);
        if (!id || above.count(*id) != 0 || !visited.insert(*id).second)
            continue;
        if (visit(path, sub.name, depth) && depth < maxDepth)
            walk(path + PathDelim, id, depth + 1, maxDepth, visited, above, visit);
    }
}

} // namespace

bool matchesPattern(std::string_view name, std::string_view pattern) {
    if (pattern == "*.*" || pattern == "*")
        return true;
    // "*" any run of characters, "?" any one; ASCII letters match in either
    // case. Backtracks to the last "*" only, which is enough for these two.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    const auto same = [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The file system matches names without regard to letter case itself.
std::string resolveCase(std::string_view path) {
    return std::string(path);
}

bool fileExists(std::string_view path) {
    const DWORD attrs = ::GetFileAttributesW(win::extendedPath(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<DirEntry> listFolder(std::string_view folder) {
    std::vector<DirEntry> entries;
    findEntries(withDelim(folder) + "*", [&](std::string name, DWORD attrs) {
        DirEntry e;
        e.folder = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
        e.hidden = name.front() == '.' || (attrs & FILE_ATTRIBUTE_HIDDEN) != 0;
        e.system = (attrs & FILE_ATTRIBUTE_SYSTEM) != 0;
        e.name = std::move(name);
        entries.push_back(std::move(e));
    });
    return entries;
}

bool FindFilesEach(std::string_view folder, const std::vector<std::string_view>& namePatterns,
                   std::vector<std::vector<std::string>>& lists,
                   const std::set<FolderId>& outside) {
    lists.resize(namePatterns.size());
    Search search(namePatterns, lists, outside);
    search.run(withDelim(folder));
    return !search.metAgain;
}

std::optional<FolderId> folderId(std::string_view path) {
    // Opening a folder needs backup semantics; links are followed.
    const HANDLE h = ::CreateFileW(win::extendedPath(path.empty() ? "." : path).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::nullopt;
    return FolderId{info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<std::int64_t> modificationTime(std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(win::extendedPath(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return unixSeconds(data.ftLastWriteTime);
}

void walkFolders(std::string_view root, int maxDepth, std::set<FolderId>& visited,
                 const FolderVisit& visit) {
    const std::string dir = withDelim(root);
    if (dir.empty() || maxDepth < 1)
        return;
    const auto id = folderId(dir);
    if (!id || !visited.insert(*id).second)
        return;
    walk(dir, id, 1, maxDepth, visited, foldersAbove(dir), visit);
}

std::string localAppDataFolder() {
    const wchar_t* value = ::_wgetenv(L"LOCALAPPDATA");
    return value ? win::narrow(value) : std::string{};
}

bool folderWritable(std::string_view path) {
    // The folder's read-only attribute says nothing of who may write into it
    // (Program Files has none and still refuses a user), so a file is made
    // there and removed again, as the settings save would.
    std::string name(path.empty() ? "." : path);
    if (name.back() != '\\' && name.back() != '/')
        name += '\\';
    name += "tarnvik-write-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(::GetTickCount64()) + ".tmp";
    const std::wstring probe = win::extendedPath(name);
    const HANDLE file = ::CreateFileW(
        probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

std::vector<std::string> systemInstallFolders() {
    // The program folders of the system (the 64-bit one and the 32-bit one),
    // where setup programs install and users may not write.
    std::vector<std::string> folders;
    for (const wchar_t* name : {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)"}) {
        const wchar_t* value = ::_wgetenv(name);
        if (value && *value) {
            std::string folder = win::narrow(value);
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(std::move(folder));
        }
    }
    return folders;
}

std::string realFolderPath(std::string_view path) {
    return std::string(path);
}

// Windows names folders in any letter case and takes "/" for "\\".
bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

bool samePathText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (!(isPathSeparator(a[i]) && isPathSeparator(b[i])) && lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace tarnvik::fs
