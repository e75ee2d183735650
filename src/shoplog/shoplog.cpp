#include "shoplog/shoplog.h"

#include "platform/errors.h"
#include "platform/memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/native_io.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <immintrin.h>
#define TARNVIK_VECTOR_SCAN 1
#define TARNVIK_AVX2 __attribute__((target("avx2,popcnt")))
#endif

namespace tarnvik::shoplog {

namespace {

// ---------------------------------------------------------------------------
// Files

// One read(), repeated when a signal interrupts it; 0 at the end of the file.
std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& path) {
    for (;;) {
        const long long got = native::read(fd, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw cannotOpen(path, errno);
    }
}

// An open file for reading, closed when it goes out of scope.
class InputFile {
  public:
    // Only a regular file is read. The open does not wait (a pipe without a
    // writer would hold it forever) and the type is checked on the open file,
    // so a pipe, socket or device is refused before anything is read from it.
    explicit InputFile(const std::string& path) : path_(path) {
        fd_ = native::open(path, O_RDONLY | native::OpenClosedOnExec | native::OpenNoTerminal |
                                     native::OpenNonBlocking);
        if (fd_ < 0)
            throw cannotOpen(path, errno);
        native::Stat info{};
        if (native::fstat(fd_, info) != 0)
            fail(path, std::strerror(errno));
        if (native::isFolder(info))
            fail(path, std::strerror(EISDIR));
        if (!native::isRegular(info))
            fail(path, NotRegularFile);
#ifndef _WIN32
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0)
            fail(path, std::strerror(errno));
#endif
        if (info.st_size > 0)
            size_ = static_cast<std::size_t>(info.st_size);
    }
    ~InputFile() {
        native::close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The size the file had when it was opened; 0 when it has none.
    std::size_t size() const {
        return size_;
    }
    std::size_t read(char* buffer, std::size_t size) {
        return readSome(fd_, buffer, size, path_);
    }

  private:
    [[noreturn]] void fail(const std::string& path, const char* reason) {
        const Error error = cannotOpen(path, reason);
        native::close(fd_);
        throw error;
    }

    const std::string& path_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

void adviseHugePages(std::string& buffer) {
    tarnvik::adviseHugePages(buffer.data(), buffer.capacity());
}

// The buffer grows at least by doubling, so joining many files ("Alle")
// copies the text so far only a few times, not once per file.
void reserveFor(std::string& text, std::size_t bytes) {
    if (text.capacity() - text.size() <= bytes) {
        text.reserve(std::max(text.size() + bytes + 1, 2 * text.capacity()));
        adviseHugePages(text);
    }
}

// Puts `out` back as it was when an error stops the reading of a file.
class RestoreOnError {
  public:
    explicit RestoreOnError(CleanedLog& out)
        : out_(out), size_(out.text.size()), lines_(out.lines) {}
    ~RestoreOnError() {
        if (!done_) {
            out_.text.resize(size_);
            out_.lines = lines_;
        }
    }
    RestoreOnError(const RestoreOnError&) = delete;
    RestoreOnError& operator=(const RestoreOnError&) = delete;
    void done() { done_ = true; }

  private:
    CleanedLog& out_;
    std::size_t size_;
    std::size_t lines_;
    bool done_ = false;
};

// ---------------------------------------------------------------------------
// Scans
//
// Every scan level has the same searches; the cleaning and the sum are
// templates over the level, made once per level and chosen at the call.

// Where a line ends (at CR, LF, the NUL that ends the text, or the end of what
// was scanned) and what the cleaning needs to know of its '<' bytes.
struct LineScan {
    const char* end;
    std::size_t lts;    // number of '<'
    const char* lastLt; // the last '<', if any
};

struct PlainLevel : detail::PlainScan {
    static LineScan scanLine(const char* p, const char* end, std::size_t lts = 0,
                             const char* lastLt = nullptr) noexcept {
        for (; p != end; ++p) {
            const char c = *p;
            if (c == '\r' || c == '\n' || c == '\0')
                break;
            if (c == '<') {
                ++lts;
                lastLt = p;
            }
        }
        return {p, lts, lastLt};
    }
};

#if defined(TARNVIK_VECTOR_SCAN)

inline unsigned bitMask(__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}

inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The highest set bit of a non-zero mask.
inline unsigned highestBit(unsigned mask) {
    return 31u - static_cast<unsigned>(__builtin_clz(mask));
}

struct Sse2Level {
    static LineScan scanLine(const char* p, const char* end, std::size_t lts = 0,
                             const char* lastLt = nullptr) noexcept {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i nul = _mm_setzero_si128();
        const __m128i lt = _mm_set1_epi8('<');
        for (; end - p >= 16; p += 16) {
            const __m128i v = load16(p);
            const unsigned breaks =
                bitMask(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                     _mm_cmpeq_epi8(v, nul)));
            unsigned lts16 = bitMask(_mm_cmpeq_epi8(v, lt));
            if (breaks != 0)
                lts16 &= (1u << __builtin_ctz(breaks)) - 1u;
            if (lts16 != 0) {
                lts += static_cast<std::size_t>(__builtin_popcount(lts16));
                lastLt = p + highestBit(lts16);
            }
            if (breaks != 0)
                return {p + __builtin_ctz(breaks), lts, lastLt};
        }
        return PlainLevel::scanLine(p, end, lts, lastLt);
    }

    // Candidates are positions with 'f' and, three further on, ' '.
    static const char* findSale(const char* p, const char* last) noexcept {
        const __m128i f = _mm_set1_epi8('f');
        const __m128i space = _mm_set1_epi8(' ');
        for (; last - p >= 16 + 4; p += 16) {
            unsigned m = bitMask(
                _mm_and_si128(_mm_cmpeq_epi8(load16(p), f), _mm_cmpeq_epi8(load16(p + 3), space)));
            for (; m != 0; m &= m - 1) {
                const char* c = p + __builtin_ctz(m);
                if (c[1] == 'o' && c[2] == 'r' && detail::isDigit(c[4]))
                    return c;
            }
        }
        return PlainLevel::findSale(p, last);
    }

    // Two mask bits per code unit; the low one of each is kept.
    static const char16_t* findSale(const char16_t* p, const char16_t* last) noexcept {
        const __m128i f = _mm_set1_epi16(u'f');
        const __m128i space = _mm_set1_epi16(u' ');
        for (; last - p >= 8 + 4; p += 8) {
            unsigned m = bitMask(_mm_and_si128(_mm_cmpeq_epi16(load16(p), f),
                                               _mm_cmpeq_epi16(load16(p + 3), space))) &
                         0x5555u;
            for (; m != 0; m &= m - 1) {
                const char16_t* c = p + __builtin_ctz(m) / 2;
                if (c[1] == u'o' && c[2] == u'r' && detail::isDigit(c[4]))
                    return c;
            }
        }
        return PlainLevel::findSale(p, last);
    }

    static const char* findLineEnd(const char* p, const char* last) noexcept {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        for (; last - p >= 16; p += 16) {
            const __m128i v = load16(p);
            const unsigned m = bitMask(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
            if (m != 0)
                return p + __builtin_ctz(m);
        }
        return PlainLevel::findLineEnd(p, last);
    }

    static const char16_t* findLineEnd(const char16_t* p, const char16_t* last) noexcept {
        const __m128i cr = _mm_set1_epi16(u'\r');
        const __m128i lf = _mm_set1_epi16(u'\n');
        for (; last - p >= 8; p += 8) {
            const __m128i v = load16(p);
            const unsigned m =
                bitMask(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)));
            if (m != 0)
                return p + __builtin_ctz(m) / 2;
        }
        return PlainLevel::findLineEnd(p, last);
    }
};

// The same searches 32 bytes at a time, for processors with AVX2; their tails
// go through the 16-byte searches.
struct Avx2Level {
    TARNVIK_AVX2 static __m256i load32(const void* p) {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }

