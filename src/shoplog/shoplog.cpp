// SPDX-License-Identifier: GPL-3.0-or-later
#include "shoplog/shoplog.h"
#include "shoplog/lastlook.h"

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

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
            fail(path, native::errorText(errno).c_str());
        if (native::isFolder(info))
            fail(path, std::strerror(EISDIR));
        if (!native::isRegular(info))
            fail(path, NotRegularFile);
        if (native::clearNonBlocking(fd_) != 0)
            fail(path, std::strerror(errno));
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

// The bytes the scans may read and write past the text they are given: the
// cleaning reads its input and writes its output in whole vectors, up to 128
// bytes past the piece it copies.
constexpr std::size_t ScanPad = 128;

// Room for `bytes` more text, the '\n' that joins it to the text before and
// the scans' padding after it. The buffer grows at least by doubling, so
// joining many files ("Alle") copies the text so far only a few times, not
// once per file.
void reserveFor(LogText& text, std::size_t bytes) {
    if (text.capacity() - text.size() <= bytes + ScanPad)
        text.reserve(std::max(text.size() + bytes + ScanPad + 1, 2 * text.capacity()));
}

// Puts `out` back as it was when an error stops the reading of a file.
class RestoreOnError {
  public:
    explicit RestoreOnError(CleanedLog& out)
        : out_(out), size_(out.text.size()), lines_(out.lines), tally_(out.tally) {}
    ~RestoreOnError() {
        if (!done_) {
            out_.text.truncate(size_);
            out_.lines = lines_;
            out_.tally = std::move(tally_);
        }
    }
    RestoreOnError(const RestoreOnError&) = delete;
    RestoreOnError& operator=(const RestoreOnError&) = delete;
    void done() { done_ = true; }

  private:
    CleanedLog& out_;
    std::size_t size_;
    std::size_t lines_;
    SaleTally tally_;
    bool done_ = false;
};

// ---------------------------------------------------------------------------
// Scans
//
// Every scan level has the same searches; the cleaning and the sums are
// templates over the level, made once per level and chosen at the call.
//
// The byte scans look at 64 bytes at a time and give one bit per byte: the
// bits of the bytes the cleaning must look at (line ends, NUL, '<'), and for
// the sums the bits of line ends and of the places a sale may start ('f', ' '
// three bytes on and a digit after it; each is checked for "for "). The work per
// byte is then the same on every log, and the work per line only that of its
// few set bits.

// A sale start at p: "for " directly followed by an ASCII digit.
inline bool isSaleAt(const char* p) noexcept {
    return p[0] == 'f' && p[1] == 'o' && p[2] == 'r' && p[3] == ' ' && detail::isDigit(p[4]);
}

struct PlainLevel : detail::PlainScan {
    // Bits of the bytes at c that are CR, LF, NUL or '<'.
    static std::uint64_t cleanEvents(const char* c) noexcept {
        std::uint64_t m = 0;
        for (unsigned i = 0; i < 64; ++i) {
            const char b = c[i];
            if (b == '\r' || b == '\n' || b == '\0' || b == '<')
                m |= std::uint64_t{1} << i;
        }
        return m;
    }
    // Bits of the line ends (CR, LF) at c and of the places at c where a sale
    // may start (here: the sale starts themselves).
    static void saleEvents(const char* c, std::uint64_t& breaks, std::uint64_t& sales) noexcept {
        breaks = 0;
        sales = 0;
        for (unsigned i = 0; i < 64; ++i) {
            if (c[i] == '\r' || c[i] == '\n')
                breaks |= std::uint64_t{1} << i;
            else if (isSaleAt(c + i))
                sales |= std::uint64_t{1} << i;
        }
    }
    // Writes 32 bytes from `from` to `to`.
    static void copy32(char* to, const char* from) noexcept { std::memcpy(to, from, 32); }
};

#if defined(TARNVIK_VECTOR_SCAN)

inline unsigned bitMask(__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}

inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

struct Sse2Level {
    static unsigned cleanEvents16(const char* c) noexcept {
        const __m128i v = load16(c);
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
        return bitMask(_mm_or_si128(breaks, other));
    }
    static std::uint64_t cleanEvents(const char* c) noexcept {
        return std::uint64_t{cleanEvents16(c)} | (std::uint64_t{cleanEvents16(c + 16)} << 16) |
               (std::uint64_t{cleanEvents16(c + 32)} << 32) |
               (std::uint64_t{cleanEvents16(c + 48)} << 48);
    }

