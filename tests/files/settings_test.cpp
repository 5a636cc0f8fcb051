// The settings store: parsing, queries, changes and saving.
#include "runtime/files/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "runtime/files/resources.h"
#include "tests/files/files_test_support.h"
#include "tools/sbxpack/sbx_writer.h"

namespace korvane {
namespace {

using filestest::captured;

// Drives the settings store through its whole cycle: a file is parsed into sections, queried with
// GETSETTING, changed in memory with PUTSETTING, and written back when the store is closed or
// another file is opened. Tests therefore close or open before they compare the file's bytes, and
// often reopen it to see what the parser makes of the saved text. The store is shared by the whole
// process, so SetUp and TearDown both close it to keep one test's data out of the next. Later
// tests interrupt the save or check which file it replaces.
class Settings : public filestest::FolderTest {
  protected:
    void SetUp() override {
        closeSettings();
        createResourceContainers();
        FolderTest::SetUp();
    }
    void TearDown() override {
        // Closing may still write changes to a file in the test's folder, so it comes before the
        // base class's cleanup.
        closeSettings();
        destroyResourceContainers();
        FolderTest::TearDown();
    }
    void open(const std::string& name) {
        // OPENSETTINGS can replace its argument with the resolved path, so it gets a local copy
        // and the caller's name stays as given.
        RString file = name.c_str();
        captured([&] { OPENSETTINGS(file); });
    }
};

const char kSectioned[] = "a=1\n[Video]\nWidth = 320\n; note\n[empty]\n[Video]\nDepth=16\n";

TEST_F(Settings, SectionedExample) {
    // The size leaves out the literal's closing zero byte.
    std::vector<SettingsSection> s = parseSettings(kSectioned, sizeof kSectioned - 1);
    // [empty] has no entries and is dropped, while the two [Video] headers stay separate sections;
    // with the unnamed one that makes three.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].name, "");
    EXPECT_EQ(s[0].entries, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}}));
    EXPECT_EQ(s[1].name, "Video");
    EXPECT_EQ(s[1].entries, (std::vector<std::pair<std::string, std::string>>{{"Width", "320"}}));
    EXPECT_EQ(s[2].name, "Video");
    EXPECT_EQ(s[2].entries, (std::vector<std::pair<std::string, std::string>>{{"Depth", "16"}}));

    EXPECT_STREQ(GETSETTING("video", "WIDTH").c_text(), "NO_DATA");  // nothing loaded yet
    filestest::writeFile(path("s.ini"), kSectioned);
    open(path("s.ini"));
    EXPECT_STREQ(GETSETTING("video", "WIDTH").c_text(), "320");
    // The query stops at the first section named Video, which holds only Width, so Depth in the
    // second one is not found.
    EXPECT_STREQ(GETSETTING("Video", "Depth").c_text(), "NO_DATA");
    EXPECT_STREQ(GETSETTING("", "A").c_text(), "1");
    EXPECT_STREQ(GETSETTING("empty", "x").c_text(), "NO_DATA");
}

TEST_F(Settings, LineRules) {
    // Blanks around the key and before the value are dropped, but those after the value stay,
    // hence "3 ". A key ends at its first blank, and "my key=1" gives no entry because "=" does
    // not come next. An empty "[]" does not change the current section, so in "[x]", "[]", "t=1"
    // the entry lands in x.
    struct Case {
        std::string text;
        const char* section;
        const char* key;
        const char* value;  // nullptr: no entry at all
    } cases[] = {
        {"speed = 3 \n", "", "speed", "3 "},
        {"my key=1\n", "", "my", nullptr},
        {"key=\n", "", "key", nullptr},
        {"key\n", "", "key", nullptr},
        {"=x\n", "", "", "x"},
        {"  \tk\t=\t v w\r\n", "", "k", "v w"},
        {"[ textures ]\nt=1\n", "textures", "t", "1"},
        {"[textures]\nt=1\n", "textures", "t", "1"},
        {"[a b]\nt=1\n", "a", "t", "1"},
        {"[]\nt=1\n", "", "t", "1"},
        {"[x]\n[]\nt=1\n", "x", "t", "1"},
        {";t=1\n", "", "t", nullptr},
        {"t=1\x01\x02", "", "t", "1"},
        {"t=\x0c\n", "", "t", ""},  // control bytes alone: removed after the test for a value
        {std::string("t=a\0b\n", 6), "", "t", "a"},  // a line ends at a zero byte
    };
    for (const Case& c : cases) {
        std::vector<SettingsSection> s = parseSettings(c.text.data(), c.text.size());
        const std::string* found = nullptr;
        for (const auto& sec : s) {
            if (sec.name != c.section) continue;
            for (const auto& e : sec.entries) {
                // Names are compared exactly here, unlike in GETSETTING, and the search runs on,
                // so the last match wins.
                if (e.first == c.key) found = &e.second;
            }
        }
        // A null value means that no entry may exist, which differs from an entry with an empty
        // value.
        if (c.value == nullptr) {
            EXPECT_EQ(found, nullptr) << c.text;
        } else {
            ASSERT_NE(found, nullptr) << c.text;
            EXPECT_EQ(*found, c.value) << c.text;
        }
    }
}

