// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the writer's temporary files and how often a save looks for
// stale ones, alike on every platform.
#include "platform/file_replace.h"

#include <mutex>
#include <unordered_map>

namespace tarnvik::fileio {

namespace {

bool isDecimal(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Takes both middle parts the writers make: the decimal counter of replaceFile, whose digits are
// hex digits too, and the sixteen hex digits of temporaryPathFor.
bool isHex(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

} // namespace

// Returns the process id in "<fileName>.<pid>.<hex>.tmp", or nullopt for a name of another shape:
// for "a.ini", "a.ini.1234.7f.tmp-wal" gives 1234. removeStaleTemporaries deletes on this answer,
// so a looser match would put other files at risk.
std::optional<std::uint32_t> temporaryWriter(std::string_view name, std::string_view fileName) {
    // A database's companions go with the temporary file they belong to.
    for (const std::string_view companion : {"-journal", "-wal", "-shm"}) {
        if (name.size() > companion.size() &&
            name.substr(name.size() - companion.size()) == companion) {
            name.remove_suffix(companion.size());
            break;
        }
    }
    constexpr std::string_view Suffix = ".tmp";
    // The length test comes first: it keeps the index and the subtraction below in range.
    // "a.ini.tmp" would otherwise match with one dot counted twice, and the middle's length would
    // wrap.
    if (name.size() <= fileName.size() + 1 + Suffix.size() ||
        name.substr(0, fileName.size()) != fileName || name[fileName.size()] != '.' ||
        name.substr(name.size() - Suffix.size()) != Suffix)
        return std::nullopt;
    const std::string_view middle =
        name.substr(fileName.size() + 1, name.size() - fileName.size() - 1 - Suffix.size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view pid = middle.substr(0, dot);
    // Process ids of both platforms fit 32 bits; ten digits at most.
    if (!isDecimal(pid) || pid.size() > 10 || !isHex(middle.substr(dot + 1)))
        return std::nullopt;
    // Ten digits can reach 9999999999, so the sum needs 64 bits for the range test to see
    // 4294967296 and up.
    std::uint64_t value = 0;
    for (const char c : pid)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value == 0 || value > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// True on a path's first call in this process, then once per StaleCheckInterval. The time is noted
// before the caller cleans up, so a concurrent save of that path doesn't repeat the work.
bool staleCheckDue(const std::string& path) {
    using Clock = std::chrono::steady_clock;
    static std::mutex guard;
    static std::unordered_map<std::string, Clock::time_point> lastCheck;
    const Clock::time_point now = Clock::now();
    const std::lock_guard<std::mutex> lock(guard);
    const auto [it, first] = lastCheck.try_emplace(path, now);
    if (first)
        return true;
    if (now - it->second < StaleCheckInterval)
        return false;
    it->second = now;
    return true;
}

} // namespace tarnvik::fileio