    static void saleEvents16(const char* c, unsigned& breaks, unsigned& sales) noexcept {
        const __m128i v = load16(c);
        breaks = bitMask(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        const __m128i digit = load16(c + 4);
        const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(digit, _mm_set1_epi8('0' - 1)),
                                              _mm_cmpgt_epi8(_mm_set1_epi8('9' + 1), digit));
        const __m128i f = _mm_cmpeq_epi8(v, _mm_set1_epi8('f'));
        const __m128i space = _mm_cmpeq_epi8(load16(c + 3), _mm_set1_epi8(' '));
        sales = bitMask(_mm_and_si128(_mm_and_si128(f, space), isDigit));
    }
    static void saleEvents(const char* c, std::uint64_t& breaks, std::uint64_t& sales) noexcept {
        breaks = 0;
        sales = 0;
        for (unsigned i = 0; i < 64; i += 16) {
            unsigned b, s;
            saleEvents16(c + i, b, s);
            breaks |= std::uint64_t{b} << i;
            sales |= std::uint64_t{s} << i;
        }
    }

    static void copy32(char* to, const char* from) noexcept {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), load16(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), load16(from + 16));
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

// The same scans 32 bytes at a time, for processors with AVX2.
struct Avx2Level {
    TARNVIK_AVX2 static __m256i load32(const void* p) {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }

    TARNVIK_AVX2 static std::uint64_t bitMask32(__m256i bytes) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
    }

    TARNVIK_AVX2 static std::uint64_t cleanEvents32(const char* c) noexcept {
        const __m256i v = load32(c);
        const __m256i breaks = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')),
                                               _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')));
        const __m256i other = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()),
                                              _mm256_cmpeq_epi8(v, _mm256_set1_epi8('<')));
        return bitMask32(_mm256_or_si256(breaks, other));
    }
    TARNVIK_AVX2 static std::uint64_t cleanEvents(const char* c) noexcept {
        return cleanEvents32(c) | (cleanEvents32(c + 32) << 32);
    }

    TARNVIK_AVX2 static void saleEvents32(const char* c, std::uint64_t& breaks,
                                          std::uint64_t& sales) noexcept {
        const __m256i v = load32(c);
        breaks = bitMask32(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')),
                                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))));
        const __m256i digit = load32(c + 4);
        const __m256i isDigit =
            _mm256_and_si256(_mm256_cmpgt_epi8(digit, _mm256_set1_epi8('0' - 1)),
                             _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), digit));
        const __m256i f = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('f'));
        const __m256i space = _mm256_cmpeq_epi8(load32(c + 3), _mm256_set1_epi8(' '));
        sales = bitMask32(_mm256_and_si256(_mm256_and_si256(f, space), isDigit));
    }
    TARNVIK_AVX2 static void saleEvents(const char* c, std::uint64_t& breaks,
                                        std::uint64_t& sales) noexcept {
        std::uint64_t b0, s0, b1, s1;
        saleEvents32(c, b0, s0);
        saleEvents32(c + 32, b1, s1);
        breaks = b0 | (b1 << 32);
        sales = s0 | (s1 << 32);
    }

    TARNVIK_AVX2 static void copy32(char* to, const char* from) noexcept {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), load32(from));
    }

    TARNVIK_AVX2 static const char16_t* findSale(const char16_t* p, const char16_t* last) noexcept {
        const __m256i f = _mm256_set1_epi16(u'f');
        const __m256i space = _mm256_set1_epi16(u' ');
        for (; last - p >= 16 + 4; p += 16) {
            auto m =
                static_cast<unsigned>(bitMask32(_mm256_and_si256(
                    _mm256_cmpeq_epi16(load32(p), f), _mm256_cmpeq_epi16(load32(p + 3), space)))) &
                0x55555555u;
            for (; m != 0; m &= m - 1) {
                const char16_t* c = p + __builtin_ctz(m) / 2;
                if (c[1] == u'o' && c[2] == u'r' && detail::isDigit(c[4]))
                    return c;
            }
        }
        return Sse2Level::findSale(p, last);
    }

    TARNVIK_AVX2 static const char16_t* findLineEnd(const char16_t* p,
                                                    const char16_t* last) noexcept {
        const __m256i cr = _mm256_set1_epi16(u'\r');
        const __m256i lf = _mm256_set1_epi16(u'\n');
        for (; last - p >= 16; p += 16) {
            const __m256i v = load32(p);
            const auto m = static_cast<unsigned>(
                bitMask32(_mm256_or_si256(_mm256_cmpeq_epi16(v, cr), _mm256_cmpeq_epi16(v, lf))));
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
// Sums of byte text

// The sales of some text: the first amount of every line, added up until an
// amount does not fit 32 bits; then the digits of that amount.
struct SaleScan {
    std::int64_t sum = 0;
    std::size_t sales = 0;
    const char* overflow = nullptr; // the digits of the amount that did not fit
    const char* overflowEnd = nullptr;
};

// Takes the amount whose digits start at `digits`; false when it does not fit
// 32 bits (recorded in `scan`). Eight or sixteen bytes from `digits` are read
// when `end` leaves them, so a run of up to fifteen digits costs no branch per
// digit.
[[gnu::always_inline]] inline bool takeAmount(const char* const digits, const char* const end,
                                              SaleScan& scan) noexcept {
    constexpr std::int64_t Int32Max = 2147483647;
    if constexpr (std::endian::native == std::endian::little) {
        if (end - digits >= 16) {
            // Both runs of eight are read whatever the first one holds, and
            // the value is chosen without a branch: whether an amount has
            // eight digits or more varies too much to be guessed.
            static constexpr std::uint64_t Scale[9] = {1,      10,      100,      1000,     10000,
                                                       100000, 1000000, 10000000, 100000000};
            std::uint64_t value = 0;
            std::uint64_t more = 0;
            const unsigned count = detail::shortDigitRun(digits, value);
            const unsigned moreCount = detail::shortDigitRun(digits + 8, more);
            if ((count & moreCount & 8) != 0)
                goto oneByOne; // sixteen digits or more
            const std::uint64_t joined = value * Scale[moreCount] + more;
            value = count == 8 ? joined : value;
            if (value > static_cast<std::uint64_t>(Int32Max))
                goto oneByOne; // the error names the digits
            scan.sum += static_cast<std::int64_t>(value);
            ++scan.sales;
            return true;
        }
        if (end - digits >= 8) {
            std::uint64_t value = 0;
            if (detail::shortDigitRun(digits, value) < 8) {
                scan.sum += static_cast<std::int64_t>(value);
                ++scan.sales;
                return true;
            }
        }
    }
oneByOne:
    std::int64_t value = 0;
    const char* q = digits;
    for (; q != end && detail::isDigit(*q); ++q) {
        if (value <= Int32Max)
            value = value * 10 + (*q - '0');
    }
    if (value > Int32Max) {
        scan.overflow = digits;
        scan.overflowEnd = q;
        return false;
    }
    scan.sum += value;
    ++scan.sales;
    return true;
}

// One byte at a time over [p, end); `taken` says whether the line p is in has
// had its amount. False when an amount did not fit.
inline bool scanSalesPlain(const char* p, const char* const end, bool& taken,
                           SaleScan& scan) noexcept {
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r') {
            taken = false;
        } else if (!taken && c == 'f' && end - p >= 5 && isSaleAt(p)) {
            if (!takeAmount(p + 4, end, scan))
                return false;
            taken = true;
        }
    }
    return true;
}

