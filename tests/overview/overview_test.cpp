// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/overview.h"
#include "overview/table_text.h"

#include "looks/looks.h"

#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/system_error.h"
#include "shoplog/money.h"
#include "shoplog/shoplog.h"
#include "support/game_fixture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/wide_text.h"
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace tarnvik::overview {
namespace {

using namespace std::string_literals;
using testing::TempTree;
using State = LogFigures::State;

std::string entry(const std::string& text) {
    return "<div indent=wrapped>" + text + "</div>\r\n";
}

// A game with three accounts:
//  acc1: c1 (two sales and a line without amount), c2 (no log), c3 (a pipe
//        in place of its log), c4 (a folder named like the log: no log),
//        c5 (an amount above 32 bits);
//  acc2 (hidden): x1 with one sale;
//  acc3: no characters.
struct OverviewGame {
#ifdef _WIN32
    HANDLE locked = INVALID_HANDLE_VALUE;
    ~OverviewGame() {
        ::CloseHandle(locked);
    }
#endif
    TempTree tree;
    GameFixture game{tree, "AO"};
    GameState state;

    OverviewGame() {
        game.log("acc1", "c1",
                 "<html><head></head>\r\n" + entry("A bought X for 1000 credits.") +
                     entry("B bought Y for 2500 credits.") + entry("C left a message."));
        game.character("acc1", "c2");
        tree.mkdir(game.prefs("acc1/c3"));
#ifdef _WIN32
        // No pipes in the folder tree on Windows: a log another program holds
        // open without sharing cannot be opened either.
        const std::string busy = game.log("acc1", "c3", "");
        locked = ::CreateFileW(win::widen(busy).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        ::mkfifo(tree.path(game.prefs("acc1/c3/Playershoplog.html")).c_str(), 0644);
#endif
        tree.mkdir(game.prefs("acc1/c4/Playershoplog.html"));
        game.log("acc1", "c5", entry("Z bought W for 2147483648 credits."));
        game.log("acc2", "x1", entry("Q bought R for 70 credits."));

        state.AODir = game.aoDir();
        state.ensureTable();
        addAccount("acc1", true,
                   {{"Erster", "c1"}, {"", "c2"}, {"", "c3"}, {"", "c4"}, {"", "c5"}});
        addAccount("acc2", false, {{"", "x1"}});
        addAccount("acc3", true, {});
    }

    void addAccount(const std::string& name, bool visible, std::vector<TCharacter> chars) {
        TAccount& a = state.Accounts[static_cast<std::size_t>(state.AccountCount++)];
        a.Name = name;
        a.Visible = visible;
        ensureCharTable(a);
        for (const TCharacter& c : chars)
            a.Chars[static_cast<std::size_t>(a.CharCount++)] = c;
    }

    std::vector<Row> read(bool hidden, LogCache* cache = nullptr) {
        const std::atomic<bool> never{false};
        return *readOverview(state, hidden, cache, never);
    }
};

std::vector<std::string> column(const std::vector<Row>& rows, Column c) {
    std::vector<std::string> out;
    for (const Row& r : rows)
        out.push_back(cellText(r, c, CellFormat{}));
    return out;
}

// --- Rows and totals ----------------------------------------------------------

// The record of a log as the looks take it: the text up to its first NUL.
shoplog::LookRecord recordOf(const std::string& bytes) {
    return looks::newPartOfBytes(std::nullopt, bytes).next;
}

// "Neu": the income of c1's lines since its record, through the totals; read
// fresh and again from the cache, which keeps it with the record it counted from.
TEST(OverviewNew, IncomeOfTheLinesSinceTheLastLook) {
    const std::string c1 = "<html><head></head>\r\n" + entry("A bought X for 1000 credits.") +
                           entry("B bought Y for 2500 credits.") + entry("C left a message.");
    struct Case {
        const char* name;
        std::optional<std::string> shown; // c1 as shown at the last look
        std::string now;
        const char* c1New;
    };
    const Case cases[] = {
        {"never looked at", std::nullopt, c1, "3500"},
        {"unchanged", c1, c1, "0"},
        {"appended", c1, c1 + entry("D bought Z for 40 credits.") + entry("E left."), "40"},
        {"truncated: wholly new", c1, c1.substr(0, c1.size() - entry("C left a message.").size()),
         "3500"},
        {"replaced: wholly new", c1 + c1, c1, "3500"},
        // The sale before the line break was seen; only what follows is new.
        {"an unfinished line finished later", c1 + "<div indent=wrapped>D for 40</div>",
         c1 + "<div indent=wrapped>D for 40</div>\r\n" + entry("E for 7"), "7"},
        // A NUL written into the seen lines ends the text there: nothing is
        // new, and nothing is counted again.
        {"a NUL before the seen end", c1, c1.substr(0, 30) + "\0"s + c1.substr(31), "0"},
        {"a NUL after the seen end", c1, c1 + entry("D for 40") + "\0"s + entry("E for 7"), "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverviewGame g;
        const std::string path = g.game.log("acc1", "c1", c.now);
        const LastLookOf lastLook =
            [&](const std::string& file) -> std::optional<shoplog::LookRecord> {
            if (file == path && c.shown)
                return recordOf(*c.shown);
            return std::nullopt;
        };
        LogCache cache;
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "read" : "from the cache");
            const std::atomic<bool> never{false};
            const std::vector<Row> rows =
                *readOverview(g.state, false, &cache, never, {}, lastLook);
            const std::vector<std::string> cells = column(rows, Column::New);
            // c1..c5, the totals of acc1 and acc3, the grand total; c3 and c5 fail.
            EXPECT_EQ(cells,
                      (std::vector<std::string>{c.c1New, "0", "", "0", "", c.c1New, "0", c.c1New}));
        }
    }
    // Without records nothing is counted as new.
    OverviewGame g;
    EXPECT_EQ(column(g.read(false), Column::New)[0], "0");
}

// A kept entry counts for the size, time and record it was read with: a log
// that grew is read again, and so is one asked against another record.
TEST(OverviewNew, CachedLogGrownOrAskedAgainstAnotherRecord) {
    TempTree tree;
    const std::string shown = entry("A for 1000");
    const std::string path = tree.write("Playershoplog.html", shown);
    std::optional<shoplog::LookRecord> record = recordOf(shown);
    const LastLookOf lastLook = [&](const std::string&) { return record; };
    LogCache cache;
    EXPECT_EQ(readLogFigures(path, &cache, lastLook).newIncome, 0);

    tree.write("Playershoplog.html", shown + entry("B for 25"));
    LogFigures f = readLogFigures(path, &cache, lastLook);
    EXPECT_EQ(f.income, 1025);
    EXPECT_EQ(f.newIncome, 25);
    EXPECT_EQ(readLogFigures(path, &cache, lastLook).newIncome, 25); // kept

    record.reset(); // never shown: all of it is new
    EXPECT_EQ(readLogFigures(path, &cache, lastLook).newIncome, 1025);
    EXPECT_EQ(readLogFigures(path, &cache).newIncome, 0); // no records asked for
    EXPECT_EQ(cache.size(), 1u);

    // An amount out of range in the new part: the log is unreadable, as it
    // is for its income.
    record = recordOf(shown);
    tree.write("Playershoplog.html", shown + entry("B for 3000000000"));
    f = readLogFigures(path, &cache, lastLook);
    EXPECT_EQ(f.state, State::Failed);
    EXPECT_EQ(f.error, "'3000000000' is not a valid integer value");
}

// The reading ends at the first NUL: a log followed by a TiB of NUL bytes
// (a sparse file) is read in one block, its new income too.
TEST(OverviewNew, HugeLogOfNulBytesIsNotReadWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: sparse files without reserving the space";
#else
    TempTree tree;
    const std::string shown = entry("A for 1000");
    const std::string path = tree.write("Playershoplog.html", shown);
    std::error_code ec;
    std::filesystem::resize_file(path, std::uint64_t{1} << 40, ec);
    if (ec)
        GTEST_SKIP() << "no sparse file of 1 TiB here: " << ec.message();
    for (const std::string& seen : {shown, shown + entry("B for 5")}) {
        const LastLookOf lastLook = [&](const std::string&) { return recordOf(seen); };
        const LogFigures f = readLogFigures(path, nullptr, lastLook);
        EXPECT_EQ(f.state, State::Read);
        EXPECT_EQ(f.income, 1000);
        EXPECT_EQ(f.newIncome, 0);
    }
#endif
}

TEST(OverviewRows, CharacterRowsThenAccountTotalsThenTheGrandTotal) {
    OverviewGame g;
    const std::vector<Row> rows = g.read(false);

    EXPECT_EQ(column(rows, Column::Account),
              (std::vector<std::string>{"acc1", "acc1", "acc1", "acc1", "acc1", "acc1", "acc3",
                                        "Gesamt"}));
    EXPECT_EQ(column(rows, Column::Character),
              (std::vector<std::string>{"Erster", "c2", "c3", "c4", "c5", "Summe", "Summe", ""}));
    EXPECT_EQ(column(rows, Column::Id),
              (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "", "", ""}));
    EXPECT_EQ(column(rows, Column::Lines),
              (std::vector<std::string>{"3", "0", "", "0", "", "3", "0", "3"}));
    EXPECT_EQ(column(rows, Column::Sales),
              (std::vector<std::string>{"2", "0", "", "0", "", "2", "0", "2"}));
    EXPECT_EQ(column(rows, Column::Income),
              (std::vector<std::string>{"3500", "0", "", "0", "", "3500", "0", "3500"}));

    // The log with too large an amount and the pipe are unreadable; the rest fills.
    EXPECT_EQ(rows[2].figures.state, State::Failed);
    EXPECT_NE(rows[2].figures.error.find("Cannot open file"), std::string::npos);
    EXPECT_EQ(rows[4].figures.state, State::Failed);
    EXPECT_EQ(rows[4].figures.error, "'2147483648' is not a valid integer value");
    EXPECT_EQ(cellText(rows[5], Column::Error, CellFormat{}), "2 Logs nicht lesbar");
    EXPECT_EQ(cellText(rows[7], Column::Error, CellFormat{}), "2 Logs nicht lesbar");

    // Without a log: no date; the folder named like the log is no log.
    EXPECT_EQ(rows[1].figures.state, State::Missing);
    EXPECT_EQ(cellText(rows[1], Column::Changed, CellFormat{}), "\u2014");
    EXPECT_EQ(rows[3].figures.state, State::Missing);
    EXPECT_TRUE(rows[0].figures.modified.has_value());
    ASSERT_TRUE(rows[5].figures.modified.has_value());
    EXPECT_GE(*rows[5].figures.modified, *rows[0].figures.modified);
    EXPECT_FALSE(rows[6].figures.modified.has_value());
}

TEST(OverviewRows, HiddenAccountsOnlyWhenAskedFor) {
    OverviewGame g;
    const std::vector<Row> rows = g.read(true);
    EXPECT_EQ(column(rows, Column::Id),
              (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "x1", "", "", "", ""}));
    EXPECT_EQ(column(rows, Column::Account)[7], "acc2");
    EXPECT_EQ(rows.back().figures.income, 3570);
}

