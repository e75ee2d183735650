// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/errors.h"
#include "platform/profile_file.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tarnvik {
namespace {

using testing::TempTree;

unsigned long processId() {
#ifdef _WIN32
    return static_cast<unsigned long>(::_getpid());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

// The entries of a folder apart from the writers' lock files ("<file>.lock"),
// which writes create and leave beside their file.
std::ptrdiff_t entriesBesideLocks(const std::string& folder) {
    std::ptrdiff_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() != ".lock")
            ++n;
    return n;
}

// --- Reading ---------------------------------------------------------------

struct ReadCase {
    const char* label;
    std::string content;
    const char* section;
    const char* key;
    std::string expected; // "<default>" when the default must come back
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.label;
}

const std::string Default = "<default>";

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, GivesTheValueAReaderSees) {
    const ReadCase& c = GetParam();
    TempTree tree;
    ProfileFile ini(tree.write("cfg.ini", c.content));
    EXPECT_EQ(c.expected, ini.ReadString(c.section, c.key, Default));
}

const std::string LongValue(3000, 'v');

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"Plain", "[S]\r\nk=v\r\n", "S", "k", "v"},
        ReadCase{"SectionCaseIgnored", "[SeCtIoN]\r\nk=v\r\n", "section", "k", "v"},
        ReadCase{"KeyCaseIgnored", "[S]\r\nOrgSteuer=25\r\n", "S", "orgsteuer", "25"},
        ReadCase{"NamesAndValueTrimmed", " \t[ S \t]\r\n \t key \t= \t a b \t\r\n", "S", "key",
                 "a b"},
        ReadCase{"NamesAskedForTrimmed", "[Sec]\r\nA=v\r\n", " Sec ", " A ", "v"},
        ReadCase{"NamesAskedForTrimmedOfTabs", "[Sec]\r\nA=v\r\n", "\tSec \t", "\t A\t", "v"},
        ReadCase{"InnerBlanksOfNamesCount", "[S]\r\na b=v\r\n", "S", "ab", Default},
        ReadCase{"TextAfterHeaderIgnored", "[S] trailing\r\nk=v\r\n", "S", "k", "v"},
        ReadCase{"DoubleQuotesRemoved", "[S]\r\nk=\" a b \"\r\n", "S", "k", " a b "},
        ReadCase{"SingleQuotesRemoved", "[S]\r\nk='v'\r\n", "S", "k", "v"},
        ReadCase{"OnlyOnePairRemoved", "[S]\r\nk=\"\"v\"\"\r\n", "S", "k", "\"v\""},
        ReadCase{"UnmatchedQuotesKept", "[S]\r\nk=\"v'\r\n", "S", "k", "\"v'"},
        ReadCase{"LoneQuoteKept", "[S]\r\nk=\"\r\n", "S", "k", "\""},
        ReadCase{"FirstEqualsSeparates", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
        ReadCase{"EmptyValueIsNotMissing", "[S]\r\nk=\r\n", "S", "k", ""},
        ReadCase{"CommentIsNoKey", "[S]\r\n;k=v\r\n", "S", "k", Default},
        ReadCase{"IndentedCommentIsNoKey", "[S]\r\n \t;k=v\r\n", "S", "k", Default},
        ReadCase{"LineWithoutEqualsIsNoKey", "[S]\r\nk\r\nk=v\r\n", "S", "k", "v"},
        ReadCase{"FirstOfDuplicateKeys", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
        ReadCase{"FirstOfDuplicateSections", "[S]\r\nk=1\r\n[T]\r\n[s]\r\nk=2\r\n", "S", "k", "1"},
        ReadCase{"KeyOnlyInRepeatedSectionNotSeen", "[S]\r\nk=1\r\n[S]\r\nj=2\r\n", "S", "j",
                 Default},
        ReadCase{"KeyBeforeAnySectionBelongsToNone", "k=1\r\n[S]\r\n", "S", "k", Default},
        ReadCase{"KeyNameNotAPrefix", "[S]\r\nkk=1\r\n", "S", "k", Default},
        ReadCase{"SectionNameNotAPrefix", "[SS]\r\nk=1\r\n", "S", "k", Default},
        ReadCase{"KeyOfAnotherSection", "[S]\r\n[T]\r\nk=1\r\n", "S", "k", Default},
        ReadCase{"MissingSection", "[T]\r\nk=1\r\n", "S", "k", Default},
        ReadCase{"EmptyFile", "", "S", "k", Default},
        ReadCase{"LfLineEnds", "[S]\nj=0\nk=v\n", "S", "k", "v"},
        ReadCase{"LoneCrLineEnds", "[S]\rj=0\rk=v\r", "S", "k", "v"},
        ReadCase{"MixedLineEnds", "[T]\rx=1\n[S]\r\nj=0\rk=v\n", "S", "k", "v"},
        ReadCase{"LastLineWithoutLineEnd", "[S]\r\nk=v", "S", "k", "v"},
        ReadCase{"ValueOfMaximumLength", "[S]\r\nk=" + std::string(2047, 'v') + "\r\n", "S", "k",
                 std::string(2047, 'v')},
        ReadCase{"LongValueCut", "[S]\r\nk=" + LongValue + "\r\nj=1\r\n", "S", "k",
                 std::string(2047, 'v')},
        ReadCase{"CutAfterQuotesRemoved", "[S]\r\nk=\"" + LongValue + "\"\r\n", "S", "k",
                 std::string(2047, 'v')}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.label); });

