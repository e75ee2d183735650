// SPDX-License-Identifier: GPL-3.0-or-later
#include "shoplog/find.h"

#include "shoplog/shoplog.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <emmintrin.h>
#define TARNVIK_VECTOR_FIND 1
#endif

namespace tarnvik::shoplog {

namespace {

// Windows-1252 upper-case letters outside A-Z and À-Þ, with their partners.
constexpr unsigned char Cp1252Upper[] = {0x8A, 0x8C, 0x8E, 0x9F};
constexpr unsigned char Cp1252Lower[] = {0x9A, 0x9C, 0x9E, 0xFF};
// The same letters in UTF-16: Š Œ Ž Ÿ.
constexpr char16_t Utf16Upper[] = {0x0160, 0x0152, 0x017D, 0x0178};
constexpr char16_t Utf16Lower[] = {0x0161, 0x0153, 0x017E, 0x00FF};

// The byte table of foldCase, built once at compile time.
constexpr std::array<unsigned char, 256> makeFoldTable() {
    std::array<unsigned char, 256> t{};
    for (unsigned c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(c);
    for (unsigned c = 'A'; c <= 'Z'; ++c)
        t[c] = static_cast<unsigned char>(c + 0x20);
    for (unsigned c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            t[c] = static_cast<unsigned char>(c + 0x20);
    for (std::size_t i = 0; i < std::size(Cp1252Upper); ++i)
        t[Cp1252Upper[i]] = Cp1252Lower[i];
    return t;
}
constexpr std::array<unsigned char, 256> FoldTable = makeFoldTable();

// The upper-case partner of a folded character, or the character itself.
char upperOf(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    for (unsigned x = 0; x < 256; ++x)
        if (x != u && FoldTable[x] == u)
            return static_cast<char>(x);
    return c;
}
char16_t upperOf(char16_t c) noexcept {
    for (std::size_t i = 0; i < std::size(Utf16Lower); ++i)
        if (Utf16Lower[i] == c)
            return Utf16Upper[i];
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    return c;
}

// The needle folded, with both spellings of its first and last character.
template <class CharT> struct Needle {
    std::basic_string<CharT> folded;
    CharT firstLower, firstUpper, lastLower, lastUpper;

    explicit Needle(std::basic_string_view<CharT> text) {
        folded.reserve(text.size());
        for (const CharT c : text)
            folded.push_back(foldCase(c));
        firstLower = folded.front();
        firstUpper = upperOf(firstLower);
        lastLower = folded.back();
        lastUpper = upperOf(lastLower);
    }

    // The needle lies at p: its first and last characters already match.
    bool innerMatches(const CharT* p) const noexcept {
        for (std::size_t i = 1; i + 1 < folded.size(); ++i)
            if (foldCase(p[i]) != folded[i])
                return false;
        return true;
    }
    bool matchesAt(const CharT* p) const noexcept {
        const CharT last = p[folded.size() - 1];
        return (p[0] == firstLower || p[0] == firstUpper) &&
               (last == lastLower || last == lastUpper) && innerMatches(p);
    }
};

template <class CharT> struct PlainFind {
    // The first place in [p, end) where the needle lies, or end.
    static const CharT* find(const Needle<CharT>& n, const CharT* p, const CharT* end) noexcept {
        const std::size_t len = n.folded.size();
        for (; static_cast<std::size_t>(end - p) >= len; ++p)
            if (n.matchesAt(p))
                return p;
        return end;
    }
    static std::size_t countLineBreaks(const CharT* p, const CharT* end) noexcept {
        return static_cast<std::size_t>(std::count(p, end, CharT('\n')));
    }
    static const CharT* findLineBreak(const CharT* p, const CharT* end) noexcept {
        return std::find(p, end, CharT('\n'));
    }
};

#if defined(TARNVIK_VECTOR_FIND)

// Sixteen bytes at a time. For UTF-16 each character gives two equal mask
// bits; only the lower one of each pair is kept.
template <class CharT> struct Sse2Find {
    static constexpr std::size_t Width = 16 / sizeof(CharT);
    static constexpr unsigned Keep = sizeof(CharT) == 1 ? 0xFFFFu : 0x5555u;
    static constexpr unsigned Shift = sizeof(CharT) == 1 ? 0 : 1;

    static __m128i splat(CharT c) noexcept {
        if constexpr (sizeof(CharT) == 1)
            return _mm_set1_epi8(static_cast<char>(c));
        else
            return _mm_set1_epi16(static_cast<short>(c));
    }
    static __m128i equal(__m128i a, __m128i b) noexcept {
        if constexpr (sizeof(CharT) == 1)
            return _mm_cmpeq_epi8(a, b);
        else
            return _mm_cmpeq_epi16(a, b);
    }
    static __m128i load(const CharT* p) noexcept {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static unsigned mask(__m128i m) noexcept {
        return static_cast<unsigned>(_mm_movemask_epi8(m)) & Keep;
    }

    // Compares the needle's first character at each of Width places and its
    // last character at the places len - 1 further on; only where both agree
    // is the rest compared.
    static const CharT* find(const Needle<CharT>& n, const CharT* p, const CharT* end) noexcept {
        const std::size_t len = n.folded.size();
        const __m128i fl = splat(n.firstLower), fu = splat(n.firstUpper);
        const __m128i ll = splat(n.lastLower), lu = splat(n.lastUpper);
        while (static_cast<std::size_t>(end - p) >= len - 1 + Width) {
            const __m128i a = load(p);
            const __m128i b = load(p + len - 1);
            const __m128i first = _mm_or_si128(equal(a, fl), equal(a, fu));
            const __m128i last = _mm_or_si128(equal(b, ll), equal(b, lu));
            unsigned m = mask(_mm_and_si128(first, last));
            while (m != 0) {
                const CharT* at = p + (static_cast<unsigned>(__builtin_ctz(m)) >> Shift);
                if (n.innerMatches(at))
                    return at;
                m &= m - 1;
            }
            p += Width;
        }
        return PlainFind<CharT>::find(n, p, end);
    }

    static std::size_t countLineBreaks(const CharT* p, const CharT* end) noexcept {
        const __m128i lf = splat(CharT('\n'));
        std::size_t count = 0;
        for (; static_cast<std::size_t>(end - p) >= Width; p += Width)
            count += static_cast<std::size_t>(__builtin_popcount(mask(equal(load(p), lf))));
        return count + PlainFind<CharT>::countLineBreaks(p, end);
    }

    static const CharT* findLineBreak(const CharT* p, const CharT* end) noexcept {
        const __m128i lf = splat(CharT('\n'));
        for (; static_cast<std::size_t>(end - p) >= Width; p += Width)
            if (const unsigned m = mask(equal(load(p), lf)); m != 0)
                return p + (static_cast<unsigned>(__builtin_ctz(m)) >> Shift);
        return PlainFind<CharT>::findLineBreak(p, end);
    }
};

#endif // TARNVIK_VECTOR_FIND

template <class Scan, class CharT>
FindResult findWith(std::basic_string_view<CharT> text, std::basic_string_view<CharT> needle) {
    FindResult out;
    if (needle.empty() || needle.find(CharT('\n')) != needle.npos || needle.size() > text.size())
        return out;
    const Needle<CharT> n(needle);
    const CharT* const begin = text.data();
    const CharT* const end = begin + text.size();
    const CharT* counted = begin; // line breaks before here are counted in `line`
    std::size_t line = 0;
    // Found lines that follow each other are summed in one run: the sum takes
    // the first amount of each line, so a run of lines sums as the lines do,
    // and a needle found in most lines costs one pass of the sum, not one
    // call per line.
    const CharT* runStart = begin;
    const CharT* runEnd = begin;
    const auto sumRun = [&] {
        if (runStart != runEnd)
            out.sum += sumAmounts(std::basic_string_view<CharT>(
                runStart, static_cast<std::size_t>(runEnd - runStart)));
    };
    const CharT* p = begin;
    for (;;) {
        const CharT* const at = Scan::find(n, p, end);
        if (at == end)
            break;
        line += Scan::countLineBreaks(counted, at);
        // The needle holds no line break, so the whole match lies in this line.
        const CharT* lineStart = at;
        while (lineStart != counted && lineStart[-1] != CharT('\n'))
            --lineStart;
        const CharT* const lineEnd = Scan::findLineBreak(at + needle.size(), end);
        out.lines.push_back(line);
        if (lineStart != runEnd + 1 || runStart == runEnd) {
            sumRun();
            runStart = lineStart;
        }
        runEnd = lineEnd;
        if (lineEnd == end)
            break;
        // Each line counts once: go on at the next line.
        ++line;
        counted = p = lineEnd + 1;
    }
    sumRun();
    return out;
}

template <class CharT>
FindResult findDispatch(std::basic_string_view<CharT> text, std::basic_string_view<CharT> needle) {
#if defined(TARNVIK_VECTOR_FIND)
    if (detail::scanLevel() != detail::ScanLevel::Plain)
        return findWith<Sse2Find<CharT>>(text, needle);
#endif
    return findWith<PlainFind<CharT>>(text, needle);
}

} // namespace

char foldCase(char c) noexcept {
    return static_cast<char>(FoldTable[static_cast<unsigned char>(c)]);
}

char16_t foldCase(char16_t c) noexcept {
    if (c < 0x100) {
        // Latin-1 and Windows-1252 agree on A-Z and À-Þ; 0x80-0x9F are C1
        // controls in UTF-16 and fold to nothing else.
        if (c >= 0x80 && c <= 0x9F)
            return c;
        return static_cast<char16_t>(FoldTable[c]);
    }
    for (std::size_t i = 0; i < std::size(Utf16Upper); ++i)
        if (Utf16Upper[i] == c)
            return Utf16Lower[i];
    return c;
}

FindResult findLines(std::string_view text, std::string_view needle) {
    return findDispatch<char>(text, needle);
}

FindResult findLines(std::u16string_view text, std::u16string_view needle) {
    return findDispatch<char16_t>(text, needle);
}

FindResult findLinesCp1252(std::string_view text, std::u16string_view needle) {
    // The reverse of decodeCp1252, built from it once, so the two never differ.
    static const std::unordered_map<char16_t, char> encode = [] {
        std::string bytes(256, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i);
        std::u16string decoded(bytes.size(), u'\0');
        decodeCp1252(bytes, decoded.data());
        std::unordered_map<char16_t, char> map;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            map.emplace(decoded[i], bytes[i]);
        return map;
    }();
    std::string bytes;
    bytes.reserve(needle.size());
    for (const char16_t c : needle) {
        const auto it = encode.find(c);
        if (it == encode.end())
            return {};
        bytes += it->second;
    }
    return findLines(text, bytes);
}

} // namespace tarnvik::shoplog