// The sales of [p, end) with the 64-byte scans of Level: a sale start counts
// when no other one stands between it and the line end before it. The vector
// scans read up to 68 bytes from where they look, so they stop that far before
// `end`, and the bytes after are looked at one at a time.
template <class Level>
[[gnu::always_inline]] inline SaleScan scanSales(const char* p, const char* const end) noexcept {
    SaleScan scan;
    bool taken = false;
    for (; end - p >= 64 + 4; p += 64) {
        std::uint64_t breaks, sales;
        Level::saleEvents(p, breaks, sales);
        while (sales != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctzll(sales));
            sales &= sales - 1;
            // A line end before this sale start opens a new line.
            const std::uint64_t before = (std::uint64_t{1} << at) - 1;
            taken &= (breaks & before) == 0;
            breaks &= ~before;
            if (!taken && isSaleAt(p + at)) {
                if (!takeAmount(p + at + 4, end, scan))
                    return scan;
                taken = true;
            }
        }
        taken &= breaks == 0;
    }
    scanSalesPlain(p, end, taken, scan);
    return scan;
}

SaleScan scanSalesPlain(const char* p, const char* end) noexcept {
    SaleScan scan;
    bool taken = false;
    scanSalesPlain(p, end, taken, scan);
    return scan;
}

#if defined(TARNVIK_VECTOR_SCAN)
SaleScan scanSalesSse2(const char* p, const char* end) noexcept {
    return scanSales<Sse2Level>(p, end);
}

TARNVIK_AVX2 SaleScan scanSalesAvx2(const char* p, const char* end) noexcept {
    return scanSales<Avx2Level>(p, end);
}

template <class CharT>
TARNVIK_AVX2 std::int64_t sumSalesAvx2(const CharT* first, const CharT* last) {
    return detail::sumSales<Avx2Level>(first, last);
}
#endif

SaleScan scanSalesAtLevel(const char* p, const char* end) noexcept {
    switch (currentScanLevel().load(std::memory_order_relaxed)) {
#if defined(TARNVIK_VECTOR_SCAN)
    case detail::ScanLevel::Avx2:
        return scanSalesAvx2(p, end);
    case detail::ScanLevel::Sse2:
        return scanSalesSse2(p, end);
#endif
    default:
        return scanSalesPlain(p, end);
    }
}

SaleTotals totalsOrThrow(const SaleScan& scan) {
    if (scan.overflow)
        detail::throwAmountOutOfRange(std::string(scan.overflow, scan.overflowEnd));
    return {scan.sum, scan.sales};
}

// ---------------------------------------------------------------------------
// Cleaning

inline bool startsWith(const char* p, std::string_view tag) noexcept {
    return std::memcmp(p, tag.data(), tag.size()) == 0;
}

