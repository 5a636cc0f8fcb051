// Video start-up seen from outside: the real process, its output and exit status.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/graphics/image_bitmap.h"
#include "tests/support/process_fixture.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using korvane::testing::ProcessOptions;
using korvane::testing::ProcessResult;
using korvane::testing::runProcess;

namespace {

class VideoProcess : public korvane::testing::ProcessFixture {
  protected:
    VideoProcess() : ProcessFixture("video", VIDEO_PROBE) {}

    ProcessResult run(const std::map<std::string, std::string>& extra = {}) {
        ProcessOptions options = headlessOptions();
        // An entry in extra replaces a headless setting of the same name; the other settings stay
        // as the fixture gives them.
        for (const auto& [k, v] : extra) options.setEnv[k] = v;
        return runProcess(program_, {}, options);
    }
    std::string writeScript(const std::string& text) {
        const std::string path = folder_ + "/input.txt";
        // The unnamed stream is closed at the end of this statement, so the script is complete on
        // disk before a process is started with it. A second call in the same test overwrites the
        // first script.
        std::ofstream(path) << text;
        return path;
    }
};

void expectInOrder(const std::string& output, std::initializer_list<const char*> parts) {
    size_t at = 0;
    for (const char* part : parts) {
        const size_t found = output.find(part, at);
        // A failure here leaves this helper but not the test that called it.
        ASSERT_NE(found, std::string::npos) << "missing \"" << part << "\" in:\n" << output;
        // Going on from one character past the start of the match keeps the order and makes a
        // repeated part need a second occurrence, though neighbouring parts may still overlap.
        at = found + 1;
    }
}

TEST_F(VideoProcess, StartUpShowsItsProgressAndCleansUpAtExit) {
    ProcessResult r = run();
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    expectInOrder(r.output, {"Got /dev/mem at ", "Got blitter at: ", "dummy blit\n", "clear bb\n",
                             "BackBuffer is ", " (virtual)\n", "Extensions\n", "Init OK\n",
                             "shutdown\n", "Cleaning up..."});
}

TEST_F(VideoProcess, MissingMmuModuleEndsWithStatus42) {
    ProcessResult r = run({{"GP2X_NO_MMUHACK", "1"}});
    EXPECT_EQ(r.exitStatus, 42) << r.output;
    EXPECT_NE(r.output.find("MMU hack failed\n"), std::string::npos) << r.output;
    // The module is checked before upper memory is mapped, so the mapping must not have been
    // announced by the time the process ends.
    EXPECT_EQ(r.output.find("Got /dev/mem"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Init OK"), std::string::npos) << r.output;
}

TEST_F(VideoProcess, MalformedScriptStopsTheRunBeforeStartUp) {
    const std::string script = writeScript("# demo\n1 A\n2 JUMP\n");
    ProcessResult r = run({{"GP2X_INPUT", script}});
    EXPECT_NE(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("line 3"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("JUMP"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Got /dev/mem"), std::string::npos) << r.output;
}

// The frame shown after start-up's "Loading...", taken by the input script at the
// second flip, against the reference picture. The text is placed from the
// requested 640 x 480 screen, so on the 320 x 240 display only its top-left part
// shows, in the bottom-right corner.
TEST_F(VideoProcess, StartUpFrameMatchesTheReference) {
    const std::string shot = folder_ + "/loading.png";
    const std::string script = writeScript("# the frame of \"Loading...\"\n2 snap " + shot + "\n");
    ProcessResult r = run({{"GP2X_INPUT", script}, {"PROBE_FRAMES", "1"}});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    korvane::RgbaBitmap actual, reference;
    ASSERT_TRUE(korvane::decodePng(actual, shot.c_str(), korvane::kNoColourKey)) << r.output;
    ASSERT_TRUE(korvane::decodePng(reference, REFERENCE_FOLDER "/startup_loading.png",
                                   korvane::kNoColourKey));
    // The sizes must agree before the loop runs, because it reads the reference at the coordinates
    // of the actual picture.
    ASSERT_EQ(actual.width, reference.width);
    ASSERT_EQ(actual.height, reference.height);
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (std::memcmp(actual.pixel(x, y), reference.pixel(x, y), 4) != 0) {
                // The count is still 0 at the first mismatch alone, so the position kept is the
                // topmost one and, within that row, the leftmost. Both coordinates stay -1 when
                // the pictures agree.
                if (differing++ == 0) firstX = x, firstY = y;
            }
    EXPECT_EQ(differing, 0) << "first difference at " << firstX << "," << firstY;
}

}  // namespace
