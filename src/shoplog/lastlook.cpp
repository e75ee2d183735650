#include "shoplog/lastlook.h"

#include "gamedata/gamedata.h"
#include "platform/errors.h"
#include "shoplog/money.h"
#include "shoplog/shoplog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/native_io.h"

namespace tarnvik::shoplog {

namespace {

// The bytes the checksum covers: the last LookTailBytes of the shown part.
std::string_view tailOf(std::string_view bytes) noexcept {
    const std::size_t n = std::min(bytes.size(), LookTailBytes);
    return bytes.substr(bytes.size() - n);
}

// The text as the log view reads it: up to the first NUL byte.
std::string_view untilNul(std::string_view bytes) noexcept {
    const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
    if (!nul)
        return bytes;
    return bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
}

// Where the log line that holds `offset` begins: just after the last line
// break before it. An offset between the CR and the LF of one line break
// belongs to the line after that break.
std::size_t lineStartOf(std::string_view bytes, std::size_t offset) noexcept {
    std::size_t i = offset;
    while (i > 0 && bytes[i - 1] != '\n' && bytes[i - 1] != '\r')
        --i;
    if (i > 0 && bytes[i - 1] == '\r' && i < bytes.size() && bytes[i] == '\n')
        ++i;
    return i;
}

// A log opened for a look at its end, closed when it goes out of scope.
// Opened without blocking: a pipe opened for reading would wait for a writer.
// `size` is 0 for anything but a regular file; `missing` is set when there is
// no such file (Windows refuses to open a folder, which counts the same).
class LookFile {
  public:
    explicit LookFile(const std::string& path) {
        fd = native::open(path, O_RDONLY | native::OpenNonBlocking | native::OpenClosedOnExec);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR)
                return;
            throw cannotOpen(path, errno);
        }
        native::Stat info{};
        if (native::fstat(fd, info) != 0) {
            const int error = errno;
            native::close(fd);
            throw cannotOpen(path, error);
        }
        if (native::isRegular(info) && info.st_size > 0)
            size = static_cast<std::uint64_t>(info.st_size);
    }
    ~LookFile() {
        if (fd >= 0)
            native::close(fd);
    }
    LookFile(const LookFile&) = delete;
    LookFile& operator=(const LookFile&) = delete;

    bool missing() const { return fd < 0; }

    int fd = -1;
    std::uint64_t size = 0;
};

// Reads up to `count` bytes at `start`; fewer when the file shrank meanwhile,
// and what was read is then its end.
std::string readAt(int fd, std::uint64_t start, std::size_t count, const std::string& path) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const long long n = native::pread(fd, bytes.data() + got, count - got, start + got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw cannotOpen(path, errno);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace

std::uint64_t lookChecksum(std::string_view bytes) noexcept {
    std::uint64_t hash = 14695981039346656037u; // FNV-1a 64 offset basis
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211u; // FNV-1a 64 prime
    }
    return hash;
}

LookRecord lookAt(std::string_view bytes) noexcept {
    return {bytes.size(), lookChecksum(tailOf(bytes))};
}

LookRecord lookAtFile(const std::string& path) {
    const LookFile file(path);
    if (file.missing() || file.size == 0)
        return lookAt({});
    const int fd = file.fd;
    const std::uint64_t size = file.size;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, LookTailBytes));
    const std::uint64_t start = size - want;
    const std::string tail = readAt(fd, start, want, path);
    return {start + tail.size(), lookChecksum(tail)};
}

NewPart findNewPart(const std::optional<LookRecord>& seen, std::string_view bytes) noexcept {
    if (!seen)
        return {NewPart::Kind::Unseen, 0};
    if (seen->size > bytes.size())
        return {NewPart::Kind::Replaced, 0};
    const auto shown = static_cast<std::size_t>(seen->size);
    if (lookChecksum(tailOf(bytes.substr(0, shown))) != seen->tailSum)
        return {NewPart::Kind::Replaced, 0};
    if (shown == bytes.size())
        return {NewPart::Kind::Unchanged, shown};
    return {NewPart::Kind::Appended, shown};
}

NewLines newLinesFrom(std::string_view bytes, std::size_t offset) {
    const std::string_view text = untilNul(bytes);
    if (offset >= text.size())
        return {};
    CleanedLog cleaned;
    appendCleanedLog(text.substr(lineStartOf(text, offset)), cleaned);
    return summarizeCleaned(cleaned.text, cleaned.lines);
}

