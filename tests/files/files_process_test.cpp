// Fatal channel failures end the real process through the end path; what the
// end path leaves on disk.
#include <gtest/gtest.h>

#include <string>

#include "tests/files/files_test_support.h"
#include "tests/support/run_process.h"

namespace korvane {
namespace {

class FilesProcess : public filestest::FolderTest {
  protected:
    void SetUp() override {
        FolderTest::SetUp();
        program_ = path("probe.gpe");
        testing::installProgram(FILES_PROBE, program_);
    }
    testing::ProcessResult run(const std::string& action) {
        testing::ProcessOptions options;
        options.setEnv = testing::headlessEnv(folder_);
        options.setEnv["_"] = program_;
        options.workingDirectory = folder_;
        return testing::runProcess(program_, {action}, options);
    }

    std::string program_;
};

// The end path was taken: "shutdown", then "exit" with status 0, and the
// application went no further.
void expectEndPath(const testing::ProcessResult& r) {
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("application started\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("not stopped"), std::string::npos) << r.output;
    size_t shutdown = r.output.find("shutdown\n");
    ASSERT_NE(shutdown, std::string::npos) << r.output;
    EXPECT_GT(shutdown, r.output.find("application started\n"));
    EXPECT_NE(r.output.find("\nexit\n", shutdown), std::string::npos) << r.output;
}

TEST_F(FilesProcess, FatalChannelFailuresEndTheProgram) {
    struct Case {
        const char* action;
        const char* reached;  // a line printed before the fatal command, or nullptr
    } cases[] = {
        {"channel8", "channel 7 opened\n"},
        {"negative", nullptr},
        {"empty", nullptr},
        {"emptywrite", nullptr},
        {"short", "two bytes read\n"},
        {"linepastend", "read cd, end 1\n"},
        {"writeonread", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        testing::ProcessResult r = run(c.action);
        expectEndPath(r);
        if (c.reached != nullptr) {
            EXPECT_NE(r.output.find(c.reached), std::string::npos) << r.output;
        }
    }
}

TEST_F(FilesProcess, EndPathClosesChannelsAndSavesSettingsAndDataFiles) {
    testing::ProcessResult r = run("leftopen");
    EXPECT_NE(r.output.find("open.bin holds 4 bytes after shut-down\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(filestest::readFile(folder_ + "/open.bin"), "kept");
    EXPECT_EQ(filestest::readFile(folder_ + "/game.ini"), "[New]\r\nk=v\r\n");
    EXPECT_EQ(filestest::readFile(folder_ + "/score.dat"), "\r\n\r\n\r\n\r\n\r\ntop\r\n");
}

TEST_F(FilesProcess, ShellRunsBesideTheRuntime) {
    testing::ProcessResult r = run("shell");
    EXPECT_NE(r.output.find("from the shell\nstatus 0\n"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace korvane