TEST_F(Settings, ChangesAreSavedWhenAnotherFileIsOpened) {
    filestest::writeFile(path("s.ini"), kSectioned);
    open(path("s.ini"));
    PUTSETTING("New", "k", "v");
    PUTSETTING("Video", "Width", "");  // removes the entry
    PUTSETTING("", "a", "2");
    open(path("other.ini"));
    // The comment and [empty] are lost because only parsed entries are written. The first [Video]
    // lost its only entry but still gets a header.
    EXPECT_EQ(filestest::readFile(path("s.ini")),
              "[]\r\na=2\r\n[Video]\r\n[Video]\r\nDepth=16\r\n[New]\r\nk=v\r\n");
    open(path("s.ini"));
    EXPECT_STREQ(GETSETTING("", "a").c_text(), "2");
    // Found now, unlike before the save: the first [Video] has no entries, so reading drops it and
    // the one with Depth comes first.
    EXPECT_STREQ(GETSETTING("video", "depth").c_text(), "16");
    EXPECT_STREQ(GETSETTING("new", "K").c_text(), "v");
}

TEST_F(Settings, EmptyKeyRemovesTheSectionAndTheLastTakesItsPlace) {
    filestest::writeFile(path("s.ini"), "[A]\na=1\n[B]\nb=1\n[C]\nc=1\n");
    open(path("s.ini"));
    // Removing A from A, B, C moves C into the free place, which gives C, B.
    PUTSETTING("a", "", "");
    // Removing a section that does not exist changes nothing and adds nothing.
    PUTSETTING("missing", "", "");
    closeSettings();
    EXPECT_EQ(filestest::readFile(path("s.ini")), "[C]\r\nc=1\r\n[B]\r\nb=1\r\n");
}

TEST_F(Settings, MissingFileIsCreatedByTheFirstSave) {
    open(path("new.ini"));
    // Opening a missing file does not create it; the file appears with the save on closing.
    EXPECT_FALSE(filestest::exists(path("new.ini")));
    PUTSETTING("New", "k", "v");
    // An empty value removes an entry only if the key exists. Here it does not, so the entry is
    // added, and "empty=" is written although reading that line back would give no entry.
    PUTSETTING("New", "empty", "");  // appended although empty
    closeSettings();
    EXPECT_EQ(filestest::readFile(path("new.ini")), "[New]\r\nk=v\r\nempty=\r\n");
    EXPECT_STREQ(GETSETTING("New", "k").c_text(), "NO_DATA");  // released at exit
}

TEST_F(Settings, UnwritableFileIsReported) {
    open(path("no/such/dir/s.ini"));
    PUTSETTING("s", "k", "v");
    std::string out = captured([] { closeSettings(); });
    EXPECT_EQ(out, "can't write to file: " + path("no/such/dir/s.ini") + "\n");
}

