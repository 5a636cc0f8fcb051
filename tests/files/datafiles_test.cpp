// Line-indexed data files.
#include "runtime/files/datafiles.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/files/resources.h"
#include "tests/files/files_test_support.h"

namespace korvane {
namespace {

using filestest::captured;

class DataFiles : public filestest::FolderTest {
  protected:
    void SetUp() override {
        closeDataFile();
        createResourceContainers();
        FolderTest::SetUp();
    }
    void TearDown() override {
        closeDataFile();
        destroyResourceContainers();
        FolderTest::TearDown();
    }
    RString path(const std::string& name) const { return FolderTest::path(name).c_str(); }
};

TEST_F(DataFiles, ReadsLinesByIndex) {
    filestest::writeFile(path("d.txt").c_text(), "10\r\nhello\n\n");
    EXPECT_STREQ(READDATALINE(path("d.txt"), 1).c_text(), "hello");
    EXPECT_STREQ(READDATALINE(path("d.txt"), 1.9).c_text(), "hello");
    EXPECT_STREQ(READDATALINE(path("d.txt"), 2).c_text(), "NO_DATA");
    EXPECT_STREQ(READDATALINE(path("d.txt"), 200).c_text(), "NO_DATA");
    EXPECT_STREQ(READDATALINE(path("d.txt"), -1).c_text(), "NO_DATA");
    EXPECT_EQ(READDATANUMBER(path("d.txt"), 0), 10.0);
}

// A line reads as a text: it ends at its first zero byte, and what is left of
// it loses its trailing control bytes like any other line.
TEST_F(DataFiles, ALineEndsAtItsFirstZeroByte) {
    filestest::writeFile(path("z.dat").c_text(),
                         std::string("\0after\r\nok\x01\0tail\nab\0cd\n", 23));
    EXPECT_STREQ(READDATALINE(path("z.dat"), 0).c_text(), "NO_DATA");
    EXPECT_STREQ(READDATALINE(path("z.dat"), 1).c_text(), "ok");
    EXPECT_STREQ(READDATALINE(path("z.dat"), 2).c_text(), "ab");
}

TEST_F(DataFiles, MissingFileGivesNoFileOnceThenNoData) {
    std::string out = captured([&] {
        EXPECT_STREQ(READDATALINE(path("none.dat"), 0).c_text(), "NO_FILE");
        EXPECT_STREQ(READDATALINE(path("none.dat"), 0).c_text(), "NO_DATA");
        EXPECT_EQ(READDATANUMBER(path("none.dat"), 3), 0.0);
    });
    EXPECT_NE(out.find("fopen_case - bailing out"), std::string::npos) << out;
}

TEST_F(DataFiles, WritingANewFileCreatesItWithCrLfLines) {
    WRITEDATALINE(path("score.dat"), 5, "top");
    WRITEDATANUMBER(path("score.dat"), 2, 0.5);
    WRITEDATALINE(path("score.dat"), 256, "ignored");
    EXPECT_FALSE(filestest::exists(path("score.dat").c_text()));
    closeDataFile();
    EXPECT_EQ(filestest::readFile(path("score.dat").c_text()), "\r\n\r\n.5\r\n\r\n\r\ntop\r\n");
}

TEST_F(DataFiles, NamingAnotherFileSavesTheHeldOneAndCaseCounts) {
    filestest::writeFile(path("a.dat").c_text(), "lower\n");
    filestest::writeFile(path("A.DAT").c_text(), "UPPER\n");
    WRITEDATALINE(path("a.dat"), 1, "added");
    EXPECT_STREQ(READDATALINE(path("A.DAT"), 0).c_text(), "UPPER");
    EXPECT_EQ(filestest::readFile(path("a.dat").c_text()), "lower\r\nadded\r\n");
    // Index 256 leaves the held file alone.
    EXPECT_STREQ(READDATALINE(path("a.dat"), 256).c_text(), "NO_DATA");
    WRITEDATALINE(path("A.DAT"), 0, "changed");
    EXPECT_STREQ(READDATALINE(path("a.dat"), 1).c_text(), "added");
    EXPECT_EQ(filestest::readFile(path("A.DAT").c_text()), "changed\r\n");
}

// The longest line the reader takes back whole (1023 bytes and its CR) is written;
// a longer one is refused, as a line break is, and nothing changes.
TEST_F(DataFiles, LongLinesAndTheLineLimit) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += std::to_string(i) + "\n";
    filestest::writeFile(path("many.dat").c_text(), text);
    EXPECT_STREQ(READDATALINE(path("many.dat"), 255).c_text(), "255");
    std::string longest(1023, 'w');
    for (size_t extra : {1, 1000}) {
        std::string out = captured([&] {
            WRITEDATALINE(path("many.dat"), 0, (longest + std::string(extra, 'o')).c_str());
        });
        EXPECT_EQ(out, "can't write to file: " + std::string(path("many.dat").c_text()) + "\n");
        EXPECT_STREQ(READDATALINE(path("many.dat"), 0).c_text(), "0");
    }
    WRITEDATALINE(path("many.dat"), 1, longest.c_str());
    WRITEDATALINE(path("many.dat"), 2, "next");
    closeDataFile();
    EXPECT_STREQ(READDATALINE(path("many.dat"), 0).c_text(), "0");
    EXPECT_STREQ(READDATALINE(path("many.dat"), 1).c_text(), longest.c_str());
    EXPECT_STREQ(READDATALINE(path("many.dat"), 2).c_text(), "next");
    EXPECT_STREQ(READDATALINE(path("many.dat"), 3).c_text(), "3");

