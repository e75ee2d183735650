// SPDX-License-Identifier: GPL-3.0-or-later
#include "shoplog/lastlook.h"

#include "gamedata/gamedata.h"
#include "gamedata/tables.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/text.h"
#include "support/game_fixture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnvik::shoplog {
namespace {

using namespace std::string_literals;

const std::string Head = "<html><head></head>\r\n";
const std::string Nano = "<div indent=wrapped>Bob bought a Nano for 1000 credits.</div>\r\n";
const std::string Gun = "<div indent=wrapped>Ann bought a Gun for 2500 credits.</div>\r\n";
const std::string Look = "<div indent=wrapped>Eve looked at the shop.</div>\r\n";
// Two pieces in one log line, both sales.
const std::string Pair = "<div indent=wrapped>A for 5</div><div indent=wrapped>B for 7</div>\n";

struct LookCase {
    const char* name;
    std::optional<std::string> shown; // what was shown last; none: never looked at
    std::string now;                  // the log's bytes now ("" also for a missing log)
    NewPart::Kind kind;
    std::size_t offset;
    NewLines expected;
};

void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.name;
}

class LastLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(LastLook, FindsTheNewPartAndItsLines) {
    const LookCase& c = GetParam();
    std::optional<LookRecord> seen;
    if (c.shown)
        seen = lookAt(*c.shown);
    const NewPart part = findNewPart(seen, c.now);
    EXPECT_EQ(static_cast<int>(part.kind), static_cast<int>(c.kind));
    EXPECT_EQ(part.offset, c.offset);
    const NewLines lines = newSinceLastLook(seen, c.now);
    EXPECT_EQ(lines.lines, c.expected.lines);
    EXPECT_EQ(lines.sales, c.expected.sales);
    EXPECT_EQ(lines.credits, c.expected.credits);

    // The same read from the file's end: the appended lines alone, or the
    // kind that makes the whole log new.
    // Read in blocks of one byte, of a few bytes and of the usual size, so
    // that lines, CR LF pairs and NUL bytes meet block ends everywhere.
    testing::TempTree tree;
    const std::string path = tree.write("log.html", c.now);
    for (const std::size_t blockSize : {std::size_t{1}, std::size_t{7}, LogBlockSize}) {
        SCOPED_TRACE(blockSize);
        const FileNewPart file = newPartOfFile(seen, path, blockSize);
        EXPECT_EQ(static_cast<int>(file.kind), static_cast<int>(c.kind));
        if (c.kind == NewPart::Kind::Appended)
            EXPECT_EQ(file.appended, c.expected);
        else
            EXPECT_EQ(file.appended, NewLines{});
    }
}

const std::string Big = [] {
    std::string s = Head;
    while (s.size() < 3 * LookTailBytes)
        s += Nano;
    return s;
}();
// A sale line longer than the remembered tail.
const std::string LongSale =
    "<div indent=wrapped>" + std::string(LookTailBytes + 1000, 'x') + " for 7 credits.</div>\r\n";