// Names and values that would not read back as given are refused: the store
// and its file stay as they were, and the refusal is reported.
TEST_F(Settings, ValuesThatCannotReadBackAreRefused) {
    // This is already in the form a save writes, CR LF included, so the comparison below holds
    // even if closing rewrites the file.
    const std::string before = "[User]\r\nname=ann\r\n";
    filestest::writeFile(path("s.ini"), before);
    struct Case {
        std::string section, key, value;
    } cases[] = {
        {"User", "name", "x\r\nAdmin=1\r\n[Admin]\r\nlevel=99"},  // lines of its own
        {"User", "name", "x\nlevel=99"},
        {"User", "name", "x\rlevel"},
        {"User", "my key", "1"},  // read back as "my"
        {"User", "a=b", "1"},
        {"User", ";k", "1"},  // a comment
        {"User", "[k", "1"},  // a section header
        {"User", "k", " lead"},
        {"User", "k", "trail\x01"},
        {"User", "k", std::string(1022, 'v')},  // with "k=" and CR, longer than a line
        {"Use r", "k", "1"},
        {"U=", "k", "1"},
        {"Admin\r\n[x", "k", "1"},
    };
    for (const Case& c : cases) {
        // Every case starts from a freshly loaded file, so one case cannot affect the next.
        open(path("s.ini"));
        std::string out =
            captured([&] { PUTSETTING(c.section.c_str(), c.key.c_str(), c.value.c_str()); });
        EXPECT_EQ(out, "can't write to file: " + path("s.ini") + "\n") << c.key;
        EXPECT_STREQ(GETSETTING("User", "name").c_text(), "ann") << c.key;
        // Where the key is "name" the old value must still stand; the other keys must not have
        // been added.
        EXPECT_STREQ(GETSETTING(c.section.c_str(), c.key.c_str()).c_text(),
                     c.key == "name" ? "ann" : "NO_DATA")
            << c.key;
        closeSettings();
        EXPECT_EQ(filestest::readFile(path("s.ini")), before) << c.key;
    }
    // What does read back is kept: inner blanks, the longest line, "]" in a name.
    open(path("s.ini"));
    PUTSETTING("User", "k", "a b\t c ");
    // "L=", 1,021 letters and the CR make 1,024 bytes, the longest line that reads back. The
    // refused value above is one letter longer and makes 1,025.
    PUTSETTING("User", "L", std::string(1021, 'v').c_str());
    PUTSETTING("a]", "k", "1");
    closeSettings();
    open(path("s.ini"));
    EXPECT_STREQ(GETSETTING("User", "k").c_text(), "a b\t c ");
    EXPECT_EQ(std::string(GETSETTING("User", "L").c_text()), std::string(1021, 'v'));
    EXPECT_STREQ(GETSETTING("a]", "k").c_text(), "1");
}

// The unnamed section (entries before any header) is saved first, where its
// entries read back into it.
TEST_F(Settings, UnnamedSectionAddedLastReadsBackIntoItself) {
    filestest::writeFile(path("s.ini"), "[Video]\nWidth=320\n");
    open(path("s.ini"));
    // In memory this section comes after Video. Saved in that order, its "[]" header would not end
    // Video when read, and "top" would turn up there.
    PUTSETTING("", "top", "1");
    closeSettings();
    open(path("s.ini"));
    EXPECT_STREQ(GETSETTING("", "top").c_text(), "1");
    EXPECT_STREQ(GETSETTING("Video", "top").c_text(), "NO_DATA");
}

// The text a save of sixty long entries of one letter writes.
std::string settingsOf(char letter) {
    std::string text = "[S]\r\n";
    for (int i = 0; i < 60; ++i)
        text += "k" + std::to_string(i) + "=" + std::string(1000, letter) + "\r\n";
    return text;
}

// Uses the same keys in the same order as settingsOf(), so when [S] is the only section, a save
// writes exactly that function's text.
void putSettingsOf(char letter) {
    for (int i = 0; i < 60; ++i) {
        PUTSETTING("S", ("k" + std::to_string(i)).c_str(), std::string(1000, letter).c_str());
    }
}

TEST_F(Settings, FullDiskKeepsTheOldFileWhole) {
    // A 4,096-byte settings file, and a save that needs more than the disk has.
    std::string before = "[Game]\r\nLast=";
    // The header and "Last=" take 13 bytes and the line end 2, which leaves 4,081 letters to reach
    // 4,096.
    before += std::string(4096 - before.size() - 2, 'x') + "\r\n";
    filestest::writeFile(path("s.ini"), before);
    open(path("s.ini"));
    putSettingsOf('A');
    std::string out;
    {
        // 6,000 bytes would hold the old file but not the new text of over 60,000, so the save
        // fails partway. The limit covers only the closing and is lifted before the file is read.
        filestest::FileSizeLimit full(6000);
        out = captured([] { closeSettings(); });
    }
    EXPECT_EQ(out, "can't write to file: " + path("s.ini") + "\n");
    EXPECT_EQ(filestest::readFile(path("s.ini")), before);
}

