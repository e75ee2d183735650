// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history.h"

#include "platform/errors.h"
#include "shoplog/lastlook.h"
#include "support/history_look.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <tlhelp32.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tarnvik::history {

using tarnvik::testing::HistoryLook;
using tarnvik::testing::record;
namespace {

using namespace std::string_literals;
using testing::TempTree;

// A sale line as the game writes it.
std::string sale(const std::string& buyer, const std::string& amount) {
    return "<div indent=wrapped>Thu Dec 10 2026 20:20:20: " + buyer + " bought Ring for " + amount +
           " credits.</div>\r\n";
}
const std::string Head = "<html><head></head>\r\n";
const std::string A = sale("Ann", "100");
const std::string B = sale("Bob", "250");
const std::string C = sale("Cid", "4000");
const std::string D = sale("Dag", "70");
const std::string NoSale = "<div indent=wrapped>Eve looked at the shop.</div>\r\n";
// A log's older part, longer than the tail a look remembers, so that the next
// look starts its reading within the log.
std::string older() {
    std::string bytes = Head;
    while (bytes.size() <= 2 * shoplog::LookTailBytes)
        bytes += NoSale;
    return bytes;
}
const std::string Older = older();

// Sets the process's time zone for the test and puts the old one back.
//
// The C runtime on Windows reads TZ only in its own form ("CET-1CEST") and
// then changes to summer time on the dates of the United States, so
// "Europe/Berlin" there means the system's own zone, with TZ cleared, when
// that zone has Berlin's rules (the Windows tests under Wine get it from the
// host's TZ); `active()` says whether the zone asked for is in force.
class ZoneScope {
  public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
#ifdef _WIN32
        if (std::string(zone) == "Europe/Berlin") {
            active_ = systemZoneIsBerlin();
            set(nullptr);
            return;
        }
#endif
        set(zone);
    }
    ~ZoneScope() {
        set(old_ ? old_->c_str() : nullptr);
    }

    bool active() const {
        return active_;
    }

    static void set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone ? zone : "");
        _tzset();
#else
        if (zone)
            ::setenv("TZ", zone, 1);
        else
            ::unsetenv("TZ");
        ::tzset();
#endif
    }

  private:
#ifdef _WIN32
    // One hour east of UTC, an hour more from the last Sunday of March 02:00
    // to the last Sunday of October 03:00.
    static bool systemZoneIsBerlin() {
        TIME_ZONE_INFORMATION tz{};
        if (GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID)
            return false;
        const SYSTEMTIME& summer = tz.DaylightDate;
        const SYSTEMTIME& winter = tz.StandardDate;
        return tz.Bias == -60 && tz.DaylightBias == -60 && summer.wMonth == 3 && summer.wDay == 5 &&
               summer.wDayOfWeek == 0 && summer.wHour == 2 && winter.wMonth == 10 &&
               winter.wDay == 5 && winter.wDayOfWeek == 0 && winter.wHour == 3;
    }
#endif

    std::optional<std::string> old_;
    bool active_ = true;
};

// --- Observation sequences ------------------------------------------------

enum class Act {
    Write,   // the log's bytes become `bytes`
    Append,  // `bytes` are appended to the log
    Remove,  // the log is deleted
    Look,    // store `store` records the log as seen `seen` at `now`
    Restart, // store `store` closes at `now` and opens again
};

struct Step {
    Act act;
    std::string bytes;
    int store = 0;
    Seen seen = Seen::Live;
    Time now = 0;
    // For Look: the sales recorded, their sum, kind and interval.
    int sales = 0;
    std::int64_t sum = 0;
    Seen kind = Seen::Live;
    Time from = 0;
};

Step write(std::string bytes) {
    return {Act::Write, std::move(bytes)};
}
Step append(std::string bytes) {
    return {Act::Append, std::move(bytes)};
}
Step look(Seen seen, Time now, int sales, std::int64_t sum, Seen kind, Time from, int store = 0) {
    return {Act::Look, {}, store, seen, now, sales, sum, kind, from};
}
Step none(Seen seen, Time now, int store = 0) {
    return {Act::Look, {}, store, seen, now, 0, 0, seen, 0};
}
Step restart(Time now) {
    return {Act::Restart, {}, 0, Seen::Live, now};
}

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    int totalSales; // sales in the store at the end
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

const SequenceCase SequenceCases[] = {
    {"FirstLookIsBeforeIt",
     {write(Head + A + NoSale + B), look(Seen::Between, 1000, 2, 350, Seen::Before, 0),
      none(Seen::Live, 1100)},
     2},
    {"FirstLookLiveIsBeforeItToo", {write(A), look(Seen::Live, 1000, 1, 100, Seen::Before, 0)}, 1},
    {"AppendedWhileOpenIsLive",
     {write(A), look(Seen::Between, 1000, 1, 100, Seen::Before, 0), append(B + C),
      look(Seen::Live, 1100, 2, 4250, Seen::Live, 1100), none(Seen::Live, 1200)},
     3},
    {"UnfinishedLineCountsWhenWritten",
     {write(A + "<div indent=wrapped>Bob bought Ring for 25"),
      look(Seen::Between, 1000, 1, 100, Seen::Before, 0), append("0 credits.</div>\r\n"),
      look(Seen::Live, 1100, 1, 250, Seen::Live, 1100)},
     2},
    {"LastLineWithoutBreakCountsOnce",
     {write(A + B.substr(0, B.size() - 2)), look(Seen::Between, 1000, 2, 350, Seen::Before, 0),
      append("\r\n"), none(Seen::Live, 1100), append(C),
      look(Seen::Live, 1200, 1, 4000, Seen::Live, 1200)},
     3},
    {"ReplacedByAShorterLog",
     {write(A + B + C), look(Seen::Between, 1000, 3, 4350, Seen::Before, 0), write(D),
      look(Seen::Live, 1100, 1, 70, Seen::Live, 1100)},
     4},
    {"ReplacedByALongerLog",
     {write(A), look(Seen::Between, 1000, 1, 100, Seen::Before, 0), write(D + B + C),
      look(Seen::Live, 1100, 3, 4320, Seen::Live, 1100)},
     4},
    {"TruncatedThenWrittenAgain",
     {write(A + B), look(Seen::Between, 1000, 2, 350, Seen::Before, 0), write(""),
      none(Seen::Live, 1100), append(C), look(Seen::Live, 1200, 1, 4000, Seen::Live, 1200)},
     3},
    {"RestartedWithoutNewLines",
     {write(A + B), look(Seen::Between, 1000, 2, 350, Seen::Before, 0), restart(2000),
      none(Seen::Between, 3000)},
     2},
    {"RestartedWithNewLinesSinceTheLastLook",
     {write(A), look(Seen::Between, 1000, 1, 100, Seen::Before, 0), none(Seen::Live, 1500),
      restart(2000), append(B), look(Seen::Between, 3000, 1, 250, Seen::Between, 1500)},
     2},
    {"TwoInstances",
     {write(A + B), look(Seen::Between, 1000, 2, 350, Seen::Before, 0, 0),
      none(Seen::Between, 1001, 1), append(C), look(Seen::Live, 1100, 1, 4000, Seen::Live, 1100, 1),
      none(Seen::Live, 1100, 0)},
     3},
    {"TwoRecordsInOneSecond",
     {write(A), look(Seen::Between, 1000, 1, 100, Seen::Before, 0), append(B + C),
      look(Seen::Live, 1000, 2, 4250, Seen::Live, 1000), append(D),
      look(Seen::Live, 1000, 1, 70, Seen::Live, 1000)},
     4},
    {"NulEndsTheText",
     {write(A + "x\0"s + B), look(Seen::Between, 1000, 1, 100, Seen::Before, 0), append(C),
      none(Seen::Live, 1100)},
     1},
    {"NulInTheAppendedPart",
     {write(A), look(Seen::Between, 1000, 1, 100, Seen::Before, 0), append(B + "\0"s + C),
      look(Seen::Live, 1100, 1, 250, Seen::Live, 1100), append(D), none(Seen::Live, 1200)},
     2},
    // What the money labels refuse is not booked; the log's later sales are.
    {"AmountsAbove32Bits",
     {write(sale("Top", "2147483647") + sale("Big", "2147483648")),
      look(Seen::Between, 1000, 0, 0, Seen::Before, 0), append(sale("Then", "5")),
      look(Seen::Live, 1100, 1, 5, Seen::Live, 1100)},
     1},
    {"LongLogGrows",
     {write(Older + A), look(Seen::Between, 1000, 1, 100, Seen::Before, 0), append(B + C),
      look(Seen::Live, 1100, 2, 4250, Seen::Live, 1100), none(Seen::Live, 1200), append(D),
      look(Seen::Live, 1300, 1, 70, Seen::Live, 1300)},
     4},
    // The unfinished line begins before the remembered tail.
    {"LongUnfinishedLineCountsWhenWritten",
     {write(Older + A + "<div indent=wrapped>" + std::string(shoplog::LookTailBytes + 10, 'x') +
            " bought Ring for 25"),
      look(Seen::Between, 1000, 1, 100, Seen::Before, 0), append("0 credits.</div>\r\n"),
      look(Seen::Live, 1100, 1, 250, Seen::Live, 1100), none(Seen::Live, 1200)},
     2},
    // The old tail's place holds other bytes: every line is new.
    {"LongLogReplacedByALongerLog",
     {write(Older + A), look(Seen::Between, 1000, 1, 100, Seen::Before, 0),
      write(Head + B + Older + C + D), look(Seen::Live, 1100, 3, 4320, Seen::Live, 1100),
      none(Seen::Live, 1200)},
     4},
    {"MissingLogIsNotLookedAt",
     {write(A),
      look(Seen::Between, 1000, 1, 100, Seen::Before, 0),
      {Act::Remove, {}},
      none(Seen::Live, 1100),
      write(A + B),
      look(Seen::Live, 1200, 1, 250, Seen::Live, 1200)},
     2},
};

class HistorySequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(HistorySequence, RecordsEachSaleOnce) {
    const ZoneScope zone("UTC");
    const TempTree tree;
    const std::string db = tree.path(FileName);
    const std::string log = tree.path("acc1/50001/Playershoplog.html");
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    std::unique_ptr<Store> stores[2] = {Store::open(db), Store::open(db)};
    int total = 0;
    int stepNo = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(stepNo++));
        switch (step.act) {
        case Act::Write:
            tree.write("acc1/50001/Playershoplog.html", step.bytes);
            break;
        case Act::Append: {
            std::string bytes = tree.read("acc1/50001/Playershoplog.html");
            tree.write("acc1/50001/Playershoplog.html", bytes + step.bytes);
            break;
        }
        case Act::Remove:
            std::filesystem::remove(log);
            break;
        case Act::Restart:
            stores[0]->markClosed(step.now);
            stores[0].reset();
            stores[0] = Store::open(db);
            EXPECT_EQ(step.now, stores[0]->lastClosed());
            break;
        case Act::Look: {
            const HistoryLook seen{"acc1", "50001",   "acc1/50001/Playershoplog.html",
                                   log,    step.seen, step.now};
            const std::vector<Sale> sales = record(*stores[step.store], seen);
            ASSERT_EQ(static_cast<std::size_t>(step.sales), sales.size());
            std::int64_t sum = 0;
            for (const Sale& s : sales) {
                sum += s.amount;
                EXPECT_EQ(step.kind, s.seen);
                EXPECT_EQ(step.from, s.from);
                EXPECT_EQ(step.now, s.to);
                EXPECT_EQ("acc1", s.account);
                EXPECT_EQ("50001", s.charId);
                EXPECT_EQ("acc1/50001/Playershoplog.html", s.logKey);
                EXPECT_EQ(std::string::npos, s.text.find("</div>"));
                EXPECT_EQ(std::string::npos, s.text.find('\r'));
            }
            if (step.sum != 0) {
                EXPECT_EQ(step.sum, sum);
            }
            total += step.sales;
            break;
        }
        }
    }
    EXPECT_EQ(GetParam().totalSales, total);
    // A range of centuries: only the days with sales are asked.
    std::int64_t held = 0;
    for (const Bucket& b : stores[0]->income(Period::Month, {}, 0, Time{1} << 34))
        held += b.sales;
    EXPECT_EQ(total, held);
    // What the store holds: the sales recorded, once each.
    const std::vector<Bucket> all = stores[0]->income(Period::Month, {}, 0, 100000);
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(total, all[0].sales);
}

INSTANTIATE_TEST_SUITE_P(History, HistorySequence, ::testing::ValuesIn(SequenceCases),
                         [](const auto& row) { return std::string(row.param.name); });

// What the money labels refuse is not booked: a log whose new lines name an
// amount above 2147483647 books none of them, and it is not looked at again
// for them; the other logs of the same look book as usual.
TEST(History, AmountsAbove32BitsAreNotBooked) {
    const TempTree tree;
    const std::string big = tree.write("a/1/Playershoplog.html",
                                       sale("Max", "2147483647") + sale("Over", "3000000000"));
    const std::string fine = tree.write("a/2/Playershoplog.html", sale("Fine", "500"));
    auto store = Store::open(tree.path(FileName));
    const std::vector<Sale> sales =
        record(*store, {{"a", "1", "a/1/Playershoplog.html", big, Seen::Between, 1000},
                        {"a", "2", "a/2/Playershoplog.html", fine, Seen::Between, 1000}});
    ASSERT_EQ(1u, sales.size());
    EXPECT_EQ(500, sales[0].amount);
    EXPECT_EQ(2u, store->records().size());
    // Grown by a sale in range: that one is booked.
    tree.write("a/1/Playershoplog.html",
               sale("Max", "2147483647") + sale("Over", "3000000000") + sale("Then", "7"));
    const std::vector<Sale> later =
        record(*store, HistoryLook{"a", "1", "a/1/Playershoplog.html", big, Seen::Live, 1100});
    ASSERT_EQ(1u, later.size());
    EXPECT_EQ(7, later[0].amount);
}

TEST(History, SeveralLooksInOneRecord) {
    const ZoneScope zone("UTC");
    const TempTree tree;
    const std::string l1 = tree.write("a/1/Playershoplog.html", A + B);
    const std::string l2 = tree.write("a/2/Playershoplog.html", C);
    const std::string l3 = tree.write("b/3/Playershoplog.html", D);
    auto store = Store::open(tree.path(FileName));
    const std::vector<Sale> sales = record(
        *store,
        std::vector<HistoryLook>{{"a", "1", "a/1/Playershoplog.html", l1, Seen::Between, 1000},
                                 {"a", "2", "a/2/Playershoplog.html", l2, Seen::Between, 1000},
                                 {"b", "3", "b/3/Playershoplog.html", l3, Seen::Between, 1000}});
    EXPECT_EQ(4u, sales.size());
    using Owners = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ((Owners{{"a", {"1", "2"}}, {"b", {"3"}}}), store->owners());

    struct ScopeCase {
        Scope scope;
        std::int64_t sales, income;
    };
    const ScopeCase scopes[] = {
        {{}, 4, 4420},         {{"a"s, std::nullopt}, 3, 4350}, {{"a"s, "2"s}, 1, 4000},
        {{"b"s, "3"s}, 1, 70}, {{"c"s, std::nullopt}, 0, 0},
    };
    for (const ScopeCase& c : scopes) {
        SCOPED_TRACE(c.scope.account.value_or("all") + "/" + c.scope.charId.value_or("all"));
        const std::vector<Bucket> days = store->income(Period::Day, c.scope, 0, 86400);
        ASSERT_EQ(1u, days.size());
        EXPECT_EQ(c.sales, days[0].sales);
        EXPECT_EQ(c.income, days[0].income);
        // Found at the first look: written some time before it.
        EXPECT_EQ(c.sales, days[0].spanning);
    }
}

