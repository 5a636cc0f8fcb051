// The buttons seen from outside: the quit combination ends the real process
// through the end path, and a scripted headless run is the same every time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

    // A run of the probe: under a script when one is given, with more variables.
    ProcessResult runWith(const std::string& action, const std::string& script,
                          const std::map<std::string, std::string>& env) {
        ProcessOptions options = headlessOptions();
        options.unsetEnv = {"GP2X_INPUT", "GP2X_RECORD", "GP2X_SEED"};
        if (!script.empty()) {
            const std::string scriptPath = folder_ + "/script-" + std::to_string(runs_++) + ".txt";
            std::ofstream(scriptPath) << script;
            options.setEnv["GP2X_INPUT"] = scriptPath;
        }
        for (const auto& [name, value] : env) options.setEnv[name] = value;
        return runProcess(INPUT_PROBE, {action}, options);
    }

    // The digest the catch game prints of everything it drew; empty when it printed none.
    static std::string drawnDigest(const ProcessResult& r) {
        const size_t at = r.output.find("drawn ");
        return at == std::string::npos ? std::string()
                                       : r.output.substr(at, r.output.find('\n', at) - at);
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

// A game of chance and time under one script: three runs give the same frames and draw
// the same things, though the game draws RANDOMINT numbers, moves by FRAMETIME, sleeps
// and shows TIMERTOTAL and the time of day.
TEST_F(InputProcess, OneScriptRunThreeTimesGivesTheSameFrames) {
    std::vector<std::string> digests;
    for (const std::string run : {"a", "b", "c"}) {
        const std::string script = "0 -\n4 RIGHT\n5 snap " + folder_ + "/" + run +
                                   "-5.png\n20 LEFT\n40 snap " + folder_ + "/" + run +
                                   "-40.png\n50 -\n";
        const ProcessResult r = runWith("catch", script, {});
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        digests.push_back(drawnDigest(r));
        ASSERT_FALSE(digests.back().empty()) << r.output;
    }
    EXPECT_EQ(digests[1], digests[0]);
    EXPECT_EQ(digests[2], digests[0]);
    for (const char* tick : {"5", "40"}) {
        const std::string first = readFile(folder_ + "/a-" + tick + ".png");
        ASSERT_FALSE(first.empty()) << "snapshot at tick " << tick;
        EXPECT_EQ(readFile(folder_ + "/b-" + tick + ".png"), first) << "tick " << tick;
        EXPECT_EQ(readFile(folder_ + "/c-" + tick + ".png"), first) << "tick " << tick;
    }
    EXPECT_NE(readFile(folder_ + "/a-5.png"), readFile(folder_ + "/a-40.png")) << "nothing moved";
}

// Where a scripted run's seed comes from: GP2X_SEED, else the script's seed line, else
// 1; and a program that seeds itself with SEEDRANDOM draws the same whatever the run's.
TEST_F(InputProcess, ScriptedRunSeedComesFromTheSettingOrTheScript) {
    struct Case {
        const char* name;
        const char* action;
        const char* seedLine;  // "" for none
        const char* setting;   // GP2X_SEED, "" for unset
    };
    const Case cases[] = {
        {"setting 7", "catch", "", "7"},
        {"seed line 7", "catch", "0 seed 7\n", ""},
        {"seed line 8", "catch", "0 seed 8\n", ""},
        {"setting 7 over seed line 8", "catch", "0 seed 8\n", "7"},
        {"no seed", "catch", "", ""},
        {"seed line 1", "catch", "0 seed 1\n", ""},
        {"SEEDRANDOM, seed 7", "catch-seeded", "", "7"},
        {"SEEDRANDOM, seed 8", "catch-seeded", "", "8"},
    };
    std::map<std::string, std::string> digest;
    for (const Case& c : cases) {
        std::map<std::string, std::string> env;
        if (*c.setting != '\0') env["GP2X_SEED"] = c.setting;
        const ProcessResult r = runWith(c.action, std::string("0 -\n") + c.seedLine, env);
        ASSERT_EQ(r.exitStatus, 0) << c.name << "\n" << r.output;
        digest[c.name] = drawnDigest(r);
        ASSERT_FALSE(digest[c.name].empty()) << c.name << "\n" << r.output;
    }
    EXPECT_EQ(digest["seed line 7"], digest["setting 7"]);
    EXPECT_NE(digest["seed line 8"], digest["setting 7"]);
    EXPECT_EQ(digest["setting 7 over seed line 8"], digest["setting 7"]);
    EXPECT_EQ(digest["no seed"], digest["seed line 1"]);
    EXPECT_EQ(digest["SEEDRANDOM, seed 7"], digest["SEEDRANDOM, seed 8"]);
    EXPECT_NE(digest["SEEDRANDOM, seed 7"], digest["setting 7"]);
}

TEST_F(InputProcess, MalformedSeedsStopTheRun) {
    const struct {
        const char* script;
        const char* setting;
        const char* says;
    } cases[] = {
        {"0 seed 4294967296\n", "", "line 1: seed needs a whole number"},
        {"0 seed -1\n", "", "line 1: seed needs a whole number"},
        {"0 -\n3 seed 5\n", "", "line 2: a seed line belongs at tick 0"},
        {"0 seed 1\n0 seed 2\n", "", "line 2: a second seed line"},
        {"0 -\n", "12x", "GP2X_SEED: \"12x\""},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> env;
        if (*c.setting != '\0') env["GP2X_SEED"] = c.setting;
        const ProcessResult r = runWith("catch", c.script, env);
        EXPECT_EQ(r.exitStatus, 2) << c.script << c.setting << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

// A recording of live buttons takes its seed from the time of day and writes it down:
// its replay draws what the recorded run drew, to the same last frame.
TEST_F(InputProcess, RecordingOfAGameOfChanceReplaysToTheSameLastFrame) {
    const std::string recordingPath = folder_ + "/live.rec";
    const ProcessResult live = runWith("catch", "", {{"GP2X_RECORD", recordingPath}});
    ASSERT_EQ(live.exitStatus, 0) << live.output;
    ASSERT_FALSE(drawnDigest(live).empty()) << live.output;
    const std::string recording = readFile(recordingPath);
    const size_t seedAt = recording.find("\n0 seed ");
    ASSERT_NE(seedAt, std::string::npos) << recording;
    const unsigned long seed = std::stoul(recording.substr(seedAt + 8));

    const ProcessResult replay = runWith("catch", recording, {});
    ASSERT_EQ(replay.exitStatus, 0) << replay.output;
    EXPECT_EQ(drawnDigest(replay), drawnDigest(live));
    // The seed is what made them alike: another one draws otherwise.
    const ProcessResult otherSeed =
        runWith("catch", recording, {{"GP2X_SEED", std::to_string((seed + 1) & 0xFFFFFFFFul)}});
    ASSERT_EQ(otherSeed.exitStatus, 0) << otherSeed.output;
    EXPECT_NE(drawnDigest(otherSeed), drawnDigest(live));

    // A recording made under a script, with a snapshot of the last frame, and its replay.
    const std::string scripted = folder_ + "/scripted.rec";
    const ProcessResult recorded =
        runWith("catch", "0 -\n6 RIGHT\n30 LEFT\n59 snap " + folder_ + "/recorded.png\n",
                {{"GP2X_RECORD", scripted}});
    ASSERT_EQ(recorded.exitStatus, 0) << recorded.output;
    const std::string scriptedRecording = readFile(scripted);
    ASSERT_NE(scriptedRecording.find("\n0 seed 1\n"), std::string::npos) << scriptedRecording;
    const size_t quitLine = scriptedRecording.rfind('\n', scriptedRecording.size() - 2) + 1;
    ASSERT_NE(scriptedRecording.find(" quit\n", quitLine), std::string::npos) << scriptedRecording;
    const ProcessResult replayed =
        runWith("catch",
                scriptedRecording.substr(0, quitLine) + "59 snap " + folder_ + "/replayed.png\n" +
                    scriptedRecording.substr(quitLine),
                {});
    ASSERT_EQ(replayed.exitStatus, 0) << replayed.output;
    EXPECT_EQ(drawnDigest(replayed), drawnDigest(recorded));
    const std::string lastFrame = readFile(folder_ + "/recorded.png");
    ASSERT_FALSE(lastFrame.empty());
    EXPECT_EQ(readFile(folder_ + "/replayed.png"), lastFrame) << "the last frames differ";
}

}  // namespace
