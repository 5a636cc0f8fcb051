// Running an example program headless on the virtual console from a button script,
// and comparing its snapshots with references pixel for pixel.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace korvane::testing {

// A temporary folder for one run: the script, the snapshots, the device folder.
// Removed by the destructor unless keep() was called.
class ExampleRun {
  public:
    explicit ExampleRun(const std::string& tag);
    ~ExampleRun();
    ExampleRun(const ExampleRun&) = delete;
    ExampleRun& operator=(const ExampleRun&) = delete;

    const std::string& folder() const { return folder_; }
    // The path of the snapshot name in the folder.
    std::string shot(const std::string& name) const { return folder_ + "/" + name + ".png"; }
    // Writes the script (lines "TICK ACTION") and gives the options that run the
    // program with it headless; more variables may be added to setEnv.
    ProcessOptions options(const std::string& program, const std::string& script) const;
    void keep() { keep_ = true; }

  private:
    std::string folder_;
    bool keep_ = false;
};

// Compares each snapshot of the run with the PNG of the same name in referenceFolder;
// on a difference the run's folder is kept (its snapshots are the new references
// once they have been looked at) and the test fails naming it.
void expectReferenceShots(ExampleRun& run, const std::string& referenceFolder,
                          const std::vector<std::string>& names);

}  // namespace korvane::testing
