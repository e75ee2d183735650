// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/text.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

using namespace tarnvik;
using namespace std::string_view_literals;

namespace {

struct IntCase {
    std::string_view text;
    std::optional<std::int32_t> value;
};

class IntegerText : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerText, ConvertsStrictly) {
    const IntCase& c = GetParam();
    const std::string text(c.text);
    EXPECT_EQ(tryStrToInt(c.text), c.value) << '"' << text << '"';
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value);
    } else {
        try {
            StrToInt(c.text);
            ADD_FAILURE() << "no error for \"" << text << '"';
        } catch (const Error& e) {
            // The message is a zero-terminated text: a NUL of the text is
            // shown as "\0", so the whole text shows.
            std::string shown;
            for (const char ch : text)
                shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
            EXPECT_EQ(std::string(e.what()), "'" + shown + "' is not a valid integer value");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerText,
    ::testing::Values(IntCase{"0", 0}, IntCase{"42", 42}, IntCase{"  42", 42}, IntCase{"-17", -17},
                      IntCase{"+5", 5}, IntCase{"007", 7}, IntCase{"2147483647", 2147483647},
                      IntCase{"-2147483648", -2147483647 - 1}, IntCase{"2147483648", std::nullopt},
                      IntCase{"-2147483649", std::nullopt}, IntCase{"42 ", std::nullopt},
                      IntCase{"\t42", std::nullopt}, IntCase{"", std::nullopt},
                      IntCase{" ", std::nullopt}, IntCase{"-", std::nullopt},
                      IntCase{"+-1", std::nullopt}, IntCase{"1.0", std::nullopt},
                      IntCase{"true", std::nullopt}, IntCase{"$1F", 31}, IntCase{"x10", 16},
                      IntCase{"X10", 16}, IntCase{"0x7fffffff", 2147483647},
                      IntCase{"0X80000000", -2147483647 - 1}, IntCase{"$FFFFFFFF", -1},
                      IntCase{"$000000001", 1}, IntCase{"$100000000", std::nullopt},
                      IntCase{"-$10", -16}, IntCase{"$", std::nullopt}, IntCase{"0x", std::nullopt},
                      IntCase{"$G", std::nullopt}));

// The text ends at a NUL byte, as in the platform's zero-terminated strings.
INSTANTIATE_TEST_SUITE_P(EndsAtNul, IntegerText,
                         ::testing::Values(IntCase{"12\0abc"sv, 12}, IntCase{"12\0"sv, 12},
                                           IntCase{"-7\0 9"sv, -7}, IntCase{"  $1F\0G"sv, 31},
                                           IntCase{"\0"sv, std::nullopt},
                                           IntCase{"\0"
                                                   "12"sv,
                                                   std::nullopt},
                                           IntCase{"-\0"
                                                   "1"sv,
                                                   std::nullopt},
                                           IntCase{"+\0"sv, std::nullopt},
                                           IntCase{" \0"
                                                   "5"sv,
                                                   std::nullopt},
                                           IntCase{"0x\0"
                                                   "1"sv,
                                                   std::nullopt},
                                           IntCase{"2147483648\0"sv, std::nullopt}));

TEST(IntegerText, WritesPlainDecimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-25), "-25");
    EXPECT_EQ(IntToStr(3000000000LL), "3000000000");
}

TEST(FolderOfPath, KeepsTheSeparatorOnlyAtTheRoot) {
    const std::pair<const char*, const char*> cases[] = {
        {"/games/AO/Anarchy.Exe", "/games/AO"},
        {"/Anarchy.Exe", "/"},
        {"C:/AO/Anarchy.Exe", "C:/AO"},
        {"D:/Anarchy.Exe", "D:/"},
        {"D:Anarchy.Exe", "D:"},
        {"Anarchy.Exe", ""},
        {"/games/AO/", "/games/AO"},
    };
    // The same rule with the platform's separator ("\\" on Windows, where
    // windows_test.cpp adds UNC paths).
    for (const auto& [path, folder] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ExtractFileDir(tarnvik::testing::nativePath(path)),
                  tarnvik::testing::nativePath(folder));
    }
}

