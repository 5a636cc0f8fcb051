// The settings store: parsing, queries, changes and saving.
#include "runtime/files/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "runtime/files/resources.h"
#include "tests/files/files_test_support.h"
#include "tools/sbxpack/sbx_writer.h"

namespace korvane {
namespace {

using filestest::captured;

class Settings : public filestest::FolderTest {
  protected:
    void SetUp() override {
        closeSettings();
        createResourceContainers();
        FolderTest::SetUp();
    }
    void TearDown() override {
        closeSettings();
        destroyResourceContainers();
        FolderTest::TearDown();
    }
    void open(const std::string& name) {
        RString file = name.c_str();
        captured([&] { OPENSETTINGS(file); });
    }
};

const char kSectioned[] = "a=1\n[Video]\nWidth = 320\n; note\n[empty]\n[Video]\nDepth=16\n";

TEST_F(Settings, SectionedExample) {
    std::vector<SettingsSection> s = parseSettings(kSectioned, sizeof kSectioned - 1);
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
    EXPECT_STREQ(GETSETTING("Video", "Depth").c_text(), "NO_DATA");
    EXPECT_STREQ(GETSETTING("", "A").c_text(), "1");
    EXPECT_STREQ(GETSETTING("empty", "x").c_text(), "NO_DATA");
}

TEST_F(Settings, LineRules) {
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
                if (e.first == c.key) found = &e.second;
            }
        }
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
    EXPECT_EQ(filestest::readFile(path("s.ini")),
              "[]\r\na=2\r\n[Video]\r\n[Video]\r\nDepth=16\r\n[New]\r\nk=v\r\n");
    open(path("s.ini"));
    EXPECT_STREQ(GETSETTING("", "a").c_text(), "2");
    EXPECT_STREQ(GETSETTING("video", "depth").c_text(), "16");
    EXPECT_STREQ(GETSETTING("new", "K").c_text(), "v");
}

TEST_F(Settings, EmptyKeyRemovesTheSectionAndTheLastTakesItsPlace) {
    filestest::writeFile(path("s.ini"), "[A]\na=1\n[B]\nb=1\n[C]\nc=1\n");
    open(path("s.ini"));
    PUTSETTING("a", "", "");
    PUTSETTING("missing", "", "");
    closeSettings();
    EXPECT_EQ(filestest::readFile(path("s.ini")), "[C]\r\nc=1\r\n[B]\r\nb=1\r\n");
}

TEST_F(Settings, MissingFileIsCreatedByTheFirstSave) {
    open(path("new.ini"));
    EXPECT_FALSE(filestest::exists(path("new.ini")));
    PUTSETTING("New", "k", "v");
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

TEST_F(Settings, FileFromTheContainerIsSavedUnderTheGivenName) {
    std::string name = "cfg" + std::to_string(::getpid()) + ".ini";
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(
        sbx::buildContainer({{name, filestest::bytesOf("[S]\nk=packed\n")}}, false, 0, bytes));
    filestest::writeFile(path("res.sbx"), bytes);
    USERESOURCES(path("res.sbx").c_str(), "");
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(folder_.c_str()), 0);
    RString file = name.c_str();
    captured([&] { OPENSETTINGS(file); });
    EXPECT_EQ(std::string(file.c_text()).substr(0, 8), "/tmp/sbx");  // the resolved path
    EXPECT_STREQ(GETSETTING("s", "k").c_text(), "packed");
    PUTSETTING("S", "k", "changed");
    closeSettings();
    EXPECT_EQ(filestest::readFile(path(name)), "[S]\r\nk=changed\r\n");
    ASSERT_EQ(::chdir(here), 0);
}

}  // namespace
}  // namespace korvane