TEST(OverviewRows, FiguresEqualThoseOfTheLogPipeline) {
    // Line breaks of every kind, entries cut in several pieces, a line with
    // two amounts and "For" that does not count.
    const std::string logs[] = {
        "",
        "no line break <div indent=wrapped>for 5</div>",
        "a</div>b for 7</div>\rc</div>\n\r\nfor 3 and for 4</div>",
        entry("For 10") + entry("for 11") + "tail without end for 12",
        "x</div>\0for 99</div>"s,
    };
    for (const std::string& bytes : logs) {
        SCOPED_TRACE(bytes);
        TempTree tree;
        const std::string path = tree.write("Playershoplog.html", bytes);
        shoplog::CleanedLog log;
        shoplog::appendCleanedLogFile(path, log);
        const LogFigures f = readLogFigures(path, nullptr);
        EXPECT_EQ(f.state, State::Read);
        EXPECT_EQ(f.lines, log.lines);
        EXPECT_EQ(f.income, shoplog::sumAmounts(log.text));
        std::uint64_t sales = 0;
        const std::string_view text = log.text;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            if (shoplog::sumAmounts(text.substr(start, end - start)) > 0)
                ++sales;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        EXPECT_EQ(f.sales, sales);
    }
}

TEST(OverviewRows, FindsTheLogInAnyLetterCase) {
    TempTree tree;
    tree.write("c/playershoplog.HTML", entry("for 42"));
    const LogFigures f = readLogFigures(tree.path("c/Playershoplog.html"), nullptr);
    EXPECT_EQ(f.state, State::Read);
    EXPECT_EQ(f.income, 42);
}