// --- Local calendar -----------------------------------------------------

// Seconds since 1970 of a UTC date and time, computed without the C library.
Time utc(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + hh * 3600 + mm * 60 + ss;
}

struct BucketCase {
    const char* name;
    Period period;
    Time sale;  // when the sale was seen (UTC)
    Time start; // the start of its bucket (UTC)
    Time next;  // the start of the bucket after it
    int year, month, day, week;
};

void PrintTo(const BucketCase& c, std::ostream* os) {
    *os << c.name;
}

// Europe/Berlin: CET (+1) in winter, CEST (+2) from the last Sunday of March
// 02:00 to the last Sunday of October 03:00.
const BucketCase BucketCases[] = {
    {"DayBeforeSpringChange", Period::Day, utc(2026, 3, 28, 22, 59, 59), utc(2026, 3, 27, 23),
     utc(2026, 3, 28, 23), 2026, 3, 28, 0},
    {"SpringChangeDayHas23Hours", Period::Day, utc(2026, 3, 28, 23), utc(2026, 3, 28, 23),
     utc(2026, 3, 29, 22), 2026, 3, 29, 0},
    {"LastSecondOfSpringChangeDay", Period::Day, utc(2026, 3, 29, 21, 59, 59), utc(2026, 3, 28, 23),
     utc(2026, 3, 29, 22), 2026, 3, 29, 0},
    {"DayAfterSpringChange", Period::Day, utc(2026, 3, 29, 22), utc(2026, 3, 29, 22),
     utc(2026, 3, 30, 22), 2026, 3, 30, 0},
    {"AutumnChangeDayHas25Hours", Period::Day, utc(2026, 10, 25, 22, 59, 59), utc(2026, 10, 24, 22),
     utc(2026, 10, 25, 23), 2026, 10, 25, 0},
    {"TheHourTwiceOfAutumn", Period::Day, utc(2026, 10, 25, 0, 30), utc(2026, 10, 24, 22),
     utc(2026, 10, 25, 23), 2026, 10, 25, 0},
    {"DayAfterAutumnChange", Period::Day, utc(2026, 10, 25, 23), utc(2026, 10, 25, 23),
     utc(2026, 10, 26, 23), 2026, 10, 26, 0},
    {"WeekOverSpringChange", Period::Week, utc(2026, 3, 29, 12), utc(2026, 3, 22, 23),
     utc(2026, 3, 29, 22), 2026, 3, 23, 13},
    {"WeekOverAutumnChange", Period::Week, utc(2026, 10, 25, 12), utc(2026, 10, 18, 22),
     utc(2026, 10, 25, 23), 2026, 10, 19, 43},
    {"SundayLateIsTheOldWeek", Period::Week, utc(2026, 3, 15, 22, 59, 59), utc(2026, 3, 8, 23),
     utc(2026, 3, 15, 23), 2026, 3, 9, 11},
    {"MondayMidnightIsTheNewWeek", Period::Week, utc(2026, 3, 15, 23), utc(2026, 3, 15, 23),
     utc(2026, 3, 22, 23), 2026, 3, 16, 12},
    {"IsoWeek53Of2026", Period::Week, utc(2027, 1, 3, 12), utc(2026, 12, 27, 23),
     utc(2027, 1, 3, 23), 2026, 12, 28, 53},
    {"FirstIsoWeekOf2027", Period::Week, utc(2027, 1, 4, 12), utc(2027, 1, 3, 23),
     utc(2027, 1, 10, 23), 2027, 1, 4, 1},
    {"IsoWeek53Of2020InJanuary2021", Period::Week, utc(2021, 1, 1, 12), utc(2020, 12, 27, 23),
     utc(2021, 1, 3, 23), 2020, 12, 28, 53},
    {"IsoWeek1Of2025BeginsIn2024", Period::Week, utc(2024, 12, 31, 12), utc(2024, 12, 29, 23),
     utc(2025, 1, 5, 23), 2025, 12, 30, 1},
    {"MarchHasAnHourLess", Period::Month, utc(2026, 3, 31, 21, 59, 59), utc(2026, 2, 28, 23),
     utc(2026, 3, 31, 22), 2026, 3, 1, 0},
    {"AprilBeginsAtLocalMidnight", Period::Month, utc(2026, 3, 31, 22), utc(2026, 3, 31, 22),
     utc(2026, 4, 30, 22), 2026, 4, 1, 0},
    {"OctoberHasAnHourMore", Period::Month, utc(2026, 10, 31, 22, 59, 59), utc(2026, 9, 30, 22),
     utc(2026, 10, 31, 23), 2026, 10, 1, 0},
    {"NewYearInLocalTime", Period::Month, utc(2026, 12, 31, 23), utc(2026, 12, 31, 23),
     utc(2027, 1, 31, 23), 2027, 1, 1, 0},
};

class HistoryBuckets : public ::testing::TestWithParam<BucketCase> {};

TEST_P(HistoryBuckets, LocalCalendar) {
    const ZoneScope zone("Europe/Berlin");
    if (!zone.active())
        GTEST_SKIP() << "the system's time zone is not Europe/Berlin's";
    const BucketCase& c = GetParam();
    EXPECT_EQ(c.start, bucketStart(c.period, c.sale));
    EXPECT_EQ(c.next, addBuckets(c.period, c.start, 1));
    EXPECT_EQ(c.start, addBuckets(c.period, c.next, -1));

    // A sale seen then lies in that bucket, with empty buckets around it.
    const TempTree tree;
    const std::string log = tree.write("a/1/Playershoplog.html", A);
    auto store = Store::open(tree.path(FileName));
    record(*store, HistoryLook{"a", "1", "a/1/Playershoplog.html", log, Seen::Between, c.sale - 1});
    tree.write("a/1/Playershoplog.html", A + C);
    ASSERT_EQ(
        1u, record(*store, HistoryLook{"a", "1", "a/1/Playershoplog.html", log, Seen::Live, c.sale})
                .size());
    const Time from = addBuckets(c.period, c.start, -1);
    const Time until = addBuckets(c.period, c.next, 1);
    const std::vector<Bucket> buckets = store->income(c.period, {}, from, until);
    ASSERT_EQ(3u, buckets.size());
    const Bucket& b = buckets[1];
    EXPECT_EQ(c.start, b.start);
    EXPECT_EQ(c.year, b.year);
    EXPECT_EQ(c.month, b.month);
    EXPECT_EQ(c.day, b.day);
    EXPECT_EQ(c.week, b.week);
    EXPECT_EQ(c.next, buckets[2].start);
    // The first look's sale was seen a second earlier, which may be the
    // bucket before.
    const bool sameBucket = c.sale - 1 >= c.start;
    EXPECT_EQ(sameBucket ? 2 : 1, b.sales);
    EXPECT_EQ(sameBucket ? 4100 : 4000, b.income);
    EXPECT_EQ(sameBucket ? 0 : 1, buckets[0].sales);
    EXPECT_EQ(0, buckets[2].sales);
}

