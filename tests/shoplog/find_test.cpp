// SPDX-License-Identifier: GPL-3.0-or-later
#include "shoplog/find.h"

#include "platform/errors.h"
#include "shoplog/shoplog.h"
#include "support/scan_levels.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace tarnvik::shoplog {
namespace {

using Lines = std::vector<std::size_t>;

// decodeCp1252 writes one UTF-16 unit per byte, so the target gets its full size before the call.
// Line breaks keep their positions, which lets both text forms share one set of expected results.
std::u16string widen(std::string_view text) {
    std::u16string wide(text.size(), u'\0');
    decodeCp1252(text, wide.data());
    return wide;
}

const std::string Log = "Bob bought a Nano Crystal for 1000 credits.\n"       // 0
                        "Ann bought a Gun for 2500 credits.\n"                // 1
                        "bob bought a nano crystal for 300 credits.\n"        // 2
                        "Eve looked at the shop.\n"                           // 3
                        "\n"                                                  // 4
                        "Zo\xEB bought \xC4PFEL for 40 and for 99 credits.\n" // 5: Zoë ÄPFEL
                        "ZO\xCB bought \xE4pfel for 2 credits.\n"             // 6: ZOË äpfel
                        "\x8Cuvre bought \x8A for 1"; // 7: Œuvre Š, no final break

struct FindCase {
    const char* name;
    std::string needle; // Windows-1252
    // Zero-based indexes in ascending order, each line at most once.
    Lines lines;
    // Adds only the first amount of each found line.
    std::int64_t sum;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FindCase.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class Find : public ::testing::TestWithParam<FindCase> {};

TEST_P(Find, CountAndSumInBothTextForms) {
    const FindCase& c = GetParam();
    const FindResult bytes = findLines(Log, c.needle);
    EXPECT_EQ(bytes.lines, c.lines);
    EXPECT_EQ(bytes.count(), c.lines.size());
    EXPECT_EQ(bytes.sum, c.sum);
    const FindResult wide = findLines(widen(Log), widen(c.needle));
    EXPECT_EQ(wide.lines, c.lines);
    EXPECT_EQ(wide.sum, c.sum);
}

INSTANTIATE_TEST_SUITE_P(
    Shoplog, Find,
    ::testing::Values(
        FindCase{"item any case", "NANO", {0, 2}, 1300}, FindCase{"buyer", "bob", {0, 2}, 1300},
        FindCase{"line counted once", "o", {0, 1, 2, 3, 5, 6, 7}, 3843},
        FindCase{"only the first amount of a line", "Zo\xEB", {5, 6}, 42},
        FindCase{"Latin letters fold", "\xC4pfel", {5, 6}, 42}, // Äpfel
        // "œuvre bought š" against "Œuvre bought Š"
        FindCase{"Windows-1252 letters fold", std::string("\x9C") + "uvre bought \x9A", {7}, 1},
        FindCase{"last line without break", "for 1", {0, 7}, 1001},
        FindCase{"whole line", "Eve looked at the shop.", {3}, 0},
        FindCase{"no match", "sword", {}, 0}, FindCase{"empty needle finds nothing", "", {}, 0},
        FindCase{"needle with a line break", "shop.\nZo", {}, 0},
        FindCase{"needle longer than the text", std::string(Log.size() + 1, 'a'), {}, 0},
        FindCase{"sharp s only matches itself", "SS", {}, 0}),
    [](const auto& row) {
        // GoogleTest takes only letters, digits and underscores here, and names must stay unique
        // after the replacement. Digits are replaced too: "Windows-1252 letters fold" becomes
        // "Windows______letters_fold".
        std::string name;
        for (const char ch : std::string(row.param.name))
            name += (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ? ch : '_';
        return name;
    });

TEST(FindFold, Windows1252AndUtf16AgreeOnEveryByte) {
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char c = static_cast<char>(b);
        const std::u16string wide = widen(std::string(1, c));
        // Folds the byte first and then decodes it; the check below decodes first and then folds.
        // Both orders must give the same character.
        const std::u16string folded = widen(std::string(1, foldCase(c)));
        EXPECT_EQ(foldCase(wide[0]), folded[0]);
    }
    EXPECT_EQ(foldCase('A'), 'a');
    // The multiplication sign lies among the capital letters, where adding 0x20 would turn it into
    // the division sign.
    EXPECT_EQ(foldCase('\xD7'), '\xD7'); // ×
    EXPECT_EQ(foldCase('\x9F'), '\xFF'); // Ÿ
    EXPECT_EQ(foldCase(u'\u0178'), u'\u00FF');
    EXPECT_EQ(foldCase(u'\u0100'), u'\u0100'); // outside the code page: itself
}

TEST(FindAmounts, TooLargeAmountOfAFoundLineRaises) {
    // The amount exceeds 2147483647, the largest one accepted.
    EXPECT_THROW(findLines(std::string_view("x for 9999999999\n"), std::string_view("x")), Error);
    // A line that is not found does not count.
    EXPECT_EQ(findLines(std::string_view("x for 9999999999\ny for 5"), std::string_view("y")).sum,
              5);
}

// The plain model: line by line, every character folded.
FindResult modelFind(const std::string& text, const std::string& needle) {
    FindResult out;
    // std::string::find would report an empty needle in every line, so it has to leave here.
    if (needle.empty() || needle.find('\n') != std::string::npos)
        return out;
    std::string foldedNeedle;
    for (char c : needle)
        foldedNeedle += foldCase(c);
    std::size_t start = 0, line = 0;
    for (;;) {
        // Without a further break find returns npos, which min turns into the end of the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string folded;
        for (std::size_t i = start; i < end; ++i)
            folded += foldCase(text[i]);
        if (folded.find(foldedNeedle) != std::string::npos) {
            out.lines.push_back(line);
            // Takes the unfolded line, because sumAmounts matches "for " in lower case only.
            out.sum += sumAmounts(std::string_view(text).substr(start, end - start));
        }
        // After a final break this sees one more, empty line, which no needle can match.
        if (end == text.size())
            break;
        start = end + 1;
        ++line;
    }
    return out;
}

class FindLevels : public tarnvik::testing::AtScanLevel {};

// Random texts over a small alphabet with both cases, so matches fall on and
// across every vector edge.
TEST_P(FindLevels, MatchesThePlainModelInBothTextForms) {
    // The fixed seed gives both scan levels the same texts and needles.
    std::mt19937 rng(4711);
    // The eight letters must stay in front, since the needles are drawn from the first eight
    // characters.
    const std::string alphabet = "aAbB\xC4\xE4\x8A\x9A \nfor 0123";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int i = 0; i < 2000; ++i) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, 120)(rng), ' ');
        for (char& c : text)
            c = alphabet[pick(rng)];
        std::string needle(std::uniform_int_distribution<std::size_t>(1, 5)(rng), ' ');
        // The remainder maps index 9, the line break, to 1, an "A", so a needle holds letters only
        // and modelFind never returns early.
        for (char& c : needle)
            c = alphabet[pick(rng) % 8];
        SCOPED_TRACE(::testing::Message() << "text '" << text << "' needle '" << needle << "'");
        const FindResult expected = modelFind(text, needle);
        const FindResult bytes = findLines(text, needle);
        ASSERT_EQ(bytes.lines, expected.lines);
        ASSERT_EQ(bytes.sum, expected.sum);
        const FindResult wide = findLines(widen(text), widen(needle));
        ASSERT_EQ(wide.lines, expected.lines);
        ASSERT_EQ(wide.sum, expected.sum);
    }
}

INSTANTIATE_TEST_SUITE_P(Shoplog, FindLevels,
                         ::testing::Values(detail::ScanLevel::Plain, detail::ScanLevel::Sse2),
                         tarnvik::testing::scanLevelName);

} // namespace
} // namespace tarnvik::shoplog