// --- Reading: cache, cancel, progress ----------------------------------------

TEST(OverviewReading, UnchangedLogsComeFromTheCache) {
    TempTree tree;
    const std::string path = tree.write("Playershoplog.html", entry("for 100"));
#ifdef _WIN32
    const auto before = std::filesystem::last_write_time(path);
    const auto keepTime = [&] { std::filesystem::last_write_time(path, before); };
#else
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    const auto keepTime = [&] { ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0); };
#endif
    LogCache cache;
    EXPECT_EQ(readLogFigures(path, &cache).income, 100);

    // Same size and time: the file is not read again.
    tree.write("Playershoplog.html", entry("for 999"));
    keepTime();
    EXPECT_EQ(readLogFigures(path, &cache).income, 100);

    // Another size: read again.
    tree.write("Playershoplog.html", entry("for 1234"));
    keepTime();
    EXPECT_EQ(readLogFigures(path, &cache).income, 1234);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(OverviewReading, ReportsProgressAndStopsWhenCancelled) {
    OverviewGame g;
    const OverviewPlan plan = planOverview(g.state, false);
    std::vector<std::size_t> seen;
    std::atomic<bool> cancel{false};
    const auto all =
        readAllLogFigures(plan.logs, nullptr, cancel, [&](std::size_t done, std::size_t total) {
            EXPECT_EQ(total, 5u);
            seen.push_back(done);
        });
    ASSERT_TRUE(all);
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3, 4, 5}));

    seen.clear();
    const auto stopped =
        readAllLogFigures(plan.logs, nullptr, cancel, [&](std::size_t done, std::size_t) {
            seen.push_back(done);
            if (done == 2)
                cancel = true;
        });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2}));
}