TEST(ProfileReadMissing, MissingFileGivesDefaultsAndIsNotCreated) {
    TempTree tree;
    const std::string path = tree.path("cfg.ini");
    ProfileFile ini(path);
    EXPECT_EQ("d", ini.ReadString("S", "k", "d"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// --- Writing ---------------------------------------------------------------

struct WriteCase {
    const char* label;
    std::string before; // NoFile: there is no file before the write
    const char* section;
    const char* key;
    std::string value;
    std::string after;
    std::string readBack; // what the key reads afterwards
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.label;
}

const std::string NoFile = "<none>";

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyWhatIsWritten) {
    const WriteCase& c = GetParam();
    TempTree tree;
    const std::string path =
        c.before == NoFile ? tree.path("cfg.ini") : tree.write("cfg.ini", c.before);
    ProfileFile ini(path);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(c.after, tree.read("cfg.ini"));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // The same object and a fresh one both read what was written.
    EXPECT_EQ(c.readBack, ini.ReadString(c.section, c.key, Default));
    ProfileFile fresh(path);
    EXPECT_EQ(c.readBack, fresh.ReadString(c.section, c.key, Default));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"NewFile", NoFile, "S", "k", "v", "[S]\r\nk=v\r\n", "v"},
        WriteCase{"EmptyFile", "", "S", "k", "v", "[S]\r\nk=v\r\n", "v"},
        WriteCase{"ReplaceKeepsSpellingOfName", "[s]\r\n  KeY = old \r\nx=1\r\n", "S", "key", "new",
                  "[s]\r\nKeY=new\r\nx=1\r\n", "new"},
        WriteCase{"ReplaceLeavesOtherLinesAlone", "; c \n[S]\nk=1\n\n[T]\r\nj=2\rz\n", "S", "k",
                  "9", "; c \n[S]\nk=9\r\n\n[T]\r\nj=2\rz\n", "9"},
        WriteCase{"ReplaceInLoneCrFile", "[S]\rk=1\rj=2\r", "S", "k", "3", "[S]\rk=3\r\nj=2\r",
                  "3"},
        WriteCase{"ReplaceLastLineWithoutLineEnd", "[S]\r\nk=1", "S", "k", "2", "[S]\r\nk=2\r\n",
                  "2"},
        WriteCase{"ReplaceFirstOfDuplicates", "[S]\r\nk=1\r\nk=2\r\n", "S", "K", "3",
                  "[S]\r\nk=3\r\nk=2\r\n", "3"},
        WriteCase{"ReplaceInFirstOfRepeatedSections", "[S]\r\nk=1\r\n[S]\r\nk=2\r\n", "S", "k", "3",
                  "[S]\r\nk=3\r\n[S]\r\nk=2\r\n", "3"},
        WriteCase{"NewKeyAfterLastKeyOfSection",
                  "[S]\r\na=1\r\nb\r\nc=2\r\n; note\r\n\r\n[T]\r\nd=3\r\n", "S", "e", "4",
                  "[S]\r\na=1\r\nb\r\nc=2\r\ne=4\r\n; note\r\n\r\n[T]\r\nd=3\r\n", "4"},
        WriteCase{"NewKeyInSectionWithoutKeys", "[S]\r\n; only a note\r\n[T]\r\n", "S", "k", "v",
                  "[S]\r\nk=v\r\n; only a note\r\n[T]\r\n", "v"},
        WriteCase{"NewKeyAfterLineWithoutLineEnd", "[S]\na=1", "S", "b", "2", "[S]\na=1\r\nb=2\r\n",
                  "2"},
        WriteCase{"NewKeyAfterHeaderWithoutLineEnd", "[S]", "S", "b", "2", "[S]\r\nb=2\r\n", "2"},
        WriteCase{"NewKeyNotPlacedBeforeSection", "k=1\r\n[S]\r\n", "S", "k", "2",
                  "k=1\r\n[S]\r\nk=2\r\n", "2"},
        WriteCase{"NewSectionAtEnd", "[S]\r\na=1\r\n", "T", "b", "2",
                  "[S]\r\na=1\r\n[T]\r\nb=2\r\n", "2"},
        WriteCase{"NewSectionAfterBlankLines", "[S]\na=1\n\n", "T", "b", "2",
                  "[S]\na=1\n\n[T]\r\nb=2\r\n", "2"},
        WriteCase{"NewSectionAfterLineWithoutLineEnd", "[S]\na=1", "T", "b", "2",
                  "[S]\na=1\r\n[T]\r\nb=2\r\n", "2"},
        WriteCase{"EmptyValue", "[S]\r\nk=1\r\n", "S", "k", "", "[S]\r\nk=\r\n", ""},
        WriteCase{"LineBreaksInValueBecomeSpaces", "[S]\r\nj=0\r\n", "S", "k", "a\r\nb\nc\rd",
                  "[S]\r\nj=0\r\nk=a  b c d\r\n", "a  b c d"}),
    [](const ::testing::TestParamInfo<WriteCase>& row) { return std::string(row.param.label); });