    TARNVIK_AVX2 static unsigned bitMask32(__m256i bytes) {
        return static_cast<unsigned>(_mm256_movemask_epi8(bytes));
    }

    TARNVIK_AVX2 static LineScan scanLine(const char* p, const char* end) noexcept {
        const __m256i cr = _mm256_set1_epi8('\r');
        const __m256i lf = _mm256_set1_epi8('\n');
        const __m256i nul = _mm256_setzero_si256();
        const __m256i lt = _mm256_set1_epi8('<');
        std::size_t lts = 0;
        const char* lastLt = nullptr;
        for (; end - p >= 32; p += 32) {
            const __m256i v = load32(p);
            const unsigned breaks = bitMask32(
                _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf)),
                                _mm256_cmpeq_epi8(v, nul)));
            unsigned lts32 = bitMask32(_mm256_cmpeq_epi8(v, lt));
            if (breaks != 0) // only the '<' before the break
                lts32 &= (1u << __builtin_ctz(breaks)) - 1u;
            if (lts32 != 0) {
                lts += static_cast<std::size_t>(__builtin_popcount(lts32));
                lastLt = p + highestBit(lts32);
            }
            if (breaks != 0)
                return {p + __builtin_ctz(breaks), lts, lastLt};
        }
        return Sse2Level::scanLine(p, end, lts, lastLt);
    }

    TARNVIK_AVX2 static const char* findSale(const char* p, const char* last) noexcept {
        const __m256i f = _mm256_set1_epi8('f');
        const __m256i space = _mm256_set1_epi8(' ');
        for (; last - p >= 32 + 4; p += 32) {
            unsigned m = bitMask32(_mm256_and_si256(_mm256_cmpeq_epi8(load32(p), f),
                                                    _mm256_cmpeq_epi8(load32(p + 3), space)));
            for (; m != 0; m &= m - 1) {
                const char* c = p + __builtin_ctz(m);
                if (c[1] == 'o' && c[2] == 'r' && detail::isDigit(c[4]))
                    return c;
            }
        }
        return Sse2Level::findSale(p, last);
    }

    TARNVIK_AVX2 static const char16_t* findSale(const char16_t* p, const char16_t* last) noexcept {
        const __m256i f = _mm256_set1_epi16(u'f');
        const __m256i space = _mm256_set1_epi16(u' ');
        for (; last - p >= 16 + 4; p += 16) {
            unsigned m = bitMask32(_mm256_and_si256(_mm256_cmpeq_epi16(load32(p), f),
                                                    _mm256_cmpeq_epi16(load32(p + 3), space))) &
                         0x55555555u;
            for (; m != 0; m &= m - 1) {
                const char16_t* c = p + __builtin_ctz(m) / 2;
                if (c[1] == u'o' && c[2] == u'r' && detail::isDigit(c[4]))
                    return c;
            }
        }
        return Sse2Level::findSale(p, last);
    }

    TARNVIK_AVX2 static const char* findLineEnd(const char* p, const char* last) noexcept {
        const __m256i cr = _mm256_set1_epi8('\r');
        const __m256i lf = _mm256_set1_epi8('\n');
        for (; last - p >= 32; p += 32) {
            const __m256i v = load32(p);
            const unsigned m =
                bitMask32(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf)));
            if (m != 0)
                return p + __builtin_ctz(m);
        }
        return Sse2Level::findLineEnd(p, last);
    }

    TARNVIK_AVX2 static const char16_t* findLineEnd(const char16_t* p,
                                                    const char16_t* last) noexcept {
        const __m256i cr = _mm256_set1_epi16(u'\r');
        const __m256i lf = _mm256_set1_epi16(u'\n');
        for (; last - p >= 16; p += 16) {
            const __m256i v = load32(p);
            const unsigned m =
                bitMask32(_mm256_or_si256(_mm256_cmpeq_epi16(v, cr), _mm256_cmpeq_epi16(v, lf)));
            if (m != 0)
                return p + __builtin_ctz(m) / 2;
        }
        return Sse2Level::findLineEnd(p, last);
    }
};

