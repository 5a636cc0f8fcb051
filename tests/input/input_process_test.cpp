// The buttons seen from outside: the quit combination ends the real process
// through the end path, and a scripted headless run is the same every time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/process_fixture.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using korvane::testing::ProcessOptions;
using korvane::testing::ProcessResult;
using korvane::testing::runProcess;

namespace {

class InputProcess : public korvane::testing::ProcessFixture {
  protected:
    InputProcess() : ProcessFixture("input") {}

    ProcessResult run(const std::string& action, const std::string& script) {
        const std::string scriptPath = folder_ + "/script-" + std::to_string(runs_++) + ".txt";
        std::ofstream(scriptPath) << script;
        ProcessOptions options = headlessOptions();
        options.setEnv["GP2X_INPUT"] = scriptPath;
        return runProcess(INPUT_PROBE, {action}, options);
    }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    int runs_ = 0;
};

TEST_F(InputProcess, QuitCombinationEndsTheProgramThroughTheEndPath) {
    ProcessResult r = run("quit", "0 -\n10 VOLUP\n12 VOLUP+VOLDOWN\n");
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output.find("loop finished"), std::string::npos) << r.output;
    const size_t lastFrame = r.output.rfind("frame ");
    const size_t shutdown = r.output.find("shutdown\n");
    ASSERT_NE(lastFrame, std::string::npos) << r.output;
    ASSERT_NE(shutdown, std::string::npos) << r.output;
    EXPECT_LT(lastFrame, shutdown);
    EXPECT_NE(r.output.find("exit\n", shutdown), std::string::npos) << "no menu program: exit";
    // Volume Up alone (ticks 10 and 11) did not end it; both buttons did, within a frame.
    const int frames = std::stoi(r.output.substr(lastFrame + 6));
    EXPECT_GE(frames, 8);
    EXPECT_LE(frames, 12);
}

TEST_F(InputProcess, QuitCombinationSwitchedOffLetsTheProgramRun) {
    ProcessResult r = run("quit-off", "0 -\n10 VOLUP+VOLDOWN\n");
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    const size_t finished = r.output.find("loop finished\n");
    ASSERT_NE(finished, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("frame 120\n"), std::string::npos);
    EXPECT_LT(finished, r.output.find("shutdown\n"));
}

TEST_F(InputProcess, ScriptedHeadlessRunGivesTheSameSnapshotsEveryTime) {
    auto script = [&](const std::string& tag) {
        return "0 -\n"
               "4 RIGHT\n"
               "8 snap " +
               folder_ + "/" + tag +
               "-8.png\n"
               "12 DOWNLEFT\n"
               "18 snap " +
               folder_ + "/" + tag +
               "-18.png\n"
               "20 A+UP\n"
               "26 snap " +
               folder_ + "/" + tag +
               "-26.png\n"
               "30 -\n";
    };
    for (const char* tag : {"first", "second"}) {
        ProcessResult r = run("draw", script(tag));
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        ASSERT_NE(r.output.find("drawn\n"), std::string::npos) << r.output;
    }
    std::string previous;
    for (const char* tick : {"8", "18", "26"}) {
        const std::string first = readFile(folder_ + "/first-" + tick + ".png");
        const std::string second = readFile(folder_ + "/second-" + tick + ".png");
        ASSERT_FALSE(first.empty()) << "snapshot at tick " << tick;
        EXPECT_EQ(first, second) << "snapshot at tick " << tick;
        EXPECT_NE(first, previous) << "the square moved by tick " << tick;
        previous = first;
    }
}

}  // namespace
