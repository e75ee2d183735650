// SPDX-License-Identifier: GPL-3.0-or-later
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

// One read of up to `count` bytes at `at`, again when a signal cut it short;
// 0 at the file's end. A failed read raises the file's open error.
std::size_t readSome(int fd, char* into, std::size_t count, std::uint64_t at,
                     const std::string& path) {
    for (;;) {
        const long long n = native::pread(fd, into, count, at);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw cannotOpen(path, errno);
    }
}

// Reads up to `count` bytes at `start`; fewer when the file shrank meanwhile,
// and what was read is then its end.
std::string readAt(int fd, std::uint64_t start, std::size_t count, const std::string& path) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const std::size_t n = readSome(fd, bytes.data() + got, count - got, start + got, path);
        if (n == 0)
            break;
        got += n;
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

namespace {

// Where the last CR or LF in [0, end) of the file is, read backwards in
// blocks; nothing when there is none.
std::optional<std::uint64_t> lastLineBreakBefore(int fd, std::uint64_t end, std::size_t blockSize,
                                                 const std::string& path) {
    while (end > 0) {
        const std::uint64_t start = end - std::min<std::uint64_t>(end, blockSize);
        const std::string block = readAt(fd, start, static_cast<std::size_t>(end - start), path);
        for (std::size_t i = block.size(); i > 0; --i)
            if (block[i - 1] == '\n' || block[i - 1] == '\r')
                return start + i - 1;
        if (block.size() < end - start)
            break; // the file shrank meanwhile
        end = start;
    }
    return std::nullopt;
}

// Whether [0, end) of the file holds a NUL byte, read in blocks.
bool holdsNul(int fd, std::uint64_t end, std::size_t blockSize, const std::string& path) {
    std::string block(blockSize, '\0');
    for (std::uint64_t at = 0; at < end;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, blockSize));
        const std::size_t n = readSome(fd, block.data(), want, at, path);
        if (n == 0)
            break;
        if (std::memchr(block.data(), '\0', n))
            return true;
        at += n;
    }
    return false;
}

// The cleaned lines of the file's bytes [lineStart, size), read in blocks and
// summed line by line, so that only one block and one unfinished line are
// held at a time. The text ends at its first NUL byte; a NUL at or before
// `shownEnd` ends it before the new part, which then has no lines.
NewLines linesOfRange(int fd, std::uint64_t lineStart, std::uint64_t size, std::uint64_t shownEnd,
                      std::size_t blockSize, const std::string& path) {
    NewLines out;
    std::string held; // the unfinished line, then the block read after it
    CleanedLog cleaned;
    const auto clean = [&](std::size_t count) {
        cleaned.text.clear();
        cleaned.lines = 0;
        appendCleanedLog(std::string_view(held).substr(0, count), cleaned);
        const NewLines part = summarizeCleaned(cleaned.text, cleaned.lines);
        out.lines += part.lines;
        out.sales += part.sales;
        out.credits += part.credits;
        held.erase(0, count);
    };
    for (std::uint64_t at = lineStart; at < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, blockSize));
        const std::size_t before = held.size();
        held.resize(before + want);
        const std::size_t n = readSome(fd, held.data() + before, want, at, path);
        held.resize(before + n);
        if (n == 0)
            break; // the file shrank meanwhile: what was read is its end
        if (const void* nul = std::memchr(held.data() + before, '\0', n)) {
            const auto cut = static_cast<std::size_t>(static_cast<const char*>(nul) - held.data());
            if (at + (cut - before) <= shownEnd)
                return {};
            held.resize(cut);
            break;
        }
        at += n;
        // The complete lines so far. A CR at the very end may be the first
        // half of a CR LF, so it waits for the next block.
        std::size_t search = held.size();
        if (at < size && held.back() == '\r')
            --search;
        // The held part before the block is one unfinished line, perhaps with
        // a CR held back at its end.
        const std::size_t first = before > 0 ? before - 1 : 0;
        const std::size_t found =
            std::string_view(held).substr(first, search - first).find_last_of("\r\n");
        const std::size_t lastBreak = found == std::string_view::npos ? found : first + found;
        if (lastBreak != std::string_view::npos)
            clean(lastBreak + 1);
    }
    clean(held.size()); // the last line, which needs no line break
    return out;
}

} // namespace