INSTANTIATE_TEST_SUITE_P(History, HistoryBuckets, ::testing::ValuesIn(BucketCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A sale found at start spans several days when the log was last looked at
// on an earlier day; it counts on the day it was found.
TEST(History, SpanningSalesCountOnTheDayFound) {
    const ZoneScope zone("Europe/Berlin");
    if (!zone.active())
        GTEST_SKIP() << "the system's time zone is not Europe/Berlin's";
    const TempTree tree;
    const std::string log = tree.write("a/1/Playershoplog.html", A);
    auto store = Store::open(tree.path(FileName));
    const Time monday = utc(2026, 3, 1, 23); // Monday 2 March, local midnight
    record(*store,
           HistoryLook{"a", "1", "a/1/Playershoplog.html", log, Seen::Between, monday + 3600});
    tree.write("a/1/Playershoplog.html", A + B);
    store->markClosed(monday + 7200);
    record(*store,
           HistoryLook{"a", "1", "a/1/Playershoplog.html", log, Seen::Between, monday + 86400 * 2});
    tree.write("a/1/Playershoplog.html", A + B + C);
    record(*store, HistoryLook{"a", "1", "a/1/Playershoplog.html", log, Seen::Between,
                               monday + 86400 * 2 + 60});
    const std::vector<Bucket> days = store->income(Period::Day, {}, monday, monday + 86400 * 3);
    ASSERT_EQ(3u, days.size());
    EXPECT_EQ(1, days[0].sales); // the first look's, before it
    EXPECT_EQ(1, days[0].spanning);
    EXPECT_EQ(2, days[2].sales);
    // B was written after Monday's look, counted on Wednesday and spans
    // three days; C was written within the minute, on Wednesday.
    EXPECT_EQ(1, days[2].spanning);
    const std::vector<Bucket> week = store->income(Period::Week, {}, monday, monday + 86400 * 7);
    ASSERT_EQ(1u, week.size());
    EXPECT_EQ(3, week[0].sales);
    EXPECT_EQ(2, week[0].spanning);
    EXPECT_EQ(4350, week[0].income);
}

TEST(History, PathBesideTheSettingsFile) {
    EXPECT_EQ("/home/u/.config/tarnvik/TarnvikVerlauf.sqlite",
              historyPathBeside("/home/u/.config/tarnvik/TarnvikCfg.ini"));
    EXPECT_EQ("C:\\Tarnvik\\TarnvikVerlauf.sqlite",
              historyPathBeside("C:\\Tarnvik\\TarnvikCfg.ini"));
    EXPECT_EQ("TarnvikVerlauf.sqlite", historyPathBeside("TarnvikCfg.ini"));
}

TEST(History, BookedInTheBackgroundFromTheThresholdOrWhileBookingsAreUnderWay) {
    const auto bookings = [](std::initializer_list<std::size_t> sizes) {
        std::vector<Booking> out;
        for (const std::size_t size : sizes) {
            Booking b;
            b.begin = 100;
            b.end = 100 + size;
            out.push_back(b);
        }
        return out;
    };
    const struct {
        const char* name;
        std::vector<Booking> bookings;
        std::size_t from;
        bool underWay;
        bool background;
    } cases[] = {
        {"below", bookings({10, 20}), 31, false, false},
        {"the logs together reach it", bookings({10, 21}), 31, false, true},
        {"one log alone above it", bookings({40}), 31, false, true},
        {"records alone", bookings({0, 0}), 1, false, false},
        {"small while others are under way", bookings({1}), 1 << 20, true, true},
        {"records alone while others are under way", bookings({0}), 1 << 20, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bookInBackground(c.bookings, c.from, c.underWay), c.background);
    }
}

// --- Bad history files ----------------------------------------------------

// Runs SQL on the file with SQLite directly.
void sql(const std::string& path, const char* text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, text, nullptr, nullptr, &error)) << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

// A history with one sale in it.
void makeHistory(const TempTree& tree) {
    const std::string log = tree.write("a/1/Playershoplog.html", A);
    auto store = Store::open(tree.path(FileName));
    record(*store, HistoryLook{"a", "1", "a/1/Playershoplog.html", log, Seen::Between, 1000});
}

// --- Totals and ids -------------------------------------------------------

// Bookings made directly, without files: each log's text holds only the new
// lines, and its record moves on by their length.
class DirectBooker {
  public:
    // `keep`: the booked sales are kept for sales().
    explicit DirectBooker(Store& store, bool keep = true) : store_(store), keep_(keep) {}

    // Books `lines` (joined by '\n') of the log of `account`/`charId` as
    // seen `seen` at `now`; returns what the store booked.
    Booked book(const std::string& account, const std::string& charId, Seen seen, Time now,
                std::shared_ptr<const shoplog::LogText> text) {
        const std::string key = account + "/" + charId;
        Booking b;
        b.account = account;
        b.charId = charId;
        b.logKey = key;
        const auto known = records_.find(key);
        if (known != records_.end())
            b.expected = known->second;
        b.next =
            shoplog::LookRecord{(b.expected ? b.expected->size : 0) + text->size() + 1, ++sums_};
        b.seen = seen;
        b.now = now;
        b.begin = 0;
        b.end = text->size();
        b.text = std::move(text);
        const std::vector<Booked> booked = store_.book({b}, {}, keep_ ? &sales_ : nullptr);
        records_[key] = b.next;
        return booked.at(0);
    }
    Booked book(const std::string& account, const std::string& charId, Seen seen, Time now,
                const std::string& lines) {
        return book(account, charId, seen, now, std::make_shared<shoplog::LogText>(lines));
    }
    const std::vector<Sale>& sales() const { return sales_; }

  private:
    Store& store_;
    bool keep_;
    std::map<std::string, shoplog::LookRecord> records_;
    std::uint64_t sums_ = 0;
    std::vector<Sale> sales_;
};

std::int64_t queryInteger(const std::string& path, const std::string& text) {
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, text.c_str(), -1, &s, nullptr)) << text;
    EXPECT_EQ(SQLITE_ROW, sqlite3_step(s)) << text;
    const std::int64_t value = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

// More sales in one look than fit the ids of one second in the schema of
// version 1 (2^21): all are booked, in the order of the log, and a later
// booking in the same second follows them.
TEST(History, ALookOfMoreThan2Pow21SalesBooksThemAllInOrder) {
    const ZoneScope zone("UTC");
    const TempTree tree;
    auto store = Store::open(tree.path(FileName));
    constexpr std::int64_t Count = (std::int64_t{1} << 21) + 3;
    auto text = std::make_shared<shoplog::LogText>();
    std::int64_t credits = 0;
    for (std::int64_t i = 1; i <= Count; ++i) {
        const std::string line = "for " + std::to_string(i) + "\n";
        text->append(line);
        credits += i;
    }
    const Time now = utc(2026, 12, 10, 20, 20, 20);
    DirectBooker booker(*store, false);
    const Booked big = booker.book("a", "1", Seen::Live, now, text);
    EXPECT_EQ(Count, big.sales);
    EXPECT_EQ(credits, big.credits);
    EXPECT_EQ(2, booker.book("a", "2", Seen::Live, now, "for 5\nfor 6").sales);
    EXPECT_EQ(1, booker.book("a", "1", Seen::Live, now + 1, "for 7").sales);

    // In the table's order: the big look's sales as the log holds them, the
    // same second's later look after them, the next second's last.
    const std::string path = tree.path(FileName);
    EXPECT_EQ(Count + 3, queryInteger(path, "SELECT count(*) FROM sales"));
    EXPECT_EQ(0, queryInteger(path, "SELECT count(*) FROM (SELECT amount, lag(amount) OVER"
                                    " (ORDER BY id) AS before FROM sales WHERE log = 1"
                                    " AND id < (SELECT max(id) FROM sales))"
                                    " WHERE before IS NOT NULL AND amount <> before + 1"));
    EXPECT_EQ(Count, queryInteger(path, "SELECT count(*) FROM sales WHERE id < (SELECT min(id)"
                                        " FROM sales WHERE log = 2)"));
    EXPECT_EQ(7, queryInteger(path, "SELECT amount FROM sales ORDER BY id DESC LIMIT 1"));
    const std::vector<Bucket> days = store->income(Period::Day, {}, bucketStart(Period::Day, now),
                                                   bucketStart(Period::Day, now) + 86400);
    ASSERT_EQ(1u, days.size());
    EXPECT_EQ(Count + 3, days[0].sales);
    EXPECT_EQ(credits + 18, days[0].income);
    // Seen at `now` and `now + 1`, and counted there.
    const std::vector<Bucket> second = store->income(Period::Day, {}, now, now + 1);
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(Count + 2, second[0].sales);
}