#endif // TARNVIK_VECTOR_SCAN

detail::ScanLevel widestScanLevel() noexcept {
#if defined(TARNVIK_VECTOR_SCAN)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
        return detail::ScanLevel::Avx2;
    return detail::ScanLevel::Sse2;
#else
    return detail::ScanLevel::Plain;
#endif
}

std::atomic<detail::ScanLevel>& currentScanLevel() noexcept {
    static std::atomic<detail::ScanLevel> level{widestScanLevel()};
    return level;
}

// ---------------------------------------------------------------------------
// Cleaning

inline bool startsWith(const char* p, std::string_view tag) noexcept {
    return std::memcmp(p, tag.data(), tag.size()) == 0;
}

// The position of the next "</div>" in text[from, to), or `to`.
std::size_t findCloseTag(const char* text, std::size_t from, std::size_t to) noexcept {
    while (to - from >= CloseTag.size()) {
        const void* lt = std::memchr(text + from, '<', to - from - (CloseTag.size() - 1));
        if (!lt)
            break;
        from = static_cast<std::size_t>(static_cast<const char*>(lt) - text);
        if (startsWith(text + from, CloseTag))
            return from;
        ++from;
    }
    return to;
}

// Cleans one line the plain way: its text with every "<div indent=wrapped>"
// deleted is copied behind a separator and then cut in place at every
// "</div>" of that copy, so a "</div>" that only forms through a deletion is
// found too.
void cleanLineByCopy(std::string_view line, CleanedLog& out) {
    std::string& text = out.text;
    const std::size_t lineBegin = text.size();
    if (out.lines > 0)
        text.push_back('\n');
    const std::size_t pieceBegin = text.size();
    std::size_t from = 0;
    for (std::size_t at; (at = line.find(WrappedTag, from)) != std::string_view::npos;
         from = at + WrappedTag.size())
        text.append(line.substr(from, at - from));
    text.append(line.substr(from));

    char* const base = text.data();
    const std::size_t lineEnd = text.size();
    std::size_t read = pieceBegin;
    std::size_t write = pieceBegin;
    std::size_t pieces = 0;
    for (std::size_t at = findCloseTag(base, read, lineEnd); at != lineEnd;
         at = findCloseTag(base, read, lineEnd)) {
        const std::size_t length = at - read;
        if (write != read)
            std::memmove(base + write, base + read, length);
        write += length;
        base[write++] = '\n';
        read = at + CloseTag.size();
        ++pieces;
    }
    text.resize(pieces == 0 ? lineBegin : write - 1);
    out.lines += pieces;
}