// The same size, one byte changed inside the remembered tail.
const std::string BigChangedInTail = [] {
    std::string s = Big;
    s[s.size() - LookTailBytes + 10] = 'X';
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Shoplog, LastLook,
    ::testing::Values(
        LookCase{"unchanged",
                 Head + Nano,
                 Head + Nano,
                 NewPart::Kind::Unchanged,
                 (Head + Nano).size(),
                 {0, 0, 0}},
        LookCase{"appended",
                 Head + Nano,
                 Head + Nano + Gun + Look,
                 NewPart::Kind::Appended,
                 (Head + Nano).size(),
                 {2, 1, 2500}},
        LookCase{"appended line with two pieces",
                 Head,
                 Head + Pair,
                 NewPart::Kind::Appended,
                 Head.size(),
                 {2, 2, 12}},
        LookCase{
            "truncated", Head + Nano + Gun, Head + Nano, NewPart::Kind::Replaced, 0, {1, 1, 1000}},
        LookCase{"replaced by a longer log",
                 Head + Nano,
                 Head + Gun + Nano,
                 NewPart::Kind::Replaced,
                 0,
                 {2, 2, 3500}},
        LookCase{"replaced by one of the same size",
                 Head + Nano + Gun,
                 Head + Gun + Nano,
                 NewPart::Kind::Replaced,
                 0,
                 {2, 2, 3500}},
        LookCase{
            "never looked at", std::nullopt, Head + Nano, NewPart::Kind::Unseen, 0, {1, 1, 1000}},
        LookCase{"empty, and empty before", ""s, "", NewPart::Kind::Unchanged, 0, {0, 0, 0}},
        LookCase{"missing or emptied", Head + Nano, "", NewPart::Kind::Replaced, 0, {0, 0, 0}},
        LookCase{"first lines of a log shown empty",
                 ""s,
                 Head + Nano,
                 NewPart::Kind::Appended,
                 0,
                 {1, 1, 1000}},
        LookCase{"shown part ended inside a line: the whole line is new",
                 Head + Nano.substr(0, 30),
                 Head + Nano + Gun,
                 NewPart::Kind::Appended,
                 Head.size() + 30,
                 {2, 2, 3500}},
        LookCase{"shown part ended between CR and LF",
                 Head + Nano.substr(0, Nano.size() - 1),
                 Head + Nano + Gun,
                 NewPart::Kind::Appended,
                 Head.size() + Nano.size() - 1,
                 {1, 1, 2500}},
        LookCase{"appended after a NUL: not shown, not new",
                 Head + Nano,
                 Head + Nano + "\0"s + Gun,
                 NewPart::Kind::Appended,
                 (Head + Nano).size(),
                 {0, 0, 0}},
        // The view ends at the first NUL byte, however far before the
        // remembered end it lies; what was appended behind it is not shown.
        LookCase{"NUL long before the remembered end: nothing appended is shown",
                 Head + "\0"s + Big,
                 Head + "\0"s + Big + Gun,
                 NewPart::Kind::Appended,
                 (Head + "\0"s + Big).size(),
                 {0, 0, 0}},
        LookCase{"NUL in the cut line, before the tail: the line is not shown",
                 Big + "<div indent=wrapped>\0"s + std::string(LookTailBytes + 9, 'x'),
                 Big + "<div indent=wrapped>\0"s + std::string(LookTailBytes + 9, 'x') +
                     " for 7</div>\r\n" + Gun,
                 NewPart::Kind::Appended,
                 Big.size() + 21 + LookTailBytes + 9,
                 {0, 0, 0}},
        LookCase{"change inside the remembered tail of a large log",
                 Big,
                 BigChangedInTail,
                 NewPart::Kind::Replaced,
                 0,
                 {(Big.size() - Head.size()) / Nano.size(),
                  (Big.size() - Head.size()) / Nano.size(),
                  static_cast<std::int64_t>((Big.size() - Head.size()) / Nano.size()) * 1000}},
        LookCase{"large log shown up to the middle of a line longer than the tail",
                 Big + LongSale.substr(0, LookTailBytes + 500),
                 Big + LongSale + Gun,
                 NewPart::Kind::Appended,
                 Big.size() + LookTailBytes + 500,
                 {2, 2, 2507}},
        LookCase{"large log appended",
                 Big,
                 Big + Gun,
                 NewPart::Kind::Appended,
                 Big.size(),
                 {1, 1, 2500}}),
    [](const auto& row) {
        std::string name;
        for (const char ch : std::string(row.param.name))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(LastLookChecksum, IsTheFixedFnv1a64) {
    // Stored in the settings file: the value must never change between builds.
    EXPECT_EQ(lookChecksum(""), 0xcbf29ce484222325u);
    EXPECT_EQ(lookChecksum("a"), 0xaf63dc4c8601ec8cu);
    EXPECT_EQ(lookChecksum("foobar"), 0x85944171f73967e8u);
}

TEST(LastLookFile, RecordFromDiskEqualsRecordOfTheBytes) {
    testing::TempTree tree;
    struct Row {
        const char* name;
        std::string bytes;
    };
    for (const Row& row : {Row{"empty", ""}, Row{"small", Head + Nano}, Row{"large", Big + Gun}}) {
        SCOPED_TRACE(row.name);
        const std::string path = tree.write(std::string(row.name) + ".html", row.bytes);
        EXPECT_EQ(lookAtFile(path), lookAt(row.bytes));
    }
    // A missing log and a log in a missing folder are empty logs.
    EXPECT_EQ(lookAtFile(tree.path("missing.html")), lookAt(""));
    EXPECT_EQ(lookAtFile(tree.path("nofolder/missing.html")), lookAt(""));
}

// The tail is compared before anything else is read, and what is new is read
// in blocks: a log far larger than memory (a sparse file) costs one block.
TEST(LastLookFile, HugeLogIsNotReadWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: sparse files without reserving the space";
#else
    testing::TempTree tree;
    const std::string shown = Head + Nano;
    const std::string path = tree.write("log.html", shown);
    std::error_code ec;
    std::filesystem::resize_file(path, std::uint64_t{1} << 40, ec); // 1 TiB of NUL bytes
    if (ec)
        GTEST_SKIP() << "no sparse file of 1 TiB here: " << ec.message();
    struct Row {
        const char* name;
        LookRecord seen;
        NewPart::Kind kind;
    } rows[] = {
        {"tail no longer matches", lookAt(Head + Gun), NewPart::Kind::Replaced},
        {"appended behind a NUL", lookAt(shown), NewPart::Kind::Appended},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FileNewPart part = newPartOfFile(row.seen, path);
        EXPECT_EQ(static_cast<int>(part.kind), static_cast<int>(row.kind));
        EXPECT_EQ(part.appended, NewLines{});
    }
#endif
}

TEST(LastLookFile, PipeAndFolderAreNotReadAndDoNotBlock) {
    testing::TempTree tree;
#ifndef _WIN32 // Linux only: FIFOs in the file system
    const std::string fifo = tree.path("pipe.html");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(lookAtFile(fifo), lookAt(""));
#endif
    EXPECT_EQ(lookAtFile(tree.mkdir("folder.html")), lookAt(""));
}

TEST(LastLookFile, UnreadableFileRaisesTheOpenError) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: POSIX mode bits";
#else
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    testing::TempTree tree;
    const std::string path = tree.write("locked.html", Head);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    try {
        lookAtFile(path);
        FAIL() << "no error raised";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + path + "\". ", 0), 0u)
            << e.what();
    }
