// The sprites example run by a button script: the ball starts clear of the ring,
// touches its body (the ring turns red), then rests in its transparent hole (clear
// again), then touches the far side. Each snapshot must equal its reference.
#include <gtest/gtest.h>

#include <string>

#include "tests/examples/example_run.h"

namespace korvane {
namespace {

using testing::ExampleRun;

TEST(SpritesExample, TheRingIsTouchedByItsBodyAndNotByItsHole) {
    ExampleRun run("sprites");
    ASSERT_FALSE(run.folder().empty());
    // The ball moves 2 pixels a frame from x = 40; the ring's body spans x 112 to 207
    // with the hole from 134 to 185 across the ball's row.
    const std::string script = "5 snap " + run.shot("start") + "\n10 RIGHT\n" + "40 snap " +
                               run.shot("touching") + "\n" + "60 snap " + run.shot("in_hole") +
                               "\n" + "80 snap " + run.shot("far_side") + "\n90 START\n";
    const auto result =
        testing::runProcess(EXAMPLE_PROGRAM, {}, run.options(EXAMPLE_PROGRAM, script));
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    testing::expectReferenceShots(run, EXAMPLE_REFERENCE,
                                  {"start", "touching", "in_hole", "far_side"});
}

}  // namespace
}  // namespace korvane