// The income from the totals against a count over the sales themselves, for
// periods, scopes, ranges with odd ends and zones whose day begins at odd
// times (half and three quarter hours, summer time, minutes and seconds off
// the quarter hour), with sales found at start that span days.
TEST(History, TotalsMatchADirectCountOverTheSales) {
    const TempTree tree;
    auto store = Store::open(tree.path(FileName));
    DirectBooker booker(*store);
    struct Owner {
        const char* account;
        const char* charId;
    };
    const Owner owners[] = {{"a", "1"}, {"a", "2"}, {"b", "3"}};
    // Over five weeks around the change to summer time in Europe and the
    // United States, at seconds that fall anywhere in a quarter hour.
    const Time first = utc(2026, 3, 1, 21, 47, 13);
    std::uint64_t random = 88172645463325252ull;
    const auto next = [&] {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        return random;
    };
    Time now = first;
    for (int look = 0; look < 240; ++look) {
        now += static_cast<Time>(next() % (look % 20 == 0 ? 4 * 86400 : 20000));
        const Owner& owner = owners[next() % std::size(owners)];
        std::string lines;
        const int count = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < count; ++i)
            lines += "Ann bought Ring for " + std::to_string(1 + next() % 100000) + " credits.\n";
        // A start now and then: its interval reaches back to the log's last look.
        booker.book(owner.account, owner.charId, look % 7 == 0 ? Seen::Between : Seen::Live, now,
                    lines);
    }
    const Time last = now;
    const std::vector<Sale>& sales = booker.sales();
    ASSERT_GT(sales.size(), 400u);

    // The buckets as the sales give them: per local day of a bucket, the
    // sales seen in it within [from, until), spanning when found at start
    // with an interval that begins before that day.
    const auto direct = [&](Period period, const Scope& scope, Time from, Time until) {
        std::vector<Bucket> out;
        for (Time start = bucketStart(period, from); start < until;
             start = addBuckets(period, start, 1)) {
            Bucket b;
            b.start = start;
            const Time end = addBuckets(period, start, 1);
            for (Time day = start; day < end && day < until;
                 day = addBuckets(Period::Day, day, 1)) {
                const Time dayEnd = addBuckets(Period::Day, day, 1);
                for (const Sale& s : sales) {
                    if (scope.account && s.account != *scope.account)
                        continue;
                    if (scope.charId && s.charId != *scope.charId)
                        continue;
                    if (s.to < std::max(day, from) || s.to >= std::min(dayEnd, until))
                        continue;
                    ++b.sales;
                    b.income += s.amount;
                    b.spanning += s.seen == Seen::Before || s.from < day;
                }
            }
            out.push_back(b);
        }
        return out;
    };

    const char* const zones[] = {"UTC0",     "CET-1CEST,M3.5.0,M10.5.0/3", "IST-5:30",
                                 "NPT-5:45", "NST3:30NDT,M3.2.0,M11.1.0",  "ODD-0:19:32"};
    const Scope scopes[] = {{}, {"a"s, std::nullopt}, {"a"s, "2"s}, {"b"s, "3"s}};
    struct Range {
        const char* name;
        Time from, until;
    };
    const Range ranges[] = {
        {"all", first - 40 * 86400, last + 40 * 86400},
        {"odd ends", first + 12345, last - 7777},
        {"within a day", first + 3 * 86400 + 1000, first + 3 * 86400 + 50000},
        {"none", last + 1, last + 86400 * 3},
    };
    for (const char* name : zones) {
        const ZoneScope zone(name);
        for (const Period period : {Period::Day, Period::Week, Period::Month})
            for (const Scope& scope : scopes)
                for (const Range& range : ranges) {
                    SCOPED_TRACE(std::string(name) + " period " +
                                 std::to_string(static_cast<int>(period)) + " " +
                                 scope.account.value_or("all") + "/" +
                                 scope.charId.value_or("all") + " " + range.name);
                    const std::vector<Bucket> want = direct(period, scope, range.from, range.until);
                    const std::vector<Bucket> got =
                        store->income(period, scope, range.from, range.until);
                    ASSERT_EQ(want.size(), got.size());
                    std::int64_t spanning = 0;
                    for (std::size_t i = 0; i < want.size(); ++i) {
                        SCOPED_TRACE("bucket " + std::to_string(i));
                        EXPECT_EQ(want[i].start, got[i].start);
                        EXPECT_EQ(want[i].sales, got[i].sales);
                        EXPECT_EQ(want[i].income, got[i].income);
                        EXPECT_EQ(want[i].spanning, got[i].spanning);
                        spanning += got[i].spanning;
                    }
                    if (std::string(range.name) == "all" && !scope.account) {
                        EXPECT_GT(spanning, 0);
                    }
                }
    }
}

// A file of schema version 1 (ids of 2^21 per second, no totals) keeps its
// sales and figures when opened, and later sales of the same second follow.
TEST(History, AFileOfVersion1IsBroughtUpToDate) {
    const ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const TempTree tree;
    const std::string path = tree.path(FileName);
    const Time day = utc(2026, 3, 28, 23); // local midnight of Sunday 29 March
    const Scope scopes[] = {{}, {"a"s, std::nullopt}, {"a"s, "2"s}, {"b"s, "3"s}};
    std::vector<std::vector<Bucket>> before;
    {
        auto store = Store::open(path);
        DirectBooker booker(*store);
        booker.book("a", "1", Seen::Between, day - 86400 * 3, "for 100\nfor 200");
        booker.book("a", "2", Seen::Live, day - 86400 * 3, "for 1");
        booker.book("a", "1", Seen::Between, day + 3000, "for 5");
        booker.book("a", "2", Seen::Live, day + 3000, "for 7\nfor 8");
        booker.book("b", "3", Seen::Live, day + 86400 + 17, "for 9");
        for (const Scope& scope : scopes)
            before.push_back(store->income(Period::Day, scope, day - 86400 * 4, day + 86400 * 2));
    }
    // As version 1 wrote it.
    sql(path, "CREATE TABLE old(id INTEGER PRIMARY KEY, log INTEGER NOT NULL, seen INTEGER NOT "
              "NULL, \"from\" INTEGER NOT NULL, amount INTEGER NOT NULL, text BLOB NOT NULL);"
              "INSERT INTO old SELECT ((id >> 31) << 21) + (id & 2097151), log, seen, \"from\","
              " amount, text FROM sales;"
              "DROP TABLE sales; ALTER TABLE old RENAME TO sales; DROP TABLE totals_log;"
              "DROP TABLE totals_account; DROP TABLE totals_all;"
              "PRAGMA user_version=1");
    auto store = Store::open(path);
    EXPECT_EQ(2, queryInteger(path, "PRAGMA user_version"));
    EXPECT_EQ(7, queryInteger(path, "SELECT count(*) FROM sales"));
    for (std::size_t k = 0; k < std::size(scopes); ++k) {
        const std::vector<Bucket> now =
            store->income(Period::Day, scopes[k], day - 86400 * 4, day + 86400 * 2);
        ASSERT_EQ(before[k].size(), now.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            SCOPED_TRACE("scope " + std::to_string(k) + " day " + std::to_string(i));
            EXPECT_EQ(before[k][i].sales, now[i].sales);
            EXPECT_EQ(before[k][i].income, now[i].income);
            EXPECT_EQ(before[k][i].spanning, now[i].spanning);
        }
    }
    const std::vector<Bucket> after =
        store->income(Period::Day, {}, day - 86400 * 4, day + 86400 * 2);
    ASSERT_EQ(7u, after.size()); // 25 to 31 March: the 29th has 23 hours
    EXPECT_EQ(3, after[4].sales);
    EXPECT_EQ(1, after[4].spanning); // found at start, the log last looked at three days before
    EXPECT_EQ(3, after[1].spanning); // the first looks at the logs, before them
    // Numbered on after the migrated sales of the same second.
    DirectBooker booker(*store);
    booker.book("c", "4", Seen::Live, day + 3000, "for 1000");
    EXPECT_EQ(1000,
              queryInteger(path, "SELECT amount FROM sales WHERE id >> 31 = " +
                                     std::to_string(day + 3000) + " ORDER BY id DESC LIMIT 1"));
    EXPECT_EQ(3, queryInteger(path, "SELECT count(*) FROM sales WHERE id >> 31 = " +
                                        std::to_string(day + 3000) + " AND amount < 1000"));
    EXPECT_EQ(1020, store->income(Period::Day, {}, day, day + 86400).at(0).income);
}