// Many writes into one object: every key lands in its own section in write
// order, repeated writes replace in place, and memory and disk agree.
TEST(ProfileWriteSequence, MemoryAndDiskAgree) {
    TempTree tree;
    const std::string path = tree.write("cfg.ini", "; settings\r\n[B]\r\nx=0\r\n");
    ProfileFile ini(path);
    ini.WriteString("A", "one", "1");
    ini.WriteString("B", "two", "2");
    ini.WriteString("a", "Three", "3");
    ini.WriteString("b", "X", "changed");
    ini.WriteString("A", "one", "again");
    EXPECT_EQ("; settings\r\n[B]\r\nx=changed\r\ntwo=2\r\n[A]\r\none=again\r\nThree=3\r\n",
              tree.read("cfg.ini"));
    ProfileFile fresh(path);
    const std::pair<const char*, const char*> keys[] = {
        {"A", "one"}, {"A", "three"}, {"B", "two"}, {"B", "x"}, {"A", "x"}};
    for (const auto& [section, key] : keys)
        EXPECT_EQ(fresh.ReadString(section, key, Default), ini.ReadString(section, key, Default))
            << section << "/" << key;
}

// Linux only: POSIX mode bits.
#ifndef _WIN32
TEST(ProfileWriteSequence, KeepsPermissionsOfTheFile) {
    TempTree tree;
    const std::string path = tree.write("cfg.ini", "[S]\r\nk=1\r\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    ProfileFile ini(path);
    ini.WriteString("S", "k", "2");
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
              std::filesystem::status(path).permissions());
}

#endif

// Temporary files left by a killed write, under the old fixed name or the
// current pattern, neither stop a write nor are taken for its own; the write
// leaves no temporary file of its own behind.
TEST(ProfileWriteSequence, StaleTemporaryFilesDoNotHinder) {
    TempTree tree;
    const std::string path = tree.write("cfg.ini", "[S]\r\nk=1\r\n");
    tree.write("cfg.ini.tmp", "half a file from an interrupted write");
    // A write of this very process (say, of another thread) in progress.
    const std::string running = "cfg.ini." + std::to_string(processId()) + ".0000000000000000.tmp";
    tree.write(running, "another half");
    tree.mkdir("cfg.ini.2.0000000000000000.tmp");
    ProfileFile ini(path);
    ini.WriteString("S", "k", "2");
    EXPECT_EQ("[S]\r\nk=2\r\n", tree.read("cfg.ini"));
    EXPECT_EQ(4, entriesBesideLocks(tree.root()));
    EXPECT_EQ("another half", tree.read(running));
    EXPECT_TRUE(std::filesystem::is_regular_file(tree.path("cfg.ini.lock")));
}

