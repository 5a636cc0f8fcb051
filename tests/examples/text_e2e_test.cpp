// The text example run by a button script: the story scrolls in its window in the
// yellow font from the container, faster after two presses up; R switches the
// window to the green font and then to the built-in one. Each snapshot must equal
// its reference.
#include <gtest/gtest.h>

#include <string>

#include "tests/examples/example_run.h"

namespace korvane {
namespace {

using testing::ExampleRun;

TEST(TextExample, TheStoryScrollsInItsWindowInEachFont) {
    ExampleRun run("text");
    ASSERT_FALSE(run.folder().empty());
    const std::string script = "5 snap " + run.shot("start") +
                               "\n30 UP\n31 -\n33 UP\n34 -\n"
                               "80 snap " +
                               run.shot("yellow") +
                               "\n90 R\n91 -\n"
                               "120 snap " +
                               run.shot("green") +
                               "\n130 R\n131 -\n"
                               "200 snap " +
                               run.shot("built_in") + "\n210 START\n";
    const auto result =
        testing::runProcess(EXAMPLE_PROGRAM, {}, run.options(EXAMPLE_PROGRAM, script));
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    testing::expectReferenceShots(run, EXAMPLE_REFERENCE, {"start", "yellow", "green", "built_in"});
}

}  // namespace
}  // namespace korvane