// Cleans one line straight from the file bytes. A "</div>" in the bytes is a
// cut in the cleaned line too, as a deletion inside it would need a '<' in
// it. Only a "<div indent=wrapped>" that starts within five bytes after a
// kept '<' can join text into a new "</div>"; such a line goes to
// cleanLineByCopy instead.
void cleanLine(const char* const p, const char* const lineEnd, CleanedLog& out) {
    std::string& text = out.text;
    const std::size_t lineBegin = text.size();
    const std::size_t linesBefore = out.lines;
    // Each piece is written behind a separator; the last piece of the line is
    // written too and taken back at the end.
    std::size_t pieceBegin = lineBegin;
    if (out.lines > 0)
        text.push_back('\n');
    const char* segment = p;
    const char* keptLt = nullptr;
    for (const char* q = p;;) {
        q = static_cast<const char*>(std::memchr(q, '<', static_cast<std::size_t>(lineEnd - q)));
        if (!q)
            break;
        const auto left = static_cast<std::size_t>(lineEnd - q);
        if (left >= WrappedTag.size() && startsWith(q, WrappedTag)) {
            if (keptLt && q - keptLt < static_cast<std::ptrdiff_t>(CloseTag.size())) {
                text.resize(lineBegin);
                out.lines = linesBefore;
                cleanLineByCopy(std::string_view(p, static_cast<std::size_t>(lineEnd - p)), out);
                return;
            }
            text.append(segment, static_cast<std::size_t>(q - segment));
            q += WrappedTag.size();
            segment = q;
        } else if (left >= CloseTag.size() && startsWith(q, CloseTag)) {
            text.append(segment, static_cast<std::size_t>(q - segment));
            ++out.lines;
            pieceBegin = text.size();
            text.push_back('\n');
            q += CloseTag.size();
            segment = q;
        } else {
            keptLt = q;
            ++q;
        }
    }
    text.resize(pieceBegin);
}

