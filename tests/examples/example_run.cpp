/*
 * Prepares headless runs of an example program and checks the pictures they leave behind. An
 * ExampleRun owns one temporary folder; options() writes the button script into it and returns the
 * settings that point the program there. The caller starts the process and waits for its end, and
 * expectReferenceShots then decodes the snapshots. A mismatch sets the keep flag that the
 * destructor reads, so the comparison must come before the run object is destroyed.
 */
#include "tests/examples/example_run.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "runtime/graphics/image_bitmap.h"

namespace korvane::testing {

ExampleRun::ExampleRun(const std::string& tag) : folder_(makeTempFolder(tag)) {}

ExampleRun::~ExampleRun() {
    if (!keep_ && !folder_.empty()) removeTree(folder_);
}

ProcessOptions ExampleRun::options(const std::string& program, const std::string& script) const {
    const std::string path = folder_ + "/input.txt";
    // Each call overwrites the same input.txt, so runs sharing a folder must follow one another.
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr) << path;
    if (f != nullptr) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    ProcessOptions options;
    // This replaces the whole map, so single variables are added after it.
    options.setEnv = headlessEnv(folder_);
    options.setEnv["GP2X_INPUT"] = path;
    options.setEnv["_"] = program;
    // The pathfinder's polygons go through a software GL renderer: an emulated or slow
    // machine takes about a minute for a hundred frames; the tests' own time-out is 300 s.
    options.timeoutSeconds = 240;
    return options;
}

void expectReferenceShots(ExampleRun& run, const std::string& referenceFolder,
                          const std::vector<std::string>& names) {
    bool same = true;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RgbaBitmap shot, reference;
        const bool read = decodePng(shot, run.shot(name).c_str(), kNoColourKey);
        const bool readReference =
            decodePng(reference, (referenceFolder + "/" + name + ".png").c_str(), kNoColourKey);
        EXPECT_TRUE(read) << "no snapshot " << run.shot(name);
        EXPECT_TRUE(readReference) << "no reference " << name;
        if (!read || !readReference) {
            same = false;
            continue;
        }
        // The loop below indexes both pictures by the snapshot's size, so unequal sizes must be
        // ruled out first.
        if (shot.width != reference.width || shot.height != reference.height) {
            ADD_FAILURE() << "the snapshot is " << shot.width << " x " << shot.height;
            same = false;
            continue;
        }
        int differing = 0;
        // Pixels take four bytes; the fourth, alpha, is not compared.
        for (size_t i = 0; i < shot.data.size(); i += 4)
            differing += shot.data[i] != reference.data[i] ||
                         shot.data[i + 1] != reference.data[i + 1] ||
                         shot.data[i + 2] != reference.data[i + 2];
        EXPECT_EQ(differing, 0) << "pixels differ from the reference";
        same = same && differing == 0;
    }
    if (!same) {
        run.keep();
        ADD_FAILURE() << "the run's snapshots are kept in " << run.folder();
    }
}

}  // namespace korvane::testing
