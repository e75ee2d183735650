#include "platform/errors.h"
#include "platform/profile_file.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

namespace tarnvik {
namespace {

using testing::TempTree;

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

TEST(ProfileWriteSequence, LeftoverTemporaryFileIsReplaced) {
    TempTree tree;
    const std::string path = tree.write("cfg.ini", "[S]\r\nk=1\r\n");
    tree.write("cfg.ini.tmp", "half a file from an interrupted write");
    ProfileFile ini(path);
    ini.WriteString("S", "k", "2");
    EXPECT_EQ("[S]\r\nk=2\r\n", tree.read("cfg.ini"));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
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

// A folder in place of the temporary file makes the write fail, also for root,
// whom permission bits do not stop.
class ProfileWriteFailure : public ::testing::Test {
  protected:
    const std::string before = "; keep me\n[S]\nk=1\n[T]\rj=2";
    TempTree tree;
    std::string path = tree.write("cfg.ini", before);

    void blockTemporaryFile() { tree.mkdir("cfg.ini.tmp"); }
};

TEST_F(ProfileWriteFailure, SingleWriteLeavesFileAndReadsAsBefore) {
    ProfileFile ini(path);
    EXPECT_EQ("1", ini.ReadString("S", "k", Default));
    blockTemporaryFile();
    expectWriteError(path, [&] { ini.WriteString("S", "k", "2"); });
    EXPECT_EQ(before, tree.read("cfg.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(path + ".tmp")); // not ours to remove
    // The failed value is gone from memory too.
    EXPECT_EQ("1", ini.ReadString("S", "k", Default));

    // Once the way is free, the next write holds only itself.
    std::filesystem::remove(path + ".tmp");
    ini.WriteString("T", "n", "3");
    EXPECT_EQ("; keep me\n[S]\nk=1\n[T]\rj=2\r\nn=3\r\n", tree.read("cfg.ini"));
}

TEST_F(ProfileWriteFailure, BatchCommitLeavesFileWholeAndDropsTheBatch) {
    ProfileFile ini(path);
    ini.beginUpdate();
    ini.WriteString("S", "k", "2");
    for (int i = 0; i < 100; ++i)
        ini.WriteString("U", "key" + std::to_string(i), "value");
    blockTemporaryFile();
    expectWriteError(path, [&] { ini.commit(); });
    EXPECT_EQ(before, tree.read("cfg.ini"));
    EXPECT_EQ("1", ini.ReadString("S", "k", Default));
    EXPECT_EQ(Default, ini.ReadString("U", "key0", Default));

    // The batch is over: a write after the failure goes to disk at once.
    std::filesystem::remove(path + ".tmp");
    ini.WriteString("S", "k", "5");
    EXPECT_EQ("; keep me\n[S]\nk=5\r\n[T]\rj=2", tree.read("cfg.ini"));
}

TEST_F(ProfileWriteFailure, MissingFileStaysMissing) {
    const std::string missing = tree.path("new.ini");
    tree.mkdir("new.ini.tmp");
    ProfileFile ini(missing);
    expectWriteError(missing, [&] { ini.WriteString("S", "k", "1"); });
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ProfileWriteFailure, MissingFolder) {
    const std::string nowhere = tree.path("no/such/folder/cfg.ini");
    ProfileFile ini(nowhere);
    expectWriteError(nowhere, [&] { ini.WriteString("S", "k", "1"); });
    EXPECT_FALSE(std::filesystem::exists(tree.path("no")));
}

} // namespace
} // namespace tarnvik