// Copies `length` bytes in whole 32-byte steps, always at least four: a piece
// of up to 128 bytes, as most are, is copied without a branch on its length,
// which varies too much from piece to piece for the processor to guess. Up to
// 128 bytes past the piece are read and written, which the padding of both
// buffers allows (the output never runs ahead of the input, see cleanSpan).
template <class Level>
[[gnu::always_inline]] inline char* copyPadded(char* to, const char* from,
                                               std::size_t length) noexcept {
    char* const end = to + length;
    Level::copy32(to, from);
    Level::copy32(to + 32, from + 32);
    Level::copy32(to + 64, from + 64);
    Level::copy32(to + 96, from + 96);
    for (std::size_t done = 128; done < length; done += 32)
        Level::copy32(to + done, from + done);
    return end;
}

// Cleans one line the plain way: its text with every "<div indent=wrapped>"
// deleted, cut at every "</div>" of that text, so a "</div>" that only forms
// through a deletion is a cut too. Writes each piece but the last and a '\n'
// after it to `out`; returns the end of what it wrote.
char* cleanLineByCopy(const char* line, const char* lineEnd, char* out, std::size_t& lines) {
    const std::string_view raw(line, static_cast<std::size_t>(lineEnd - line));
    std::string kept;
    kept.reserve(raw.size());
    std::size_t from = 0;
    for (std::size_t at; (at = raw.find(WrappedTag, from)) != std::string_view::npos;
         from = at + WrappedTag.size())
        kept.append(raw.substr(from, at - from));
    kept.append(raw.substr(from));
    from = 0;
    for (std::size_t at; (at = kept.find(CloseTag, from)) != std::string::npos;
         from = at + CloseTag.size()) {
        std::memcpy(out, kept.data() + from, at - from);
        out += at - from;
        *out++ = '\n';
        ++lines;
    }
    return out;
}

// The first CR, LF or NUL in [p, end), or end.
const char* lineEndFrom(const char* p, const char* end) noexcept {
    while (p != end && *p != '\r' && *p != '\n' && *p != '\0')
        ++p;
    return p;
}

struct CleanStep {
    char* out;  // the end of what was written
    bool ended; // a NUL ended the text
};

// Cleans the lines of [begin, limit) into `out`, each cleaned line followed
// by '\n'. `limit` lies at a line's start or at the end of the text: a block
// is only cleaned up to its last line end, so a line and its tags are never
// split. `begin` needs ScanPad readable bytes after `limit`, `out` room for
// limit - begin + ScanPad bytes (the cleaned text is never longer than the
// bytes it comes from: a piece loses at least the six bytes of its "</div>").
//
// The scan stops only at the bytes whose 64-byte mask bits are set: line ends
// (CR and LF alike; the empty line between the CR and LF of a pair adds
// nothing), NUL and '<'. Text is copied at each tag; what follows the last
// "</div>" of a line is dropped at its end.
//
// A "</div>" in the bytes is a cut in the cleaned line too, as a deletion
// inside it would need a '<' in it. Only a "<div indent=wrapped>" that starts
// within five bytes after a kept '<' can join text into a new "</div>"; such
// a line goes to cleanLineByCopy instead.
template <class Level>
[[gnu::always_inline]] inline CleanStep cleanSpan(const char* const begin, const char* const limit,
                                                  char* out, std::size_t& lines) {
    const char* segment = begin; // the text not yet copied starts here
    char* pieceStart = out;      // the piece being written starts here
    // Five bytes past the last '<' of the line that is no tag (begin when
    // there is none): a "<div indent=wrapped>" before it may join a "</div>".
    const char* keptLtNear = begin;
    const char* lineStart = begin; // the line and what it had written
    char* lineOut = out;
    std::size_t lineLines = lines;
    const char* skipTo = begin; // bytes before it were cleaned by copy
    for (const char* c = begin; c < limit; c += 64) {
        std::uint64_t events = Level::cleanEvents(c);
        if (limit - c < 64)
            events &= (std::uint64_t{1} << (limit - c)) - 1;
        for (; events != 0; events &= events - 1) {
            const char* const x = c + __builtin_ctzll(events);
            if (x < skipTo)
                continue;
            if (*x == '<') {
                if (limit - x >= static_cast<std::ptrdiff_t>(WrappedTag.size()) &&
                    startsWith(x, WrappedTag)) {
                    if (x < keptLtNear) {
                        const char* const lineEnd = lineEndFrom(x, limit);
                        lines = lineLines;
                        out = cleanLineByCopy(lineStart, lineEnd, lineOut, lines);
                        pieceStart = out;
                        segment = skipTo = lineEnd;
                        keptLtNear = begin;
                        continue;
                    }
                    // Most tags follow a "</div>" or start the line: nothing to copy.
                    if (x != segment)
                        out =
                            copyPadded<Level>(out, segment, static_cast<std::size_t>(x - segment));
                    segment = x + WrappedTag.size();
                } else if (limit - x >= static_cast<std::ptrdiff_t>(CloseTag.size()) &&
                           startsWith(x, CloseTag)) {
                    out = copyPadded<Level>(out, segment, static_cast<std::size_t>(x - segment));
                    *out++ = '\n';
                    ++lines;
                    pieceStart = out;
                    segment = x + CloseTag.size();
                } else {
                    keptLtNear = x + CloseTag.size();
                }
            } else {
                // The line ends: the text after its last "</div>" is dropped.
                out = pieceStart;
                if (*x == '\0')
                    return {out, true};
                segment = lineStart = x + 1;
                keptLtNear = begin;
                lineOut = out;
                lineLines = lines;
            }
        }
    }
    return {pieceStart, false};
}