TEST_F(Settings, KillDuringASaveKeepsAWholeFile) {
    filestest::writeFile(path("s.ini"), settingsOf('A'));
    filestest::killWhileSaving(
        [&] {
            // The loop runs until the process is killed. The file starts with A, so B goes first
            // and each save changes the content.
            for (int i = 0;; ++i) {
                open(path("s.ini"));
                putSettingsOf(i % 2 == 0 ? 'B' : 'A');
                closeSettings();
            }
        },
        [&] {
            std::string now = filestest::readFile(path("s.ini"));
            // Whenever the kill comes, the file must be entirely the old text or entirely the new
            // one, never cut short or mixed.
            ASSERT_TRUE(now == settingsOf('A') || now == settingsOf('B'))
                << now.size() << " bytes: " << now.substr(0, 40);
        },
        40);
}

// A settings file reached through a symbolic link is saved into the file the
// link names; the link stays a link.
TEST_F(Settings, SaveThroughALinkWritesItsTarget) {
    ::mkdir(path("real").c_str(), 0755);
    filestest::writeFile(path("real/s.ini"), "[A]\r\na=1\r\n");
    // A relative target is resolved from the link's own folder, not from the current directory.
    ASSERT_EQ(::symlink("real/s.ini", path("link.ini").c_str()), 0);
    open(path("link.ini"));
    PUTSETTING("A", "a", "2");
    closeSettings();
    struct stat st;
    // lstat describes the link itself; stat would follow it and could not tell whether a regular
    // file had taken its place.
    ASSERT_EQ(::lstat(path("link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(filestest::readFile(path("real/s.ini")), "[A]\r\na=2\r\n");
}

// A save replaces the file with one of the same permissions; a file the first
// save creates gets what any newly created file would.
TEST_F(Settings, SaveKeepsTheFilesPermissions) {
    filestest::writeFile(path("s.ini"), "[A]\r\na=1\r\n");
    ASSERT_EQ(::chmod(path("s.ini").c_str(), 0640), 0);
    open(path("s.ini"));
    PUTSETTING("A", "a", "2");
    closeSettings();
    struct stat st;
    ASSERT_EQ(::stat(path("s.ini").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // New files normally ask for 0666, and a mask of 027 takes that to 0640. The mask belongs to
    // the whole process, so it is restored before the next check can leave the test.
    const mode_t mask = ::umask(027);
    open(path("new.ini"));
    PUTSETTING("A", "a", "1");
    closeSettings();
    ::umask(mask);
    ASSERT_EQ(::stat(path("new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Settings, FileFromTheContainerIsSavedUnderTheGivenName) {
    std::string name = "cfg" + std::to_string(::getpid()) + ".ini";
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(
        sbx::buildContainer({{name, filestest::bytesOf("[S]\nk=packed\n")}}, false, 0, bytes));
    filestest::writeFile(path("res.sbx"), bytes);
    USERESOURCES(path("res.sbx").c_str(), "");
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    // The name is relative, so the save goes to the current directory; moving into the test's
    // folder keeps it there. The old directory is restored at the end because the whole process
    // shares it.
    ASSERT_EQ(::chdir(folder_.c_str()), 0);
    // open() is not used here because the test needs to see the path that OPENSETTINGS writes
    // back.
    RString file = name.c_str();
    captured([&] { OPENSETTINGS(file); });
    // The resolved path: the extraction under /tmp.
    EXPECT_EQ(std::string(file.c_text()).substr(0, 5), "/tmp/");
    EXPECT_NE(std::string(file.c_text()).find("/sbx"), std::string::npos);
    EXPECT_STREQ(GETSETTING("s", "k").c_text(), "packed");
    PUTSETTING("S", "k", "changed");
    closeSettings();
    // The save goes to the name first given, not to the extracted copy whose path came back.
    EXPECT_EQ(filestest::readFile(path(name)), "[S]\r\nk=changed\r\n");
    ASSERT_EQ(::chdir(here), 0);
}

}  // namespace
}  // namespace korvane
