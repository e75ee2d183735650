#include "shoplog/shoplog.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnvik::shoplog {

namespace {

// ---------------------------------------------------------------------------
// Reading

Error cannotOpen(const std::string& path, int error) {
    return Error("Cannot open file \"" + path + "\". " + std::strerror(error));
}

// One read(), repeated when a signal interrupts it; 0 at the end of the file.
std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& path) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw cannotOpen(path, errno);
    }
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Logs and the joined log of an account run to many megabytes. Backing such a
// buffer with huge pages before it is first written saves most of the page
// faults, which cost more than the reading and cleaning themselves. Only a
// hint: where the system has no huge pages nothing changes.
void adviseHugePages(std::string& buffer) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
    if (buffer.capacity() < 2 * HugePage)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t last = (begin + buffer.capacity()) & ~(HugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)buffer;
#endif
}

// ---------------------------------------------------------------------------
// Scanning

#if defined(__SSE2__)
inline unsigned bitMask(__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}

inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
#endif

// The next byte in [p, end) that matters to the line cleaning: a line break,
// the NUL that ends the text, or a '<' that may open one of the two tags.
// Returns end when there is none.
inline const char* nextEvent(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = load16(p);
        const unsigned m =
            bitMask(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, cr)),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, nul))));
        if (m != 0)
            return p + __builtin_ctz(m);
        p += 16;
    }
#endif
    for (; p != end; ++p) {
        if (*p == '<' || *p == '\r' || *p == '\n' || *p == '\0')
            return p;
    }
    return end;
}

inline bool startsWith(const char* p, std::string_view tag) noexcept {
    return std::memcmp(p, tag.data(), tag.size()) == 0;
}

// The position of the next "</div>" in text[from, to), or `to`.
inline std::size_t findCloseTag(const char* text, std::size_t from, std::size_t to) noexcept {
    while (to - from >= CloseTag.size()) {
        if (text[from] == '<' && startsWith(text + from, CloseTag))
            return from;
        const void* lt = std::memchr(text + from + 1, '<', to - from - CloseTag.size());
        if (!lt)
            break;
        from = static_cast<std::size_t>(static_cast<const char*>(lt) - text);
    }
    return to;
}

// Cuts the line text[pieceBegin, end of text) at every "</div>" in place: the
// pieces before the last are joined by '\n', the last piece is dropped. No
// "</div>" starts before `searchFrom`. When the line gives no piece at all the
// text goes back to `lineBegin`, which drops the separator written in front of
// it. Returns the number of pieces kept.
std::size_t cutAtCloseTags(std::string& text, std::size_t lineBegin, std::size_t pieceBegin,
                           std::size_t searchFrom) {
    char* const base = text.data();
    const std::size_t lineEnd = text.size();
    std::size_t read = pieceBegin;
    std::size_t write = pieceBegin;
    std::size_t pieces = 0;
    for (std::size_t at = findCloseTag(base, searchFrom, lineEnd); at != lineEnd;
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
    return pieces;
}

// Cleans one whole line the plain way: its text with every
// "<div indent=wrapped>" deleted is copied behind a separator and then cut at
// every "</div>" in that copy, so a "</div>" that only forms through a
// deletion is found too.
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
    out.lines += cutAtCloseTags(text, lineBegin, pieceBegin, pieceBegin);
}

struct CleanResult {
    const char* rest; // where the text not yet cleaned begins
    bool ended;       // a NUL ended the text
};

