// Video start-up seen from outside: the real process, its output and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using korvane::testing::ProcessOptions;
using korvane::testing::ProcessResult;
using korvane::testing::runProcess;

namespace {

class VideoProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::canonical(korvane::testing::makeTempFolder("video")).string();
        program_ = folder_ + "/probe.gpe";
        fs::copy_file(VIDEO_PROBE, program_, fs::copy_options::overwrite_existing);
        fs::permissions(program_, fs::perms::owner_all);
    }
    void TearDown() override { korvane::testing::removeTree(folder_); }

    ProcessResult run(const std::map<std::string, std::string>& extra = {}) {
        ProcessOptions options;
        options.setEnv = korvane::testing::headlessEnv(folder_);
        options.setEnv["_"] = program_;
        for (const auto& [k, v] : extra) options.setEnv[k] = v;
        options.workingDirectory = folder_;
        return runProcess(program_, {}, options);
    }
    std::string writeScript(const std::string& text) {
        const std::string path = folder_ + "/input.txt";
        std::ofstream(path) << text;
        return path;
    }

    std::string folder_;
    std::string program_;
};

void expectInOrder(const std::string& output, std::initializer_list<const char*> parts) {
    size_t at = 0;
    for (const char* part : parts) {
        const size_t found = output.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing \"" << part << "\" in:\n" << output;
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

}  // namespace