struct BadCase {
    const char* name;
    void (*make)(const TempTree&);
    Code code;
    int version = 0; // for Code::NewerSchema
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

const BadCase BadCases[] = {
    {"NotSqlite", [](const TempTree& t) { t.write(FileName, "[Accounts]\r\nAccCount=0\r\n"); },
     Code::NotHistoryFile},
    {"ShorterThanAHeader", [](const TempTree& t) { t.write(FileName, "SQLite"); },
     Code::NotHistoryFile},
    {"AnotherProgramsDatabase",
     [](const TempTree& t) {
         sql(t.path(FileName), "CREATE TABLE notes(a); INSERT INTO notes VALUES(1);");
     },
     Code::NotHistoryFile},
    {"NewerSchema",
     [](const TempTree& t) {
         makeHistory(t);
         sql(t.path(FileName), "PRAGMA user_version=7");
     },
     Code::NewerSchema, 7},
    {"FolderInItsPlace", [](const TempTree& t) { t.mkdir(FileName); }, Code::FolderInPlace},
#ifndef _WIN32
    {"FifoInItsPlace",
     [](const TempTree& t) { ASSERT_EQ(0, ::mkfifo(t.path(FileName).c_str(), 0600)); },
     Code::NoRegularFile},
    {"ReadOnlyFolder",
     [](const TempTree& t) {
         makeHistory(t);
         ::chmod(t.root().c_str(), 0555);
     },
     Code::FolderNotWritable},
#endif
};

class HistoryBadFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(HistoryBadFile, RefusedOnceAndLeftAsItIs) {
    const BadCase& c = GetParam();
#ifndef _WIN32
    if (std::string(c.name) == "ReadOnlyFolder" && ::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
#endif
    const TempTree tree;
    c.make(tree);
    const std::string path = tree.path(FileName);
    const auto before = std::filesystem::symlink_status(path).type();
    const std::string bytes = std::filesystem::is_regular_file(path) ? tree.read(FileName) : "";
    const auto start = std::chrono::steady_clock::now();
    try {
        Store::open(path);
        ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
        const Message& m = e.message();
        EXPECT_EQ(c.code, m.code) << e.what();
        EXPECT_EQ(path, m.path);
        EXPECT_EQ(c.version, m.version);
        // The folder that takes no files is named; the other faults name none.
        EXPECT_EQ(c.code == Code::FolderNotWritable ? tree.root() : "", m.detail);
        // The window goes on without a history.
        EXPECT_TRUE(m.off);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    std::filesystem::permissions(tree.root(), std::filesystem::perms::owner_all);
    EXPECT_EQ(before, std::filesystem::symlink_status(path).type());
    if (before == std::filesystem::file_type::regular) {
        EXPECT_EQ(bytes, tree.read(FileName));
    }
    // Nothing else was made beside it.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tree.root()))
        entries += entry.path().filename().string().rfind(FileName, 0) == 0;
    EXPECT_EQ(1, entries);
}

INSTANTIATE_TEST_SUITE_P(History, HistoryBadFile, ::testing::ValuesIn(BadCases),
                         [](const auto& row) { return std::string(row.param.name); });

// --- A WAL beside the history --------------------------------------------

// Runs SQL on the file and closes it without folding its WAL into it, as a
// program killed meanwhile leaves it: the last commits stay in its "-wal".
void sqlKeepingWal(const std::string& path, const std::string& text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error)) << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

// The WAL of another program's database, its commits in it.
std::string foreignWal(const TempTree& tree, int pageSize) {
    const std::string other = tree.path("other" + std::to_string(pageSize) + ".db");
    sqlKeepingWal(other, "PRAGMA page_size=" + std::to_string(pageSize) +
                             "; PRAGMA journal_mode=WAL; CREATE TABLE notes(a);"
                             " INSERT INTO notes VALUES('not a sale');");
    return tree.read("other" + std::to_string(pageSize) + ".db-wal");
}

// A folder whose name holds what ends or escapes a path in an SQLite URI.
#ifdef _WIN32
const std::string Odd = "Spiel #1 %41 &=\xc3\xbc";
#else
const std::string Odd = "Spiel #1 %41 ?&=\\\xc3\xbc";
#endif

// A history with one sale in it, in the folder `Odd`.
void makeOddHistory(const TempTree& tree) {
    tree.mkdir(Odd);
    const std::string log = tree.write("a/1/Playershoplog.html", A);
    auto store = Store::open(tree.path(Odd + "/" + FileName));
    record(*store, HistoryLook{"a", "1", "a/1/Playershoplog.html", log, Seen::Between, 1000});
}

struct WalCase {
    const char* name;
    void (*make)(const TempTree&); // the history and a WAL beside it, in `Odd`
    bool sales;                    // the history holds the sale of makeOddHistory
    std::optional<Code> refused;   // what the refusal says; none: the WAL is moved aside
                                   // and the history opens
};

void PrintTo(const WalCase& c, std::ostream* os) {
    *os << c.name;
}

const WalCase WalCases[] = {
    {"AnotherDatabasesWal",
     [](const TempTree& t) {
         makeOddHistory(t);
         t.write(Odd + "/" + FileName + "-wal", foreignWal(t, 4096));
     },
     true, std::nullopt},
    {"AnotherDatabasesWalOfAnotherPageSize",
     [](const TempTree& t) {
         makeOddHistory(t);
         t.write(Odd + "/" + FileName + "-wal", foreignWal(t, 1024));
     },
     true, std::nullopt},
    {"AnotherDatabasesWalBesideAFileOfNoBytes",
     [](const TempTree& t) {
         t.write(Odd + "/" + FileName, "");
         t.write(Odd + "/" + FileName + "-wal", foreignWal(t, 4096));
     },
     false, std::nullopt},
    // Another program's new database, all it holds in its own WAL.
    {"AnotherProgramsDatabaseInItsWal",
     [](const TempTree& t) {
         t.mkdir(Odd);
         sqlKeepingWal(t.path(Odd + "/" + FileName),
                       "PRAGMA journal_mode=WAL; CREATE TABLE notes(a);"
                       " INSERT INTO notes VALUES(1);");
     },
     false, Code::NotHistoryFile},
    {"NewerSchemaInItsWal",
     [](const TempTree& t) {
         makeOddHistory(t);
         sqlKeepingWal(t.path(Odd + "/" + FileName), "PRAGMA user_version=7");
     },
     true, Code::NewerSchema},
};

class HistoryWal : public ::testing::TestWithParam<WalCase> {};

// SQLite plays any whole WAL beside a file into what it reads and folds it
// into the file when the last connection closes. A WAL of another database
// beside the history is renamed aside as it is and the history is used
// without it, its bytes unchanged; a file the store refuses, as its WAL makes
// it, stays as it is with its WAL.
TEST_P(HistoryWal, NoWalOfAnotherDatabaseIsPlayedAndNoRefusedFileWritten) {
    const WalCase& c = GetParam();
    const TempTree tree;
    c.make(tree);
    const std::string path = tree.path(Odd + "/" + FileName);
    const std::string wal = path + "-wal";
    const std::string bytes = tree.read(Odd + "/" + FileName);
    const std::string walBytes = tree.read(Odd + "/" + FileName + "-wal");
    ASSERT_FALSE(walBytes.empty());
    const std::string folder = tree.path(Odd);
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(std::u8string(folder.begin(), folder.end()))))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = names();
    const std::string log = tree.path("a/1/Playershoplog.html");
    const HistoryLook look{"a", "1", "a/1/Playershoplog.html", log, Seen::Between, 2000};