// --- Sorting -------------------------------------------------------------------

struct SortCase {
    const char* name;
    std::optional<Column> column;
    bool descending;
    std::vector<std::string> ids; // character rows, then the account totals' accounts
};

class OverviewSort : public ::testing::TestWithParam<SortCase> {};

// Rows built by hand: numbers that sort differently as text, names in mixed
// letter case, a row without a date and an unreadable one.
std::vector<Row> sortRowsFixture() {
    OverviewPlan plan;
    plan.accounts = {"beta", "Alpha"};
    plan.logs = {{"beta", "zed", "b1", ""},
                 {"beta", "Ann", "b2", ""},
                 {"Alpha", "bob", "a1", ""},
                 {"Alpha", "Carl", "a2", ""}};
    std::vector<LogFigures> f(4);
    f[0].state = State::Read;
    f[0].income = 9;
    f[0].lines = 10;
    f[0].modified = 3000;
    f[1].state = State::Read;
    f[1].income = 100;
    f[1].lines = 2;
    f[1].modified = -5'000'000'000; // before 1970
    f[2].state = State::Missing;
    f[3].state = State::Failed;
    f[3].error = "kaputt";
    f[3].modified = 1000;
    return buildRows(plan, f);
}

TEST_P(OverviewSort, KeepsTotalsAtTheBottom) {
    const SortCase& c = GetParam();
    std::vector<Row> rows = sortRowsFixture();
    sortRows(rows, Column::Income, true); // an earlier order must not matter
    sortRows(rows, c.column, c.descending);
    std::vector<std::string> got;
    for (const Row& r : rows) {
        if (r.kind == RowKind::Character)
            got.push_back(r.id);
        else if (r.kind == RowKind::AccountTotal)
            got.push_back(r.account);
    }
    EXPECT_EQ(got, c.ids);
    EXPECT_EQ(rows.back().kind, RowKind::GrandTotal);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, OverviewSort,
    ::testing::Values(
        SortCase{"TableOrder", std::nullopt, false, {"b1", "b2", "a1", "a2", "beta", "Alpha"}},
        SortCase{
            "IncomeAsNumbers", Column::Income, false, {"a2", "a1", "b1", "b2", "Alpha", "beta"}},
        SortCase{
            "IncomeDescending", Column::Income, true, {"b2", "b1", "a1", "a2", "beta", "Alpha"}},
        SortCase{"LinesAsNumbers", Column::Lines, false, {"a2", "a1", "b2", "b1", "Alpha", "beta"}},
        SortCase{"DatesAsDates", Column::Changed, false, {"a1", "b2", "a2", "b1", "Alpha", "beta"}},
        SortCase{
            "TextIgnoresCase", Column::Character, false, {"b2", "a1", "a2", "b1", "beta", "Alpha"}},
        SortCase{"AccountsKeepTheirOrderWithin",
                 Column::Account,
                 false,
                 {"a1", "a2", "b1", "b2", "Alpha", "beta"}},
        SortCase{"ErrorText", Column::Error, true, {"a2", "b1", "b2", "a1", "Alpha", "beta"}}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Text of names -------------------------------------------------------------

TEST(OverviewText, NamesBecomeUtf8) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"J\xC3\xB6rmund", "J\xC3\xB6rmund"},             // UTF-8 stays
        {"J\xF6rmund", "J\xC3\xB6rmund"},                 // Windows-1252 ö
        {"\x80 \x9F", "\xE2\x82\xAC \xC5\xB8"},           // € and Ÿ
        {"\xC3", "\xC3\x83"},                             // a cut sequence is no UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // nor is a surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(toUtf8(c.in), c.out);
    }
}

