// SPDX-License-Identifier: GPL-3.0-or-later
#include "shoplog/money.h"
#include "shoplog/shoplog.h"

#include "platform/errors.h"
#include "platform/system_error.h"
#include "support/cleaning_model.h"
#include "support/scan_levels.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvik::shoplog {

// Failures show the text, not its object bytes.
void PrintTo(const LogText& text, std::ostream* os) {
    *os << ::testing::PrintToString(text.view());
}

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// The reason quoted for a log that does not exist: the C runtime's text on
// Linux; on Windows the system's own, which tells a missing file (in a folder
// that exists) from a missing folder on its path.
std::string missingReason(bool folderMissing) {
#ifdef _WIN32
    return systemErrorText(folderMissing ? 3 /* ERROR_PATH_NOT_FOUND */
                                         : 2 /* ERROR_FILE_NOT_FOUND */);
#else
    (void)folderMissing;
    return std::strerror(ENOENT);
#endif
}

// The lines of a cleaned log; checks that the text and the count agree.
Lines linesOf(const CleanedLog& log) {
    Lines lines;
    if (log.lines == 0) {
        EXPECT_EQ(log.text, "");
        return lines;
    }
    const std::string_view text = log.text;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find('\n', start);
        lines.push_back(std::string(text.substr(start, at - start)));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    EXPECT_EQ(lines.size(), log.lines);
    return lines;
}

// What the figures of a log say: lines, sales and sum, or the lines and the
// error its totals raise; the same for the kept and the streamed form.
template <class Log> std::string figuresOf(const Log& log) {
    const std::string lines = std::to_string(log.lines) + " lines, ";
    try {
        const SaleTotals totals = log.totals();
        return lines + std::to_string(totals.sales) + " sales, sum " + std::to_string(totals.sum);
    } catch (const Error& e) {
        return lines + "error " + e.what();
    }
}

// The streamed reading of a file, behind the figures `before`.
TalliedLog streamed(const std::string& path, std::size_t blockSize, TalliedLog before = {}) {
    tallyCleanedLogFile(path, before, blockSize);
    return before;
}

Lines clean(std::string_view bytes) {
    CleanedLog log;
    appendCleanedLog(bytes, log);
    return linesOf(log);
}

std::u16string widen(std::string_view text) {
    std::u16string wide(text.size(), u'\0');
    decodeCp1252(text, wide.data());
    return wide;
}

// --- Reading: line breaks and the end of the text --------------------------

struct CleanCase {
    const char* name;
    std::string bytes;
    Lines expected;
};

std::ostream& operator<<(std::ostream& os, const CleanCase& c) {
    return os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<CleanCase>& row) {
    return row.param.name;
}

class LineSplitting : public ::testing::TestWithParam<CleanCase> {};

TEST_P(LineSplitting, PiecesFollowTheLineBreaks) {
    EXPECT_EQ(clean(GetParam().bytes), GetParam().expected);
}

// Each row cleans lines that end in "</div>", so a line shows as its text and
// a wrong break shows as a piece with a stray CR or LF, a lost piece or a
// piece of the following line.
INSTANTIATE_TEST_SUITE_P(
    Shoplog, LineSplitting,
    ::testing::Values(CleanCase{"Lf", "a</div>\nb</div>\n", {"a", "b"}},
                      CleanCase{"CrLf", "a</div>\r\nb</div>\r\n", {"a", "b"}},
                      CleanCase{"LoneCr", "a</div>\rb</div>\r", {"a", "b"}},
                      CleanCase{"LfCrIsTwoBreaks", "a</div>\n\rb</div>", {"a", "b"}},
                      CleanCase{"CrCrLfIsTwoBreaks", "a</div>\r\r\nb</div>", {"a", "b"}},
                      CleanCase{"BreakEndsTheUncutRest", "a</div>x\ry</div>", {"a", "y"}},
                      CleanCase{"TextBeforeABreakIsNotJoinedToTheNextLine", "a\nb</div>", {"b"}},
                      CleanCase{"TagSplitByABreakIsNoTag", "</di\r\nv>x</div>", {"v>x"}},
                      CleanCase{"LastLineWithoutBreakCounts", "a</div>\nb</div>", {"a", "b"}},
                      CleanCase{"BreakOnlyLinesAddNothing", "\r\n\n\r\r\n", {}},
                      CleanCase{"EmptyFile", "", {}},
                      CleanCase{"TextEndsAtNul", "a</div>\nb</div>\0c</div>\n"s, {"a", "b"}},
                      CleanCase{"NulInsideATag", "a</div>b</d\0iv>"s, {"a"}},
                      CleanCase{"NulFirst", "\0a</div>"s, {}}),
    caseName);

// --- Cleaning ---------------------------------------------------------------

class LineCleaning : public ::testing::TestWithParam<CleanCase> {};