// Another program reading the file while it is saved (a second Tarnvik, a
// virus scanner): Windows refuses to replace a file that is open, so the save
// waits for the reader instead of failing. Elsewhere the rename never minds.
TEST(ProfileWriteSequence, SaveWaitsForAReaderThatHoldsTheFileOpen) {
    TempTree tree;
    const std::string path = tree.write("cfg.ini", "[S]\r\nold=1\r\n");
    std::atomic<bool> ready{false};
    bool opened = false;
    std::thread reader([&] {
        std::ifstream held(path, std::ios::binary);
        opened = held.is_open();
        ready = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    while (!ready)
        std::this_thread::yield();
    if (!opened) {
        reader.join();
        FAIL() << "the reader could not open " << path;
    }
    ProfileFile ini(path);
    EXPECT_NO_THROW(ini.WriteString("S", "new", "2"));
    reader.join();
    ProfileFile fresh(path);
    EXPECT_EQ("1", fresh.ReadString("S", "old", ""));
    EXPECT_EQ("2", fresh.ReadString("S", "new", ""));
}

// A write removes the temporary files that writes of its file left when they
// were cut off: those of a process that is gone, and any older than an hour,
// with the files SQLite keeps beside them. Temporary files of a running
// writer, and files of other names, stay.
TEST(ProfileWriteSequence, RemovesTheTemporaryFilesOfWritersGone) {
    TempTree tree;
    const std::string path = tree.write("cfg.ini", "[S]\r\nk=1\r\n");
    // No process has this id on either platform.
    const std::string gone = "4000000001";
    const std::string self = std::to_string(processId());
    const struct {
        std::string name;
        bool stays;
        bool old = false;
    } files[] = {
        {"cfg.ini." + gone + ".00000000deadbeef.tmp", false},
        {"cfg.ini." + gone + ".17.tmp", false},
        {"cfg.ini." + self + ".0000000000000001.tmp", true},
        {"cfg.ini." + self + ".0000000000000002.tmp", false, true},
        {"cfg.ini.tmp", true},
        {"cfg.ini." + gone + ".tmp", true},
        {"cfg.ini." + gone + ".xyz.tmp", true},
        {"cfg.ini.x" + gone + ".1.tmp", true},
        {"other.ini." + gone + ".0000000000000000.tmp", true},
        {"cfg.ini." + gone + ".0000000000000000.tmp.bak", true},
        // The files SQLite keeps beside a database built under such a name.
        {"cfg.ini." + gone + ".00000000deadbeef.tmp-journal", false},
        {"cfg.ini." + gone + ".00000000deadbeef.tmp-wal", false},
        {"cfg.ini." + gone + ".00000000deadbeef.tmp-shm", false},
        {"cfg.ini." + self + ".0000000000000001.tmp-wal", true},
        {"cfg.ini." + gone + ".00000000deadbeef.tmp-bak", true},
        {"cfg.ini." + gone + ".00000000deadbeef.tmp-wal-wal", true},
        {"cfg.ini." + gone + ".00000000deadbeef-wal", true},
    };
    for (const auto& f : files) {
        const std::string written = tree.write(f.name, "half a file");
        if (f.old)
            std::filesystem::last_write_time(
                written, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    }
    tree.mkdir("cfg.ini." + gone + ".0000000000000003.tmp");

    ProfileFile ini(path);
    ini.WriteString("S", "k", "2");
    for (const auto& f : files)
        EXPECT_EQ(std::filesystem::exists(tree.path(f.name)), f.stays) << f.name;
    EXPECT_TRUE(
        std::filesystem::is_directory(tree.path("cfg.ini." + gone + ".0000000000000003.tmp")));
    EXPECT_EQ("2", ProfileFile(path).ReadString("S", "k", Default));
}

// Two writers of one file at once (here two threads, each with its own
// object and lock file handle, as two programs have): each write re-reads
// what the other wrote and keeps it, and the lock keeps the other from
// renaming its file in between, so every key of both is in the file.
TEST(ProfileWriteSequence, TwoWritersAtOnceKeepEachOthersKeys) {
    TempTree tree;
    const std::string path = tree.write("cfg.ini", "[S]\r\n");
    constexpr int Keys = 100;
    std::atomic<int> failures{0};
    const auto writeKeys = [&](const std::string& prefix) {
        ProfileFile ini(path);
        for (int n = 1; n <= Keys; ++n) {
            try {
                ini.WriteString("S", prefix + std::to_string(n), "1");
            } catch (const Error&) {
                ++failures;
            }
        }
    };
    std::thread a(writeKeys, "a");
    std::thread b(writeKeys, "b");
    a.join();
    b.join();
    ProfileFile ini(path);
    int lost = 0;
    for (const char* prefix : {"a", "b"})
        for (int n = 1; n <= Keys; ++n)
            lost += ini.ReadString("S", prefix + std::to_string(n), "") != "1";
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, lost);
    EXPECT_TRUE(std::filesystem::is_regular_file(tree.path("cfg.ini.lock")));
}

// --- Batches -----------------------------------------------------------------

TEST(ProfileBatch, CommitWritesEverythingOnce) {
    TempTree tree;
    const std::string before = "[S]\r\nk=1\r\n";
    const std::string path = tree.write("cfg.ini", before);
    ProfileFile ini(path);
    ini.beginUpdate();
    ini.WriteString("S", "k", "2");
    ini.WriteString("T", "j", "3");
    EXPECT_EQ("2", ini.ReadString("S", "k", Default)); // the batch reads its own writes
    EXPECT_EQ(before, tree.read("cfg.ini"));           // nothing on disk yet
    ini.commit();
    EXPECT_EQ("[S]\r\nk=2\r\n[T]\r\nj=3\r\n", tree.read("cfg.ini"));
}

TEST(ProfileBatch, RollbackDropsGatheredWrites) {
    TempTree tree;
    const std::string before = "[S]\r\nk=1\r\n";
    const std::string path = tree.write("cfg.ini", before);
    ProfileFile ini(path);
    ini.beginUpdate();
    ini.WriteString("S", "k", "2");
    ini.WriteString("T", "j", "3");
    ini.rollback();
    EXPECT_EQ("1", ini.ReadString("S", "k", Default));
    EXPECT_EQ(Default, ini.ReadString("T", "j", Default));
    // Later single writes carry nothing of the dropped batch.
    ini.WriteString("S", "m", "4");
    EXPECT_EQ("[S]\r\nk=1\r\nm=4\r\n", tree.read("cfg.ini"));
}

// --- Failing writes ----------------------------------------------------------

void expectWriteError(const std::string& path, const std::function<void()>& write) {
    try {
        write();
        FAIL() << "no error raised";
    } catch (const Error& e) {
        EXPECT_EQ("Unable to write to " + path, std::string(e.what()));
    }
}

// The settings folder replaced by a file after the file was read makes the
// write fail, also for root, whom permission bits do not stop.
class ProfileWriteFailure : public ::testing::Test {
  protected:
    const std::string before = "; keep me\n[S]\nk=1\n[T]\rj=2";
    TempTree tree;
    std::string path = tree.write("d/cfg.ini", before);

    void blockFolder() {
        std::filesystem::rename(tree.path("d"), tree.path("away"));
        tree.write("d", "a file where the folder was");
    }
    void unblockFolder() {
        std::filesystem::remove(tree.path("d"));
        std::filesystem::rename(tree.path("away"), tree.path("d"));
    }
};

TEST_F(ProfileWriteFailure, SingleWriteLeavesFileAndReadsAsBefore) {
    ProfileFile ini(path);
    EXPECT_EQ("1", ini.ReadString("S", "k", Default));
    blockFolder();
    expectWriteError(path, [&] { ini.WriteString("S", "k", "2"); });
    unblockFolder();
    EXPECT_EQ(before, tree.read("d/cfg.ini"));
    // The failed value is gone from memory too.
    EXPECT_EQ("1", ini.ReadString("S", "k", Default));

    // Once the way is free, the next write holds only itself.
    ini.WriteString("T", "n", "3");
    EXPECT_EQ("; keep me\n[S]\nk=1\n[T]\rj=2\r\nn=3\r\n", tree.read("d/cfg.ini"));
}

TEST_F(ProfileWriteFailure, BatchCommitLeavesFileWholeAndDropsTheBatch) {
    ProfileFile ini(path);
    ini.beginUpdate();
    ini.WriteString("S", "k", "2");
    for (int i = 0; i < 100; ++i)
        ini.WriteString("U", "key" + std::to_string(i), "value");
    blockFolder();
    expectWriteError(path, [&] { ini.commit(); });
    unblockFolder();
    EXPECT_EQ(before, tree.read("d/cfg.ini"));
    EXPECT_EQ("1", ini.ReadString("S", "k", Default));
    EXPECT_EQ(Default, ini.ReadString("U", "key0", Default));

    // The batch is over: a write after the failure goes to disk at once.
    ini.WriteString("S", "k", "5");
    EXPECT_EQ("; keep me\n[S]\nk=5\r\n[T]\rj=2", tree.read("d/cfg.ini"));
}

TEST_F(ProfileWriteFailure, MissingFolder) {
    const std::string nowhere = tree.path("no/such/folder/cfg.ini");
    ProfileFile ini(nowhere);
    expectWriteError(nowhere, [&] { ini.WriteString("S", "k", "1"); });
    EXPECT_FALSE(std::filesystem::exists(tree.path("no")));
}

// --- Defaults ----------------------------------------------------------------

// A default comes back as a read value would: trailing blanks and tabs gone,
// cut to 2047 characters; leading blanks stay. Both ways to a default, a
// missing file and a missing key, give the same.
TEST(ProfileDefault, LosesTrailingBlanksAndIsCut) {
    const struct {
        std::string def;
        std::string expected;
    } cases[] = {
        {"abc", "abc"},
        {"abc \t ", "abc"},
        {"  lead", "  lead"},
        {" \t ", ""},
        {"", ""},
        {"a b", "a b"},
        {std::string(3000, 'd'), std::string(2047, 'd')},
        {std::string(2046, 'd') + "  \t", std::string(2046, 'd')},
    };
    TempTree tree;
    ProfileFile missing(tree.path("none.ini"));
    ProfileFile present(tree.write("cfg.ini", "[S]\r\nk=v\r\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.def.substr(0, 20) + " (" + std::to_string(c.def.size()) + ")");
        EXPECT_EQ(c.expected, missing.ReadString("S", "k", c.def));
        EXPECT_EQ(c.expected, present.ReadString("S", "other", c.def));
        EXPECT_EQ(c.expected, present.ReadString("T", "k", c.def));
    }
}

// --- Values that come back as written ----------------------------------------

struct RoundTripCase {
    const char* label;
    std::string value;
    std::string line; // the key's line in the file
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.label;
}

class ProfileRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Every value without CR or LF of up to 2047 bytes reads back byte for byte,
// from the same object and a fresh one, when new and when replacing a value,
// and the keys around it keep their values.
TEST_P(ProfileRoundTrip, ValueReadsBackAsWritten) {
    const RoundTripCase& c = GetParam();
    TempTree tree;
    const std::string path = tree.write("cfg.ini", "[S]\r\na=1\r\nk=old\r\nb=\" 2 \"\r\n");
    ProfileFile ini(path);
    ini.WriteString("S", "k", c.value);
    ini.WriteString("S", "n", c.value);
    EXPECT_EQ("[S]\r\na=1\r\n" + c.line + "\r\nb=\" 2 \"\r\nn" + c.line.substr(1) + "\r\n",
              tree.read("cfg.ini"));
    ProfileFile fresh(path);
    for (ProfileFile* reader : {&ini, &fresh}) {
        EXPECT_EQ(c.value, reader->ReadString("S", "k", Default));
        EXPECT_EQ(c.value, reader->ReadString("S", "n", Default));
        EXPECT_EQ("1", reader->ReadString("S", "a", Default));
        EXPECT_EQ(" 2 ", reader->ReadString("S", "b", Default));
    }
}

#ifdef _WIN32
// The program's UTF-8 text is stored in the code page (1252 under the tests).
const RoundTripCase CodePageCase{"CodePage", "H\xc3\xa4ndler \xe2\x82\xac", "k=H\xe4ndler \x80"};
#else
const RoundTripCase CodePageCase{"NotUtf8", "H\xe4ndler \x80", "k=H\xe4ndler \x80"};
#endif

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRoundTrip,
    ::testing::Values(RoundTripCase{"Plain", "value", "k=value"}, RoundTripCase{"Empty", "", "k="},
                      RoundTripCase{"InnerBlanks", "a \t b", "k=a \t b"},
                      RoundTripCase{"LeadingBlank", " lead", "k=\" lead\""},
                      RoundTripCase{"TrailingBlank", "trail ", "k=\"trail \""},
                      RoundTripCase{"TabsAtBothEnds", "\tboth\t", "k=\"\tboth\t\""},
                      RoundTripCase{"OnlyBlanks", "  ", "k=\"  \""},
                      RoundTripCase{"DoubleQuoted", "\"q\"", "k=\"\"q\"\""},
                      RoundTripCase{"SingleQuoted", "'q'", "k=\"'q'\""},
                      RoundTripCase{"TwoQuotes", "\"\"", "k=\"\"\"\""},
                      RoundTripCase{"QuotedWithBlanksOutside", " \"q\" ", "k=\" \"q\" \""},
                      RoundTripCase{"LoneQuote", "\"", "k=\""},
                      RoundTripCase{"UnmatchedQuotes", "\"q'", "k=\"q'"},
                      RoundTripCase{"QuoteAtOneEnd", "q\"", "k=q\""},
                      RoundTripCase{"EqualsAndSemicolon", ";a=b", "k=;a=b"},
                      RoundTripCase{"Brackets", "[T]", "k=[T]"}, CodePageCase,
                      RoundTripCase{"LongestValue", std::string(2047, 'v'),
                                    "k=" + std::string(2047, 'v')},
                      RoundTripCase{"LongestValueQuoted", " " + std::string(2046, 'v'),
                                    "k=\" " + std::string(2046, 'v') + "\""}),
    [](const ::testing::TestParamInfo<RoundTripCase>& row) {
        return std::string(row.param.label);
    });

// --- Names with blanks around them ---------------------------------------------

// A name written with blanks around it is stored trimmed: the same object and
// a fresh one read it under either spelling, and a later write of the trimmed
// name changes that line instead of adding a second one.
TEST(ProfileNames, BlanksAroundWrittenNamesAreDropped) {
    const struct {
        const char* before;
        const char* section;
        const char* key;
        const char* after;
    } cases[] = {
        {"", " Sec ", " A ", "[Sec]\r\nA=2\r\n"},
        {"", "\tSec", "A\t", "[Sec]\r\nA=2\r\n"},
        {"[Sec]\r\nx=0\r\n", "Sec", "  A", "[Sec]\r\nx=0\r\nA=2\r\n"},
        {"[Sec]\r\n A =0\r\n", " sec ", " a ", "[Sec]\r\nA=2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.section + "] " + c.key + " over " + c.before);
        TempTree tree;
        const std::string path = tree.write("cfg.ini", c.before);
        ProfileFile ini(path);
        ini.WriteString(c.section, c.key, "1");
        ProfileFile fresh(path);
        for (ProfileFile* reader : {&ini, &fresh}) {
            EXPECT_EQ("1", reader->ReadString(c.section, c.key, Default));
            EXPECT_EQ("1", reader->ReadString("Sec", "A", Default));
        }
        ini.WriteString("Sec", "A", "2");
        EXPECT_EQ(c.after, tree.read("cfg.ini"));
    }
}

// --- Where the file lives --------------------------------------------------------

// Linux only: symbolic links and pipes (FIFOs) in the file system.
#ifndef _WIN32
// A settings file that is a symbolic link is written through to the file it
// names; the link stays a link, and no temporary file is left in either folder.
TEST(ProfileLinks, WriteGoesThroughToTheTarget) {
    const struct {
        const char* label;
        const char* link;   // target of "conf/cfg.ini"
        const char* second; // target of "conf/second", when the first link names it
    } cases[] = {
        {"Absolute", nullptr, nullptr},
        {"Relative", "../data/real.ini", nullptr},
        {"Chain", "second", "../data/real.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        const std::string real = tree.write("data/real.ini", "[S]\r\nk=1\r\n");
        tree.mkdir("conf");
        const std::string link = tree.path("conf/cfg.ini");
        std::filesystem::create_symlink(c.link ? c.link : real.c_str(), link);
        if (c.second)
            std::filesystem::create_symlink(c.second, tree.path("conf/second"));
        ProfileFile ini(link);
        ini.WriteString("S", "k", "2");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ("[S]\r\nk=2\r\n", tree.read("data/real.ini"));
        EXPECT_EQ(1, entriesBesideLocks(tree.path("data")));
        EXPECT_EQ(c.second ? 2 : 1, entriesBesideLocks(tree.path("conf")));
        EXPECT_EQ("2", ProfileFile(link).ReadString("S", "k", Default));
    }
}

TEST(ProfileLinks, LinkLoopFailsTheWrite) {
    TempTree tree;
    const std::string path = tree.path("cfg.ini");
    std::filesystem::create_symlink("other", path);
    std::filesystem::create_symlink("cfg.ini", tree.path("other"));
    ProfileFile ini(path);
    expectWriteError(path, [&] { ini.WriteString("S", "k", "1"); });
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

// A settings file that is a pipe is neither read (which could block) nor
// replaced.
TEST(ProfileSpecialFiles, PipeIsNotReadNorReplaced) {
    TempTree tree;
    const std::string path = tree.path("cfg.ini");
    ASSERT_EQ(0, ::mkfifo(path.c_str(), 0644));
    ProfileFile ini(path);
    EXPECT_EQ("d", ini.ReadString("S", "k", "d"));
    expectWriteError(path, [&] { ini.WriteString("S", "k", "1"); });
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

#endif

// --- Changes made by another program --------------------------------------------

// The file is changed behind the object's back after it was read; the next
// write keeps that change and adds its own, whether the other program
// rewrote the file in place, replaced it, or removed it.
TEST(ProfileOutsideChange, NextWriteKeepsTheOtherChange) {
    const std::string before = "[S]\r\nk=1\r\nh=1\r\n";
    const struct {
        const char* label;
        std::function<void(TempTree&)> change;
        std::string after; // the file after our write of k=2
    } cases[] = {
        {"EditedInPlace",
         [](TempTree& t) {
             std::ofstream(t.path("cfg.ini"), std::ios::binary | std::ios::trunc)
                 << "[S]\r\nk=1\r\nh=hand\r\n";
         },
         "[S]\r\nk=2\r\nh=hand\r\n"},
        {"ReplacedSameSize",
         [](TempTree& t) {
             t.write("new.ini", "[S]\r\nk=1\r\nh=9\r\n");
             std::filesystem::rename(t.path("new.ini"), t.path("cfg.ini"));
         },
         "[S]\r\nk=2\r\nh=9\r\n"},
        {"EditedSameSizeSameFile",
         [](TempTree& t) {
             std::fstream f(t.path("cfg.ini"), std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(12);
             f << '7';
             f.close();
        // A clock that did not move still tells: the time is set apart.
#ifdef _WIN32
             const auto path = t.path("cfg.ini");
             std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) -
                                                        std::chrono::hours(24 * 365));
#else
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ::utimensat(AT_FDCWD, t.path("cfg.ini").c_str(), times, 0);
#endif
         },
         "[S]\r\nk=2\r\nh=7\r\n"},
        {"Removed", [](TempTree& t) { std::filesystem::remove(t.path("cfg.ini")); },
         "[S]\r\nk=2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(batch ? "batch" : "single write");
            TempTree tree;
            const std::string path = tree.write("cfg.ini", before);
            ProfileFile ini(path);
            if (batch) {
                ini.beginUpdate();
                ini.WriteString("S", "k", "2");
                c.change(tree);
                ini.commit();
            } else {
                EXPECT_EQ("1", ini.ReadString("S", "h", Default));
                c.change(tree);
                ini.WriteString("S", "k", "2");
            }
            EXPECT_EQ(c.after, tree.read("cfg.ini"));
        }
    }
}

// After its own write the object does not take its file for changed: a file
// the same object writes twice in a row is not read again in between (a
// change that keeps size, time and file can only be told by reading).
TEST(ProfileOutsideChange, OwnWritesAreNoOutsideChange) {
    TempTree tree;
    const std::string path = tree.write("cfg.ini", "[S]\r\nk=1\r\n");
    ProfileFile ini(path);
    ini.WriteString("S", "k", "2");
    ini.WriteString("S", "j", "3");
    // Another object's write is an outside change for the first one.
    ProfileFile other(path);
    other.WriteString("S", "x", "4");
    ini.WriteString("S", "k", "5");
    EXPECT_EQ("[S]\r\nk=5\r\nj=3\r\nx=4\r\n", tree.read("cfg.ini"));
}

// Linux only: the mode bits of POSIX files and a child process as another user.
#ifndef _WIN32
// --- Permissions ---------------------------------------------------------------

// Runs writes in a child process that the file mode bits bind: as root the
// child becomes the user "nobody" (mode bits do not stop root); any other
// user is bound by them already. The files a test sets up are given to that
// user where it needs to own them.
class ProfilePermissions : public ::testing::Test {
  protected:
    static constexpr uid_t Nobody = 65534;
    TempTree tree;
    const bool root = ::geteuid() == 0;

    void SetUp() override {
        // The child must be able to reach the files.
        std::filesystem::permissions(tree.root(), std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::group_exec |
                                                      std::filesystem::perms::others_exec);
    }

    // Makes `path` the child's (as root) and gives it `mode`.
    void own(const std::string& path, mode_t mode) const {
        if (root) {
            ASSERT_EQ(0, ::chown(path.c_str(), Nobody, Nobody));
        }
        ASSERT_EQ(0, ::chmod(path.c_str(), mode));
    }

    // "ok", the error text the write raised, or "no child: <why>".
    std::string runBound(const std::function<void()>& write) const {
        int fds[2];
        if (::pipe(fds) != 0)
            return "no child: pipe";
        const pid_t pid = ::fork();
        if (pid < 0)
            return "no child: fork";
        if (pid == 0) {
            ::close(fds[0]);
            std::string result = "ok";
            if (root &&
                (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) {
                result = "no child: cannot become nobody";
            } else {
                try {
                    write();
                } catch (const Error& e) {
                    result = e.what();
                }
            }
            [[maybe_unused]] const ssize_t n = ::write(fds[1], result.data(), result.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string result;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            result.append(buffer, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return result;
    }

    std::string write(const std::string& path, const char* value) const {
        return runBound([&] { ProfileFile(path).WriteString("S", "k", value); });
    }
};

bool noChild(const std::string& result) {
    return result.rfind("no child", 0) == 0;
}

// A file without write permission is not replaced, although its folder would
// let us put another file in its place.
TEST_F(ProfilePermissions, FileWithoutWritePermissionIsKept) {
    const std::string before = "[S]\r\nk=1\r\n";
    const std::string path = tree.write("d/cfg.ini", before);
    own(tree.path("d"), 0755);
    own(path, 0444);
    const std::string result = write(path, "2");
    if (noChild(result))
        GTEST_SKIP() << result;
    EXPECT_EQ("Unable to write to " + path, result);
    EXPECT_EQ(before, tree.read("d/cfg.ini"));
    EXPECT_EQ(std::filesystem::perms(0444), std::filesystem::status(path).permissions());
    EXPECT_EQ(1, entriesBesideLocks(tree.path("d")));
}

// A writable file in a folder that lets us create no file is written in
// place: same file, new content, read back by a fresh object; written twice,
// so that the second write starts from the first one's result.
TEST_F(ProfilePermissions, WritableFileInLockedFolderIsWrittenInPlace) {
    const std::string path = tree.write("d/cfg.ini", "[S]\r\nk=1 long old value\r\nj=3\r\n");
    own(path, 0644);
    ASSERT_EQ(0, ::chmod(tree.path("d").c_str(), 0555));
    const auto inode = [&] {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_ino;
    };
    const auto before = inode();
    const std::string result = runBound([&] {
        ProfileFile ini(path);
        ini.WriteString("S", "k", "2");
        ini.WriteString("T", "m", "4");
    });
    if (noChild(result))
        GTEST_SKIP() << result;
    EXPECT_EQ("ok", result);
    EXPECT_EQ("[S]\r\nk=2\r\nj=3\r\n[T]\r\nm=4\r\n", tree.read("d/cfg.ini"));
    EXPECT_EQ(before, inode());
    EXPECT_EQ("2", ProfileFile(path).ReadString("S", "k", Default));
    EXPECT_EQ(1, entriesBesideLocks(tree.path("d")));
}

// With no file to write in place, a locked folder fails the write and
// nothing is created.
TEST_F(ProfilePermissions, MissingFileInLockedFolderFails) {
    tree.mkdir("d");
    ASSERT_EQ(0, ::chmod(tree.path("d").c_str(), 0555));
    const std::string path = tree.path("d/cfg.ini");
    const std::string result = write(path, "1");
    if (noChild(result))
        GTEST_SKIP() << result;
    EXPECT_EQ("Unable to write to " + path, result);
    EXPECT_FALSE(std::filesystem::exists(path));
}

#endif

} // namespace
} // namespace tarnvik