struct CleanResult {
    const char* rest; // where the text not yet cleaned begins
    bool ended;       // a NUL ended the text
};

// Cleans the lines of [p, end) into `out`. Unless `final`, the text goes on
// after `end`: a line whose end is not in sight, or that ends in a CR that may
// be half of a CR LF, is left for the next call and its start returned.
template <class Level>
[[gnu::always_inline]] inline CleanResult cleanLinesWith(const char* p, const char* const end,
                                                         bool final, CleanedLog& out) {
    while (p != end) {
        const LineScan line = Level::scanLine(p, end);
        const char* q = line.end;
        if (!final && (q == end || (*q == '\r' && end - q == 1)))
            return {p, false};
        const auto length = static_cast<std::size_t>(q - p);
        if (line.lts == 2 && length >= WrappedTag.size() + CloseTag.size() &&
            line.lastLt == q - CloseTag.size() && startsWith(p, WrappedTag) &&
            startsWith(line.lastLt, CloseTag)) {
            // The game's own form, "<div indent=wrapped>entry</div>": the
            // entry is the one piece.
            if (out.lines > 0)
                out.text.push_back('\n');
            out.text.append(p + WrappedTag.size(), length - WrappedTag.size() - CloseTag.size());
            ++out.lines;
        } else if (line.lts != 0) {
            cleanLine(p, q, out);
        } // a line without '<' has no "</div>" and adds nothing
        if (q == end)
            break;
        if (*q == '\0')
            return {q, true};
        // CR LF is one break.
        if (*q == '\r' && end - q >= 2 && q[1] == '\n')
            ++q;
        p = q + 1;
    }
    return {end, false};
}

CleanResult cleanLinesPlain(const char* p, const char* end, bool final, CleanedLog& out) {
    return cleanLinesWith<PlainLevel>(p, end, final, out);
}

#if defined(TARNVIK_VECTOR_SCAN)
CleanResult cleanLinesSse2(const char* p, const char* end, bool final, CleanedLog& out) {
    return cleanLinesWith<Sse2Level>(p, end, final, out);
}

TARNVIK_AVX2 CleanResult cleanLinesAvx2(const char* p, const char* end, bool final,
                                        CleanedLog& out) {
    return cleanLinesWith<Avx2Level>(p, end, final, out);
}

template <class CharT>
TARNVIK_AVX2 std::int64_t sumSalesAvx2(const CharT* first, const CharT* last,
                                       std::size_t* sales = nullptr) {
    return detail::sumSales<Avx2Level>(first, last, sales);
}
#endif

CleanResult cleanLines(const char* p, const char* end, bool final, CleanedLog& out) {
    switch (currentScanLevel().load(std::memory_order_relaxed)) {
#if defined(TARNVIK_VECTOR_SCAN)
    case detail::ScanLevel::Avx2:
        return cleanLinesAvx2(p, end, final, out);
    case detail::ScanLevel::Sse2:
        return cleanLinesSse2(p, end, final, out);
#endif
    default:
        return cleanLinesPlain(p, end, final, out);
    }
}

template <class CharT>
std::int64_t sumSalesAtLevel(const CharT* first, const CharT* last, std::size_t* sales = nullptr) {
    switch (currentScanLevel().load(std::memory_order_relaxed)) {
#if defined(TARNVIK_VECTOR_SCAN)
    case detail::ScanLevel::Avx2:
        return sumSalesAvx2(first, last, sales);
    case detail::ScanLevel::Sse2:
        return detail::sumSales<Sse2Level>(first, last, sales);
#endif
    default:
        return detail::sumSales<detail::PlainScan>(first, last, sales);
    }
}

} // namespace

Error cannotOpen(const std::string& path, const char* reason) {
    return Error("Cannot open file \"" + path + "\". " + reason);
}

Error cannotOpen(const std::string& path, int error) {
    return cannotOpen(path, std::strerror(error));
}

