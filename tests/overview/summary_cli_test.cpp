// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/summary_cli.h"

#include "support/temp_tree.h"

#include "platform/native_io.h"
#include "platform/text.h"
#include "shoplog/money.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnvik::overview {
namespace {

using testing::TempTree;

// Checks the console summary from the outside: its entry points get a folder, arguments or a
// settings file, and the tests compare the exit code, the text and the error message. Most runs go
// through one helper that captures both streams as strings. Successful output is then masked and
// sorted, because file times and folder order differ between machines. The failure tests use
// broken settings files, a pipe with no writer and stream buffers that refuse output. Throughout,
// 0 stands for success, 1 for a run that failed and 2 for arguments that were not accepted.
const std::string DemoGame = TARNVIK_DEMO_GAME;

struct Result {
    int code;
    std::string out;
    std::string err;
};

// With no `folder`, the summary has to take the game folder from the settings file. `settings` is
// passed in every case, so a test controls which file is looked at.
Result run(const std::optional<std::string>& folder, bool csv, const std::string& settings) {
    std::ostringstream out, err;
    const int code = runSummary(folder, csv, settings, out, err);
    return {code, out.str(), err.str()};
}

// On Windows the digit groups follow the user's regional settings, on Linux
// the tests' C locale has none: the groups' separators are taken out of the
// numbers and the numbers keep their right-aligned width.
std::string withoutDigitGroups(std::string line) {
#ifdef _WIN32
    const std::string sep = shoplog::resolveThousandsSeparator(native::thousandsSeparator());
    // The index may lie past the end, since the caller also asks about the place after a
    // separator. The cast keeps bytes above 0x7F from reaching `isdigit` as negative values, which
    // is undefined.
    const auto digit = [&](std::size_t i) {
        return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]));
    };
    // Starts at 1 because a separator counts only between two digits. With "." as separator, "
    // 3.199.177" becomes "   3199.177" and then "    3199177": each separator removed comes back
    // as a space before the number, so its right edge stays put.
    for (std::size_t i = 1; !sep.empty() && i < line.size(); ++i) {
        if (!digit(i - 1) || line.compare(i, sep.size(), sep) != 0 || !digit(i + sep.size()))
            continue;
        line.erase(i, sep.size());
        std::size_t start = i;
        while (start > 0 && line[start - 1] != ' ' && line[start - 1] != ';')
            --start;
        // A CSV field follows a ';' or starts the line, so it gets no padding and simply becomes
        // shorter.
        if (start > 0 && line[start - 1] == ' ')
            line.insert(start, sep.size(), ' ');
    }
#endif
    return line;
}

