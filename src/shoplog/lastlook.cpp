#include "shoplog/lastlook.h"

#include "gamedata/gamedata.h"
#include "platform/errors.h"
#include "shoplog/shoplog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/native_io.h"

namespace tarnvik::shoplog {

namespace {

Error cannotOpen(const std::string& path, int error) {
    return Error("Cannot open file \"" + path + "\". " + std::strerror(error));
}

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
    // Without blocking: a pipe opened for reading would wait for a writer.
    const int fd =
        native::open(path, O_RDONLY | native::OpenNonBlocking | native::OpenClosedOnExec);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR) // EISDIR: Windows
            return lookAt({});
        throw cannotOpen(path, errno);
    }
    struct Closer {
        int fd;
        ~Closer() { native::close(fd); }
    } closer{fd};
    native::Stat info{};
    if (native::fstat(fd, info) != 0)
        throw cannotOpen(path, errno);
    if (!native::isRegular(info) || info.st_size <= 0)
        return lookAt({});
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, LookTailBytes));
    const std::uint64_t start = size - want;
    std::string tail(want, '\0');
    std::size_t got = 0;
    while (got < want) {
        const long long n = native::pread(fd, tail.data() + got, want - got, start + got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw cannotOpen(path, errno);
        }
        if (n == 0)
            break; // the file shrank meanwhile: what was read is its end
        got += static_cast<std::size_t>(n);
    }
    tail.resize(got);
    return {start + got, lookChecksum(tail)};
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

    NewLines out;
    out.lines = cleaned.lines;
    out.credits = sumAmounts(std::string_view(cleaned.text));
    // A line with an amount is one sale; only its first amount counts.
    const char* p = cleaned.text.data();
    const char* const end = p + cleaned.text.size();
    while (p != end) {
        const char* sale = detail::PlainScan::findSale(p, end);
        if (sale == end)
            break;
        ++out.sales;
        p = detail::PlainScan::findLineEnd(sale, end);
        if (p != end)
            ++p;
    }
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
    return key;
}

NewLines newSinceLastLook(const std::optional<LookRecord>& seen, std::string_view bytes) {
    return newLinesFrom(bytes, findNewPart(seen, bytes).offset);
}

} // namespace tarnvik::shoplog
