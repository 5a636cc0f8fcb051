// The pathfinder example run headless by a button script: the beetle sets off, the
// goal moves with the stick, A draws a new map, Start ends the program. Each
// snapshot must equal its reference pixel for pixel (references are snapshots of a
// run that was looked at; to remake them, copy the shots this test keeps on failure).
#include <gtest/gtest.h>

#include <string>

#include "tests/examples/example_run.h"

namespace korvane {
namespace {

using testing::ExampleRun;

TEST(PathfinderExample, ScriptedRunShowsTheReferenceFrames) {
    ExampleRun run("pathfinder");
    ASSERT_FALSE(run.folder().empty());
    auto snap = [&](int tick, const char* name) {
        return std::to_string(tick) + " snap " + run.shot(name) + "\n";
    };
    const std::string script = snap(5, "start") + snap(40, "walking") +
                               "50 LEFT\n52 -\n54 UP\n56 -\n" + snap(70, "goal_moved") +
                               "80 A\n82 -\n" + snap(100, "new_map") + "110 START\n";
    const auto result =
        testing::runProcess(EXAMPLE_PROGRAM, {}, run.options(EXAMPLE_PROGRAM, script));
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("Init OK"), std::string::npos) << result.output;
    testing::expectReferenceShots(run, EXAMPLE_REFERENCE,
                                  {"start", "walking", "goal_moved", "new_map"});
}

}  // namespace
}  // namespace korvane