std::string readLogFile(const std::string& path) {
    InputFile file(path);
    // Sized from the file, read with one loop; a file that grows meanwhile
    // still gets read to its end.
    std::string bytes;
    if (file.size() > 0) {
        bytes.reserve(file.size());
        adviseHugePages(bytes);
        bytes.resize(file.size());
    }
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // At the expected end: look for more before growing the buffer.
            char more[65536];
            const std::size_t got = file.read(more, sizeof more);
            if (got == 0)
                break;
            bytes.append(more, got);
            filled = bytes.size();
            bytes.resize(bytes.capacity());
            continue;
        }
        const std::size_t got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

void appendCleanedLog(std::string_view fileBytes, CleanedLog& out) {
    if (fileBytes.empty())
        return;
    reserveFor(out.text, fileBytes.size());
    cleanLines(fileBytes.data(), fileBytes.data() + fileBytes.size(), true, out);
}

void appendCleanedLogFile(const std::string& path, CleanedLog& out, std::size_t blockSize) {
    InputFile file(path);
    RestoreOnError restore(out);
    if (file.size() > 0)
        reserveFor(out.text, file.size());

    // Clean each block's complete lines at once; the unfinished line at a
    // block's end moves to the front and is cleaned with the next block.
    std::string block(blockSize > 0 ? blockSize : 1, '\0');
    std::size_t held = 0;
    for (;;) {
        if (held == block.size())
            block.resize(block.size() * 2); // one line longer than the block
        const std::size_t got = file.read(block.data() + held, block.size() - held);
        const char* const begin = block.data();
        const char* const end = begin + held + got;
        const CleanResult result = cleanLines(begin, end, got == 0, out);
        if (result.ended || got == 0)
            break;
        held = static_cast<std::size_t>(end - result.rest);
        std::memmove(block.data(), result.rest, held);
    }
    restore.done();
}

void reserveForLogFiles(const std::vector<std::string>& paths, CleanedLog& out) {
    std::size_t bytes = 0;
    for (const std::string& path : paths) {
        try {
            bytes += InputFile(path).size();
        } catch (const Error&) {
            // Left to the reading, which reports it.
        }
    }
    if (bytes > 0)
        reserveFor(out.text, bytes);
}

void decodeCp1252(std::string_view in, char16_t* out) {
    // 0x80 to 0x9F; every other byte is the code point of the same value.
    static constexpr char16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    const auto decode = [](const char* from, const char* to, char16_t* into) {
        for (; from != to; ++from, ++into) {
            const auto byte = static_cast<unsigned char>(*from);
            *into = (byte & 0xE0) == 0x80 ? High[byte - 0x80] : static_cast<char16_t>(byte);
        }
    };
    const char* p = in.data();
    const char* const end = p + in.size();
#if defined(TARNVIK_VECTOR_SCAN)
    // A block without a byte from 0x80 to 0x9F is widened as it is.
    const __m128i zero = _mm_setzero_si128();
    const __m128i topThree = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i c1 = _mm_set1_epi8(static_cast<char>(0x80));
    for (; end - p >= 16; p += 16, out += 16) {
        const __m128i v = load16(p);
        if (bitMask(_mm_cmpeq_epi8(_mm_and_si128(v, topThree), c1)) != 0) {
            decode(p, p + 16, out);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
        }
    }
#endif
    decode(p, end, out);
}

namespace detail {

ScanLevel scanLevel() noexcept {
    return currentScanLevel().load(std::memory_order_relaxed);
}

void setScanLevel(ScanLevel level) noexcept {
    const ScanLevel widest = widestScanLevel();
    currentScanLevel().store(level < widest ? level : widest, std::memory_order_relaxed);
}

std::int64_t sumSalesScanned(const char* first, const char* last) {
    return sumSalesAtLevel(first, last);
}

std::int64_t sumSalesScanned(const char16_t* first, const char16_t* last) {
    return sumSalesAtLevel(first, last);
}

std::int64_t sumSalesScanned(const char* first, const char* last, std::size_t& sales) {
    return sumSalesAtLevel(first, last, &sales);
}

void throwAmountOutOfRange(std::string digits) {
    throw conversionError(digits);
}

} // namespace detail

} // namespace tarnvik::shoplog