    if (c.refused) {
        std::vector<Message> notices;
        try {
            Store::open(path, notices);
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) {
            EXPECT_EQ(*c.refused, e.message().code) << e.what();
            EXPECT_EQ(path, e.message().path);
            EXPECT_TRUE(e.message().off);
        }
        EXPECT_EQ(bytes, tree.read(Odd + "/" + FileName));
        EXPECT_EQ(walBytes, tree.read(Odd + "/" + FileName + "-wal"));
        EXPECT_EQ(before, names());
        return;
    }

    std::vector<Message> notices;
    auto store = Store::open(path, notices);
    std::vector<std::string> aside;
    for (const std::string& name : names())
        if (name.rfind(FileName + "-wal.fremd-"s, 0) == 0)
            aside.push_back(Odd + "/" + name);
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ(walBytes, tree.read(aside[0]));
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(Code::ForeignWalMovedAside, notices[0].code);
    EXPECT_EQ(path, notices[0].path);
    EXPECT_EQ(tree.path(aside[0]), notices[0].detail);
    EXPECT_EQ(wal, notices[0].path + "-wal");
    EXPECT_FALSE(notices[0].off);
    if (c.sales) {
        EXPECT_EQ(bytes, tree.read(Odd + "/" + FileName));
        store.reset();
        EXPECT_EQ(bytes, tree.read(Odd + "/" + FileName));
        store = Store::open(path);
        const auto owners = store->owners();
        ASSERT_EQ(1u, owners.size());
        EXPECT_EQ("a", owners[0].first);
        EXPECT_TRUE(record(*store, look).empty());
    } else {
        tree.write("a/1/Playershoplog.html", A);
        EXPECT_EQ(1u, record(*store, look).size());
    }
}

INSTANTIATE_TEST_SUITE_P(History, HistoryWal, ::testing::ValuesIn(WalCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A damaged file is renamed aside with the time in its name and a new
// history is started.
TEST(History, CorruptFileIsRenamedAsideAndANewOneStarted) {
    const TempTree tree;
    makeHistory(tree);
    const std::string path = tree.path(FileName);
    std::string bytes = tree.read(FileName);
    ASSERT_GE(bytes.size(), 4096u);
    // Page 1 after its header: the table of the schema.
    for (std::size_t i = 100; i < 4096; ++i)
        bytes[i] = static_cast<char>(0xA5 ^ i);
    tree.write(FileName, bytes);

    std::vector<Message> notices;
    auto store = Store::open(path, notices);
    ASSERT_EQ(1u, notices.size());
    const std::optional<Message> notice = notices[0];
    ASSERT_TRUE(store);
    ASSERT_TRUE(notice);
    EXPECT_EQ(Code::RenamedAside, notice->code);
    EXPECT_EQ(path, notice->path);
    EXPECT_FALSE(notice->off);
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(tree.root()))
        if (entry.path().filename().string().rfind(FileName + ".defekt-"s, 0) == 0)
            aside.push_back(entry.path().string());
    ASSERT_EQ(1u, aside.size());
    // The notice names the file put aside.
    EXPECT_EQ(aside[0], notice->detail);
    EXPECT_EQ(std::string(FileName).size() + 8 + 15,
              std::filesystem::path(aside[0]).filename().string().size());
    EXPECT_EQ(bytes, tree.read(std::filesystem::path(aside[0]).filename().string()));
    // The new history works and starts empty.
    const std::string log = tree.path("a/1/Playershoplog.html");
    EXPECT_EQ(1u, record(*store,
                         HistoryLook{"a", "1", "a/1/Playershoplog.html", log, Seen::Between, 2000})
                      .size());
    // open() without a notice raises the same, also with the new file made.
    store.reset();
    tree.write(FileName, bytes);
    std::filesystem::remove(aside[0]);
    try {
        Store::open(path);
        ADD_FAILURE() << "no notice";
    } catch (const StoreError& e) {
        EXPECT_EQ(Code::RenamedAside, e.message().code);
        EXPECT_FALSE(e.message().off);
    }
    EXPECT_NO_THROW(Store::open(path));
}

// A file another program holds locked: the open waits its time and gives up.
TEST(History, LockedFileFailsAfterTheBusyTimeout) {
    const TempTree tree;
    makeHistory(tree);
    const std::string path = tree.path(FileName);
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other,
                                      "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                                      " INSERT INTO meta VALUES('x', 1);",
                                      nullptr, nullptr, nullptr));
    const auto start = std::chrono::steady_clock::now();
    try {
        Store::open(path);
        ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
        EXPECT_EQ(Code::Locked, e.message().code) << e.what();
        EXPECT_EQ(path, e.message().path);
        EXPECT_TRUE(e.message().off);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(5));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_NO_THROW(Store::open(path));
}

// Another program holds the file while a look is recorded: the look gives up
// after the busy timeout, the history stays on, and the next look records
// the sales.
TEST(History, LockedWhileRecordingStaysOnAndTheNextLookRecords) {
    const TempTree tree;
    const std::string log = tree.write("a/1/Playershoplog.html", A);
    const std::string path = tree.path(FileName);
    auto store = Store::open(path);
    const HistoryLook look{"a", "1", "a/1/Playershoplog.html", log, Seen::Between, 1000};
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO meta VALUES('x', 1);",
                                      nullptr, nullptr, nullptr));
    try {
        record(*store, look);
        ADD_FAILURE() << "recorded";
    } catch (const StoreError& e) {
        EXPECT_EQ(Code::LockedNow, e.message().code) << e.what();
        EXPECT_EQ(path, e.message().path);
        EXPECT_FALSE(e.message().off);
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(record(*store, look).empty());
}

// Another program cuts the history short while a store has it open (a sync
// tool putting back an older copy): the pages the file no longer holds read
// as damage, the file is renamed aside and a new one started, as for any
// damaged file; the process lives on.
TEST(History, FileCutShortUnderAnOpenStoreIsDamage) {
    const ZoneScope zone("UTC");
    const TempTree tree;
    const std::string path = tree.path(FileName);
    std::string bytes = Head;
    for (int i = 0; i < 600; ++i)
        bytes += sale("Buyer" + std::to_string(i), std::to_string(100 + i));
    const std::string log = tree.write("a/1/Playershoplog.html", bytes);
    const HistoryLook look{"a", "1", "a/1/Playershoplog.html", log, Seen::Between, 1000};
    ASSERT_EQ(600u, record(*Store::open(path), look).size());
    // The sales in the file, one more in its WAL; the store's reads begin
    // after the cut.
    auto store = Store::open(path);
    tree.write("a/1/Playershoplog.html", bytes + D);
    ASSERT_EQ(1u,
              record(*store, HistoryLook{"a", "1", "a/1/Playershoplog.html", log, Seen::Live, 2000})
                  .size());
    ASSERT_GT(std::filesystem::file_size(path), 8u * 4096);
    std::filesystem::resize_file(path, 4096);
    try {
        store->income(Period::Day, {}, 0, 86400);
        ADD_FAILURE() << "the cut went unnoticed";
    } catch (const StoreError& e) {
        EXPECT_EQ(Code::RenamedAside, e.message().code) << e.what();
        EXPECT_EQ(0u, e.message().detail.rfind(path + ".defekt-", 0)) << e.message().detail;
    }
    // The new history works.
    EXPECT_EQ(601u, record(*store, look).size());
}