#endif
}

} // namespace
} // namespace tarnvik::shoplog

namespace tarnvik::shoplog {
namespace {

TEST(LastLookKey, PathBelowThePrefsFolder) {
    GameState state;
    // Paths in the platform's spelling; the keys join their parts with "/"
    // everywhere, so a settings file keeps its records on either platform.
    using testing::nativePath;
    state.AODir = nativePath("/home/p/prefs/AO/");
    state.PrefsPos = 4; // "", home, p, prefs, AO, Prefs: "Prefs" at 5
    EXPECT_EQ(
        lastLookKey(state, nativePath("/home/p/prefs/AO/Prefs/acc1/50001/Playershoplog.html")),
        "acc1/50001/Playershoplog.html");
    // A log "Alle" finds deeper down keeps all its folders.
    EXPECT_EQ(lastLookKey(state, nativePath("/home/p/prefs/AO/Prefs/acc1/x/y/playershoplog.html")),
              "acc1/x/y/playershoplog.html");
    EXPECT_EQ(lastLookKey(state, nativePath("/short")), nativePath("/short"));
}

TEST(LastLookKey, OneKeyPerLogHoweverItWasFound) {
    // A character's own log, and the same log as "Alle" finds it with and
    // without an account chosen (with none, the search starts at
    // "Prefs" + the empty account name), from a game folder given with and
    // without a doubled final separator.
    for (const char* extra : {"", "/"}) {
        SCOPED_TRACE(std::string("game folder ends in \"/") + extra + '"');
        testing::TempTree tree;
        GameFixture game(tree, "AO");
        game.account("acc1");
        game.character("acc1", "c1");
        game.log("acc1", "c1", Head);
        GameState state;
        state.AODir = game.aoDir() + (*extra ? std::string(1, PathDelim) : "");
        GetNewAccounts(state);

        const std::string own = lastLookKey(state, shopLogPath(state, "acc1", "c1"));
        EXPECT_EQ(own, "acc1/c1/Playershoplog.html");
        for (const char* account : {"acc1", ""}) {
            const std::vector<std::string> found = allShopLogs(state, account);
            ASSERT_EQ(found.size(), 1u) << account;
            EXPECT_EQ(lastLookKey(state, found[0]), own) << account;
        }
    }
}

// The sales a refresh brings: those in the part of the log that is new
// since the look before, with the first one's text, as the view cleaned it.
TEST(LastLookNewSales, OfTheNewPartOfAShownLog) {
    struct Case {
        const char* name;
        std::optional<std::string> seen; // the log at the look before; none: never looked at
        std::string now;
        NewSales expected;
    };
    const Case cases[] = {
        {"never looked at: all of it",
         std::nullopt,
         Head + Nano + Gun,
         {2, 3500, "Bob bought a Nano for 1000 credits."}},
        {"unchanged", Head + Nano, Head + Nano, {}},
        {"appended: the new sale only",
         Head + Nano,
         Head + Nano + Gun,
         {1, 2500, "Ann bought a Gun for 2500 credits."}},
        {"appended, no sale first",
         Head + Nano,
         Head + Nano + Look + Gun + Nano,
         {2, 3500, "Ann bought a Gun for 2500 credits."}},
        {"appended without a sale", Head + Nano, Head + Nano + Look, {}},
        {"two sales in one log line", Head, Head + Pair, {2, 12, "A for 5"}},
        {"started afresh: all of it",
         Head + Nano + Gun,
         Head + Gun,
         {1, 2500, "Ann bought a Gun for 2500 credits."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempTree tree;
        const std::string path = tree.write("log.html", c.now);
        CleanedLog cleaned;
        appendCleanedLogFile(path, cleaned);
        const std::optional<LookRecord> seen =
            c.seen ? std::optional<LookRecord>(lookAt(*c.seen)) : std::nullopt;
        EXPECT_EQ(newSalesOfShownLog(seen, path, cleaned.text, cleaned.lines), c.expected);
    }
}

// The marks of a shown log with the sales the cleaning tallied equal those
// summed from its text: a log new as a whole takes the tally, an appended or
// unchanged one reads its new part as before.
TEST(LastLookShown, TalliedSalesEqualTheSummedOnes) {
    struct Case {
        const char* name;
        std::optional<std::string> seen;
        std::string now;
    };
    const Case cases[] = {
        {"never looked at", std::nullopt, Head + Nano + Gun},
        {"never looked at, two sales in one line", std::nullopt, Head + Pair + Look},
        {"started afresh", Head + Nano + Gun, Head + Gun},
        {"appended", Head + Nano, Head + Nano + Gun},
        {"unchanged", Head + Nano, Head + Nano},
        {"no line", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempTree tree;
        const std::string path = tree.write("log.html", c.now);
        CleanedLog log{"shown before", 1};
        appendCleanedLogFile(path, log);
        const std::string_view cleaned = std::string_view(log.text).substr(12);
        const std::optional<LookRecord> seen =
            c.seen ? std::optional<LookRecord>(lookAt(*c.seen)) : std::nullopt;
        ShownNewLines summed;
        ShownNewLines tallied;
        addShownLog(summed, seen, path, cleaned, 1, log.lines - 1);
        addShownLog(tallied, seen, path, cleaned, 1, log.lines - 1, log.tally.totals);
        EXPECT_EQ(tallied.total, summed.total);
        EXPECT_EQ(tallied.ranges, summed.ranges);
    }
}

TEST(LastLookNewSales, AddUpOverLogsKeepingTheFirstSale) {
    NewSales total;
    addNewSales(total, {});
    addNewSales(total, {1, 500, "first"});
    addNewSales(total, {});
    addNewSales(total, {2, 33000, "second"});
    EXPECT_EQ(total, (NewSales{3, 33500, "first"}));
    // The last lines of a view's text; more than it has means all of them.
    // A '\n' in front joins the text to the lines of logs before it.
    EXPECT_EQ(salesOfLastLines("a for 1\nb for 2\nc", 2), (NewSales{1, 2, "b for 2"}));
    EXPECT_EQ(salesOfLastLines("a for 1\nb for 2\nc", 9), (NewSales{2, 3, "a for 1"}));
    EXPECT_EQ(salesOfLastLines("\nx for 4\n\ny for 5", 3), (NewSales{2, 9, "x for 4"}));
    EXPECT_EQ(salesOfLastLines("\nx for 4\n\ny for 5", 2), (NewSales{1, 5, "y for 5"}));
    EXPECT_EQ(salesOfLastLines("a for 1", 0), NewSales{});
}

} // namespace
} // namespace tarnvik::shoplog
