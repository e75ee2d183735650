// SPDX-License-Identifier: GPL-3.0-or-later
#include "logtext/linetext.h"
#include "platform/errors.h"
#include "shoplog/shoplog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using tarnvik::logtext::LineText;
using tarnvik::logtext::Position;

namespace {

std::vector<std::u16string> linesOf(const LineText& t) {
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < t.lineCount(); ++i)
        out.push_back(t.line(i));
    return out;
}

// The sum the lines give when summed afresh, to check the kept one against.
std::int64_t freshSum(const LineText& t) {
    LineText copy;
    copy.assign(std::u16string_view(t.text()));
    return copy.sum();
}

TEST(LineText, IndexesTheCleanedBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {"empty text is one empty line", "", {u""}},
        {"one line", "a for 5", {u"a for 5"}},
        {"empty lines kept", "\n\nx\n", {u"", u"", u"x", u""}},
        {"Windows-1252 decoded", "\x80 \xE4", {u"\u20AC \u00E4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineText t;
        t.assign(std::string(c.bytes));
        EXPECT_EQ(linesOf(t), c.lines);
    }
}

// The index is made many bytes at a time: line breaks at and around the edges
// of those steps, and texts ending there, against a plain split.
TEST(LineText, IndexesLinesAcrossTheScanSteps) {
    for (const std::size_t every : {1u, 2u, 5u, 15u, 16u, 17u, 33u, 1000u}) {
        for (std::size_t size = 0; size <= 70; ++size) {
            std::string bytes;
            for (std::size_t i = 0; i < size; ++i)
                bytes += (i + 1) % every == 0 ? '\n' : static_cast<char>('a' + i % 26);
            SCOPED_TRACE("a break every " + std::to_string(every) + " bytes, " +
                         std::to_string(size) + " bytes");
            std::vector<std::u16string> expected(1);
            for (const char c : bytes) {
                if (c == '\n')
                    expected.emplace_back();
                else
                    expected.back() += static_cast<char16_t>(c);
            }
            LineText t;
            t.assign(std::string(bytes));
            ASSERT_EQ(linesOf(t), expected);
        }
    }
}

// The sum, or the text of the error it raises.
std::string sumOrError(const LineText& t) {
    try {
        return std::to_string(t.sum());
    } catch (const tarnvik::Error& e) {
        return e.what();
    }
}

// The view's intake of a cleaned log (its line count and tally, no count or
// sum of its own) against the intake of the bytes alone, which counts and sums
// them: the same lines and the same sum or error, also after an edit (the
// kept sum goes on from the tally), and the shared bytes left as they were.
TEST(LineText, CleanedLogIntakeEqualsTheBytesIntake) {
    struct Case {
        const char* name;
        std::vector<std::string> files; // joined as "Alle" joins them
        std::string sum;
    };
    const Case cases[] = {
        {"no file", {}, "0"},
        {"no line", {"<html>\r\n"}, "0"},
        {"one empty line", {"</div>\r\n"}, "0"},
        {"trailing empty line", {"a for 5</div>\n</div>\n"}, "5"},
        {"empty lines between", {"</div></div>for 7</div></div>"}, "7"},
        {"sales, a second amount in a line", {"x for 10</div>y for 20 for 3</div>z</div>"}, "30"},
        {"largest amount that fits", {"for 2147483647</div>for 1</div>"}, "2147483648"},
        {"files joined", {"for 5</div>\r\n", "", "\x80 for 6</div>\r\n<html>"}, "11"},
        {"overflow names the first line that does not fit",
         {"for 1</div>for 2147483648</div>for 99999999999</div>"},
         "'2147483648' is not a valid integer value"},
        {"overflow in a later file",
         {"for 1</div>", "a</div>for 3000000000</div>"},
         "'3000000000' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarnvik::shoplog::CleanedLog log;
        for (const std::string& file : c.files)
            tarnvik::shoplog::appendCleanedLog(file, log);
        const std::string bytes = log.text.str();
        const auto shared = std::make_shared<const tarnvik::shoplog::LogText>(log.text);
        LineText kept;
        kept.assign(shared, log.lines, log.tally);
        LineText counted;
        counted.assign(std::string(bytes));
        EXPECT_EQ(kept.lineCount(), std::max<std::size_t>(log.lines, 1));
        EXPECT_EQ(linesOf(kept), linesOf(counted));
        EXPECT_EQ(sumOrError(kept), c.sum);
        EXPECT_EQ(sumOrError(counted), c.sum);

        // Drop the first line and put it back: the kept sums follow the edits.
        for (LineText* t : {&kept, &counted}) {
            const std::u16string first = t->line(0);
            Position caret;
            t->replace({0, 0}, {0, first.size()}, u"for 2");
            LineText fresh;
            fresh.assign(std::u16string_view(t->text()));
            EXPECT_EQ(sumOrError(*t), sumOrError(fresh));
            ASSERT_TRUE(t->undo(caret));
            EXPECT_EQ(sumOrError(*t), c.sum);
        }
        EXPECT_EQ(shared->view(), bytes);
    }
}

// Each edit starts from the same two lines (sum 1500) and is checked against
// the lines it leaves and the kept sum, which must equal a fresh sum.
struct Edit {
    const char* name;
    Position from;
    Position to;
    std::u16string text;
    std::vector<std::u16string> lines;
    std::int64_t sum;
};

class LineTextEdit : public testing::TestWithParam<Edit> {};

TEST_P(LineTextEdit, KeepsTheSumAndUndoesAndRedoes) {
    const Edit& e = GetParam();
    LineText t;
    t.assign(std::string("sold for 1000 credits\nsold for 500"));
    const auto before = linesOf(t);
    const Position after = t.replace(e.from, e.to, e.text);
    EXPECT_EQ(linesOf(t), e.lines);
    EXPECT_EQ(t.sum(), e.sum);
    EXPECT_EQ(t.sum(), freshSum(t));
    EXPECT_EQ(t.clamp(after), after);

    Position caret;
    ASSERT_TRUE(t.undo(caret));
    EXPECT_EQ(linesOf(t), before);
    EXPECT_EQ(t.sum(), 1500);
    ASSERT_TRUE(t.redo(caret));
    EXPECT_EQ(linesOf(t), e.lines);
    EXPECT_EQ(t.sum(), e.sum);
    EXPECT_EQ(caret, after);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, LineTextEdit,
    testing::Values(
        Edit{"digit typed into an amount",
             {0, 10},
             {0, 10},
             u"7",
             {u"sold for 17000 credits", u"sold for 500"},
             17500},
        Edit{"line break inside an amount",
             {0, 11},
             {0, 11},
             u"\n",
             {u"sold for 10", u"00 credits", u"sold for 500"},
             510},
        Edit{"lines joined (Delete at line end)",
             {0, 21},
             {1, 0},
             u"",
             {u"sold for 1000 creditssold for 500"},
             1000},
        Edit{"join makes a second amount in a line count nothing",
             {0, 13},
             {1, 0},
             u"",
             {u"sold for 1000sold for 500"},
             1000},
        Edit{"amount broken by deleting the blank",
             {1, 8},
             {1, 9},
             u"",
             {u"sold for 1000 credits", u"sold for500"},
             1000},
        Edit{"several lines pasted",
             {1, 12},
             {1, 12},
             u"\r\nfor 1\rfor 2\nx for 3",
             {u"sold for 1000 credits", u"sold for 500", u"for 1", u"for 2", u"x for 3"},
             1506},
        Edit{
            "selection over two lines replaced (cut)", {0, 4}, {1, 4}, u"", {u"sold for 500"}, 500},
        Edit{"backwards selection", {1, 4}, {0, 4}, u"", {u"sold for 500"}, 500},
        Edit{"amount too large is no amount until asked",
             {1, 12},
             {1, 12},
             u"",
             {u"sold for 1000 credits", u"sold for 500"},
             1500}),
    [](const testing::TestParamInfo<Edit>& row) {
        std::string name;
        for (const char* c = row.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(LineText, OverflowRaisesTheFirstLinesErrorUntilMended) {
    LineText t;
    t.assign(std::string("for 1\nfor 2147483648\nfor 9999999999"));
    try {
        t.sum();
        FAIL() << "no error";
    } catch (const tarnvik::Error& e) {
        EXPECT_STREQ(e.what(), "'2147483648' is not a valid integer value");
    }
    // Mend both lines: the sum comes back, kept by the edits alone.
    t.replace({1, 13}, {1, 14}, u"");
    t.replace({2, 4}, {2, 14}, u"2");
    EXPECT_EQ(t.sum(), 1 + 214748364 + 2);
    // Typing a digit too many raises again.
    t.replace({1, 4}, {1, 4}, u"99");
    EXPECT_THROW(t.sum(), tarnvik::Error);
}

TEST(LineText, TypingJoinsOneUndoStepAndAnEditDropsRedo) {
    LineText t;
    t.assign(std::string("for "));
    Position p = t.end();
    for (char16_t c : std::u16string(u"123"))
        p = t.replace(p, p, std::u16string(1, c), true);
    EXPECT_EQ(t.sum(), 123);
    Position caret;
    ASSERT_TRUE(t.undo(caret));
    EXPECT_EQ(t.text(), u"for ");
    EXPECT_EQ(t.sum(), 0);
    EXPECT_FALSE(t.canUndo());
    t.replace({0, 0}, {0, 0}, u"x");
    EXPECT_FALSE(t.canRedo());
    EXPECT_EQ(t.text(), u"xfor ");
}

// The find over the pieces gives what the find over a copy of the whole text
// gives, in every state of edits: the bytes as read, lines replaced in the
// middle, lines added at both ends, the log's own bytes out of order after an
// undo and redo, and everything undone.
TEST(LineText, FindOverThePiecesEqualsTheFindOverTheText) {
    LineText t;
    t.assign(std::string("Bob bought a Nano for 1000 credits.\n"
                         "Zo\xEB bought a Gun for 2500 credits.\n"
                         "Restocked.\n"
                         "\xC4sir bought a Ring for 7 credits.\n"
                         "Bob bought a Hat for 30 credits."));
    const std::u16string needles[] = {u"bob",   u"ZO\u00CB", u"\u00E4sir", u"bought",
                                      u"for 2", u"\u2192",   u"credits.",  u"x"};
    const auto check = [&](const char* state) {
        SCOPED_TRACE(state);
        const std::u16string whole = t.text();
        for (const std::u16string& needle : needles) {
            const tarnvik::shoplog::FindResult want = tarnvik::shoplog::findLines(whole, needle);
            const tarnvik::shoplog::FindResult got = t.find(needle);
            EXPECT_EQ(got.lines, want.lines);
            EXPECT_EQ(got.sum, want.sum);
        }
    };
    check("as read");
    t.replace({1, 0}, {2, 10}, u"Bob sold \u2192 for 5\nx for 6");
    check("middle replaced");
    t.replace({0, 0}, {0, 0}, u"bob first for 1\n");
    t.replace(t.end(), t.end(), u"\nlast BOB for 2");
    check("lines added at both ends");
    Position caret;
    t.undo(caret);
    t.undo(caret);
    t.redo(caret);
    check("undone and redone");
    while (t.undo(caret)) {
    }
    check("all undone");
}

TEST(LineText, TextBetweenPositionsAndClamping) {
    LineText t;
    t.assign(std::string("abc\ndef\nghi"));
    EXPECT_EQ(t.text({0, 1}, {2, 1}), u"bc\ndef\ng");
    EXPECT_EQ(t.text({2, 1}, {0, 1}), u"bc\ndef\ng");
    EXPECT_EQ(t.clamp({9, 9}), (Position{2, 3}));
    EXPECT_EQ(t.clamp({1, 9}), (Position{1, 3}));
    // Replacing at a position past the end edits at the end.
    t.replace({9, 9}, {9, 9}, u"!");
    EXPECT_EQ(t.line(2), u"ghi!");
}

// Offsets over the whole text agree with the text joined, after edits that
// change lines before, at and after the lines the index already holds.
TEST(LineText, OffsetsFollowTheJoinedTextThroughEdits) {
    LineText t;
    t.assign(std::string("abc\n\ndefg\nh"));
    const auto check = [&t](const char* step) {
        SCOPED_TRACE(step);
        const std::u16string all = t.text();
        ASSERT_EQ(t.length(), all.size());
        Position expected;
        for (std::size_t o = 0; o <= all.size(); ++o) {
            ASSERT_EQ(t.positionAt(o), expected) << "offset " << o;
            ASSERT_EQ(t.offsetOf(expected), o);
            if (o < all.size() && all[o] == u'\n')
                expected = Position{expected.line + 1, 0};
            else
                ++expected.column;
        }
        EXPECT_EQ(t.positionAt(all.size() + 5), t.end());
    };
    check("read");
    // The index now reaches the last line; an edit in the first line moves
    // every later start.
    t.replace({0, 1}, {0, 1}, u"XY\nZ");
    check("line split at the top");
    EXPECT_EQ(t.offsetOf({3, 0}), 9u); // "aXY\nZbc\n\ndefg\n"
    t.replace({1, 0}, {3, 2}, u"");
    check("lines joined");
    Position caret;
    t.undo(caret);
    check("undone");
    t.assign(std::u16string_view(u"x\r\ny"));
    check("assigned anew");
    t.assign(std::string());
    check("empty");
}

} // namespace