FileNewPart newPartOfFile(const std::optional<LookRecord>& seen, const std::string& path,
                          std::size_t blockSize) {
    using Kind = NewPart::Kind;
    if (!seen)
        return {Kind::Unseen, {}};
    blockSize = std::max<std::size_t>(blockSize, 1);
    const LookFile file(path);
    if (file.missing())
        return {seen->size == 0 ? Kind::Unchanged : Kind::Replaced, {}};
    const int fd = file.fd;
    const std::uint64_t size = file.size;
    if (seen->size > size)
        return {Kind::Replaced, {}};

    // First the remembered tail alone, with one byte before it (so that a
    // line break just before it shows) and the first new byte (so that a CR
    // LF across the remembered end shows): a log whose tail changed is
    // replaced however large it has grown, and nothing more is read.
    const std::uint64_t start = seen->size - std::min<std::uint64_t>(seen->size, LookTailBytes);
    const std::uint64_t from = start > 0 ? start - 1 : 0;
    const std::uint64_t to = std::min(size, seen->size + 1);
    const std::string window = readAt(fd, from, static_cast<std::size_t>(to - from), path);
    const auto tail = static_cast<std::size_t>(start - from);
    const auto shown = static_cast<std::size_t>(seen->size - from);
    if (window.size() < shown ||
        lookChecksum(std::string_view(window).substr(tail, shown - tail)) != seen->tailSum)
        return {Kind::Replaced, {}};
    if (size == seen->size || window.size() == shown)
        return {Kind::Unchanged, {}};

    // The view's text ends at the first NUL byte: one before the remembered
    // end leaves nothing new to show.
    if (std::memchr(window.data(), '\0', shown))
        return {Kind::Appended, {}};
    // The line the remembered end cuts is new as a whole; it may begin before
    // the window.
    std::uint64_t lineStart = from + lineStartOf(window, shown);
    if (lineStart == from && from > 0) {
        const std::optional<std::uint64_t> lineBreak =
            lastLineBreakBefore(fd, from, blockSize, path);
        lineStart = lineBreak ? *lineBreak + 1 : 0;
    }
    const std::uint64_t checked = std::min(lineStart, from);
    try {
        const NewLines lines = linesOfRange(fd, lineStart, size, seen->size, blockSize, path);
        // Only new lines need the rest of the log before them checked for a
        // NUL byte that ends the text earlier.
        if (lines == NewLines{} || !holdsNul(fd, checked, blockSize, path))
            return {Kind::Appended, lines};
    } catch (const Error&) {
        // An amount out of range counts only where the view shows it.
        if (!holdsNul(fd, checked, blockSize, path))
            throw;
    }
    return {Kind::Appended, {}};
}

void addShownLog(ShownNewLines& out, const std::optional<LookRecord>& seen, const std::string& path,
                 std::string_view cleaned, std::size_t firstLine, std::size_t lines,
                 const std::optional<SaleTotals>& totals) {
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
        if (totals)
            add = NewLines{lines, totals->sales, totals->sum};
        else
            add = summarizeCleaned(cleaned, lines);
        break;
    }
    if (add.lines > 0)
        out.ranges.emplace_back(firstLine + lines - add.lines, firstLine + lines);
    out.total.lines += add.lines;
    out.total.sales += add.sales;
    out.total.credits += add.credits;
}

NewSales salesOfLastLines(std::string_view cleaned, std::size_t newLines) {
    NewSales out;
    if (newLines == 0)
        return out;
    // Back over the new lines from the end, so that a '\n' joining this text
    // to lines before it is no line of its own.
    std::size_t start = cleaned.size() + 1; // as if a '\n' followed the text
    for (std::size_t k = 0; k < newLines && start > 0; ++k) {
        const std::size_t lineBreak =
            start >= 2 ? cleaned.rfind('\n', start - 2) : std::string_view::npos;
        start = lineBreak == std::string_view::npos ? 0 : lineBreak + 1;
    }
    for (std::size_t at = start; at <= cleaned.size();) {
        std::size_t end = cleaned.find('\n', at);
        if (end == std::string_view::npos)
            end = cleaned.size();
        const std::string_view line = cleaned.substr(at, end - at);
        const SaleTotals sale = sumAndCountAmounts(line);
        if (sale.sales > 0) {
            if (out.sales == 0)
                out.firstSale = std::string(line);
            out.sales += sale.sales;
            out.credits += sale.sum;
        }
        at = end + 1;
    }
    return out;
}

NewSales newSalesOfShownLog(const std::optional<LookRecord>& seen, const std::string& path,
                            std::string_view cleaned, std::size_t lines) {
    const FileNewPart part = newPartOfFile(seen, path);
    switch (part.kind) {
    case NewPart::Kind::Unchanged:
        return {};
    case NewPart::Kind::Appended:
        return salesOfLastLines(cleaned, std::min(part.appended.lines, lines));
    case NewPart::Kind::Unseen:
    case NewPart::Kind::Replaced:
        break;
    }
    return salesOfLastLines(cleaned, lines);
}

void addNewSales(NewSales& total, const NewSales& more) {
    if (total.sales == 0 && more.sales > 0)
        total.firstSale = more.firstSale;
    total.sales += more.sales;
    total.credits += more.credits;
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
