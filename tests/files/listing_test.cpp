// LISTFILES, the wildcard matcher, CHANGEDIR and CURRENTDIR.
#include "runtime/files/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/files/files_test_support.h"

namespace korvane {
namespace {

// A star takes any run, even an empty one, a question mark takes exactly one character, case is
// ignored and the whole name must be used up. The name "tune.wav.wav" needs the star to be tried
// again: stopping at the first ".wav" would leave four characters over.
TEST(Wildcard, Cases) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"?.wav", "a.wav", true},
        {"?.wav", "ab.wav", false},
        {"?wav", ".wav", false},
        {"*", ".hidden", true},
        {"*", "", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "acb", false},
        {"*.WAV", "a.wav", true},
        {"*.wav", "B.WAV", true},
        {"*.wav", "c.txt", false},
        {"*.wav", "x.wav.bak", false},
        {"*.wav", "tune.wav.wav", true},
        {"*a", "banana", true},
        {"**.txt", "a.txt", true},
        {"a", "ab", false},
        {"ab", "a", false},
        {"", "a", false},
        {"*?", "a", true},
        {"*?", "", false},
        {"x?z", "x.z", false},
        {"*.*", "noext", false},
        {"*ana*", "bananas", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
}

using InFolder = filestest::InFolderTest;

// The names of the current directory in the order the system lists them.
std::vector<std::string> systemOrder() {
    std::vector<std::string> names;
    DIR* d = ::opendir(".");
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

// The caller checks size(0) first, so that n stays within the array.
std::vector<std::string> contents(TextArray& a, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.emplace_back(a.element(i).c_text());
    return out;
}

using ListFiles = InFolder;

TEST_F(ListFiles, DirectoriesFirstThenMatchingFilesEachInSystemOrder) {
    filestest::writeFile("a.wav", "");
    filestest::writeFile("B.WAV", "");
    filestest::writeFile("c.txt", "");
    ::mkdir("music", 0755);
    ::mkdir("outside", 0755);
    ASSERT_EQ(::symlink("outside", "linked"), 0);            // a link to a directory counts as one
    ASSERT_EQ(::symlink("nowhere.wav", "dangling.wav"), 0);  // status unknown: a file

    TextArray names;
    double r = LISTFILES("*.wav", names);
    std::vector<std::string> dirs;
    std::vector<std::string> files;
    // The order of a directory is the file system's own, so the expected list is built from a
    // second reading of it, split into folders and files. The entries "." and ".." count as
    // folders.
    for (const std::string& n : systemOrder()) {
        if (n == "." || n == ".." || n == "music" || n == "outside" || n == "linked") {
            dirs.push_back(n);
        } else if (n != "c.txt") {
            files.push_back(n);
        }
    }
    // Five folders (".", "..", "music", "outside", "linked") and three files ("a.wav", "B.WAV",
    // "dangling.wav") pack to 327683.
    EXPECT_EQ(r, 65536.0 * 5 + 3);
    ASSERT_EQ(names.size(0), 8);
    std::vector<std::string> expected = dirs;
    expected.insert(expected.end(), files.begin(), files.end());
    EXPECT_EQ(contents(names, 8), expected);
}

TEST_F(ListFiles, EmptyPatternListsOnlyDirectories) {
    filestest::writeFile("a.wav", "");
    TextArray names;
    // The two are "." and "..", which are listed whatever the pattern is; "a.wav" is there to be
    // left out.
    EXPECT_EQ(LISTFILES("", names), 65536.0 * 2);
    EXPECT_EQ(names.size(0), 2);
}

// The count packs files + 65536 x folders: with 65,540 matching files the list
// stops at 65,535 so the packed count still says how many of each it holds.
TEST_F(ListFiles, CountsNeverCarryFilesIntoFolders) {
    for (int i = 0; i < 65540; ++i) {
        int fd = ::open(("f" + std::to_string(i) + ".wav").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << i;
        ::close(fd);
    }
    TextArray names;
    double n = LISTFILES("*.wav", names);
    // Without the stop, 65,540 files would add 65,536 + 4 and read as three folders and four
    // files.
    EXPECT_EQ(n, 65535 + 65536.0 * 2);  // "." and ".."
    ASSERT_EQ(names.size(0), 65537);
    // Either of the two dot entries may come first. The second character of the first name tells
    // which: a dot for "..", the closing zero for ".".
    EXPECT_EQ(std::string(names.element(0).c_text()) + "|" + names.element(1).c_text(),
              names.element(0).c_text()[1] == '.' ? "..|." : ".|..");
    // ASSERT rather than EXPECT, so a wrong list ends at its first bad name instead of printing
    // thousands of failures.
    for (int32_t i = 2; i < 65537; ++i) ASSERT_EQ(names.element(i).c_text()[0], 'f') << i;
}

TEST_F(ListFiles, UnreadableDirectoryGivesAnEmptyArray) {
    ::mkdir("gone", 0755);
    ASSERT_EQ(::chdir("gone"), 0);
    // The folder is removed by its full path while it is still the current directory.
    ASSERT_EQ(::rmdir((folder_ + "/gone").c_str()), 0);
    TextArray names;
    // Starting with three elements shows that the call itself shrinks the array to none.
    names.dimension(3);
    double r = LISTFILES("*", names);
    // A removed directory still opens on Linux but lists nothing.
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(names.size(0), 0);
}

using Navigation = InFolder;

TEST_F(Navigation, ChangeDirAndCurrentDir) {
    ::mkdir("music", 0755);
    EXPECT_EQ(std::string(CURRENTDIR().c_text()), folder_ + "/");
    EXPECT_EQ(CHANGEDIR("music"), 1.0);
    EXPECT_EQ(std::string(CURRENTDIR().c_text()), folder_ + "/music/");
    EXPECT_EQ(CHANGEDIR(".."), 1.0);
    EXPECT_EQ(std::string(CURRENTDIR().c_text()), folder_ + "/");
    EXPECT_EQ(CHANGEDIR("missing"), 0.0);
    EXPECT_EQ(CHANGEDIR(""), 0.0);
    // The two failed changes above must leave the current directory as it was.
    EXPECT_EQ(std::string(CURRENTDIR().c_text()), folder_ + "/");
    EXPECT_EQ(CHANGEDIR("/"), 1.0);
    // Other folders are reported with a slash added at the end; the root already is one and must
    // not become "//".
    EXPECT_STREQ(CURRENTDIR().c_text(), "/");
}

TEST_F(Navigation, LongPathsAreReportedWhole) {
    std::string path = folder_;
    std::string part(60, 'd');
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(::mkdir(part.c_str(), 0755), 0);
        ASSERT_EQ(CHANGEDIR(part.c_str()), 1.0);
        path += "/" + part;
    }
    // Six parts of 60 characters, each with its slash, add 366, so the path passes 259 however
    // short the test's folder is.
    ASSERT_GT(path.size(), 259u);
    EXPECT_EQ(std::string(CURRENTDIR().c_text()), path + "/");
}

}  // namespace
}  // namespace korvane