    std::string lines[kDataLines];
    std::string twoPieces = std::string(1500, 'p') + "\nq\n";
    EXPECT_EQ(splitDataLines(twoPieces.data(), twoPieces.size(), lines), 3);
    EXPECT_EQ(lines[0].size(), 1024u);
    EXPECT_EQ(lines[1].size(), 476u);
    EXPECT_EQ(lines[2], "q");
}

// A line holding a line break would move every later line: it is refused and
// the file stays as it was.
TEST_F(DataFiles, LineBreaksInALineAreRefused) {
    filestest::writeFile(path("d.dat").c_text(), "one\r\ntwo\r\nthree\r\n");
    for (const char* text : {"x\ny", "x\r\ny", "x\ry", "\n"}) {
        std::string out = captured([&] { WRITEDATALINE(path("d.dat"), 0, text); });
        EXPECT_EQ(out, "can't write to file: " + std::string(path("d.dat").c_text()) + "\n");
        EXPECT_STREQ(READDATALINE(path("d.dat"), 0).c_text(), "one");
        closeDataFile();
        EXPECT_EQ(filestest::readFile(path("d.dat").c_text()), "one\r\ntwo\r\nthree\r\n");
    }
}

// The text a save of 200 long lines of one letter writes.
std::string linesOf(char letter) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += std::string(500, letter) + "\r\n";
    return text;
}

void writeLinesOf(const RString& file, char letter) {
    for (int i = 0; i < 200; ++i) WRITEDATALINE(file, i, std::string(500, letter).c_str());
}

// On a full disk the old file stays whole, and the table that could not be
// saved is kept: another file is read beside it, writes to another file are
// refused, and the table is saved once the disk has room.
TEST_F(DataFiles, FullDiskKeepsTheOldFileAndTheTable) {
    filestest::writeFile(path("d.dat").c_text(), linesOf('A'));
    filestest::writeFile(path("other.dat").c_text(), "elsewhere\r\n");
    writeLinesOf(path("d.dat"), 'B');
    {
        filestest::FileSizeLimit full(50000);
        std::string out = captured([&] {
            EXPECT_STREQ(READDATALINE(path("other.dat"), 0).c_text(), "elsewhere");
            WRITEDATALINE(path("other.dat"), 0, "lost");
        });
        EXPECT_NE(out.find("can't write to file: " + std::string(path("d.dat").c_text())),
                  std::string::npos)
            << out;
        EXPECT_EQ(filestest::readFile(path("d.dat").c_text()), linesOf('A'));
        EXPECT_EQ(std::string(READDATALINE(path("d.dat"), 199).c_text()), std::string(500, 'B'));
    }
    EXPECT_EQ(filestest::readFile(path("other.dat").c_text()), "elsewhere\r\n");
    closeDataFile();
    EXPECT_EQ(filestest::readFile(path("d.dat").c_text()), linesOf('B'));
}

TEST_F(DataFiles, KillDuringASaveKeepsAWholeFile) {
    filestest::writeFile(path("d.dat").c_text(), linesOf('A'));
    filestest::killWhileSaving(
        [&] {
            for (int i = 0;; ++i) {
                writeLinesOf(path("d.dat"), i % 2 == 0 ? 'B' : 'A');
                closeDataFile();
            }
        },
        [&] {
            std::string now = filestest::readFile(path("d.dat").c_text());
            ASSERT_TRUE(now == linesOf('A') || now == linesOf('B'))
                << now.size() << " bytes: " << now.substr(0, 40);
        },
        40);
}

TEST_F(DataFiles, UnwritableFileIsReported) {
    captured([&] { WRITEDATALINE(path("no/dir/x.dat"), 0, "v"); });
    std::string out = captured([] { closeDataFile(); });
    EXPECT_EQ(out, "can't write to file: " + std::string(path("no/dir/x.dat").c_text()) + "\n");
}

}  // namespace
}  // namespace korvane