CleanStep cleanSpanPlain(const char* begin, const char* limit, char* out, std::size_t& lines) {
    return cleanSpan<PlainLevel>(begin, limit, out, lines);
}

#if defined(TARNVIK_VECTOR_SCAN)
CleanStep cleanSpanSse2(const char* begin, const char* limit, char* out, std::size_t& lines) {
    return cleanSpan<Sse2Level>(begin, limit, out, lines);
}

TARNVIK_AVX2 CleanStep cleanSpanAvx2(const char* begin, const char* limit, char* out,
                                     std::size_t& lines) {
    return cleanSpan<Avx2Level>(begin, limit, out, lines);
}
#endif

CleanStep cleanSpanAtLevel(const char* begin, const char* limit, char* out, std::size_t& lines) {
    switch (currentScanLevel().load(std::memory_order_relaxed)) {
#if defined(TARNVIK_VECTOR_SCAN)
    case detail::ScanLevel::Avx2:
        return cleanSpanAvx2(begin, limit, out, lines);
    case detail::ScanLevel::Sse2:
        return cleanSpanSse2(begin, limit, out, lines);
#endif
    default:
        return cleanSpanPlain(begin, limit, out, lines);
    }
}

// Where the last line of [begin, end) that ends in it ends: after its CR, LF
// or NUL; begin when there is none.
const char* afterLastLineEnd(const char* begin, const char* end) noexcept {
    for (const char* p = end; p != begin; --p) {
        const char c = p[-1];
        if (c == '\r' || c == '\n' || c == '\0')
            return p;
    }
    return begin;
}

// Adds the sales of the cleaned lines [first, last) to `tally`, unless an
// amount has already overflowed it. `last` is followed by the room of the
// block, so the vector sums may read past it.
void addSales(SaleTally& tally, const char* first, const char* last) {
    if (tally.overflowed || first == last)
        return;
    const SaleScan scan = scanSalesAtLevel(first, last);
    tally.totals.sum += scan.sum;
    tally.totals.sales += scan.sales;
    if (scan.overflow) {
        tally.overflowed = true;
        tally.overflow.assign(scan.overflow, scan.overflowEnd);
    }
}

// The two sinks of the block cleaning: LogWriter keeps the cleaned lines,
// TallyWriter only counts and sums them. Both take blocks through clean()
// (see cleanSpan), which is true when a NUL ended the text.

// Appends cleaned lines to a log, block after block, and adds up their sales
// while each block's lines are in the cache. The lines are cleaned straight
// into the room after the log's text (see LogText), which reserveFor made,
// so each byte of the kept text is written once. While it works the log's
// text ends in '\n' after every line; finish() puts it back into its form
// (lines joined by '\n').
class LogWriter {
  public:
    explicit LogWriter(CleanedLog& log) : log_(log) {
        if (log_.lines > 0)
            log_.text.push_back('\n');
    }
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Cleans [begin, limit) (see cleanSpan); true when a NUL ended the text.
    bool clean(const char* begin, const char* limit) {
        char* const first = log_.text.room(static_cast<std::size_t>(limit - begin) + ScanPad);
        const CleanStep step = cleanSpanAtLevel(begin, limit, first, log_.lines);
        addSales(log_.tally, first, step.out);
        log_.text.extend(static_cast<std::size_t>(step.out - first));
        return step.ended;
    }

    // Where in the log's text the next cleaned line will begin.
    std::size_t size() const { return log_.text.size(); }
    std::size_t lines() const { return log_.lines; }
    const SaleTally& tally() const { return log_.tally; }

    void finish() {
        if (log_.lines > 0)
            log_.text.pop_back();
    }

  private:
    CleanedLog& log_;
};

// Cleans each block into the same buffer, counts its lines and adds up its
// sales while they are in the cache, and keeps nothing of the text: the
// memory taken is that of a block, however long the log.
class TallyWriter {
  public:
    TallyWriter(TalliedLog& log, std::string& buffer) : log_(log), buffer_(buffer) {}
    TallyWriter(const TallyWriter&) = delete;
    TallyWriter& operator=(const TallyWriter&) = delete;

    bool clean(const char* begin, const char* limit) {
        const std::size_t room = static_cast<std::size_t>(limit - begin) + ScanPad;
        if (buffer_.size() < room)
            buffer_.resize(room);
        char* const first = buffer_.data();
        const CleanStep step = cleanSpanAtLevel(begin, limit, first, log_.lines);
        addSales(log_.tally, first, step.out);
        return step.ended;
    }