TEST_P(LineCleaning, AddsEveryPieceButTheLast) {
    EXPECT_EQ(clean(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shoplog, LineCleaning,
    ::testing::Values(
        CleanCase{"GameEntry", "<div indent=wrapped>Text</div>", {"Text"}},
        CleanCase{"NoCloseTagAddsNothing", "<html><head><title>Log</title></head>", {}},
        CleanCase{"TwoCloseTags", "a</div>b</div>", {"a", "b"}},
        CleanCase{"TextAfterTheLastTagIsDropped", "a</div>b", {"a"}},
        CleanCase{"OnlyACloseTagAddsAnEmptyLine", "</div>", {""}},
        CleanCase{"EmptyPiecesCount", "</div></div>x</div>", {"", "", "x"}},
        CleanCase{"TwoEntriesInOneLine", "X</div><div indent=wrapped>Y</div>", {"X", "Y"}},
        CleanCase{"WrappedTagEverywhere",
                  "<div indent=wrapped>a<div indent=wrapped>b</div><div indent=wrapped>",
                  {"ab"}},
        CleanCase{"CloseTagFormedByTheDeletionIsCut", "</<div indent=wrapped>div>", {""}},
        CleanCase{"CloseTagFormedAcrossTwoDeletions",
                  "a</di<div indent=wrapped>v<div indent=wrapped>>b</div>",
                  {"a", "b"}},
        CleanCase{"CloseTagFormedRightBeforeItsLastByte",
                  "x</div<div indent=wrapped>>y</div>z</div>",
                  {"x", "y", "z"}},
        CleanCase{"WrappedTagFormedByTheDeletionStays",
                  "<div <div indent=wrapped>indent=wrapped>x</div>",
                  {"<div indent=wrapped>x"}},
        CleanCase{"TagsAreCaseSensitive",
                  "<DIV indent=wrapped>a</DIV>b</div>",
                  {"<DIV indent=wrapped>a</DIV>b"}},
        CleanCase{"OtherTagsStay", "<b>a</b> < <div>c</div>", {"<b>a</b> < <div>c"}},
        CleanCase{"CutTagAtTheVeryEnd", "abc</div", {}},
        CleanCase{"WrappedTagCutShortAtTheEnd", "x</div><div indent=wrapped", {"x"}}),
    caseName);

TEST(ShoplogJoin, FilesAreJoinedLineAfterLine) {
    CleanedLog log;
    appendCleanedLog("<html>\n", log); // no lines yet: no separator may be left behind
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(log.lines, 0u);
    appendCleanedLog("</div>\n", log); // one empty line
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(log.lines, 1u);
    appendCleanedLog("head\n<div indent=wrapped>a</div>\r\n", log);
    appendCleanedLog("", log);
    appendCleanedLog("b</div>c</div>", log);
    EXPECT_EQ(log.text, "\na\nb\nc");
    EXPECT_EQ(log.lines, 4u);
}

// A plain model of reading and cleaning, for comparing against on random
// text: the cleaning scans in blocks, so faults hide at block edges and in
// mixes of tags and breaks that no hand-written row has.
Lines referenceClean(std::string_view bytes) {
    return tarnvik::testing::modelCleanedLines(bytes);
}

// The kept text's buffer against a std::string doing the same steps: it grows
// without writing its room first, so a fault would lose or move bytes when it
// grows, above all when the bytes appended lie in the buffer itself.
TEST(ShoplogText, StepsMatchAString) {
    LogText text;
    std::string model;
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(text.view(), model);
        ASSERT_EQ(text.size(), model.size());
        ASSERT_GE(text.capacity(), text.size());
    };
    check("empty");
    text.append("");
    check("nothing appended to nothing");
    text.append("abc");
    model += "abc";
    check("append");
    for (int i = 0; i < 6; ++i) {
        // Appending the text to itself fills the buffer and then grows it.
        text.append(text.view());
        model += model;
        check("appended to itself");
        text.push_back(static_cast<char>('0' + i));
        model.push_back(static_cast<char>('0' + i));
        check("push_back");
    }
    text.pop_back();
    model.pop_back();
    check("pop_back");
    text.truncate(5);
    model.resize(5);
    check("truncate");
    char* const room = text.room(3 * text.capacity());
    std::memcpy(room, "xyz", 3);
    text.extend(3);
    model += "xyz";
    check("written into the room");
    const LogText copy = text;
    LogText assigned{"other"};
    assigned = copy;
    EXPECT_EQ(copy, text);
    EXPECT_EQ(assigned, text);
    LogText moved = std::move(assigned);
    EXPECT_EQ(moved, text);
    EXPECT_EQ(assigned.size(), 0u); // a moved-from text is left empty
    // A buffer of some megabytes comes from a mapping of its own where the
    // system has huge pages: growing out of the heap into one and from one
    // into a bigger one keeps the text, and each goes back the way it came.
    while (model.size() < (std::size_t{9} << 20)) {
        text.append(text.view());
        model += model;
    }
    check("appended to itself past some megabytes");
    LogText large = text;
    EXPECT_EQ(large, text);
    LogText small{"small"};
    small = std::move(large);
    EXPECT_EQ(small, text);
    small = LogText{"small again"};
    EXPECT_EQ(small, "small again");
    text.clear();
    model.clear();
    check("clear");
    text.append("again");
    model += "again";
    check("appended after clear");
}

// --- Reading files ----------------------------------------------------------

TEST(ShoplogRead, BlockReadingOfALargeLogWithLongLines) {
    tarnvik::testing::TempTree tree;
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += "<div indent=wrapped>Mon Jan 01 2024: X bought a Y from your shop for " +
                 std::to_string(i) + " credits.</div>\r\n";
    bytes += "<div indent=wrapped>" + std::string(3 * LogBlockSize, 'z') + "</div>\r\n";
    const std::string path = tree.write("Playershoplog.html", bytes);
    CleanedLog log;
    appendCleanedLogFile(path, log);
    EXPECT_EQ(log.lines, 5001u);
    EXPECT_EQ(sumAmounts(log.text), 4999 * 5000 / 2);
    EXPECT_EQ(log.text.size() - std::string_view(log.text).rfind('\n') - 1, 3 * LogBlockSize);
    EXPECT_EQ(figuresOf(streamed(path, LogBlockSize)), figuresOf(log));
}

TEST(ShoplogRead, BlockReadingErrorLeavesTheLogAsItWas) {
    tarnvik::testing::TempTree tree;
    CleanedLog log{"a\nb", 2};
    const std::string missing = tree.path("missing.html");
    try {
        appendCleanedLogFile(missing, log);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + missing + "\". " + missingReason(false));
    }
    // A folder opens but cannot be read.
    const std::string folder = tree.mkdir("folder");
    EXPECT_THROW(appendCleanedLogFile(folder, log), Error);
    EXPECT_EQ(log.text, "a\nb");
    EXPECT_EQ(log.lines, 2u);

    // The streamed form raises the same errors and keeps its figures too.
    TalliedLog figures;
    tallyCleanedLogFile(tree.write("one.html", "for 5</div>for 2147483648</div>"), figures);
    const std::string before = figuresOf(figures);
    for (const std::string& path : {missing, folder}) {
        try {
            tallyCleanedLogFile(path, figures);
            ADD_FAILURE() << "no error for " << path;
        } catch (const Error& e) {
            try {
                appendCleanedLogFile(path, log);
            } catch (const Error& kept) {
                EXPECT_STREQ(e.what(), kept.what());
            }
        }
        EXPECT_EQ(figuresOf(figures), before);
    }
}