// A fault that befalls the history while a store has it open, and how each
// of the store's calls meets it: the code it raises, whether the history
// stays on, and that the next look after the fault records the sales.
struct MidSessionCase {
    const char* name;
    // Brings the fault about; `other` is a connection of another program the
    // case may leave open until the fault ends.
    void (*fault)(const std::string& path, sqlite3*& other);
    Code code;
};

void PrintTo(const MidSessionCase& c, std::ostream* os) {
    *os << c.name;
}

// Another program writes to the file and holds on: writers wait, readers
// read on.
void holdWriteLock(const std::string& path, sqlite3*& other) {
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO meta VALUES('x', 1);",
                                      nullptr, nullptr, nullptr));
}

const MidSessionCase MidSessionCases[] = {
    {"LockedByAnotherProgram", holdWriteLock, Code::LockedNow},
#ifndef _WIN32
    // The file may grow no further (a full disk, a quota): a write fails with
    // SQLite's own reason.
    {"NoRoomToGrow",
     [](const std::string&, sqlite3*&) {
         ::signal(SIGXFSZ, SIG_IGN);
         rlimit limit{};
         ::getrlimit(RLIMIT_FSIZE, &limit);
         // Less than one page of the write-ahead log.
         limit.rlim_cur = 1024;
         ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
     },
     Code::Failed},
#endif
    // Another program folds the WAL into the file, then every page after the
    // first is overwritten: the store's next read of the file finds damage.
    {"PagesOverwritten",
     [](const std::string& path, sqlite3*& other) {
         ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
         ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr,
                                           nullptr, nullptr));
         sqlite3_close(other);
         other = nullptr;
         std::string bytes(std::filesystem::file_size(path) - 4096, '\xA5');
         FILE* f = std::fopen(path.c_str(), "r+b");
         ASSERT_TRUE(f);
         std::fseek(f, 4096, SEEK_SET);
         std::fwrite(bytes.data(), 1, bytes.size(), f);
         std::fclose(f);
     },
     Code::RenamedAside},
};

class HistoryMidSession : public ::testing::TestWithParam<MidSessionCase> {
  protected:
    void TearDown() override { endFault(); }
    void endFault() {
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            other = nullptr;
        }
#ifndef _WIN32
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
#endif
    }
    sqlite3* other = nullptr;
};

// Each call that writes raises the fault's code and leaves the history on,
// reads go on; the recording that failed is made by the next look after the
// fault ends. Damage found is put aside and a new history started.
TEST_P(HistoryMidSession, CallsRaiseTheFaultAndTheNextLookRecords) {
    const MidSessionCase& c = GetParam();
    const ZoneScope zone("UTC");
    const TempTree tree;
    const std::string path = tree.path(FileName);
    // More sales than the store reads at its open, so that a damaged page is
    // one it has not seen.
    std::string bytes = Head;
    for (int i = 0; i < 600; ++i)
        bytes += sale("Buyer" + std::to_string(i), std::to_string(100 + i));
    const std::string log = tree.write("a/1/Playershoplog.html", bytes);
    ASSERT_EQ(600u, record(*Store::open(path), HistoryLook{"a", "1", "a/1/Playershoplog.html", log,
                                                           Seen::Between, 1000})
                        .size());
    auto store = Store::open(path);
    tree.write("a/1/Playershoplog.html", bytes + D);
    const HistoryLook look{"a", "1", "a/1/Playershoplog.html", log, Seen::Live, 2000};
    c.fault(path, other);
    if (::testing::Test::HasFatalFailure())
        return;
    const auto raises = [&](const char* call, const std::function<void()>& work) {
        try {
            work();
            ADD_FAILURE() << call << " went through";
        } catch (const StoreError& e) {
            EXPECT_EQ(c.code, e.message().code) << call << ": " << e.what();
            EXPECT_EQ(path, e.message().path) << call;
            EXPECT_FALSE(e.message().off) << call;
            if (c.code == Code::Failed) {
                EXPECT_FALSE(e.message().detail.empty()) << call;
            }
        }
    };
    if (c.code == Code::RenamedAside) {
        // The first read finds the damage; the new history is empty and works.
        raises("income", [&] { store->income(Period::Day, {}, 0, 86400); });
        EXPECT_TRUE(store->records().empty());
        EXPECT_EQ(601u, record(*store, look).size());
        return;
    }
    raises("book", [&] { record(*store, look); });
    raises("markClosed", [&] { store->markClosed(3000); });
    // What is written stays readable meanwhile.
    EXPECT_EQ(1u, store->records().size());
    EXPECT_FALSE(store->income(Period::Day, {}, 0, 86400).empty());
    endFault();
    const std::vector<Sale> sales = record(*store, look);
    ASSERT_EQ(1u, sales.size());
    EXPECT_EQ(70, sales[0].amount);
    std::int64_t recorded = 0;
    for (const Bucket& day : store->income(Period::Day, {}, 0, 86400))
        recorded += day.sales;
    EXPECT_EQ(601, recorded);
}

INSTANTIATE_TEST_SUITE_P(History, HistoryMidSession, ::testing::ValuesIn(MidSessionCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Another process that runs while the object lives.
class OtherProcess {
  public:
#ifdef _WIN32
    // One of the system's processes (Wine's own services under Wine).
    OtherProcess() {
        const HANDLE all = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(all, &entry); more && id_ == 0;
             more = ::Process32NextW(all, &entry))
            if (entry.th32ProcessID != 0 && entry.th32ProcessID != ::GetCurrentProcessId())
                id_ = entry.th32ProcessID;
        ::CloseHandle(all);
    }
#else
    OtherProcess() {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::pause();
            ::_exit(0);
        }
        id_ = pid_ > 0 ? static_cast<unsigned long>(pid_) : 0;
    }
    ~OtherProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
#endif
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;
    unsigned long id() const {
        return id_;
    }

  private:
#ifndef _WIN32
    pid_t pid_ = -1;
#endif
    unsigned long id_ = 0;
};

// A first start killed while it made the history left the file it was
// building and SQLite's files beside it; the next open removes them. Those of
// a program making one right now (another process that runs) stay, as do
// files of other names; the open leaves none of its own.
TEST(History, LeftoversOfAKilledCreatorGoAtTheNextOpen) {
    const TempTree tree;
    const OtherProcess other;
    ASSERT_NE(0u, other.id());
    // No process has this id on either platform.
    const std::string gone = FileName + ".4000000001.00000000deadbeef.tmp"s;
    const std::string working =
        FileName + "."s + std::to_string(other.id()) + ".0123456789abcdef.tmp";
    const struct {
        std::string name;
        bool stays;
    } files[] = {
        {gone, false},
        {gone + "-journal", false},
        {gone + "-wal", false},
        {gone + "-shm", false},
        {working, true},
        {working + "-journal", true},
        {working + "-wal", true},
        {FileName + ".bak"s, true},
    };
    for (const auto& f : files)
        tree.write(f.name, "SQLite format 3"s + '\0' + "half a history");
    const std::string path = tree.path(FileName);
    auto store = Store::open(path);
    const std::string log = tree.write("a/1/Playershoplog.html", A);
    EXPECT_EQ(1u, record(*store,
                         HistoryLook{"a", "1", "a/1/Playershoplog.html", log, Seen::Between, 1000})
                      .size());
    store.reset();
    for (const auto& f : files)
        EXPECT_EQ(f.stays, std::filesystem::exists(tree.path(f.name))) << f.name;
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tree.root()))
        entries += entry.path().filename().string().rfind(FileName, 0) == 0;
    EXPECT_EQ(5, entries); // the history and the four that stay
}

// A history of schema version 0 (a new, empty SQLite file) gets the schema.
TEST(History, EmptyFileGetsTheSchema) {
    const TempTree tree;
    tree.write(FileName, "");
    auto store = Store::open(tree.path(FileName));
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(tree.path(FileName).c_str(), &db));
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(s));
    EXPECT_EQ(2, sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(s));
    EXPECT_STREQ("wal", reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
}

} // namespace
} // namespace tarnvik::history