// The output's lines with every time replaced by "T", sorted: the listing
// order of the folders and the files' times depend on the checkout.
std::vector<std::string> maskedLines(const std::string& text) {
    static const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    std::vector<std::string> lines;
    std::istringstream in(std::regex_replace(text, time, "T"));
    // `getline` splits at the line feed alone, so CSV lines keep their "\r" and the expected
    // strings must end with it.
    for (std::string line; std::getline(in, line);)
        lines.push_back(withoutDigitGroups(line));
    // Sorting is by byte, so expected lists must be written in that order: "Gesamt" comes before
    // "Hauptkonto" although it is the grand total.
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(Summary, PrintsTheDemoGameAsAnAlignedTable) {
    TempTree tree;
    // "none.ini" is never created: a folder given directly must work without a settings file.
    const Result r = run(DemoGame, false, tree.path("none.ini"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    // The sums can be checked by hand: 166900 + 0 + 1027777 = 1194677 for the first account, and
    // with 2004500 from the second 3199177 in total. A character without sales shows a dash as its
    // time.
    EXPECT_EQ(maskedLines(r.out),
              (std::vector<std::string>{
                  "Account     Char         ID           Zeilen  Verk\xC3\xA4ufe  Einnahmen  "
                  "Letzte \xC3\x84nderung      Fehler",
                  "Gesamt                                     8         8    3199177  T",
                  "Hauptkonto  Char1012345  Char1012345       4         4     166900  T",
                  "Hauptkonto  Char1012346  Char1012346       0         0          0  \xE2\x80\x94",
                  "Hauptkonto  Char1012347  Char1012347       2         2    1027777  T",
                  "Hauptkonto  Summe                          6         6    1194677  T",
                  "Zweitkonto  Char2034001  Char2034001       0         0          0  \xE2\x80\x94",
                  "Zweitkonto  Char2034002  Char2034002       2         2    2004500  T",
                  "Zweitkonto  Summe                          2         2    2004500  T",
              }));
}

TEST(Summary, PrintsTheCsvFormAndTakesThePathOfTheExecutable) {
    TempTree tree;
    const Result r = run(DemoGame + PathDelim + "Anarchy.Exe", true, tree.path("none.ini"));
    EXPECT_EQ(r.code, 0);
    // `rfind` with position 0 tests for a prefix, here the UTF-8 byte order mark and the heading.
    // The mark is a literal of its own because the "A" of "Account" is a hex digit and would be
    // read as part of the escape "\xBF".
    EXPECT_EQ(r.out.rfind("\xEF\xBB\xBF"
                          "Account;Char;ID;Zeilen;Verk\xC3\xA4ufe;Einnahmen;Letzte "
                          "\xC3\x84nderung;Fehler\r\n",
                          0),
              0u);
    const std::vector<std::string> lines = maskedLines(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Gesamt;;;8;8;3199177;T;\r"), lines.end());
    // Where the table prints a dash for a missing time, the CSV field stays empty.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Hauptkonto;Char1012346;Char1012346;0;0;0;;\r"),
              lines.end());
}

TEST(Summary, UsesTheStoredFolderAndNamesAndNeverWritesTheSettingsFile) {
    TempTree tree;
    // Account 1 restores just one character, so its sum is 4 lines and not the 6 a full scan of
    // the folder gives. The name holds "ö" as the single byte F6, which the output must turn into
    // the two bytes C3 B6.
    const std::string settings = "[ProgrammIntern]\r\nFirstrun=0\r\n"
                                 "[AnarchyOnline]\r\nVerzeichnis=" +
                                 DemoGame + PathDelim +
                                 "\r\n"
                                 "[Accounts]\r\nAccCount=2\r\n"
                                 "Account1Name=Hauptkonto\r\nAccount1Visible=1\r\n"
                                 "Account1Charcount=1\r\nAccount1Char1ID=Char1012345\r\n"
                                 "Account1Char1Name=J\xF6rg\r\n"
                                 "Account2Name=Zweitkonto\r\nAccount2Visible=0\r\n";
    const std::string path = tree.write("TarnvikCfg.ini", settings);
    const auto before = std::filesystem::last_write_time(path);

    const Result r = run(std::nullopt, false, path);
    EXPECT_EQ(r.code, 0) << r.err;
    // The stored name, as UTF-8; the hidden account is left out; restored
    // accounts keep their restored characters.
    EXPECT_EQ(maskedLines(r.out),
              (std::vector<std::string>{
                  "Account     Char   ID           Zeilen  Verk\xC3\xA4ufe  Einnahmen  Letzte "
                  "\xC3\x84nderung      Fehler",
                  "Gesamt                               4         4     166900  T",
                  "Hauptkonto  J\xC3\xB6rg   Char1012345       4         4     166900  T",
                  "Hauptkonto  Summe                    4         4     166900  T",
              }));
    EXPECT_EQ(tree.read("TarnvikCfg.ini"), settings);
    // Catches a rewrite with identical bytes, which the comparison of the content would miss.
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    // The settings file must stay the only entry, so a backup or temporary file left beside it
    // fails the test.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Summary, FailsWithAGermanMessage) {
    TempTree tree;
    tree.mkdir("empty-game");
    // A folder under the name of a settings file exists but cannot be read as one, which separates
    // "unreadable" from "missing".
    tree.mkdir("folder.ini");
    tree.write("nofolder.ini", "[ProgrammIntern]\r\nFirstrun=0\r\n");
    tree.write("badcount.ini", "[AnarchyOnline]\r\nVerzeichnis=" + DemoGame +
                                   "/\r\n[Accounts]\r\nAccCount=viele\r\n");
    // The NUL is added as a `std::string` of length 1, because a literal would end at it when
    // appended. The message must show it as the two visible characters "\0" and keep the "yz"
    // behind it.
    tree.write("nulcount.ini", "[AnarchyOnline]\r\nVerzeichnis=" + DemoGame +
                                   "/\r\n[Accounts]\r\nAccCount=x" + std::string(1, '\0') +
                                   "yz\r\n");
    const struct {
        const char* name;
        std::optional<std::string> folder;
        std::string settings;
        std::string message;
    } cases[] = {
        {"folder without accounts", tree.path("empty-game"), "", "wurden keine Accounts gefunden"},
        {"folder missing", tree.path("nowhere"), "", "existiert nicht"},
        {"settings file missing", std::nullopt, tree.path("missing.ini"), "fehlt"},
        {"settings file unreadable", std::nullopt, tree.path("folder.ini"),
         "kann nicht gelesen werden"},
        {"no folder stored", std::nullopt, tree.path("nofolder.ini"),
         "ist kein Spielordner gespeichert"},
        {"count not a number", std::nullopt, tree.path("badcount.ini"),
         "ist fehlerhaft: 'viele' is not a valid integer value."},
        {"count holding a NUL", std::nullopt, tree.path("nulcount.ini"),
         "ist fehlerhaft: 'x\\0yz' is not a valid integer value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.folder, false, c.settings);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        // Only a part of the message is compared; the full text is printed if it is not found.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Runs the summary on a thread. Should it still wait after a few seconds (on
// a pipe with no writer), a writer opens and closes `settings`, which ends
// the wait, and the test fails instead of hanging.
Result runWithDeadline(const std::string& settings) {
    // `std::launch::async` forces a real thread. A deferred task would not start until `get()`,
    // and `wait_for` would never report it as ready.
    auto done = std::async(std::launch::async, [&] { return run(std::nullopt, false, settings); });
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return done.get();
    ADD_FAILURE() << "the summary waited on " << settings;
#ifndef _WIN32
    // Opening a pipe for writing with `O_NONBLOCK` fails at once while nobody has it open for
    // reading, so this side cannot hang either. The attempt is repeated every 100 ms until the
    // summary returns.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open(settings.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
#endif
    return done.get();
}

TEST(Summary, RefusesASettingsFileThatIsNoRegularFileWithoutWaiting) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: pipes and devices in the file system";
#else
    TempTree tree;
    const std::string pipe = tree.path("TarnvikCfg.ini");
    // A pipe without a writer blocks a plain open for reading, so a summary that opens it that way
    // runs into the deadline.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string folder = tree.path("Ordner");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // The reasons in German, as the rest of the sentence.
    const struct {
        std::string settings;
        std::string reason;
    } cases[] = {{pipe, "Keine gewöhnliche Datei"},
                 {"/dev/null", "Keine gewöhnliche Datei"},
                 {folder, "Ist ein Ordner"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const Result r = runWithDeadline(c.settings);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        // The whole message is compared, including the German quotation marks, the path and the
        // final line feed.
        EXPECT_EQ(r.err, "Die Einstellungsdatei \u201E" + c.settings +
                             "\u201C kann nicht gelesen werden: " + c.reason + "\n");
    }
#endif
}

// Output a full disk refuses: every byte at once, or only at the flush.
class RefusingBuffer : public std::streambuf {
  protected:
    // The buffer has no put area, so single characters arrive here and blocks in `xsputn`; both
    // must refuse. `errno` is set because the expected message names the reason, a full disk.
    int_type overflow(int_type) override {
        errno = ENOSPC;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize) override {
        errno = ENOSPC;
        return 0;
    }
};
// Accepts every byte into memory and fails in `sync`, so the error shows up only if the stream is
// flushed and its state is checked afterwards.
class RefusingFlush : public std::stringbuf {
  protected:
    int sync() override {
        errno = ENOSPC;
        return -1;
    }
};

TEST(Summary, OutputThatCannotBeWrittenFailsWithTheReason) {
    TempTree tree;
    RefusingBuffer refusingWrite;
    RefusingFlush refusingFlush;
    // The casts give both pointers one type, which the braced list needs for its element type to
    // be deduced.
    for (std::streambuf* buffer : {static_cast<std::streambuf*>(&refusingWrite),
                                   static_cast<std::streambuf*>(&refusingFlush)}) {
        SCOPED_TRACE(buffer == &refusingWrite ? "write" : "flush");
        std::ostream out(buffer);
        std::ostringstream err;
        EXPECT_EQ(runSummary(DemoGame, true, tree.path("none.ini"), out, err), 1);
        EXPECT_EQ(err.str(), "Die Ausgabe konnte nicht geschrieben werden: Kein Platz mehr auf dem "
                             "Datenträger\n");
    }
}

TEST(Summary, ReadsItsArguments) {
    TempTree tree;
    const std::string none = tree.path("none.ini");
    // The first case puts the options around the folder, so their order must not matter. An
    // unknown option and a second folder both give 2.
    const struct {
        std::vector<const char*> args;
        int code;
    } cases[] = {
        {{"tarnvik", "--csv", DemoGame.c_str(), "--summary"}, 0},
        {{"tarnvik", "--summary"}, 1}, // no settings file
        {{"tarnvik", "--summary", "--bogus"}, 2},
        {{"tarnvik", "--summary", "a", "b"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_TRUE(wantsSummary(static_cast<int>(c.args.size()), c.args.data()));
        std::ostringstream out, err;
        EXPECT_EQ(summaryMain(static_cast<int>(c.args.size()), c.args.data(), none, out, err),
                  c.code);
        // The usage fits 80 columns (counted in characters, not UTF-8 bytes).
        std::istringstream lines(c.code == 2 ? err.str() : "");
        // There are lines to check only for code 2. Bytes of the form 10xxxxxx continue a
        // character and are not counted: "ä" is C3 A4, and of these just C3 counts, so it takes
        // one column.
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(std::count_if(line.begin(), line.end(),
                                    [](char ch) { return (ch & 0xC0) != 0x80; }),
                      80)
                << line;
    }
    // Without "--summary" the program is not asked for a summary, even if another of its options
    // is present.
    const char* window[] = {"tarnvik", "--csv"};
    EXPECT_FALSE(wantsSummary(2, window));
}

} // namespace
} // namespace tarnvik::overview