NewLines summarizeCleaned(std::string_view cleaned, std::size_t lines) {
    NewLines out;
    out.lines = lines;
    // A line with an amount is one sale; only its first amount counts. One
    // vectorised pass gives both, as a log seen for the first time is all new.
    const SaleTotals totals = sumAndCountAmounts(cleaned);
    out.credits = totals.sum;
    out.sales = totals.sales;
    return out;
}

std::string lastLookKey(const GameState& state, const std::string& logPath) {
    const std::vector<std::string> parts = splitPath(logPath);
    const auto first = static_cast<std::size_t>(std::max(state.PrefsPos + 2, 0));
    if (first >= parts.size())
        return logPath;
    std::string key = parts[first];
    for (std::size_t i = first + 1; i < parts.size(); ++i)
        key += '/' + parts[i];
    return tidyLookKey(key);
}

std::string tidyLookKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (const char c : key)
        if (c != '/' || (!out.empty() && out.back() != '/'))
            out += c;
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

NewLines newSinceLastLook(const std::optional<LookRecord>& seen, std::string_view bytes) {
    return newLinesFrom(bytes, findNewPart(seen, bytes).offset);
}

FileNewPart newPartOfFile(const std::optional<LookRecord>& seen, const std::string& path) {
    using Kind = NewPart::Kind;
    if (!seen)
        return {Kind::Unseen, {}};
    const LookFile file(path);
    if (file.missing())
        return {seen->size == 0 ? Kind::Unchanged : Kind::Replaced, {}};
    const int fd = file.fd;
    const std::uint64_t size = file.size;
    if (seen->size > size)
        return {Kind::Replaced, {}};

    // The remembered tail and everything after it.
    const auto readFrom = [&](std::uint64_t start) {
        return readAt(fd, start, static_cast<std::size_t>(size - start), path);
    };
    // One byte more than the tail, so that a line break just before it shows.
    const std::uint64_t start = seen->size - std::min<std::uint64_t>(seen->size, LookTailBytes);
    const std::uint64_t from = start > 0 ? start - 1 : 0;
    std::string window = readFrom(from);
    const auto tail = static_cast<std::size_t>(start - from);
    const auto shown = static_cast<std::size_t>(seen->size - from);
    if (window.size() < shown ||
        lookChecksum(std::string_view(window).substr(tail, shown - tail)) != seen->tailSum)
        return {Kind::Replaced, {}};
    if (window.size() == shown)
        return {Kind::Unchanged, {}};
    // The line the remembered end cuts may begin before the window: then the
    // file is read from its start to find where that line begins.
    if (from > 0 && lineStartOf(window, shown) == 0) {
        window = readFrom(0);
        return {Kind::Appended, newLinesFrom(window, static_cast<std::size_t>(seen->size))};
    }
    return {Kind::Appended, newLinesFrom(window, shown)};
}

void addShownLog(ShownNewLines& out, const std::optional<LookRecord>& seen, const std::string& path,
                 std::string_view cleaned, std::size_t firstLine, std::size_t lines) {
    const FileNewPart part = newPartOfFile(seen, path);
    NewLines add;
    switch (part.kind) {
    case NewPart::Kind::Unchanged:
        return;
    case NewPart::Kind::Appended:
        add = part.appended;
        add.lines = std::min(add.lines, lines);
        break;
    case NewPart::Kind::Unseen:
    case NewPart::Kind::Replaced:
        add = summarizeCleaned(cleaned, lines);
        break;
    }
    if (add.lines > 0)
        out.ranges.emplace_back(firstLine + lines - add.lines, firstLine + lines);
    out.total.lines += add.lines;
    out.total.sales += add.sales;
    out.total.credits += add.credits;
}

std::string newSalesNote(const NewLines& lines, std::string_view separator) {
    if (lines.sales == 0 && lines.credits == 0)
        return "Keine neuen Verk\u00e4ufe";
    const std::string credits =
        moneyNumber(static_cast<long double>(lines.credits), separator) + " Credits";
    if (lines.sales == 1)
        return "1 neuer Verkauf, " + credits;
    return std::to_string(lines.sales) + " neue Verk\u00e4ufe, " + credits;
}

} // namespace tarnvik::shoplog
