// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Player-shop sale logs: reading the game's log files, cleaning their lines for
// the log view and adding up the sale amounts of the view's lines.

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/memory.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarnvik::shoplog {

// The text the game puts in front of a logged entry and the text that closes it.
inline constexpr std::string_view WrappedTag = "<div indent=wrapped>";
inline constexpr std::string_view CloseTag = "</div>";

// Reads a whole log file as bytes. A file that cannot be opened or read raises
// "Cannot open file "<path>". <reason>" with the system's reason. Only a
// regular file is read: a folder, pipe, socket or device raises the same error
// ("Not a regular file" for all but a folder) at once, without waiting for it
// and without reading from it.
std::string readLogFile(const std::string& path);

// The error of a log file that cannot be read: "Cannot open file "<path>".
// <reason>", with the system's text for `error` or the reason given.
Error cannotOpen(const std::string& path, int error);
Error cannotOpen(const std::string& path, const char* reason);
// The reason a log path that is a pipe, socket or device is refused with.
inline constexpr const char* NotRegularFile = "Not a regular file";

// The sum of the sale amounts of some lines and the number of lines that hold
// an amount.
struct SaleTotals {
    std::int64_t sum = 0;
    std::size_t sales = 0;
};

// The sales of the lines appended to a CleanedLog, added up while they are
// cleaned. An amount that does not fit 32 bits stops the adding; its digits
// are kept, so that asking for the totals raises the same error as summing
// the text would, at the time the caller asks.
struct SaleTally {
    SaleTotals totals;
    std::string overflow; // the digits of the first amount above 2147483647
    bool overflowed = false;
};

// The bytes of a cleaned log, read as a std::string_view. Unlike a
// std::string it makes room without writing it: the cleaning writes its lines
// straight into that room, so each byte of a log of many megabytes is written
// once where it stays (resizing a string would fill it with zeros first, and
// fresh pages are already zeroed by the system on first touch). The room is a
// LargeBuffer, on huge pages where the system has them.
class LogText {
  public:
    LogText() noexcept = default;
    explicit LogText(std::string_view bytes);
    LogText(const LogText& other);
    LogText& operator=(const LogText& other);
    LogText(LogText&& other) noexcept;
    LogText& operator=(LogText&& other) noexcept;
    ~LogText() = default;

    const char* data() const noexcept { return buffer_.data(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return buffer_.size(); }
    std::string_view view() const noexcept { return {buffer_.data(), size_}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }

    // Makes the buffer hold at least `capacity` bytes; the text stays.
    void reserve(std::size_t capacity);
    void append(std::string_view bytes);
    void push_back(char c);
    void pop_back() noexcept { --size_; } // the text is not empty
    // Shortens the text to its first `size` bytes (no more than it has).
    void truncate(std::size_t size) noexcept { size_ = size; }
    void clear() noexcept { size_ = 0; }

    // Room for `bytes` after the text, to write into before extend() counts
    // them as text; the buffer grows at least by doubling. What is written
    // there stays until the next call that changes the text.
    char* room(std::size_t bytes);
    void extend(std::size_t bytes) noexcept { size_ += bytes; }

    friend bool operator==(const LogText& a, const LogText& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const LogText& a, std::string_view b) noexcept { return a.view() == b; }

  private:
    LargeBuffer buffer_;
    std::size_t size_ = 0;
};

// The cleaned log: the log view's lines joined by '\n' (no trailing '\n'). The
// number of lines is kept apart because an empty text may be no line or one
// empty line.
struct CleanedLog {
    CleanedLog() = default;
    // A log that already holds lines, to append more to.
    CleanedLog(std::string_view text_, std::size_t lines_) : text(text_), lines(lines_) {}

    LogText text;
    std::size_t lines = 0;
    // The sales of the lines appendCleanedLog and appendCleanedLogFile have
    // appended (text put in by hand is not counted).
    SaleTally tally;

    // The tally's totals: sumAndCountAmounts of the appended lines. Raises
    // "'<digits>' is not a valid integer value" for an amount above
    // 2147483647, as the sum of the text does.
    SaleTotals totals() const;
};

// Takes the file bytes as single-byte text that ends at the first NUL byte,
// splits it into lines (ending at CR LF, a lone LF or a lone CR) and cleans
// every line: each "<div indent=wrapped>" is deleted in one left-to-right pass,
// then the result is cut at every "</div>" and every piece but the last is
// appended to `out` as one line, empty pieces included. Several files are
// joined by calling this once per file on the same `out`. The sales of the
// appended lines are added to out.tally in the same pass.
void appendCleanedLog(std::string_view fileBytes, CleanedLog& out);

// The bytes read at a time by appendCleanedLogFile: small enough to stay in
// the cache and to be taken from memory the allocator already has.
inline constexpr std::size_t LogBlockSize = 120 * 1024;

// readLogFile and appendCleanedLog in one pass, without holding the whole
// file: the file is read in blocks, each block's lines are cleaned while it is
// in the cache and the sales of the cleaned lines are added to out.tally while
// they are (a line longer than a block is read on until it ends). Raises the
// same errors as readLogFile; `out` is then left as it was.
void appendCleanedLogFile(const std::string& path, CleanedLog& out,
                          std::size_t blockSize = LogBlockSize);

// One reading of a log file: the bytes read once, in blocks, from the start to
// the first NUL byte or the end (the text, as the log view reads it), cleaned
// into a CleanedLog (or only tallied), while the places earlier looks ended at
// are noted on the way. Every figure a caller needs of the log, the shown text,
// what is new against each earlier look and the record of this look, comes from
// these bytes, so they cannot disagree.

// What the reading saw at one place `at` (the size of an earlier look's record).
struct SnapshotProbe {
    std::uint64_t at = 0;
    bool reached = false;      // the text is at least `at` bytes long
    std::uint64_t tailSum = 0; // lookChecksum (lastlook.h) of the text's bytes
                               // [at - min(at, LookTailBytes), at)
    // The cleaned log as it stood at the start of the log line that holds
    // `at` (the line `at` cuts, or the one that starts there): where in its
    // text the next line begins (past the text's end when none follows), its
    // line count and the tally of the lines appended up to there.
    std::size_t textAt = 0;
    std::size_t lines = 0;
    SaleTally tally;
    // The cleaned lines that log line's bytes before `at` give: the pieces of
    // an unfinished line that an earlier look already showed, and their sales
    // (they are the first heldLines lines that log line gives now).
    std::size_t heldLines = 0;
    SaleTally heldTally;
};

struct LogSnapshot {
    std::uint64_t fileSize = 0; // the file's size, at least the bytes read
    std::uint64_t textSize = 0; // bytes of the text: up to the first NUL or the end
    bool endedAtNul = false;    // a NUL byte ended the text before the file's end
    std::uint64_t tailSum = 0; // lookChecksum of the text's last min(textSize, LookTailBytes) bytes
    std::vector<SnapshotProbe> probes; // in the order of the places asked for
};

// Reads the log at `path` once: its cleaned lines are appended to `out` (as
// appendCleanedLogFile does) and `at` gives the places to note. Raises as
// appendCleanedLogFile does and then leaves `out` as it was.
LogSnapshot snapshotCleanedLogFile(const std::string& path, CleanedLog& out,
                                   const std::vector<std::uint64_t>& at,
                                   std::size_t blockSize = LogBlockSize);

// The same reading of a log's bytes in memory.
LogSnapshot snapshotCleanedLog(std::string_view bytes, CleanedLog& out,
                               const std::vector<std::uint64_t>& at,
                               std::size_t blockSize = LogBlockSize);

// The figures of cleaned logs without their text: the lines and the sales a
// CleanedLog would have after the same appends.
struct TalliedLog {
    std::size_t lines = 0;
    SaleTally tally;

    // As CleanedLog::totals: raises for an amount above 2147483647.
    SaleTotals totals() const;
};

// appendCleanedLogFile for callers that need only the figures: the blocks are
// read and cleaned the same way, but each into one reused buffer that is
// counted and summed and then dropped, so the memory taken does not grow with
// the file (the block and that buffer are kept per thread from call to
// call). `out` gets the lines and tally appendCleanedLogFile would give a
// CleanedLog; it raises the same errors and then leaves `out` as it was.
void tallyCleanedLogFile(const std::string& path, TalliedLog& out,
                         std::size_t blockSize = LogBlockSize);

// The same reading for callers that need only the figures (tallyCleanedLogFile):
// `out` gets the lines and the tally; the probes' text sizes are 0.
LogSnapshot snapshotTalliedLogFile(const std::string& path, TalliedLog& out,
                                   const std::vector<std::uint64_t>& at,
                                   std::size_t blockSize = LogBlockSize);

// Makes room in `out` for the cleaned text of all the files at once (the sum
// of their sizes, which their cleaned text never exceeds), so that joining
// many logs ("Alle") grows the text in one step instead of doubling it file by
// file: no copies of the text so far, and none of the half-sized buffers left
// behind in the heap. The sizes are asked of the file system without opening
// the files, so the reading stays the one open of each. A file that cannot be
// found, or is not a regular file, counts nothing here; reading it raises its
// error as before.
void reserveForLogFiles(const std::vector<std::string>& paths, CleanedLog& out);

// Windows-1252 bytes to UTF-16: writes exactly in.size() code units to out.
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) become the C1 control characters of the same value, as Windows does.
void decodeCp1252(std::string_view in, char16_t* out);

namespace detail {

// How wide the scans for tags, line ends and sales are. The widest level the
// processor has is chosen at start; setScanLevel lowers it (never above what
// the processor has), so that tests can check every level on one machine.
enum class ScanLevel { Plain, Sse2, Avx2 };
ScanLevel scanLevel() noexcept;
void setScanLevel(ScanLevel level) noexcept;

template <class CharT> bool isDigit(CharT c) noexcept {
    return c >= CharT('0') && c <= CharT('9');
}

// The scans one element at a time; the vector levels finish their tails with
// them and any character type without a vector version uses them throughout.
struct PlainScan {
    // The first "for " directly followed by an ASCII digit in [p, last), or last.
    template <class CharT>
    static const CharT* findSale(const CharT* p, const CharT* last) noexcept {
        for (; last - p >= 5; ++p) {
            if (p[0] == CharT('f') && p[1] == CharT('o') && p[2] == CharT('r') &&
                p[3] == CharT(' ') && isDigit(p[4]))
                return p;
        }
        return last;
    }

    // The first CR or LF in [p, last), or last.
    template <class CharT>
    static const CharT* findLineEnd(const CharT* p, const CharT* last) noexcept {
        while (p != last && *p != CharT('\n') && *p != CharT('\r'))
            ++p;
        return p;
    }
};

// Reads a run of up to eight ASCII digits at `digits` from eight bytes at
// once, without a branch per digit (the digit count of amounts varies too much
// for the processor to guess). Needs eight readable bytes; returns the number
// of digits, 8 when all eight bytes are digits (the run may go on; `value`
// is then that of the eight).
inline unsigned shortDigitRun(const char* digits, std::uint64_t& value) noexcept {
    std::uint64_t chunk;
    std::memcpy(&chunk, digits, 8);
    // A digit byte has high nibble 3 both as it is and after adding 6. A
    // carry only runs upwards, from a byte that is no digit, so it cannot
    // hide the first byte that is none.
    constexpr std::uint64_t High = 0xF0F0F0F0F0F0F0F0u;
    const std::uint64_t nibbles = (chunk & High) | (((chunk + 0x0606060606060606u) & High) >> 4);
    const std::uint64_t other = nibbles ^ 0x3333333333333333u;
    const auto count = other == 0 ? 8u : static_cast<unsigned>(__builtin_ctzll(other)) / 8;
    // Move the digits to the top bytes, so zeros lead, and combine pairs,
    // fours and eights of digits. No digit at all gives 0 at the end, without
    // a branch (whether a run is there varies too much to be guessed).
    std::uint64_t v = (chunk - 0x3030303030303030u) << ((8 * (8 - count)) & 63);
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFu) * 0x000F424000000064u) +
         (((v >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
        32;
    value = count == 0 ? 0 : v;
    return count;
}

// Raises the conversion error for a digit run that does not fit 32 bits.
[[noreturn]] void throwAmountOutOfRange(std::string digits);

// The sum over [p, end) with the scans of Scan; `sales`, when given, is
// raised by the number of lines with an amount.
template <class Scan, class CharT>
[[gnu::always_inline]] inline std::int64_t sumSales(const CharT* p, const CharT* const end,
                                                    std::size_t* sales = nullptr) {
    constexpr std::int64_t Int32Max = 2147483647;
    std::int64_t sum = 0;
    for (;;) {
        // The leftmost sale at or after a line start lies in the line it is
        // found in and is that line's first one: the lines in between hold
        // none. So the search may run across line ends.
        const CharT* const sale = Scan::findSale(p, end);
        if (sale == end)
            break;
        const CharT* const digits = sale + 4;
        const CharT* q = digits;
        std::int64_t value = 0;
        unsigned count = 8;
        if constexpr (sizeof(CharT) == 1 && std::endian::native == std::endian::little) {
            if (end - digits >= 8) {
                std::uint64_t shortValue = 0;
                count = shortDigitRun(reinterpret_cast<const char*>(digits), shortValue);
                if (count < 8) {
                    value = static_cast<std::int64_t>(shortValue);
                    q = digits + count;
                }
            }
        }
        if (count == 8) {
            for (; q != end && isDigit(*q); ++q) {
                if (value <= Int32Max)
                    value = value * 10 + static_cast<std::int64_t>(*q - CharT('0'));
            }
        }
        if (value > Int32Max) {
            std::string narrow;
            narrow.reserve(static_cast<std::size_t>(q - digits));
            for (const CharT* d = digits; d != q; ++d)
                narrow.push_back(static_cast<char>(*d));
            throwAmountOutOfRange(std::move(narrow));
        }
        sum += value;
        if (sales)
            ++*sales;
        // Only the first amount of a line counts.
        q = Scan::findLineEnd(q, end);
        if (q == end)
            break;
        p = q + 1;
    }
    return sum;
}

// Vectorised sums for the two text forms the program uses.
std::int64_t sumSalesScanned(const char* first, const char* last);
std::int64_t sumSalesScanned(const char16_t* first, const char16_t* last);
std::int64_t sumSalesScanned(const char* first, const char* last, std::size_t& sales);

} // namespace detail

// Sum of the sale amounts of the lines of `text`; lines are separated by '\n',
// '\r' or "\r\n". A line's amount is the digit run after its leftmost "for "
// that is directly followed by an ASCII digit; later ones in the same line do
// not count. A run above 2147483647 raises "'<digits>' is not a valid integer
// value". The sum itself is kept in 64 bits.
//
// The text is read where it lies, so the window can pass the UTF-16 data of
// its text as it is; char and char16_t text go through the vectorised scans
// of the library, other character types through the plain ones above.
template <class CharT> std::int64_t sumAmounts(std::basic_string_view<CharT> text) {
    const CharT* const first = text.data();
    const CharT* const last = first + text.size();
    if constexpr (std::is_same_v<CharT, char> || std::is_same_v<CharT, char16_t>)
        return detail::sumSalesScanned(first, last);
    else
        return detail::sumSales<detail::PlainScan>(first, last);
}

// Plain overloads, so that std::string, std::u16string and literals need no
// explicit view.
inline std::int64_t sumAmounts(std::string_view text) {
    return sumAmounts<char>(text);
}
inline std::int64_t sumAmounts(std::u16string_view text) {
    return sumAmounts<char16_t>(text);
}

// The sum of sumAmounts and the number of lines that hold an amount, in one
// pass over the text; raises as sumAmounts does.
inline SaleTotals sumAndCountAmounts(std::string_view text) {
    SaleTotals totals;
    totals.sum = detail::sumSalesScanned(text.data(), text.data() + text.size(), totals.sales);
    return totals;
}

// The sale amount of one cleaned line (no line break in it): the digit run
// after its leftmost "for " that is directly followed by an ASCII digit, as
// sumAmounts reads it; nothing when the line holds none. A run above
// 2147483647 raises "'<digits>' is not a valid integer value", as the sums do,
// so what the money labels refuse is booked nowhere either.
std::optional<std::int64_t> lineAmount(std::string_view line);

// Calls `sale(line, amount)` for each cleaned line of text[begin, end) (lines
// separated by '\n') that holds an amount, in order, until it returns false.
// Raises as lineAmount does for an amount above 2147483647.
template <class Sale>
void forEachSaleLine(std::string_view text, std::size_t begin, std::size_t end, Sale&& sale) {
    end = std::min(end, text.size());
    for (std::size_t at = begin; at < end;) {
        const std::size_t lineEnd = static_cast<std::size_t>(
            findByte(text.data() + at, text.data() + end, '\n') - text.data());
        const std::string_view line = text.substr(at, lineEnd - at);
        at = lineEnd + 1;
        if (const std::optional<std::int64_t> amount = lineAmount(line))
            if (!sale(line, *amount))
                return;
    }
}

} // namespace tarnvik::shoplog