    std::size_t size() const { return 0; }
    std::size_t lines() const { return log_.lines; }
    const SaleTally& tally() const { return log_.tally; }

  private:
    TalliedLog& log_;
    std::string& buffer_;
};

// A running lookChecksum over the bytes of [from, to) of a text that is read
// in order, piece after piece.
class RangeChecksum {
  public:
    RangeChecksum(std::uint64_t from, std::uint64_t to) : from_(from), to_(to) {}
    // The bytes [at, at + bytes.size()) of the text.
    void feed(std::uint64_t at, std::string_view bytes) {
        const std::uint64_t first = std::max(at, from_);
        const std::uint64_t last = std::min<std::uint64_t>(at + bytes.size(), to_);
        if (first >= last)
            return;
        for (std::uint64_t i = first; i < last; ++i) {
            hash_ ^= static_cast<unsigned char>(bytes[static_cast<std::size_t>(i - at)]);
            hash_ *= 1099511628211u;
        }
    }
    std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t from_;
    std::uint64_t to_;
    std::uint64_t hash_ = 14695981039346656037u;
};

// Reads the file block by block as cleanFileBlocks does, up to its first NUL
// byte, and notes at each place of `at` the state of the sink at the start of
// the log line that holds it (see SnapshotProbe).
// Bytes in memory read as a file is.
class MemorySource {
  public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }
    std::size_t read(char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

template <class Source, class Sink>
LogSnapshot snapshotFileBlocks(Source& file, std::size_t blockSize, std::string& block, Sink& sink,
                               const std::vector<std::uint64_t>& at) {
    LogSnapshot snap;
    snap.probes.resize(at.size());
    std::vector<RangeChecksum> sums;
    sums.reserve(at.size());
    for (std::size_t i = 0; i < at.size(); ++i) {
        snap.probes[i].at = at[i];
        sums.emplace_back(at[i] - std::min<std::uint64_t>(at[i], LookTailBytes), at[i]);
    }
    // The places not yet passed, in the order of the text.
    std::vector<std::size_t> pending(at.size());
    for (std::size_t i = 0; i < pending.size(); ++i)
        pending[i] = i;
    std::sort(pending.begin(), pending.end(),
              [&](std::size_t a, std::size_t b) { return at[a] > at[b]; });
    std::string tail; // the text's last bytes read, at most LookTailBytes

    std::size_t size = blockSize > 0 ? blockSize : 1;
    std::size_t held = 0;
    std::uint64_t blockStart = 0; // where block[0] lies in the text
    for (;;) {
        if (held == size)
            size *= 2; // one line longer than the block
        if (block.size() < size + ScanPad)
            block.resize(size + ScanPad);
        std::size_t got = file.read(block.data() + held, size - held);
        bool final = got == 0;
        if (const char* nul = findByte(block.data() + held, block.data() + held + got, '\0');
            nul != block.data() + held + got) {
            got = static_cast<std::size_t>(nul - (block.data() + held));
            final = true;
            snap.endedAtNul = true;
        }
        const std::string_view fresh(block.data() + held, got);
        const std::uint64_t freshAt = blockStart + held;
        for (RangeChecksum& sum : sums)
            sum.feed(freshAt, fresh);
        if (fresh.size() >= LookTailBytes) {
            tail.assign(fresh.substr(fresh.size() - LookTailBytes));
        } else {
            tail.append(fresh);
            if (tail.size() > LookTailBytes)
                tail.erase(0, tail.size() - LookTailBytes);
        }
        const char* const first = block.data();
        const char* const last = first + held + got;
        const char* const limit = final ? last : afterLastLineEnd(first, last);
        const std::uint64_t limitAt = blockStart + static_cast<std::uint64_t>(limit - first);
        const char* done = first; // cleaned up to here
        while (!pending.empty() &&
               (at[pending.back()] < limitAt || (final && at[pending.back()] <= limitAt))) {
            const std::size_t i = pending.back();
            pending.pop_back();
            SnapshotProbe& probe = snap.probes[i];
            const char* const place = first + (at[i] - blockStart);
            const char* lineStart = place;
            while (lineStart > done && lineStart[-1] != '\n' && lineStart[-1] != '\r')
                --lineStart;
            if (lineStart != done)
                sink.clean(done, lineStart);
            done = lineStart;
            probe.reached = true;
            probe.textAt = sink.size();
            probe.lines = sink.lines();
            probe.tally = sink.tally();
            if (place != lineStart) {
                CleanedLog piece;
                appendCleanedLog(
                    std::string_view(lineStart, static_cast<std::size_t>(place - lineStart)),
                    piece);
                probe.heldLines = piece.lines;
                probe.heldTally = piece.tally;
            }
        }
        if (limit != done)
            sink.clean(done, limit);
        if (final) {
            snap.textSize = blockStart + static_cast<std::uint64_t>(last - first);
            break;
        }
        held = static_cast<std::size_t>(last - limit);
        std::memmove(block.data(), limit, held);
        blockStart = limitAt;
    }
    for (std::size_t i = 0; i < at.size(); ++i)
        snap.probes[i].tailSum = sums[i].value();
    snap.tailSum = lookChecksum(tail);
    snap.fileSize = std::max<std::uint64_t>(file.size(), snap.textSize);
    return snap;
}

// Reads a file block by block through `block` (any buffer; it grows to the
// size needed) and hands each block's complete lines to `sink`; the
// unfinished line at a block's end moves to the front and goes with the next
// block (a line longer than the block doubles it).
template <class Sink>
void cleanFileBlocks(InputFile& file, std::size_t blockSize, std::string& block, Sink& sink) {
    std::size_t size = blockSize > 0 ? blockSize : 1;
    std::size_t held = 0;
    for (;;) {
        if (held == size)
            size *= 2; // one line longer than the block
        if (block.size() < size + ScanPad)
            block.resize(size + ScanPad);
        const std::size_t got = file.read(block.data() + held, size - held);
        const char* const first = block.data();
        const char* const last = first + held + got;
        const bool final = got == 0;
        const char* const limit = final ? last : afterLastLineEnd(first, last);
        if (limit != first && sink.clean(first, limit))
            return;
        if (final)
            return;
        held = static_cast<std::size_t>(last - limit);
        std::memmove(block.data(), limit, held);
    }
}

SaleTotals totalsOf(const SaleTally& tally) {
    if (tally.overflowed)
        detail::throwAmountOutOfRange(tally.overflow);
    return tally.totals;
}

} // namespace