// Room for "Alle" is made once for all files; files that cannot be read
// count nothing and still raise their error when read.
TEST(ShoplogRead, RoomForSeveralLogsAtOnce) {
    tarnvik::testing::TempTree tree;
    std::vector<std::string> paths;
    std::size_t bytes = 0;
    for (int f = 0; f < 3; ++f) {
        std::string content;
        for (int i = 0; i < 200 * (f + 1); ++i)
            content += "<div indent=wrapped>X bought a Y from your shop for " + std::to_string(i) +
                       " credits.</div>\r\n";
        bytes += content.size();
        paths.push_back(tree.write("c" + std::to_string(f) + "/Playershoplog.html", content));
    }
    paths.push_back(tree.path("missing/Playershoplog.html"));
    paths.push_back(tree.mkdir("folder"));

    CleanedLog log{"before", 1};
    reserveForLogFiles(paths, log);
    EXPECT_EQ(log.text, "before");
    EXPECT_EQ(log.lines, 1u);
    EXPECT_GE(log.text.capacity(), 6 + bytes);

    // Joining them fills the room without moving the text.
    const char* const data = log.text.data();
    CleanedLog plain{"before", 1};
    for (std::size_t i = 0; i < 3; ++i) {
        appendCleanedLogFile(paths[i], log);
        appendCleanedLogFile(paths[i], plain);
    }
    EXPECT_EQ(log.text.data(), data);
    EXPECT_EQ(log.text, plain.text);
    EXPECT_EQ(log.lines, plain.lines);
    EXPECT_THROW(appendCleanedLogFile(paths[3], log), Error);
    EXPECT_THROW(appendCleanedLogFile(paths[4], log), Error);

    CleanedLog none;
    reserveForLogFiles({paths[3], paths[4]}, none);
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.lines, 0u);
}

TEST(ShoplogRead, MissingFileNamesPathAndReason) {
    tarnvik::testing::TempTree tree;
    const std::string path = tree.path("Prefs/acc/1/Playershoplog.html");
    try {
        readLogFile(path);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + path + "\". " + missingReason(true));
    }
}

TEST(ShoplogRead, FolderCannotBeRead) {
    tarnvik::testing::TempTree tree;
    const std::string path = tree.mkdir("Playershoplog.html");
    try {
        readLogFile(path);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + path + "\". ", 0), 0u)
            << e.what();
    }
}

