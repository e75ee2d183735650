// SPDX-License-Identifier: GPL-3.0-or-later
#include "looks/looks.h"

#include "history/history.h"
#include "platform/errors.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnvik::looks {
namespace {

using testing::TempTree;

std::string sale(const std::string& who, const std::string& amount) {
    return "<div indent=wrapped>" + who + " bought a Gun for " + amount + " credits.</div>\r\n";
}

TEST(LooksOwner, OneReadingOfTheKey) {
    const std::pair<const char*, Owner> cases[] = {
        {"acc1/50001/Playershoplog.html", {"acc1", "50001"}},
        {"acc1/playershoplog.html", {"acc1", ""}},        // in the account folder
        {"acc1/c1/alt/Playershoplog.html", {"acc1", ""}}, // below a character: the account's alone
        {"acc1/x/y/playershoplog.html", {"acc1", ""}},    // deeper down
        {"/short", {"", ""}},                             // no key below "Prefs"
        {"short", {"", ""}},
    };
    for (const auto& [key, owner] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(ownerOf(key), owner);
    }
}

TEST(LooksOwner, WhereTheSalesOfSeveralLogsAreShown) {
    const std::string c1 = "acc1/c1/Playershoplog.html";
    const std::string c2 = "acc1/c2/Playershoplog.html";
    const std::string own = "acc1/Playershoplog.html";
    const std::string below = "acc1/c1/alt/Playershoplog.html";
    const struct {
        const char* name;
        std::vector<std::string> keys;
        Owner owner;
    } cases[] = {
        {"none", {}, {"", ""}},
        {"one character", {c1}, {"acc1", "c1"}},
        {"its log twice", {c1, c1}, {"acc1", "c1"}},
        {"two characters", {c1, c2}, {"acc1", ""}},
        {"back to the first", {c1, c2, c1}, {"acc1", ""}},
        {"the account's own log first", {own, c1}, {"acc1", ""}},
        {"a log below the character", {c1, below}, {"acc1", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ownerOfLogs(c.keys), c.owner);
    }
}

TEST(LooksOutOfRange, OneNoteForEachLogWithThePathItWasReadFrom) {
    const std::vector<LogToRead> logs = {{"/p/Prefs/acc1/c1/PLAYERSHOPLOG.HTML", "acc1/c1/x"},
                                         {"/p/Prefs/acc1/c2/Playershoplog.html", "acc1/c2/x"}};
    const struct {
        const char* name;
        std::vector<std::string> keys;
        std::vector<std::string> paths;
    } cases[] = {
        {"none", {}, {}},
        {"the second", {"acc1/c2/x"}, {"/p/Prefs/acc1/c2/Playershoplog.html"}},
        {"in the look's order",
         {"acc1/c2/x", "acc1/c1/x"},
         {"/p/Prefs/acc1/c2/Playershoplog.html", "/p/Prefs/acc1/c1/PLAYERSHOPLOG.HTML"}},
        {"a key the look did not read", {"acc1/c3/x"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        for (const history::Message& note : outOfRangeNotes(logs, c.keys)) {
            EXPECT_EQ(note.code, history::Code::AmountOutOfRange);
            paths.push_back(note.path);
        }
        EXPECT_EQ(paths, c.paths);
    }
}

// What is new in a log against the record of an earlier look at `before`:
// the change, how many of the log's cleaned lines are new and their sales.
struct NewCase {
    const char* name;
    std::string before; // the log when the record was taken
    std::string now;    // the log now
    Change change;
    std::size_t newLines;
    std::size_t newSales;
    std::int64_t newCredits;
};

const std::string A = sale("Ann", "100");
const std::string B = sale("Bob", "250");
const std::string C = sale("Cid", "4000");
const std::string Long = std::string(5000, 'x') + "\r\n"; // longer than the remembered tail
const std::string Head = "<html><head></head>\r\n";
// Two pieces in one log line, both sales.
const std::string Pair = "<div indent=wrapped>A for 5</div><div indent=wrapped>B for 7</div>\n";
// A log of several remembered tails, and the same with one byte changed in
// its tail, or before it.
const std::string Big = [] {
    std::string s = Head;
    while (s.size() < 3 * shoplog::LookTailBytes)
        s += A;
    return s;
}();
const std::size_t BigSales = (Big.size() - Head.size()) / A.size();
const std::string BigChangedInTail = [] {
    std::string s = Big;
    s[s.size() - shoplog::LookTailBytes + 10] = 'X';
    return s;
}();
const std::string BigChangedBeforeTail = [] {
    std::string s = Big;
    s[Head.size() + 25] = 'X';
    return s;
}();
// A sale line longer than the remembered tail.
const std::string LongSale = "<div indent=wrapped>" +
                             std::string(shoplog::LookTailBytes + 1000, 'x') +
                             " for 7 credits.</div>\r\n";
const std::string Nul(1, '\0');

const NewCase NewCases[] = {
    {"Unchanged", A + B, A + B, Change::Unchanged, 0, 0, 0},
    {"EmptyStaysEmpty", "", "", Change::Unchanged, 0, 0, 0},
    {"Grown", A, A + B + C, Change::Appended, 2, 2, 4250},
    {"GrownByALineOfTwoPieces", Head, Head + Pair, Change::Appended, 2, 2, 12},
    {"GrownAfterAnOldLongLine", Long + A, Long + A + B, Change::Appended, 1, 1, 250},
    {"LargeLogGrown", Big, Big + B, Change::Appended, 1, 1, 250},
    // The game wrote a sale before its line break: seen then, not new again
    // when the break follows, and what comes after it is.
    {"UnfinishedLineFinished", A + "<div indent=wrapped>Bob for 250</div>",
     A + "<div indent=wrapped>Bob for 250</div>\r\n" + C, Change::Appended, 1, 1, 4000},
    {"UnfinishedLineGrowsAPiece", A + "<div indent=wrapped>Bob for 250</div>",
     A + "<div indent=wrapped>Bob for 250</div><div indent=wrapped>Cid for 9</div>\r\n",
     Change::Appended, 1, 1, 9},
    // A line cut before its first "</div>" showed nothing of it: all of it is new.
    {"UnfinishedLineCutInItsText", Head + A.substr(0, 30), Head + A + C, Change::Appended, 2, 2,
     4100},
    {"CutInsideATag", A + "<div indent=wrapped>Bob for 250</di",
     A + "<div indent=wrapped>Bob for 250</div>\r\n", Change::Appended, 1, 1, 250},
    {"LineLongerThanTheTailCutInItsText", Big + LongSale.substr(0, shoplog::LookTailBytes + 500),
     Big + LongSale + B, Change::Appended, 2, 2, 257},
    {"CrSeenLfLater", std::string("<div indent=wrapped>Ann for 1</div>\r"),
     std::string("<div indent=wrapped>Ann for 1</div>\r\n") + B, Change::Appended, 1, 1, 250},
    {"EmptyLogGrows", "", A, Change::Appended, 1, 1, 100},
    // A NUL written into lines already seen damages the log in place: the
    // text ends there, nothing is new and nothing is counted again.
    {"NulBeforeTheSeenEnd", A + B + C, A + Nul + B.substr(1) + C, Change::Ended, 0, 0, 0},
    {"NulInTheTail", A + B, A + B.substr(0, 10) + Nul + B.substr(11), Change::Ended, 0, 0, 0},
    {"NulAfterTheSeenEnd", A, A + B + Nul + C, Change::Appended, 1, 1, 250},
    // The text ends at the first NUL, however far before the file's end it
    // lies: what the game wrote behind it is not shown, so not new.
    {"GrownBehindAnEarlierNul", Head + Nul + Big, Head + Nul + Big + B, Change::Unchanged, 0, 0, 0},
    {"GrownBehindANulInTheCutLine",
     Big + "<div indent=wrapped>" + Nul + std::string(shoplog::LookTailBytes + 9, 'x'),
     Big + "<div indent=wrapped>" + Nul + std::string(shoplog::LookTailBytes + 9, 'x') +
         " for 7</div>\r\n" + B,
     Change::Unchanged, 0, 0, 0},
    {"Truncated", A + B + C, A, Change::Replaced, 1, 1, 100},
    {"Emptied", A + B, "", Change::Replaced, 0, 0, 0},
    {"ReplacedByAShorterLog", A + B + C, C, Change::Replaced, 1, 1, 4000},
    {"ReplacedByALongerLog", A, B + C + A + A, Change::Replaced, 4, 4, 4450},
    {"SameSizeOtherBytes", A + sale("Bob", "250"), A + sale("Bob", "350"), Change::Replaced, 2, 2,
     450},
    {"LargeLogChangedInTheTail", Big, BigChangedInTail, Change::Replaced, BigSales, BigSales,
     static_cast<std::int64_t>(BigSales) * 100},
    // Only the remembered tail is compared: a change before it, in a log that
    // grew, goes unseen, and only the lines after the seen end are new.
    {"LargeLogChangedBeforeTheTailAndGrown", Big, BigChangedBeforeTail + B, Change::Appended, 1, 1,
     250},
};

class LooksNewPart : public ::testing::TestWithParam<NewCase> {};

TEST_P(LooksNewPart, OneRuleAtEveryBlockSize) {
    const NewCase& c = GetParam();
    // The sales of the new lines as the window counts them, from the text.
    shoplog::CleanedLog cleaned;
    shoplog::appendCleanedLog(c.now, cleaned);
    const std::string_view text = cleaned.text;
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, shoplog::LogBlockSize}) {
        SCOPED_TRACE("block " + std::to_string(block));
        const LookRecord record = newPartOfBytes(std::nullopt, c.before, block).next;
        EXPECT_EQ(record.size,
                  c.before.find('\0') == std::string::npos ? c.before.size() : c.before.find('\0'));
        const NewPartOfBytes found = newPartOfBytes(record, c.now, block);
        EXPECT_EQ(found.part.change, c.change);
        EXPECT_EQ(found.lines - found.part.line, c.newLines);
        // The sales from the tallies of the one reading.
        ASSERT_TRUE(found.newSales);
        EXPECT_EQ(found.newSales->sales, c.newSales);
        EXPECT_EQ(found.newSales->sum, c.newCredits);
        std::size_t begin = 0;
        for (std::size_t i = 0; i < found.part.line; ++i)
            begin = text.find('\n', begin) + 1;
        const NewSales counted =
            salesIn(text, found.part.line < found.lines ? begin : text.size(), text.size());
        EXPECT_EQ(counted.sales, c.newSales);
        EXPECT_EQ(counted.credits, c.newCredits);
        // Looked at again as it is now, nothing is new.
        const NewPartOfBytes again = newPartOfBytes(found.next, c.now, block);
        EXPECT_EQ(again.lines - again.part.line, 0u);
        EXPECT_EQ(again.newSales->sales, 0u);
    }
    EXPECT_EQ(newPartOfBytes(std::nullopt, c.now).part.change, Change::Unseen);
}

INSTANTIATE_TEST_SUITE_P(Cases, LooksNewPart, ::testing::ValuesIn(NewCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The new sales of a log that holds an amount above 2147483647 cannot be
// told from its tallies; where nothing is new they are none.
TEST(LooksNewTotals, AnAmountOutOfRange) {
    const std::string big = sale("Big", "3000000000");
    const auto record = [](const std::string& bytes) {
        return newPartOfBytes(std::nullopt, bytes).next;
    };
    EXPECT_FALSE(newPartOfBytes(std::nullopt, A + big).newSales);
    EXPECT_FALSE(newPartOfBytes(record(A), A + big).newSales);
    EXPECT_FALSE(newPartOfBytes(record(A + big), A + big + B).newSales);
    ASSERT_TRUE(newPartOfBytes(record(A + big), A + big).newSales);
    EXPECT_EQ(newPartOfBytes(record(A + big), A + big).newSales->sales, 0u);
}

// A sequence of looks at logs as the window takes them: the marks count from
// the start, the sales to tell from the previous look, the history books
// each sale once, and all of it comes from one reading.
class LooksRun : public ::testing::Test {
  protected:
    TempTree tree;
    std::unique_ptr<history::Store> store = history::Store::open(tree.path("h.sqlite"));
    Looks looks;
    history::Time now = 1000;
    std::int64_t booked = 0;

    std::string log(const std::string& key, const std::string& bytes) {
        return tree.write("Prefs/" + key, bytes);
    }
    LookResult look(const std::vector<std::string>& keys) {
        std::vector<LogToRead> logs;
        for (const std::string& key : keys)
            logs.push_back({tree.path("Prefs/" + key), key});
        LookResult r = looks.look(logs, now++, true);
        for (const history::Booked& b : store->book(r.bookings)) {
            EXPECT_FALSE(b.skipped) << b.logKey;
            booked += b.sales;
        }
        return r;
    }
};

TEST_F(LooksRun, MarksToldAndBookedAgree) {
    log("acc1/c1/Playershoplog.html", A);
    looks.start(store->records(), {});
    LookResult first = look({"acc1/c1/Playershoplog.html"});
    EXPECT_EQ(first.marks.total.sales, 1u);
    EXPECT_EQ(booked, 1);
    // The game writes a sale before its line break, then the break.
    log("acc1/c1/Playershoplog.html", A + "<div indent=wrapped>Bob for 250</div>");
    LookResult second = look({"acc1/c1/Playershoplog.html"});
    EXPECT_EQ(second.sold.sales, 1u);
    EXPECT_EQ(second.sold.credits, 250);
    log("acc1/c1/Playershoplog.html", A + "<div indent=wrapped>Bob for 250</div>\r\n");
    LookResult third = look({"acc1/c1/Playershoplog.html"});
    EXPECT_EQ(third.sold.sales, 0u);
    EXPECT_EQ(booked, 2);
    // The marks still count everything since the start.
    EXPECT_EQ(third.marks.total.sales, 2u);
    EXPECT_EQ(third.marks.total.credits, 350);
    EXPECT_EQ(third.tally.totals.sum, 350);
}

TEST_F(LooksRun, AnAmountOutOfRangeIsNamedAndTheOtherLogsBook) {
    log("acc1/c1/Playershoplog.html", A + sale("Big", "3000000000"));
    log("acc1/c2/Playershoplog.html", B);
    looks.start(store->records(), {});
    LookResult r = look({"acc1/c1/Playershoplog.html", "acc1/c2/Playershoplog.html"});
    EXPECT_EQ(r.outOfRange, std::vector<std::string>{"acc1/c1/Playershoplog.html"});
    EXPECT_TRUE(r.tally.overflowed); // the view's sum raises the conversion error
    EXPECT_EQ(booked, 1);            // Bob's, and nothing of c1
    EXPECT_EQ(r.marks.total.sales, 1u);
    // Not named again at the next look.
    EXPECT_TRUE(look({"acc1/c1/Playershoplog.html"}).outOfRange.empty());
}

TEST_F(LooksRun, ASubfolderLogIsTheAccountsAlone) {
    log("acc1/c1/Playershoplog.html", A);
    log("acc1/c1/alt/Playershoplog.html", C);
    looks.start(store->records(), {});
    look({"acc1/c1/Playershoplog.html", "acc1/c1/alt/Playershoplog.html"});
    history::Scope character;
    character.account = "acc1";
    character.charId = "c1";
    std::int64_t income = 0;
    for (const history::Bucket& b : store->income(history::Period::Month, character, 0, 100000))
        income += b.income;
    EXPECT_EQ(income, 100); // as the main window's c1 shows it
}

TEST_F(LooksRun, RecordsOfAnEarlierVersionDisagreeing) {
    // The settings file saw A + B at the close; the history booked only A.
    const std::string a = log("acc1/c1/Playershoplog.html", A);
    looks.start(store->records(), {});
    look({"acc1/c1/Playershoplog.html"});
    log("acc1/c1/Playershoplog.html", A + B);
    const LookRecord shown = newPartOfBytes(std::nullopt, A + B).next;
    log("acc1/c1/Playershoplog.html", A + B + C);
    Looks restarted;
    restarted.start(store->records(), {{"acc1/c1/Playershoplog.html", shown}});
    looks = restarted;
    const LookResult r = look({"acc1/c1/Playershoplog.html"});
    EXPECT_EQ(r.marks.total.sales, 1u); // C: the marks keep what was shown
    EXPECT_EQ(booked, 3);               // B and C booked once each
}

// A history started afresh while the program runs (a damaged one put
// aside) books what the looks after it find new; nothing is told twice.
TEST_F(LooksRun, AHistoryStartedAfreshBooksWhatComesNew) {
    log("acc1/c1/Playershoplog.html", A);
    looks.start(store->records(), {});
    look({"acc1/c1/Playershoplog.html"});
    store.reset();
    std::filesystem::remove(tree.path("h.sqlite"));
    store = history::Store::open(tree.path("h.sqlite"));
    looks.historyStartedAfresh();
    log("acc1/c1/Playershoplog.html", A + B);
    const LookResult r = look({"acc1/c1/Playershoplog.html"});
    EXPECT_EQ(r.sold.sales, 1u);
    EXPECT_EQ(booked, 2); // A before, B into the new history
    EXPECT_EQ(store->records().size(), 1u);
}

TEST_F(LooksRun, AnUnreadableLogRaisesAndChangesNothing) {
    log("acc1/c1/Playershoplog.html", A);
    looks.start(store->records(), {});
    tree.mkdir("Prefs/acc1/c2/Playershoplog.html");
    EXPECT_THROW(look({"acc1/c1/Playershoplog.html", "acc1/c2/Playershoplog.html"}), Error);
    EXPECT_TRUE(looks.records().empty());
}

} // namespace
} // namespace tarnvik::looks
