// The pathfinder example run headless by a button script: the beetle sets off, the
// goal moves with the stick, A draws a new map, Start ends the program. Each
// snapshot must equal its reference pixel for pixel (references are snapshots of a
// run that was looked at; to remake them, copy the shots this test keeps on failure).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/graphics/image_bitmap.h"
#include "tests/support/run_process.h"

namespace korvane {
namespace {

using testing::ProcessOptions;
using testing::runProcess;

const char* const kShots[] = {"start", "walking", "goal_moved", "new_map"};

TEST(PathfinderExample, ScriptedRunShowsTheReferenceFrames) {
    const std::string folder = testing::makeTempFolder("pathfinder");
    ASSERT_FALSE(folder.empty());
    const std::string script = folder + "/input.txt";
    auto snap = [&](int tick, const char* name) {
        return std::to_string(tick) + " snap " + folder + "/" + name + ".png\n";
    };
    {
        const std::string text = snap(2, "start") + snap(40, "walking") +
                                 "50 LEFT\n52 -\n54 UP\n56 -\n" + snap(70, "goal_moved") +
                                 "80 A\n82 -\n" + snap(100, "new_map") + "110 START\n";
        FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    ProcessOptions options;
    options.setEnv = testing::headlessEnv(folder);
    options.setEnv["GP2X_INPUT"] = script;
    options.setEnv["_"] = PATHFINDER_PROGRAM;
    // Its polygons go through a software GL renderer: an emulated or slow machine takes
    // about a minute for these 110 frames; the test's own time-out is 300 seconds.
    options.timeoutSeconds = 240;
    const auto result = runProcess(PATHFINDER_PROGRAM, {PATHFINDER_PROGRAM}, options);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("Init OK"), std::string::npos) << result.output;

    bool same = true;
    for (const char* name : kShots) {
        SCOPED_TRACE(name);
        RgbaBitmap shot, reference;
        ASSERT_TRUE(decodePng(shot, (folder + "/" + name + ".png").c_str(), kNoColourKey));
        ASSERT_TRUE(decodePng(reference,
                              (std::string(PATHFINDER_REFERENCE) + "/" + name + ".png").c_str(),
                              kNoColourKey));
        ASSERT_EQ(shot.width, reference.width);
        ASSERT_EQ(shot.height, reference.height);
        int differing = 0;
        for (size_t i = 0; i < shot.data.size(); i += 4)
            differing += shot.data[i] != reference.data[i] ||
                         shot.data[i + 1] != reference.data[i + 1] ||
                         shot.data[i + 2] != reference.data[i + 2];
        EXPECT_EQ(differing, 0) << "pixels differ from the reference";
        same = same && differing == 0;
    }
    if (same)
        testing::removeTree(folder);
    else
        ADD_FAILURE() << "the run's snapshots are kept in " << folder;
}

}  // namespace
}  // namespace korvane