TEST(ShoplogRead, ReturnsTheBytesUnchanged) {
    tarnvik::testing::TempTree tree;
    const std::string bytes = "a\r\nb\0c\xE4\xFF\n"s + std::string(70000, 'x') + "\r";
    EXPECT_EQ(readLogFile(tree.write("log.html", bytes)), bytes);
    EXPECT_EQ(readLogFile(tree.write("empty.html")), "");
}

TEST(ShoplogRead, FileToSum) {
    tarnvik::testing::TempTree tree;
    const std::string path = tree.write(
        "Playershoplog.html",
        "<html><body>\r\n"
        "<div indent=wrapped>Fri Jan 12 2024: Ann bought a Pistol from your shop for 1500 "
        "credits.</div>\r\n"
        "<div indent=wrapped>Sat Jan 13 2024: Bo bought a Nano for 2500 credits.</div>"
        "<div indent=wrapped>Sun Jan 14 2024: Cy bought a Gun for 7 credits.</div>\r\n"
        "</body></html>\r\n");
    CleanedLog log;
    appendCleanedLog(readLogFile(path), log);
    EXPECT_EQ(log.lines, 3u);
    EXPECT_EQ(sumAmounts(log.text), 4007);
}

// --- Amounts ----------------------------------------------------------------

struct AmountCase {
    const char* text;
    std::int64_t sum;
};

std::ostream& operator<<(std::ostream& os, const AmountCase& c) {
    return os << ::testing::PrintToString(std::string(c.text));
}

class Amounts : public ::testing::TestWithParam<AmountCase> {};

TEST_P(Amounts, SameSumInBothTextForms) {
    const std::string_view text = GetParam().text;
    EXPECT_EQ(sumAmounts(text), GetParam().sum);
    EXPECT_EQ(sumAmounts(widen(text)), GetParam().sum);
}

INSTANTIATE_TEST_SUITE_P(
    Shoplog, Amounts,
    ::testing::Values(AmountCase{"Bought for 1500 credits", 1500}, AmountCase{"For 1500", 0},
                      AmountCase{"for1500", 0}, AmountCase{"for  1500", 0},
                      AmountCase{"for 12 and for 30", 12}, AmountCase{"for x for 30", 30},
                      AmountCase{"for for 30", 30}, AmountCase{"for -5", 0},
                      AmountCase{"for 007", 7}, AmountCase{"ffor 3", 3},
                      AmountCase{"for 2147483647", 2147483647},
                      AmountCase{"for 0000000000002147483647", 2147483647},
                      AmountCase{"for 1000\nfor 2500", 3500},
                      AmountCase{"for 1 for 2\rfor 4 for 8\r\nfor 16\n\nfor 32", 53},
                      AmountCase{"for 5\nx for y\nfor 6", 11},
                      AmountCase{"a line whose sale comes after sixteen characters for 9", 9},
                      AmountCase{"for 2147483647\nfor 2147483647\nfor 2147483647", 6442450941},
                      AmountCase{"for \n5", 0}, AmountCase{"for ", 0}, AmountCase{"", 0},
                      // Runs of eight to fifteen digits with room after them
                      // are read sixteen bytes at once.
                      AmountCase{"Bought for 12345678 credits from the shop", 12345678},
                      AmountCase{"for 000000002147483647 credits, in full", 2147483647},
                      AmountCase{"for 99999999 x for 5\nfor 000000000000042 credits", 100000041},
                      AmountCase{"for 1234567\nfor 12345678\nfor 123456789 credits.", 137037034}));