TEST(OverviewText, IncomeUsesTheMoneyDigitsWithoutPadding) {
    EXPECT_EQ(shoplog::moneyNumber(3500, "."), "3.500");
    EXPECT_EQ(shoplog::moneyNumber(4294967296.0L, ","), "4,294,967,296");
    EXPECT_EQ(shoplog::moneyNumber(2.5L, ""), "3");
    EXPECT_EQ(shoplog::moneyNumber(-0.4L, ""), "0");
    EXPECT_EQ(shoplog::moneyText(3500, "."), std::string(95, ' ') + "3.500 Credits");
}

TEST(OverviewText, CountsTakeTheMoneyDigitGroups) {
    const struct {
        std::uint64_t value;
        const char* separator;
        const char* text;
    } cases[] = {
        {0, ".", "0"},
        {999, ".", "999"},
        {1000, ".", "1.000"},
        {1234567, "\xC2\xA0",
         "1\xC2\xA0"
         "234\xC2\xA0"
         "567"},
        {1234567, "", "1234567"},
        {18446744073709551615ULL, ",", "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(shoplog::countText(c.value, c.separator), c.text);
    }
}

// --- CSV -------------------------------------------------------------------------

// One character row with the given names and figures.
std::vector<Row> csvRows(const std::string& account, const std::string& label, std::int64_t income,
                         std::optional<std::int64_t> modified) {
    OverviewPlan plan;
    plan.accounts = {account};
    plan.logs = {{account, label, "id1", ""}};
    LogFigures f;
    f.state = State::Read;
    f.lines = 2;
    f.sales = 2;
    f.income = income;
    f.modified = modified;
    return buildRows(plan, {f});
}

constexpr const char* Bom = "\xEF\xBB\xBF";
constexpr const char* Header =
    "Account;Char;ID;Zeilen;Verk\xC3\xA4ufe;Einnahmen;Letzte \xC3\x84nderung;Fehler\r\n";

TEST(OverviewCsv, QuotesOnlyWhereNeeded) {
    const struct {
        const char* name;
        std::string label;
        std::string field;
    } cases[] = {
        {"plain", "Shop", "Shop"},
        {"semicolon", "a;b", "\"a;b\""},
        {"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line break", "a\nb", "\"a\nb\""},
        {"carriage return", "a\rb", "\"a\rb\""},
        {"comma stays", "a,b", "a,b"},
        {"formula", "=1+2", "'=1+2"},
        {"minus", "-x", "'-x"},
        {"cp1252", "J\xF6rd", "J\xC3\xB6rd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string csv = csvText(csvRows("acc", c.label, 5, std::nullopt));
        EXPECT_EQ(csv, std::string(Bom) + Header + "acc;" + c.field + ";id1;2;2;5;;\r\n" +
                           "acc;Summe;;2;2;5;;\r\n" + "Gesamt;;;2;2;5;;\r\n");
    }
}

TEST(OverviewCsv, AmountsAbove32BitsAsPlainDigitsAndDatesInIso) {
    const std::int64_t noon = 1'700'000'000LL * 1'000'000'000LL;
    const std::string csv = csvText(csvRows("acc", "c", 6'000'000'000LL, noon));
    const std::string date = isoLocalTime(noon);
    ASSERT_EQ(date.size(), 19u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[10], ' ');
    EXPECT_NE(csv.find("acc;c;id1;2;2;6000000000;" + date + ";\r\n"), std::string::npos) << csv;
}

TEST(OverviewCsv, WrittenThroughATemporaryFile) {
    TempTree tree;
    const std::string path = tree.write("out.csv", "old");
#ifndef _WIN32 // Linux only: POSIX mode bits
    ::chmod(path.c_str(), 0640);
#endif
    const std::vector<Row> rows = csvRows("acc", "c", 1, std::nullopt);
    writeCsvFile(path, rows);
    EXPECT_EQ(tree.read("out.csv"), csvText(rows));
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
#endif
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()),
                            std::filesystem::directory_iterator()),
              1);

    // A folder in the way, or a missing folder: the error names the file and
    // the German reason (Windows words a missing folder itself), nothing left
    // behind.
    tree.mkdir("folder.csv");
    const std::pair<std::string, std::string> failures[] = {
        {"folder.csv", "Ist ein Ordner"},
#ifdef _WIN32
        {"missing/out.csv", systemErrorText(3 /* ERROR_PATH_NOT_FOUND */)},
#else
        {"missing/out.csv", "Datei oder Ordner nicht gefunden"},
#endif
    };
    for (const auto& [name, reason] : failures) {
        SCOPED_TRACE(name);
        const std::string target = tree.path(name);
        try {
            writeCsvFile(target, rows);
            ADD_FAILURE() << "no error";
        } catch (const FileNotSaved& e) {
            EXPECT_EQ(target, e.path());
            EXPECT_EQ(reason, e.reason());
        }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(OverviewText, PlainTableAlignsColumnsAndTabTextCopiesCells) {
    const std::vector<Row> rows = csvRows("K\xF6nto", "a;b", 1234567, std::nullopt);
    const std::string table = plainTable(rows, ".");
    EXPECT_EQ(table, "Account  Char   ID   Zeilen  Verk\xC3\xA4ufe  Einnahmen  Letzte "
                     "\xC3\x84nderung  Fehler\n"
                     "K\xC3\xB6nto    a;b    id1       2         2  1.234.567  \xE2\x80\x94\n"
                     "K\xC3\xB6nto    Summe            2         2  1.234.567  \xE2\x80\x94\n"
                     "Gesamt                    2         2  1.234.567  \xE2\x80\x94\n");
    CellFormat format;
    format.separator = ".";
    EXPECT_EQ(tabSeparated({&rows[0]}, format),
              "K\xC3\xB6nto\ta;b\tid1\t2\t2\t1.234.567\t0\t\xE2\x80\x94\t\n");
    // The copy of the window: the header line first.
    EXPECT_EQ(tabSeparated({&rows[0]}, format, true),
              "Account\tChar\tID\tZeilen\tVerk\xC3\xA4ufe\tEinnahmen\tNeu\tLetzte "
              "\xC3\x84nderung\tFehler\n"
              "K\xC3\xB6nto\ta;b\tid1\t2\t2\t1.234.567\t0\t\xE2\x80\x94\t\n");
}

// The window's cells: counts grouped like the amounts and one German date
// form; the CSV and the plain table keep plain digits and ISO times.
TEST(OverviewText, WindowCellsGroupCountsAndShowGermanDates) {
    const std::int64_t noon = 1'700'000'000LL * 1'000'000'000LL;
    std::vector<Row> rows = csvRows("acc", "c", 5, noon);
    rows[0].figures.lines = 1234567;
    rows[0].figures.sales = 4321;
    CellFormat window;
    window.separator = ".";
    window.groupCounts = true;
    window.germanTimes = true;
    EXPECT_EQ(cellText(rows[0], Column::Lines, window), "1.234.567");
    EXPECT_EQ(cellText(rows[0], Column::Sales, window), "4.321");
    const std::string iso = isoLocalTime(noon); // "2023-11-14 22:13:20" in UTC
    const std::string german = cellText(rows[0], Column::Changed, window);
    EXPECT_EQ(german, iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " +
                          iso.substr(11, 5));
    EXPECT_EQ(german, germanLocalTime(noon));

    CellFormat plain;
    plain.separator = ".";
    EXPECT_EQ(cellText(rows[0], Column::Lines, plain), "1234567");
    EXPECT_EQ(cellText(rows[0], Column::Changed, plain), iso);
    EXPECT_NE(csvText(rows).find(";1234567;4321;5;" + iso + ";"), std::string::npos);
}

// --- Sum and count in one pass --------------------------------------------------

TEST(SaleTotals, CountAndSumAgreeWithTheSum) {
    const std::string texts[] = {"", "for 1", "for 1\nfor 2 for 3\nx\rfor 4\r\nFor 5",
                                 std::string(100, 'x') + "for 123456789\n" + std::string(70, 'y') +
                                     "for 7"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const shoplog::SaleTotals t = shoplog::sumAndCountAmounts(text);
        EXPECT_EQ(t.sum, shoplog::sumAmounts(text));
    }
    EXPECT_EQ(shoplog::sumAndCountAmounts("for 1\nfor 2 for 3\nx\rfor 4\r\nFor 5").sales, 3u);
    EXPECT_THROW(shoplog::sumAndCountAmounts("for 2147483648"), Error);
}

} // namespace
} // namespace tarnvik::overview
