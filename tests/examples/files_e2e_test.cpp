// The files example run twice from a folder of its own, as on the card. The first run
// scores twice and ends; the second starts with the count of starts at 2, the first
// run's last score and its two scores in the table, and puts its own score below
// them. Each snapshot must equal its reference, and the files hold what was shown.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/examples/example_run.h"

namespace korvane {
namespace {

using testing::ExampleRun;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FilesExample, TheSecondRunShowsWhatTheFirstSaved) {
    ExampleRun run("files");
    ASSERT_FALSE(run.folder().empty());
    const std::string program = run.folder() + "/card/files/files.gpe";
    testing::installProgram(EXAMPLE_PROGRAM, program);
    // The marker sweeps two steps a frame: the first run's presses score 60 and 68,
    // the second run's 32.
    const std::string first = "5 snap " + run.shot("first_start") + "\n37 A\n38 -\n" + "45 snap " +
                              run.shot("first_score") + "\n130 A\n131 -\n" + "140 snap " +
                              run.shot("first_table") + "\n150 START\n";
    const std::string second = "5 snap " + run.shot("second_start") + "\n60 A\n61 -\n" +
                               "70 snap " + run.shot("second_table") + "\n80 START\n";
    for (const std::string& script : {first, second}) {
        const auto result = testing::runProcess(program, {}, run.options(program, script));
        ASSERT_EQ(result.exitStatus, 0) << result.output;
    }
    testing::expectReferenceShots(
        run, EXAMPLE_REFERENCE,
        {"first_start", "first_score", "first_table", "second_start", "second_table"});
    const std::string folder = run.folder() + "/card/files/";
    EXPECT_EQ(readText(folder + "files.ini"), "[program]\r\nstarts=2\r\n[game]\r\nlast=32\r\n");
    EXPECT_EQ(readText(folder + "scores.dat"), "68 start 1\r\n60 start 1\r\n32 start 2\r\n");
}

}  // namespace
}  // namespace korvane
