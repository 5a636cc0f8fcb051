// The fixture of the process-level tests: each test gets a temporary folder of its own,
// removed after it, and, when a probe is given, the probe installed there as
// "probe.gpe" (a program folder as on the console's card).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/run_process.h"

namespace korvane::testing {

class ProcessFixture : public ::testing::Test {
  protected:
    explicit ProcessFixture(std::string tag, std::string probe = {})
        : tag_(std::move(tag)), probe_(std::move(probe)) {}

    void SetUp() override {
        folder_ = std::filesystem::canonical(makeTempFolder(tag_)).string();
        if (!probe_.empty()) {
            program_ = folder_ + "/probe.gpe";
            installProgram(probe_, program_);
        }
    }
    void TearDown() override { removeTree(folder_); }

    // A headless run in the folder; an installed probe is told its own path in "_".
    ProcessOptions headlessOptions() const {
        ProcessOptions options;
        options.setEnv = headlessEnv(folder_);
        if (!program_.empty()) options.setEnv["_"] = program_;
        options.workingDirectory = folder_;
        return options;
    }

    std::string folder_;
    std::string program_;

  private:
    std::string tag_;
    std::string probe_;
};

}  // namespace korvane::testing
