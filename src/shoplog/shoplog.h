#pragma once

// Player-shop sale logs: reading the game's log files, cleaning their lines for
// the log view and adding up the sale amounts of the view's lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tarnvik::shoplog {

// The name of a character's sale log inside its folder.
inline constexpr std::string_view LogFileName = "Playershoplog.html";

// The text the game puts in front of a logged entry and the text that closes it.
inline constexpr std::string_view WrappedTag = "<div indent=wrapped>";
inline constexpr std::string_view CloseTag = "</div>";

// Reads a whole log file as bytes. A file that cannot be opened or read raises
// "Cannot open file "<path>". <reason>" with the system's reason.
std::string readLogFile(const std::string& path);

// The cleaned log: the log view's lines joined by '\n' (no trailing '\n'). The
// number of lines is kept apart because an empty text may be no line or one
// empty line.
struct CleanedLog {
    std::string text;
    std::size_t lines = 0;
};

// Takes the file bytes as single-byte text that ends at the first NUL byte,
// splits it into lines (ending at CR LF, a lone LF or a lone CR) and cleans
// every line: each "<div indent=wrapped>" is deleted in one left-to-right pass,
// then the result is cut at every "</div>" and every piece but the last is
// appended to `out` as one line, empty pieces included. Several files are
// joined by calling this once per file on the same `out`.
void appendCleanedLog(std::string_view fileBytes, CleanedLog& out);

// The bytes read at a time by appendCleanedLogFile: small enough to stay in
// the cache and to be taken from memory the allocator already has.
inline constexpr std::size_t LogBlockSize = 120 * 1024;

// readLogFile and appendCleanedLog in one, without holding the whole file: the
// file is read in blocks and each block's lines are cleaned while it is in
// the cache (a line longer than a block is read on until it ends). Raises the
// same errors as readLogFile; `out` is then left as it was.
void appendCleanedLogFile(const std::string& path, CleanedLog& out,
                          std::size_t blockSize = LogBlockSize);

// Windows-1252 bytes to UTF-16: writes exactly in.size() code units to out.
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) become the C1 control characters of the same value, as Windows does.
void decodeCp1252(std::string_view in, char16_t* out);

namespace detail {

// The first "for " directly followed by an ASCII digit in [first, last), or
// last when there is none. Vectorised versions for the two text forms the
// program uses; any other character type takes the plain loop below.
const char* findSale(const char* first, const char* last) noexcept;
const char16_t* findSale(const char16_t* first, const char16_t* last) noexcept;

template <class CharT>
bool isDigit(CharT c) noexcept {
    return c >= CharT('0') && c <= CharT('9');
}

template <class CharT>
const CharT* findSale(const CharT* first, const CharT* last) noexcept {
    for (const CharT* p = first; last - p >= 5; ++p) {
        if (p[0] == CharT('f') && p[1] == CharT('o') && p[2] == CharT('r') &&
            p[3] == CharT(' ') && isDigit(p[4]))
            return p;
    }
    return last;
}

// Raises the conversion error for a digit run that does not fit 32 bits.
[[noreturn]] void throwAmountOutOfRange(std::string digits);

} // namespace detail

// Sum of the sale amounts of the lines of `text`; lines are separated by '\n',
// '\r' or "\r\n". A line's amount is the digit run after its leftmost "for "
// that is directly followed by an ASCII digit; later ones in the same line do
// not count. A run above 2147483647 raises "'<digits>' is not a valid integer
// value". The sum itself is kept in 64 bits.
template <class CharT>
std::int64_t sumAmounts(std::basic_string_view<CharT> text) {
    constexpr std::int64_t Int32Max = 2147483647;
    const CharT* p = text.data();
    const CharT* const end = p + text.size();
    std::int64_t sum = 0;
    for (;;) {
        // The leftmost sale marker at or after a line start lies in the line
        // it is found in and is that line's first one: the lines in between
        // hold none. So the search may run across line ends.
        const CharT* sale = detail::findSale(p, end);
        if (sale == end)
            break;
        const CharT* const digits = sale + 4;
        const CharT* q = digits;
        std::int64_t value = 0;
        for (; q != end && detail::isDigit(*q); ++q) {
            if (value <= Int32Max)
                value = value * 10 + static_cast<std::int64_t>(*q - CharT('0'));
        }
        if (value > Int32Max) {
            std::string narrow;
            narrow.reserve(static_cast<std::size_t>(q - digits));
            for (const CharT* d = digits; d != q; ++d)
                narrow.push_back(static_cast<char>(*d));
            detail::throwAmountOutOfRange(std::move(narrow));
        }
        sum += value;
        // Skip the rest of the line: only its first amount counts.
        while (q != end && *q != CharT('\n') && *q != CharT('\r'))
            ++q;
        if (q == end)
            break;
        p = q + 1;
    }
    return sum;
}

// Plain overloads, so that std::string, std::u16string and literals need no
// explicit view.
inline std::int64_t sumAmounts(std::string_view text) { return sumAmounts<char>(text); }
inline std::int64_t sumAmounts(std::u16string_view text) { return sumAmounts<char16_t>(text); }

} // namespace tarnvik::shoplog