TEST(ErrorBox, AppendsAPeriodAfterCharactersPastThePeriod) {
    const std::pair<const char*, const char*> cases[] = {
        {"List index out of bounds (0)", "List index out of bounds (0)"},
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        {"Unable to write to /tmp/a.ini", "Unable to write to /tmp/a.ini."},
        {"Done.", "Done."},
        {"Really!", "Really!"},
        {"Quote'", "Quote'"},
        {"Ends in blank ", "Ends in blank "},
        {"Why?", "Why?."},
        {"Colon:", "Colon:."},
        {"Digit 7", "Digit 7."},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(errorBoxText(message), shown);
    }
}

TEST(Utf8Check, AcceptsWellFormedTextOnly) {
    using namespace std::string_view_literals;
    const std::pair<std::string_view, bool> cases[] = {
        {""sv, true},
        {"plain ASCII ~\x7f"sv, true},
        {"nul \0 inside"sv, true},
        {"H\xc3\xa4ndler \xe2\x82\xac"sv, true}, // "Händler €"
        {"\xf0\x9f\x98\x80"sv, true},            // U+1F600
        {"\xf4\x8f\xbf\xbf"sv, true},            // U+10FFFF, the last code point
        {"\xed\x9f\xbf"sv, true},                // U+D7FF, just below the surrogates
        {"\xee\x80\x80"sv, true},                // U+E000, just above them
        {"H\xe4ndler \x80"sv, false},            // Windows-1252
        {"\x80"sv, false},                       // a continuation byte alone
        {"\xc3"sv, false},                       // cut off at the end
        {"\xe2\x82"sv, false},                   // cut off at the end
        {"\xc3("sv, false},                      // no continuation byte
        {"\xe2\x28\xa1"sv, false},               // second byte wrong
        {"\xe2\x82\x28"sv, false},               // third byte wrong
        {"\xc0\xaf"sv, false},                   // overlong "/"
        {"\xc1\xbf"sv, false},                   // overlong
        {"\xe0\x9f\xbf"sv, false},               // overlong three-byte form
        {"\xf0\x8f\xbf\xbf"sv, false},           // overlong four-byte form
        {"\xed\xa0\x80"sv, false},               // U+D800, a surrogate
        {"\xed\xbf\xbf"sv, false},               // U+DFFF, a surrogate
        {"\xf4\x90\x80\x80"sv, false},           // U+110000, past the last code point
        {"\xf5\x80\x80\x80"sv, false},           // lead byte past F4
        {"\xff"sv, false},
        {"ok \xc3\xa4 then \xe4"sv, false}, // valid start, bad end
    };
    for (const auto& [bytes, valid] : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(bytes)));
        EXPECT_EQ(isValidUtf8(bytes), valid);
    }
}

} // namespace

namespace {

// Every length around the widths the search steps by (16 and 64 bytes), the
// byte wanted at every place or nowhere, with other bytes of the same value
// after it and a high-bit byte before it, and a start that is not aligned.
TEST(FindByte, FirstMatchAtEveryPlaceAndLength) {
    std::string buffer(3 + 200, 'x');
    for (std::size_t length = 0; length <= 200; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            std::fill(buffer.begin(), buffer.end(), 'x');
            char* const first = buffer.data() + 3;
            if (at > 0)
                first[at - 1] = '\xFF';
            for (std::size_t later = at; later < length; later += 17)
                first[later] = '\n';
            const char* const found = findByte(first, first + length, '\n');
            ASSERT_EQ(found - first, static_cast<std::ptrdiff_t>(at))
                << "length " << length << ", match at " << at;
        }
    }
    const std::string nul("ab\0cd", 5);
    EXPECT_EQ(findByte(nul.data(), nul.data() + nul.size(), '\0') - nul.data(), 2);
}

} // namespace