TEST(ShoplogAmounts, TooLargeAmountRaisesConversionError) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"for 2147483648", "'2147483648' is not a valid integer value"},
        {"for 5\nBought for 99999999999999999999 credits",
         "'99999999999999999999' is not a valid integer value"},
        {"for 00000000002147483648.", "'00000000002147483648' is not a valid integer value"},
        {"for 2147483648 credits, in full", "'2147483648' is not a valid integer value"},
        {"for 123456789012345 credits, in full", "'123456789012345' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            sumAmounts(c.text);
            ADD_FAILURE() << "no error for char";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        try {
            sumAmounts(widen(c.text));
            ADD_FAILURE() << "no error for char16_t";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Amounts the plain way: split into lines, first "for " + digit per line.
std::optional<std::int64_t> referenceSum(std::string_view text) {
    std::int64_t sum = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        for (std::size_t at = line.find("for "); at != std::string_view::npos;
             at = line.find("for ", at + 1)) {
            std::size_t d = at + 4;
            if (d >= line.size() || line[d] < '0' || line[d] > '9')
                continue;
            std::int64_t value = 0;
            for (; d < line.size() && line[d] >= '0' && line[d] <= '9'; ++d)
                if ((value = value * 10 + (line[d] - '0')) > 2147483647)
                    return std::nullopt;
            sum += value;
            break;
        }
        start = end + 1;
    }
    return sum;
}

// Random logs: mostly lines in the game's form with sales of every length,
// mixed with fragments of tags, line breaks and NUL bytes in any order.
std::string randomLog(std::mt19937& rng) {
    static const char* const tokens[] = {"<div indent=wrapped>",
                                         "</div>",
                                         "<",
                                         "</",
                                         "div>",
                                         "<div indent=wrapped",
                                         "\r",
                                         "\n",
                                         "\r\n",
                                         "a",
                                         "bc",
                                         "for ",
                                         "7",
                                         "12",
                                         "x y z 0123456789abcdef"};
    std::uniform_int_distribution<int> count(0, 60);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(tokens) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> digits(1, 11);
    std::uniform_int_distribution<int> filler(0, 70);
    static const char* const breaks[] = {"\r\n", "\n", "\r", "\n\r", ""};
    std::string text;
    for (int n = count(rng); n > 0; --n) {
        if (percent(rng) < 70) {
            text += tokens[pick(rng)];
            continue;
        }
        std::string line = "<div indent=wrapped>" + std::string(filler(rng), 'o') + " for ";
        for (int d = digits(rng); d > 0; --d)
            line += static_cast<char>('0' + percent(rng) % 10);
        line += " credits." + std::string(filler(rng) / 4, 'f') + "</div>";
        text += line + breaks[percent(rng) % 5];
    }
    if (!text.empty() && percent(rng) < 3)
        text[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng)] = '\0';
    return text;
}

// The cleaning and the sum scan 1, 16 or 32 bytes at a time, whatever the
// processor has; each row runs the comparisons against the plain models at
// one level, so faults at vector edges show on any machine that has it.
class ScanLevels : public tarnvik::testing::AtScanLevel {};

TEST_P(ScanLevels, CleaningMatchesThePlainModel) {
    std::mt19937 rng(20240112);
    for (int i = 0; i < 3000; ++i) {
        const std::string bytes = randomLog(rng);
        SCOPED_TRACE(::testing::PrintToString(bytes));
        ASSERT_EQ(clean(bytes), referenceClean(bytes));
    }
}

// Reading a file block by block must clean exactly as the whole bytes do,
// wherever a block ends: inside a line, between CR and LF, inside a tag or
// after a NUL. Tiny blocks put an edge at every position.
TEST_P(ScanLevels, BlockReadingMatchesWholeFileCleaning) {
    tarnvik::testing::TempTree tree;
    std::mt19937 rng(99);
    for (int file = 0; file < 40; ++file) {
        std::string bytes;
        for (int part = 0; part < 4; ++part)
            bytes += randomLog(rng);
        const std::string path = tree.write("log" + std::to_string(file) + ".html", bytes);
        CleanedLog whole{"earlier", 1};
        appendCleanedLog(bytes, whole);
        for (const std::size_t blockSize : {1, 2, 3, 5, 6, 7, 19, 20, 21, 64, 1000}) {
            SCOPED_TRACE(::testing::PrintToString(bytes) + " in blocks of " +
                         std::to_string(blockSize));
            CleanedLog blocks{"earlier", 1};
            appendCleanedLogFile(path, blocks, blockSize);
            ASSERT_EQ(blocks.text, whole.text);
            ASSERT_EQ(blocks.lines, whole.lines);
            ASSERT_EQ(figuresOf(streamed(path, blockSize, {1, {}})), figuresOf(blocks));
        }
    }
}

TEST_P(ScanLevels, SumsMatchThePlainModelInBothTextForms) {
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::string text = randomLog(rng);
        text = text.substr(0, text.find('\0'));
        SCOPED_TRACE(::testing::PrintToString(text));
        const auto expected = referenceSum(text);
        if (expected) {
            ASSERT_EQ(sumAmounts(text), *expected);
            ASSERT_EQ(sumAmounts(widen(text)), *expected);
        } else {
            EXPECT_THROW(sumAmounts(text), Error);
            EXPECT_THROW(sumAmounts(widen(text)), Error);
        }
    }
}

// The sum the window gets from the view of the model's lines.
std::optional<std::int64_t> modelSum(std::string_view bytes) {
    std::string text;
    for (const std::string& line : referenceClean(bytes))
        text += line + '\n';
    return referenceSum(text);
}

