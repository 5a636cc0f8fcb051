// RUNSHELL, SYSTEMQUERY and the movie commands.
#include "runtime/files/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>

#include "platform/seam/i2c.h"
#include "platform/seam/paths.h"
#include "runtime/core/runtime_state.h"
#include "runtime/files/signal_cleanup.h"
#include "runtime/graphics/engine.h"
#include "tests/files/files_test_support.h"
#include "tests/support/run_process.h"

namespace korvane {
namespace {

using filestest::captured;

// The virtual console's device folder for this process, set before the first
// device access (the identifier test makes it) and removed at exit.
const std::string& deviceFolder() {
    static const std::string folder = [] {
        std::string f = filestest::makeFolder();
        ::setenv("GP2X_ROOT", f.c_str(), 1);
        return f;
    }();
    // Registered once the folder is made, so it runs while the folder's name still lives.
    static const bool removedAtExit = std::atexit([] { testing::removeTree(deviceFolder()); }) == 0;
    (void)removedAtExit;
    return folder;
}

TEST(RunShell, StatusesOfTheShell) {
    struct Case {
        const char* command;
        double wait;
        double status;
    } cases[] = {
        {"true", 1, 0},
        {"false", 1, 256},
        {"exit 3", 1, 768},
        {"exit 3", 0, 0},  // in the background: the shell itself ends well at once
    };
    for (const Case& c : cases) {
        double status = -99;
        RString command = c.command;
        EXPECT_EQ(RUNSHELL(command, c.wait, status), 1.0);
        EXPECT_EQ(status, c.status) << c.command << " wait " << c.wait;
    }
}

TEST(RunShell, WithoutWaitingTheCallersTextGainsTheAmpersand) {
    struct Case {
        double wait;
        const char* after;
    } cases[] = {
        {0, "true &"},
        {0.9, "true &"},  // the wait is truncated: 0.9 does not wait
        {1, "true"},
        {-3, "true"},
    };
    for (const Case& c : cases) {
        RString command = "true";
        double status = -99;
        RUNSHELL(command, c.wait, status);
        EXPECT_STREQ(command.c_text(), c.after) << "wait " << c.wait;
    }
}

TEST(RunShell, WithoutWaitingTheCommandRunsInTheBackground) {
    std::string folder = filestest::makeFolder();
    std::string mark = folder + "/mark";
    double status = -1;
    // The command waits for a file that only appears after RUNSHELL returned.
    // " &" goes behind the whole text, so the text is one command.
    std::string command =
        "(while [ ! -e " + folder + "/go ]; do sleep 0.05; done; touch " + mark + ")";
    RString text = command.c_str();
    RUNSHELL(text, 0, status);
    EXPECT_EQ(status, 0.0);
    EXPECT_FALSE(filestest::exists(mark));
    filestest::writeFile(folder + "/go", "");
    for (int i = 0; i < 400 && !filestest::exists(mark); ++i) ::usleep(25000);
    EXPECT_TRUE(filestest::exists(mark));
    testing::removeTree(folder);
}

TEST(RunShell, ScreenModeFlagComesBackAsItWas) {
    auto* engine = new OpenGLZazorade();
    runtimeState().engine = engine;
    for (uint8_t before : {1, 0}) {
        engine->screenMode = before;
        double status = -1;
        RString command = "true";
        RUNSHELL(command, 1, status);
        EXPECT_EQ(engine->screenMode, before);
    }
    runtimeState().engine = nullptr;
    delete engine;
}

// The runtime's own writes fail past the file size limit rather than end it; a
// command the shell starts is ended by the limit as it would be anywhere else.
TEST(RunShell, CommandsGetTheDefaultFileSizeLimitAction) {
    files::failWritesPastSizeLimit();
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_DFL);
    std::string folder = filestest::makeFolder();
    double status = -1;
    RString command = ("ulimit -f 1; head -c 4096 /dev/zero > " + folder + "/big").c_str();
    RUNSHELL(command, 1, status);
    const int result = static_cast<int>(status);
    ASSERT_TRUE(WIFEXITED(result)) << result;
    EXPECT_EQ(WEXITSTATUS(result), 128 + SIGXFSZ);
    testing::removeTree(folder);
}

TEST(SystemQuery, Keys) {
    struct Case {
        const char* key;
        const char* upper;
        const char* answer;
    } cases[] = {
        {"", "", "LINUX"},
        {"Device", "DEVICE", "GP2X"},
        {"x", "X", "NO_DATA"},
        {"linux", "LINUX", "NO_DATA"},
    };
    for (const Case& c : cases) {
        RString key = c.key;
        EXPECT_STREQ(SYSTEMQUERY(key).c_text(), c.answer) << c.key;
        EXPECT_STREQ(key.c_text(), c.upper);
    }
    RString key = "time";
    std::string answer = SYSTEMQUERY(key).c_text();
    EXPECT_STREQ(key.c_text(), "TIME");
    EXPECT_TRUE(std::regex_match(
        answer, std::regex(R"(20\d\d-[1-9]\d?-[1-9]\d? [1-9]?\d:[1-9]?\d:[1-9]?\d)")))
        << answer;
}

TEST(SystemQuery, IdentifierComesFromTheSerialMemory) {
    std::string bus = deviceFolder() + "/dev/i2c-0";
    ::mkdir((deviceFolder() + "/dev").c_str(), 0755);
    ::unlink(bus.c_str());
    ::rmdir(bus.c_str());
    RString key = "id";
    std::string ours = SYSTEMQUERY(key).c_text();
    EXPECT_FALSE(ours.empty());
    EXPECT_STREQ(key.c_text(), "ID");

    // 24 bytes at most, up to the first zero byte.
    filestest::writeFile(bus, std::string("0123456789abcdefghijklmnopqrstuvwxyz"));
    EXPECT_STREQ(SYSTEMQUERY(key).c_text(), "0123456789abcdefghijklmn");
    filestest::writeFile(bus, std::string("GP2X-F100\0tail", 14));
    EXPECT_STREQ(SYSTEMQUERY(key).c_text(), "GP2X-F100");

    // The bus answers at the memory's address only.
    seam::I2cBus* i2c = seam::i2cOpen(seam::kI2cDevice);
    ASSERT_NE(i2c, nullptr);
    uint8_t b = 0;
    seam::I2cMessage elsewhere{0x51, true, 1, &b};
    EXPECT_FALSE(seam::i2cTransfer(i2c, &elsewhere, 1));
    uint8_t address[2] = {0x00, 0x20};
    seam::I2cMessage at{0x50, false, 2, address};
    seam::I2cMessage read{0x50, true, 1, &b};
    seam::I2cMessage both[2] = {at, read};
    EXPECT_TRUE(seam::i2cTransfer(i2c, both, 2));
    EXPECT_EQ(b, 'G');
    seam::i2cClose(i2c);

    // A bus that cannot be opened gives the empty text.
    ::unlink(bus.c_str());
    ASSERT_EQ(::mkdir(bus.c_str(), 0755), 0);
    EXPECT_STREQ(SYSTEMQUERY(key).c_text(), "");
    ::rmdir(bus.c_str());
}

TEST(Movies, EachPrintsItsLine) {
    std::string out = captured([] {
        PLAYMOVIE("intro.avi");
        LOOPMOVIE("intro.avi");
        HALTMOVIE();
    });
    EXPECT_EQ(out,
              "PLAYMOVIE + LOOPMOVIE only on Win32\n"
              "PLAYMOVIE + LOOPMOVIE only on Win32\n"
              "PLAYMOVIE + LOOPMOVIE only on Win32\n");
}

}  // namespace
}  // namespace korvane