// Cleans the lines of [p, end) into `out`. Unless `final`, the text goes on
// after `end`: a line whose end is not in sight, that ends in a CR that may be
// half of a CR LF, or that may hold a tag cut off at `end` is left for the
// next call and its start returned.
//
// A line is cleaned straight from the file bytes: a "</div>" there is a cut
// in the cleaned line too, as a deletion inside it would need a '<' in it.
// Only a "<div indent=wrapped>" that starts within five bytes after a '<'
// that is kept can join text into a new "</div>"; such a line is cleaned
// again by cleanLineByCopy.
CleanResult cleanLines(const char* p, const char* const end, bool final, CleanedLog& out) {
    std::string& text = out.text;
    while (p != end) {
        const std::size_t lineBegin = text.size();
        const std::size_t linesBefore = out.lines;
        // Each piece goes behind a separator; the last piece of the line is
        // taken back at its end, so it is written and dropped like the rest.
        std::size_t pieceBegin = lineBegin;
        if (out.lines > 0)
            text.push_back('\n');
        const char* segment = p;
        const char* q = p;
        const char* keptLt = nullptr;
        bool deferred = false;
        bool joined = false;
        for (;;) {
            q = nextEvent(q, end);
            if (q == end || *q != '<')
                break;
            const auto left = static_cast<std::size_t>(end - q);
            if (left < WrappedTag.size() && !final) {
                deferred = true;
                break;
            }
            if (left >= WrappedTag.size() && startsWith(q, WrappedTag)) {
                if (keptLt && q - keptLt < static_cast<std::ptrdiff_t>(CloseTag.size())) {
                    joined = true;
                    break;
                }
                if (q != segment)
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
        if (joined) {
            // Find the line's end for the plain cleaning.
            do
                q = nextEvent(q + 1, end);
            while (q != end && *q == '<');
        }
        if (!final && (deferred || q == end || (*q == '\r' && end - q == 1))) {
            text.resize(lineBegin);
            out.lines = linesBefore;
            return {p, false};
        }
        if (joined) {
            text.resize(lineBegin);
            out.lines = linesBefore;
            cleanLineByCopy(std::string_view(p, static_cast<std::size_t>(q - p)), out);
        } else {
            text.resize(pieceBegin);
        }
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

// Makes room for the text of `bytes` more file bytes: a line never gives more
// text than it has bytes, and each separator stands in for the line break of
// the line before; one more byte covers the separator in front of the first.
void reserveFor(std::string& text, std::size_t bytes) {
    if (text.capacity() - text.size() <= bytes) {
        text.reserve(text.size() + bytes + 1);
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

} // namespace

std::string readLogFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw cannotOpen(path, errno);
    const FileDescriptor file(fd);

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw cannotOpen(path, errno);

    // Sized from the file, read with one loop; a file that grows meanwhile (or
    // one without a size, like a pipe) still gets read to its end.
    std::string bytes;
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        adviseHugePages(bytes);
        bytes.resize(static_cast<std::size_t>(info.st_size));
    }
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // At the expected end: look for more before growing the buffer.
            char more[65536];
            const std::size_t got = readSome(fd, more, sizeof more, path);
            if (got == 0)
                break;
            bytes.append(more, got);
            filled = bytes.size();
            bytes.resize(bytes.capacity());
            continue;
        }
        const std::size_t got = readSome(fd, bytes.data() + filled, bytes.size() - filled, path);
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw cannotOpen(path, errno);
    const FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw cannotOpen(path, errno);
    RestoreOnError restore(out);
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        reserveFor(out.text, static_cast<std::size_t>(info.st_size));

    // Read in blocks that stay in the cache and clean each block's complete
    // lines at once; the unfinished line at a block's end moves to the front
    // and is cleaned with the next block.
    std::string block(blockSize > 0 ? blockSize : 1, '\0');
    std::size_t held = 0;
    for (;;) {
        if (held == block.size())
            block.resize(block.size() * 2); // one line longer than the block
        const std::size_t got = readSome(fd, block.data() + held, block.size() - held, path);
        const char* const begin = block.data();
        const CleanResult result = cleanLines(begin, begin + held + got, got == 0, out);
        if (result.ended || got == 0)
            break;
        held = static_cast<std::size_t>(begin + held + got - result.rest);
        std::memmove(block.data(), result.rest, held);
    }
    restore.done();
}

void decodeCp1252(std::string_view in, char16_t* out) {
    // 0x80 to 0x9F; every other byte is the code point of the same value.
    static constexpr char16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    const char* p = in.data();
    const char* const end = p + in.size();
#if defined(__SSE2__)
    // Blocks without a byte from 0x80 to 0x9F are widened as they are.
    const __m128i zero = _mm_setzero_si128();
    const __m128i topThree = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i c1 = _mm_set1_epi8(static_cast<char>(0x80));
    while (end - p >= 16) {
        const __m128i v = load16(p);
        if (bitMask(_mm_cmpeq_epi8(_mm_and_si128(v, topThree), c1)) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
        p += 16;
        out += 16;
    }
#endif
    for (; p != end; ++p, ++out) {
        const auto byte = static_cast<unsigned char>(*p);
        *out = (byte & 0xE0) == 0x80 ? High[byte - 0x80] : static_cast<char16_t>(byte);
    }
}

namespace detail {

const char* findSale(const char* first, const char* last) noexcept {
    const char* p = first;
#if defined(__SSE2__)
    // Candidates are positions with 'f' and, three further on, ' '; 16 of
    // them per step, the rest is checked one by one.
    const __m128i f = _mm_set1_epi8('f');
    const __m128i space = _mm_set1_epi8(' ');
    while (last - p >= 16 + 4) {
        unsigned m = bitMask(
            _mm_and_si128(_mm_cmpeq_epi8(load16(p), f), _mm_cmpeq_epi8(load16(p + 3), space)));
        while (m != 0) {
            const char* c = p + __builtin_ctz(m);
            if (c[1] == 'o' && c[2] == 'r' && isDigit(c[4]))
                return c;
            m &= m - 1;
        }
        p += 16;
    }
#endif
    return findSale<char>(p, last);
}

const char16_t* findSale(const char16_t* first, const char16_t* last) noexcept {
    const char16_t* p = first;
#if defined(__SSE2__)
    const __m128i f = _mm_set1_epi16(u'f');
    const __m128i space = _mm_set1_epi16(u' ');
    while (last - p >= 8 + 4) {
        // Two mask bits per code unit; keep the low one.
        unsigned m = bitMask(_mm_and_si128(_mm_cmpeq_epi16(load16(p), f),
                                           _mm_cmpeq_epi16(load16(p + 3), space))) &
                     0x5555u;
        while (m != 0) {
            const char16_t* c = p + __builtin_ctz(m) / 2;
            if (c[1] == u'o' && c[2] == u'r' && isDigit(c[4]))
                return c;
            m &= m - 1;
        }
        p += 8;
    }
#endif
    return findSale<char16_t>(p, last);
}

void throwAmountOutOfRange(std::string digits) { throw conversionError(digits); }

} // namespace detail

} // namespace tarnvik::shoplog