std::optional<std::int64_t> tallied(const CleanedLog& log) {
    try {
        return log.totals().sum;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The sales are added up in the pass that cleans the lines: the tally of the
// appended lines is the sum of the model's lines, for the bytes at once and
// for a file read in blocks of any size, kept or streamed; an amount above 32
// bits is the same error as in the sum of the text. Text put into the log by
// hand is not counted.
TEST_P(ScanLevels, TallyMatchesTheSumOfTheModelLines) {
    tarnvik::testing::TempTree tree;
    std::vector<std::string> inputs = {
        "",
        "for 5</div>", // no line end
        "a for 5</div>b for 6",
        "for 1</div>for 2</div>\r\nx for 3 for 4</div>\rfor 8</div>\n",
        "for 4</div>\0for 5</div>"s,
        "fo<div indent=wrapped>r 9</div>", // a sale that forms through a deletion
        "for <div indent=wrapped>9</div>",
        "for 9</div>9</div>",
        "for 2147483648</div>\nfor 1</div>",
        "for 1</div>\nfor 2147483648 and for 3</div>",
        "for 2147483648 but</div>only the first piece counts",
        "for 99999999999999999999</div>\nfor 2147483647</div>\nx</div>\r\n</div>",
    };
    std::mt19937 rng(31);
    for (int i = 0; i < 40; ++i) {
        std::string bytes;
        for (int part = 0; part < 4; ++part)
            bytes += randomLog(rng);
        inputs.push_back(bytes);
    }
    for (const std::string& bytes : inputs) {
        const std::string path = tree.write("log.html", bytes);
        const std::optional<std::int64_t> expected = modelSum(bytes);
        CleanedLog whole{"for 100", 1};
        appendCleanedLog(bytes, whole);
        SCOPED_TRACE(::testing::PrintToString(bytes));
        ASSERT_EQ(tallied(whole), expected);
        if (expected) {
            const SaleTotals text = sumAndCountAmounts(std::string_view(whole.text).substr(7));
            EXPECT_EQ(whole.totals().sum, text.sum);
            EXPECT_EQ(whole.totals().sales, text.sales);
        } else {
            try {
                sumAmounts(whole.text);
                ADD_FAILURE() << "no error from the text";
            } catch (const Error& e) {
                EXPECT_THROW(
                    try { whole.totals(); } catch (const Error& t) {
                        EXPECT_STREQ(t.what(), e.what());
                        throw;
                    },
                    Error);
            }
        }
        for (const std::size_t blockSize : {1, 3, 7, 20, 64, 1000}) {
            SCOPED_TRACE("in blocks of " + std::to_string(blockSize));
            CleanedLog blocks;
            appendCleanedLogFile(path, blocks, blockSize);
            ASSERT_EQ(tallied(blocks), expected);
            if (expected) {
                ASSERT_EQ(blocks.totals().sales, whole.totals().sales);
            }
            ASSERT_EQ(figuresOf(streamed(path, blockSize)), figuresOf(blocks));
            // Joined behind the figures of a file before.
            TalliedLog twice = streamed(path, blockSize);
            tallyCleanedLogFile(path, twice, blockSize);
            CleanedLog keptTwice;
            appendCleanedLogFile(path, keptTwice, blockSize);
            appendCleanedLogFile(path, keptTwice, blockSize);
            ASSERT_EQ(figuresOf(twice), figuresOf(keptTwice));
        }
    }
}

// What the pass must see whole, put across the edge of the first block the
// reader takes, at every offset: the line that holds it moves on to the next
// block, so its tags, sale and line end are taken as if there were no edge.
// The file is read in blocks of 4096 bytes; the bytes at once go through
// blocks of the program's own size, with the token at a few offsets.
TEST_P(ScanLevels, LinesAndTallyAcrossTheBlockEdge) {
    tarnvik::testing::TempTree tree;
    const std::string tokens[] = {
        "<div indent=wrapped>",
        "x</div>",
        "for 1234567890</div>",
        "for 99999999999 credits</div>",
        "a</div>\r\n",
        "a</div>\0b</div>"s,
        "</d<div indent=wrapped>iv>",
        "fo<div indent=wrapped>r 77</div>",
    };
    const std::string sale = "<div indent=wrapped>Ann bought a Pistol for 3 credits.</div>\r\n";
    // Sales up to the edge, then the token so that it starts `shift` bytes
    // before the edge, in a line of its own or behind text.
    const auto around = [&](std::size_t edge, const std::string& token, std::size_t shift,
                            bool lineStart) {
        const std::size_t at = edge - shift;
        std::string bytes;
        while (bytes.size() + sale.size() + 40 < at)
            bytes += sale;
        if (lineStart) {
            bytes += std::string(at - bytes.size() - 1, 'z') + "\n";
        } else {
            bytes += "<div indent=wrapped>";
            bytes += std::string(at - bytes.size(), 'z');
        }
        return bytes + token + "</div>\r\n" + sale + sale;
    };
    constexpr std::size_t FileBlock = 4096;
    for (const std::string& token : tokens) {
        for (std::size_t shift = 0; shift <= token.size(); ++shift) {
            for (const bool lineStart : {false, true}) {
                SCOPED_TRACE(::testing::PrintToString(token) + " starting " +
                             std::to_string(shift) + " bytes before the edge" +
                             (lineStart ? " at a line start" : ""));
                std::string bytes = around(FileBlock, token, shift, lineStart);
                CleanedLog blocks;
                appendCleanedLogFile(tree.write("edge.html", bytes), blocks, FileBlock);
                ASSERT_EQ(linesOf(blocks), referenceClean(bytes));
                ASSERT_EQ(tallied(blocks), modelSum(bytes));
                ASSERT_EQ(figuresOf(streamed(tree.path("edge.html"), FileBlock)),
                          figuresOf(blocks));
                if (shift % 8 != 0 && shift != token.size())
                    continue;
                bytes = around(LogBlockSize, token, shift, lineStart);
                CleanedLog whole;
                appendCleanedLog(bytes, whole);
                ASSERT_EQ(linesOf(whole), referenceClean(bytes));
                ASSERT_EQ(tallied(whole), modelSum(bytes));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shoplog, ScanLevels,
                         ::testing::Values(detail::ScanLevel::Plain, detail::ScanLevel::Sse2,
                                           detail::ScanLevel::Avx2),
                         tarnvik::testing::scanLevelName);

// --- Code page ----------------------------------------------------------------

TEST(ShoplogDecode, Windows1252ToUtf16) {
    // Long enough for whole blocks, with the special bytes at block edges.
    std::string bytes(40, 'a');
    bytes[0] = '\x80';
    bytes[15] = '\xE4';
    bytes[16] = '\x81';
    bytes[31] = '\x9F';
    bytes[39] = '\x8D';
    std::u16string wide(bytes.size(), u'?');
    decodeCp1252(bytes, wide.data());
    EXPECT_EQ(wide[0], u'\u20AC');
    EXPECT_EQ(wide[1], u'a');
    EXPECT_EQ(wide[15], u'\u00E4');
    EXPECT_EQ(wide[16], u'\u0081');
    EXPECT_EQ(wide[31], u'\u0178');
    EXPECT_EQ(wide[38], u'a');
    EXPECT_EQ(wide[39], u'\u008D');

    // Every byte outside 0x80..0x9F is its own code point; the undefined ones
    // inside keep their value too.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::u16string decoded(all.size(), u'?');
    decodeCp1252(all, decoded.data());
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80 || b >= 0xA0 || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 ||
            b == 0x9D) {
            EXPECT_EQ(decoded[b], static_cast<char16_t>(b)) << b;
        }
    }
    EXPECT_EQ(decoded[0x8A], u'\u0160');
    EXPECT_EQ(decoded[0x96], u'\u2013');
    EXPECT_EQ(decoded[0x99], u'\u2122');
}

// --- Money --------------------------------------------------------------------

// value, separator -> the number part of the money text.
struct MoneyCase {
    long double value;
    const char* separator;
    const char* number;
};

std::ostream& operator<<(std::ostream& os, const MoneyCase& c) {
    return os << static_cast<double>(c.value) << " sep '" << c.separator << "'";
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

class Money : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(Money, PaddedToOneHundredCharacters) {
    const MoneyCase& c = GetParam();
    const std::string number = c.number;
    const std::size_t width = characterCount(number);
    const std::string expected =
        std::string(width < 100 ? 100 - width : 0, ' ') + number + " Credits";
    EXPECT_EQ(moneyText(c.value, c.separator), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shoplog, Money,
    ::testing::Values(
        MoneyCase{0.0L, ".", "0"}, MoneyCase{-0.0L, ".", "0"}, MoneyCase{-0.4L, ".", "0"},
        MoneyCase{0.4L, ".", "0"}, MoneyCase{0.5L, ".", "1"}, MoneyCase{-0.5L, ".", "-1"},
        MoneyCase{2.5L, ".", "3"}, MoneyCase{-2.5L, ".", "-3"}, MoneyCase{999.5L, ".", "1.000"},
        MoneyCase{3500.0L, ".", "3.500"}, MoneyCase{3500.0L, ",", "3,500"},
        MoneyCase{3500.0L, "", "3500"}, MoneyCase{100.0L, ".", "100"},
        MoneyCase{-123456.0L, ".", "-123.456"},
        MoneyCase{1234567.0L, "\u202F", "1\u202F234\u202F567"},
        MoneyCase{30000000.0L, "'", "30'000'000"}, MoneyCase{-2147483648.0L, ".", "-2.147.483.648"},
        // 18 significant digits first, ties to even: .5 in the 19th digit
        // goes to the even neighbour and is gone before the whole-credit step.
        MoneyCase{100000000000000000.5L, ".", "100.000.000.000.000.000"},
        MoneyCase{100000000000000001.5L, ".", "100.000.000.000.000.002"},
        // A 19th digit below 5 must not carry into the .5 tie.
        MoneyCase{7.4999999999999999932L, ".", "7"}, MoneyCase{7.49999999999999999946L, ".", "8"},
        MoneyCase{1e30L, "", "1000000000000000000000000000000"}, MoneyCase{0.0000001L, ".", "0"}));

TEST(ShoplogMoney, LongTextIsNotCutAndMultiByteSeparatorCountsAsOneCharacter) {
    // 18 digits, then zeros: 161 characters, no padding.
    std::string expected = "1";
    for (int i = 0; i < 40; ++i)
        expected += ".000";
    EXPECT_EQ(moneyText(1e120L, "."), expected + " Credits");

    // 9 characters in 13 bytes: 91 spaces.
    const std::string narrow = moneyText(1234567.0L, "\u202F");
    EXPECT_EQ(narrow.find_first_not_of(' '), 91u);
    EXPECT_EQ(narrow.size(), 91u + 13u + 8u);
}

// --- Earnings -----------------------------------------------------------------

struct EarningsCase {
    std::int64_t sum;
    std::int32_t orgTax;
    const char* income;
    const char* orgShare;
    const char* profit;
};

std::ostream& operator<<(std::ostream& os, const EarningsCase& c) {
    return os << c.sum << " at " << c.orgTax << "%";
}

class EarningsText : public ::testing::TestWithParam<EarningsCase> {};

TEST_P(EarningsText, RoundedEachOnItsOwn) {
    const EarningsCase& c = GetParam();
    const Earnings e = computeEarnings(c.sum, c.orgTax);
    const auto number = [](long double v) {
        const std::string text = moneyText(v, ".");
        const std::size_t begin = text.find_first_not_of(' ');
        return text.substr(begin, text.size() - begin - std::string_view(" Credits").size());
    };
    EXPECT_EQ(number(e.income), c.income);
    EXPECT_EQ(number(e.orgShare), c.orgShare);
    EXPECT_EQ(number(e.profit), c.profit);
}

INSTANTIATE_TEST_SUITE_P(
    Shoplog, EarningsText,
    ::testing::Values(EarningsCase{3500, 10, "3.500", "350", "3.150"},
                      EarningsCase{3500, 0, "3.500", "0", "3.500"},
                      EarningsCase{3500, 100, "3.500", "3.500", "0"},
                      EarningsCase{5, 50, "5", "3", "3"}, EarningsCase{250, 97, "250", "243", "7"},
                      EarningsCase{30000000, 100, "30.000.000", "30.000.000", "0"},
                      EarningsCase{2147483647, 100, "2.147.483.647", "2.147.483.647", "0"},
                      EarningsCase{1000, 150, "1.000", "1.500", "-500"},
                      EarningsCase{3, 150, "3", "5", "-2"}, EarningsCase{1, -40, "1", "0", "1"},
                      EarningsCase{0, 150, "0", "0", "0"},
                      EarningsCase{2147483647, 2147483647, "2.147.483.647",
                                   "46.116.860.141.324.206", "-46.116.857.993.840.559"}));

TEST(ShoplogEarnings, ExtendedPrecisionValues) {
    // The profit at 97% lies just below 7.5: 1 - 0.97 is not exact.
    const Earnings e = computeEarnings(250, 97);
    EXPECT_LT(e.profit, 7.5L);
    EXPECT_GT(e.profit, 7.4999999999L);
    EXPECT_EQ(e.orgShare, 242.5L);
    // The product leaves 32 bits and must not wrap.
    EXPECT_EQ(computeEarnings(30000000, 100).orgShare, 30000000.0L);
    EXPECT_EQ(computeEarnings(2147483647, 200).orgShare, 4294967294.0L);
    EXPECT_EQ(computeEarnings(3500, 10).income, 3500.0L);
}

TEST(ShoplogMoney, FullLabelText) {
    const std::string text = moneyText(computeEarnings(3500, 10).income, ".");
    EXPECT_EQ(text, std::string(95, ' ') + "3.500 Credits");
    EXPECT_EQ(InitialMoneyText, "0 Credits");
}

TEST(ShoplogMoney, ThousandsSeparatorFromThePlatform) {
    struct Case {
        std::optional<std::string> platform;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, ","},  {"", ""},      {".", "."},
        {"'", "'"},           {" ", " "},    {"\u202F", "\u202F"},
        {"\u00A0", "\u00A0"}, {"..", ","},   {"\u00A0\u00A0", ","},
        {"\xE2\x80", ","},    {"\xFF", ","}, {"\U0001F4B0", "\U0001F4B0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform ? ::testing::PrintToString(*c.platform) : "nullopt");
        EXPECT_EQ(resolveThousandsSeparator(c.platform), c.expected);
    }
}

// The amount of one cleaned line, by the digit rule of the sums.
TEST(ShoplogEarnings, LineAmount) {
    struct Row {
        const char* line;
        std::optional<std::int64_t> amount;
    };
    const Row rows[] = {
        {"Eve looked at the shop.", std::nullopt},
        {"for nothing, then for 12 and for 99", 12},
        {"Bob bought a Gun for 2147483647 credits.", 2147483647},
        {"for 0009", 9},
        {"for", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(row.amount, lineAmount(row.line));
    }
    for (const char* line :
         {"A for 2147483648 credits", "for 3000000000", "for 9223372036854775808"})
        EXPECT_THROW(lineAmount(line), Error) << line;
}

} // namespace
} // namespace tarnvik::shoplog