LogText::LogText(std::string_view bytes) {
    append(bytes);
}

LogText::LogText(const LogText& other) : LogText(other.view()) {}

LogText& LogText::operator=(const LogText& other) {
    if (this != &other) {
        clear();
        append(other.view());
    }
    return *this;
}

LogText::LogText(LogText&& other) noexcept
    : buffer_(std::move(other.buffer_)), size_(std::exchange(other.size_, 0)) {}

LogText& LogText::operator=(LogText&& other) noexcept {
    buffer_ = std::move(other.buffer_);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

void LogText::reserve(std::size_t capacity) {
    if (capacity <= buffer_.size())
        return;
    LargeBuffer bigger(capacity);
    if (size_ > 0)
        std::memcpy(bigger.data(), buffer_.data(), size_);
    buffer_ = std::move(bigger);
}

char* LogText::room(std::size_t bytes) {
    if (buffer_.size() - size_ < bytes)
        reserve(std::max(size_ + bytes, 2 * buffer_.size()));
    return buffer_.data() + size_;
}

void LogText::append(std::string_view bytes) {
    if (bytes.empty())
        return;
    if (buffer_.size() - size_ >= bytes.size()) {
        std::memcpy(buffer_.data() + size_, bytes.data(), bytes.size());
    } else {
        // Into the new buffer before the old one goes: `bytes` may lie in it.
        LargeBuffer bigger(std::max(size_ + bytes.size(), 2 * buffer_.size()));
        if (size_ > 0)
            std::memcpy(bigger.data(), buffer_.data(), size_);
        std::memcpy(bigger.data() + size_, bytes.data(), bytes.size());
        buffer_ = std::move(bigger);
    }
    size_ += bytes.size();
}

void LogText::push_back(char c) {
    *room(1) = c;
    ++size_;
}

Error cannotOpen(const std::string& path, const char* reason) {
    return Error("Cannot open file \"" + path + "\". " + reason);
}

Error cannotOpen(const std::string& path, int error) {
    return cannotOpen(path, native::errorText(error).c_str());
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
    // The scans read and write whole vectors past the text, so the bytes go
    // through a padded block, a cache-sized piece at a time.
    RestoreOnError restore(out);
    LogWriter writer(out);
    std::string block(std::min(fileBytes.size(), LogBlockSize) + ScanPad, '\0');
    const char* p = fileBytes.data();
    const char* const end = p + fileBytes.size();
    std::size_t held = 0;
    for (;;) {
        const std::size_t take =
            std::min(static_cast<std::size_t>(end - p), block.size() - ScanPad - held);
        std::memcpy(block.data() + held, p, take);
        p += take;
        const char* const first = block.data();
        const char* const last = first + held + take;
        const bool final = p == end;
        const char* const limit = final ? last : afterLastLineEnd(first, last);
        if (limit != first && writer.clean(first, limit))
            break;
        if (final)
            break;
        held = static_cast<std::size_t>(last - limit);
        std::memmove(block.data(), limit, held);
        if (held == block.size() - ScanPad)
            block.resize(2 * held + ScanPad); // one line longer than the block
    }
    writer.finish();
    restore.done();
}

void appendCleanedLogFile(const std::string& path, CleanedLog& out, std::size_t blockSize) {
    InputFile file(path);
    RestoreOnError restore(out);
    if (file.size() > 0)
        reserveFor(out.text, file.size());
    LogWriter writer(out);
    std::string block;
    cleanFileBlocks(file, blockSize, block, writer);
    writer.finish();
    restore.done();
}

namespace {

// One reading into a cleaned log, from a file or from bytes in memory.
template <class Source>
LogSnapshot snapshotInto(Source& source, std::size_t size, CleanedLog& out,
                         const std::vector<std::uint64_t>& at, std::size_t blockSize) {
    RestoreOnError restore(out);
    if (size > 0)
        reserveFor(out.text, size);
    LogWriter writer(out);
    std::string block;
    LogSnapshot snap = snapshotFileBlocks(source, blockSize, block, writer, at);
    writer.finish();
    restore.done();
    return snap;
}

} // namespace

LogSnapshot snapshotCleanedLogFile(const std::string& path, CleanedLog& out,
                                   const std::vector<std::uint64_t>& at, std::size_t blockSize) {
    InputFile file(path);
    return snapshotInto(file, file.size(), out, at, blockSize);
}

LogSnapshot snapshotCleanedLog(std::string_view bytes, CleanedLog& out,
                               const std::vector<std::uint64_t>& at, std::size_t blockSize) {
    MemorySource source(bytes);
    return snapshotInto(source, bytes.size(), out, at, blockSize);
}

LogSnapshot snapshotTalliedLogFile(const std::string& path, TalliedLog& out,
                                   const std::vector<std::uint64_t>& at, std::size_t blockSize) {
    InputFile file(path);
    TalliedLog log = out;
    thread_local std::string block;
    thread_local std::string cleaned;
    TallyWriter writer(log, cleaned);
    LogSnapshot snap = snapshotFileBlocks(file, blockSize, block, writer, at);
    if (block.capacity() > 64 * LogBlockSize)
        std::string().swap(block);
    if (cleaned.capacity() > 64 * LogBlockSize)
        std::string().swap(cleaned);
    out = std::move(log);
    return snap;
}

void tallyCleanedLogFile(const std::string& path, TalliedLog& out, std::size_t blockSize) {
    InputFile file(path);
    // Worked on apart, so that an error leaves `out` as it was.
    TalliedLog log = out;
    // The buffers are kept from file to file: the overview reads hundreds of
    // logs, and memory handed back after each one would be taken afresh,
    // page by page, for the next. One that a very long line made huge is
    // let go.
    thread_local std::string block;
    thread_local std::string cleaned;
    const auto letGoHuge = [] {
        for (std::string* buffer : {&block, &cleaned})
            if (buffer->capacity() > 64 * LogBlockSize)
                std::string().swap(*buffer);
    };
    try {
        TallyWriter writer(log, cleaned);
        cleanFileBlocks(file, blockSize, block, writer);
    } catch (...) {
        letGoHuge();
        throw;
    }
    letGoHuge();
    out = std::move(log);
}

void reserveForLogFiles(const std::vector<std::string>& paths, CleanedLog& out) {
    // The sizes come from the file system's entries, not from opened files:
    // the reading that follows is the one open of each file. What is not a
    // regular file, or cannot be found, counts nothing and is left to the
    // reading, which reports it.
    std::size_t bytes = 0;
    for (const std::string& path : paths) {
        native::Stat info{};
        if (native::stat(path, info) == 0 && native::isRegular(info) && info.st_size > 0)
            bytes += static_cast<std::size_t>(info.st_size);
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

SaleTotals CleanedLog::totals() const {
    return totalsOf(tally);
}

SaleTotals TalliedLog::totals() const {
    return totalsOf(tally);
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
    return totalsOrThrow(scanSalesAtLevel(first, last)).sum;
}

std::int64_t sumSalesScanned(const char16_t* first, const char16_t* last) {
    switch (currentScanLevel().load(std::memory_order_relaxed)) {
#if defined(TARNVIK_VECTOR_SCAN)
    case ScanLevel::Avx2:
        return sumSalesAvx2(first, last);
    case ScanLevel::Sse2:
        return sumSales<Sse2Level>(first, last);
#endif
    default:
        return sumSales<PlainScan>(first, last);
    }
}

std::int64_t sumSalesScanned(const char* first, const char* last, std::size_t& sales) {
    const SaleTotals totals = totalsOrThrow(scanSalesAtLevel(first, last));
    sales += totals.sales;
    return totals.sum;
}

void throwAmountOutOfRange(std::string digits) {
    throw conversionError(digits);
}

} // namespace detail

std::optional<std::int64_t> lineAmount(std::string_view line) {
    const char* const end = line.data() + line.size();
    const char* const sale = detail::PlainScan::findSale(line.data(), end);
    if (sale == end)
        return std::nullopt;
    constexpr std::int64_t Int32Max = 2147483647;
    const char* q = sale + 4;
    std::int64_t value = 0;
    for (; q != end && detail::isDigit(*q); ++q) {
        if (value <= Int32Max)
            value = value * 10 + (*q - '0');
    }
    if (value > Int32Max)
        detail::throwAmountOutOfRange(std::string(sale + 4, q));
    return value;
}

} // namespace tarnvik::shoplog
