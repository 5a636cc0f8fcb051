// The buttons seen from outside: the quit combination ends the real process
// through the end path, and a scripted headless run is the same every time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

    ProcessResult run(const std::string& action, const std::string& script,
                      const std::string& argument = "") {
        const std::string scriptPath = folder_ + "/script-" + std::to_string(runs_++) + ".txt";
        std::ofstream(scriptPath) << script;
        ProcessOptions options = headlessOptions();
        options.setEnv["GP2X_INPUT"] = scriptPath;
        std::vector<std::string> arguments{action};
        if (!argument.empty()) arguments.push_back(argument);
        return runProcess(INPUT_PROBE, arguments, options);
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

// The quit combination ends the program inside PRESENTFRAME, so code after its loop never
// runs; what it handed to PUTSETTING and WRITEDATALINE up to then is saved on the way out.
TEST_F(InputProcess, QuitCombinationKeepsTheSettingsAndDataTheProgramHeld) {
    ProcessResult r = run("quit-keep", "0 -\n12 VOLUP+VOLDOWN\n", folder_);
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output.find("loop finished"), std::string::npos) << r.output;
    const size_t lastFrame = r.output.rfind("frame ");
    ASSERT_NE(lastFrame, std::string::npos) << r.output;
    const std::string frames = std::to_string(std::stoi(r.output.substr(lastFrame + 6)));
    EXPECT_EQ(readFile(folder_ + "/best.txt").substr(0, frames.size() + 2), frames + "\r\n");
    EXPECT_NE(readFile(folder_ + "/kept.ini").find("frame=" + frames + "\r\n"), std::string::npos)
        << readFile(folder_ + "/kept.ini");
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

// GP2X_RECORD writes what drives the buttons as a script; played back through
// GP2X_INPUT it gives the program the same button word at every read (the probe
// digests 700 reads a frame, so 1,000-read ticks fall inside frames), the same last
// frame, and, recorded again, the same recording.
TEST_F(InputProcess, RecordedRunReplaysToTheSameReadsAndLastFrame) {
    const std::string live = "0 -\n3 RIGHT\n5 A+DOWN\n9 -\n14 B\n22 UPLEFT\n31 -\n40 START\n";
    auto runRecorded = [&](const std::string& script, const std::string& record) {
        const std::string scriptPath = folder_ + "/script-" + std::to_string(runs_++) + ".txt";
        std::ofstream(scriptPath) << script;
        ProcessOptions options = headlessOptions();
        options.setEnv["GP2X_INPUT"] = scriptPath;
        if (!record.empty()) options.setEnv["GP2X_RECORD"] = record;
        return runProcess(INPUT_PROBE, {"trail"}, options);
    };
    auto digestOf = [](const ProcessResult& r) {
        const size_t at = r.output.find("digest ");
        return at == std::string::npos ? std::string()
                                       : r.output.substr(at, r.output.find('\n', at) - at);
    };

    const ProcessResult first = runRecorded(live, folder_ + "/first.rec");
    ASSERT_EQ(first.exitStatus, 0) << first.output;
    ASSERT_FALSE(digestOf(first).empty()) << first.output;
    const std::string recording = readFile(folder_ + "/first.rec");
    // "0 -" first, a line where the buttons changed, and the tick the program ended.
    ASSERT_EQ(recording.rfind("0 -\n", 0), 0u) << recording;
    for (const char* held : {" RIGHT\n", " DOWN+A\n", " B\n", " UPLEFT\n", " START\n"})
        EXPECT_NE(recording.find(held), std::string::npos) << held << " in\n" << recording;
    const size_t quitLine = recording.rfind('\n', recording.size() - 2) + 1;
    ASSERT_NE(recording.find(" quit\n", quitLine), std::string::npos) << recording;
    const std::string endTick =
        recording.substr(quitLine, recording.find(' ', quitLine) - quitLine);
    EXPECT_GE(std::stoi(endTick), 40);

    // The replay, with a snapshot at the last tick, recorded again.
    const std::string snapReplay = endTick + " snap " + folder_ + "/replay.png\n";
    const ProcessResult replay =
        runRecorded(recording.substr(0, quitLine) + snapReplay + recording.substr(quitLine),
                    folder_ + "/replay.rec");
    ASSERT_EQ(replay.exitStatus, 0) << replay.output;
    EXPECT_EQ(digestOf(replay), digestOf(first)) << "the replay read other buttons";
    EXPECT_EQ(readFile(folder_ + "/replay.rec"), recording);

    // The live script again, with a snapshot at the same tick.
    const ProcessResult again =
        runRecorded(live + endTick + " snap " + folder_ + "/live.png\n", "");
    ASSERT_EQ(again.exitStatus, 0) << again.output;
    EXPECT_EQ(digestOf(again), digestOf(first));
    const std::string liveFrame = readFile(folder_ + "/live.png");
    ASSERT_FALSE(liveFrame.empty());
    EXPECT_EQ(readFile(folder_ + "/replay.png"), liveFrame) << "the last frames differ";
}

}  // namespace
