// A program made from the template by scripts/new-program (`make new`) builds and
// runs at once: headless, the stick moves its ball and Start ends it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "runtime/graphics/image_bitmap.h"
#include "tests/examples/example_run.h"

namespace korvane {
namespace {

using testing::runProcess;

struct Box {
    int left = 320, top = 240, right = -1, bottom = -1;
    bool found() const { return right >= 0; }
};

// Where the template's yellow ball is in a snapshot.
Box ballIn(const std::string& path) {
    RgbaBitmap shot;
    Box box;
    if (!decodePng(shot, path.c_str(), kNoColourKey)) return box;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = &shot.data[(static_cast<size_t>(y) * shot.width + x) * 4];
            if (p[0] < 240 || p[1] < 190 || p[1] > 215 || p[2] > 60) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

TEST(NewProgram, TemplateRunsMovesWithTheStickAndLeavesOnStart) {
    testing::ExampleRun run("new-program");
    ASSERT_FALSE(run.folder().empty());
    const std::string script = "5 snap " + run.shot("start") + "\n6 DOWNRIGHT\n26 -\n30 snap " +
                               run.shot("moved") + "\n40 START\n80 snap " + run.shot("too-late") +
                               "\n90 quit\n";
    const auto result = runProcess(STARTER_PROGRAM, {}, run.options(STARTER_PROGRAM, script));
    EXPECT_EQ(result.exitStatus, 0) << result.output;

    const Box start = ballIn(run.shot("start"));
    const Box moved = ballIn(run.shot("moved"));
    ASSERT_TRUE(start.found() && moved.found()) << "no ball in the snapshots in " << run.folder();
    EXPECT_EQ(start.right - start.left, 15);
    EXPECT_EQ(start.bottom - start.top, 15);
    // Twenty frames down-right at two pixels a frame.
    EXPECT_EQ(moved.left - start.left, 40);
    EXPECT_EQ(moved.top - start.top, 40);
    struct stat st {};
    EXPECT_NE(::stat(run.shot("too-late").c_str(), &st), 0) << "Start did not end the program";
    if (HasFailure()) run.keep();
}

// Names that would not make a safe folder, file and build target, or that are taken,
// are refused with a reason and nothing is made.
TEST(NewProgram, RefusesBadOrTakenNames) {
    const std::string folder = testing::makeTempFolder("new-program-names");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(::mkdir((folder + "/space_race").c_str(), 0755), 0);
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"", "usage"},
        {"2fast", "starts with a letter"},
        {"../escape", "starts with a letter"},
        {"my game", "only letters, digits and _"},
        {"a-b", "only letters, digits and _"},
        {"x;rm", "only letters, digits and _"},
        {"space_race", "already exists"},
        {"Space_Race", "does not tell letter case apart"},
        {"pathfinder", "the build already uses that name"},
        {"bench_path", "the build already uses that name"},
        {"sdcard", "the build already uses that name"},
        {"Wakejingle", "the build already uses that name"},
        // Names the build makes up itself: an example's assets, a test, CMake's own.
        {"text_assets", "the build already uses that name"},
        {"sound_assets", "the build already uses that name"},
        {"pathfinder_e2e_test", "the build already uses that name"},
        {"Pathfinder_E2E_Test", "the build already uses that name"},
        {"all", "the build already uses that name"},
        {"edit_cache", "the build already uses that name"},
        {"gp2xmenu", "menu program"},
    };
    // A cross build has no benchmarks, so bench_path is taken only where they are built.
    std::ifstream namesFile(std::string(KORVANE_BUILD_DIR) + "/target-names.txt");
    const std::string names((std::istreambuf_iterator<char>(namesFile)),
                            std::istreambuf_iterator<char>());
    const bool benchmarksBuilt = names.find("\nbench_path\n") != std::string::npos;
    for (const Case& c : cases) {
        if (std::string(c.name) == "bench_path" && !benchmarksBuilt) continue;
        const auto result =
            runProcess(NEW_PROGRAM, {"--into", folder, "--build", KORVANE_BUILD_DIR, c.name});
        EXPECT_NE(result.exitStatus, 0) << c.name;
        EXPECT_NE(result.output.find(c.reason), std::string::npos)
            << c.name << ": " << result.output;
    }
    // Only the folder made above is there.
    const auto listing = runProcess("/bin/ls", {"-A", folder});
    EXPECT_EQ(listing.output, "space_race\n");
    testing::removeTree(folder);
}

// A project of its own (--dir FOLDER) goes into a new folder, made with its parents, or an
// empty one; a folder with anything in it, or a file, is refused and left as it was.
TEST(NewProgram, ProjectOfItsOwnGoesOnlyIntoANewOrEmptyFolder) {
    const std::string folder = testing::makeTempFolder("new-program-dir");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(::mkdir((folder + "/empty").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/used").c_str(), 0755), 0);
    ASSERT_EQ(runProcess("/bin/touch", {folder + "/used/notes.txt", folder + "/plain"}).exitStatus,
              0);
    struct Case {
        const char* dir;
        bool made;
    };
    const Case cases[] = {
        {"/new/deeper/rocket", true},
        {"/empty", true},
        {"/used", false},
        {"/plain", false},
    };
    for (const Case& c : cases) {
        const std::string dir = folder + c.dir;
        const auto result = runProcess(NEW_PROGRAM, {"--dir", dir, "rocket"});
        EXPECT_EQ(result.exitStatus == 0, c.made) << c.dir << ": " << result.output;
        const auto listing = runProcess("/bin/ls", {"-A", dir});
        if (c.made) {
            EXPECT_EQ(listing.output, "CMakeLists.txt\nREADME.md\nrocket.cpp\n") << c.dir;
            EXPECT_NE(result.output.find("korvane-launch build/rocket/rocket.gpe"),
                      std::string::npos)
                << result.output;
        } else {
            EXPECT_NE(result.output.find("is not an empty folder"), std::string::npos)
                << c.dir << ": " << result.output;
        }
    }
    EXPECT_EQ(runProcess("/bin/ls", {"-A", folder + "/used"}).output, "notes.txt\n");
    testing::removeTree(folder);
}

// Without a configured build the taken names are unknown: nothing is made.
TEST(NewProgram, RefusesWithoutTheBuildsNames) {
    const std::string folder = testing::makeTempFolder("new-program-unconfigured");
    ASSERT_FALSE(folder.empty());
    const std::string examples = std::string(KORVANE_SOURCE_DIR) + "/examples";
    const auto before = runProcess("/bin/ls", {"-A", examples});
    const auto result = runProcess(NEW_PROGRAM, {"--build", folder, "rocket"});
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.output.find("not configured"), std::string::npos) << result.output;
    EXPECT_EQ(runProcess("/bin/ls", {"-A", examples}).output, before.output);
    testing::removeTree(folder);
}

// `make new NAME=...` hands the name to the script as it is: no shell and no make
// function runs any part of it, and a name the build made up is refused there too.
TEST(NewProgram, MakeNewRunsNothingANameHolds) {
    const std::string marks = testing::makeTempFolder("new-program-marks");
    ASSERT_FALSE(marks.empty());
    const std::string examples = std::string(KORVANE_SOURCE_DIR) + "/examples";
    const auto before = runProcess("/bin/ls", {"-A", examples});
    const std::string names[] = {
        "x\"; touch " + marks + "/quote; echo \"",
        "`touch " + marks + "/backquote`",
        "$(touch " + marks + "/dollar)",
        "$(shell touch " + marks + "/function)",
        "x'; touch " + marks + "/single #",
        "a\\\" ; touch " + marks + "/backslash ; \"",
        "text_assets",
        "pathfinder_e2e_test",
    };
    for (const std::string& name : names) {
        // The configure step is taken as done: the build is configured already.
        const auto result = runProcess(
            "/usr/bin/make", {"-C", KORVANE_SOURCE_DIR, "-o", "configure", "new", "NAME=" + name,
                              std::string("BUILD=") + KORVANE_BUILD_DIR});
        EXPECT_NE(result.exitStatus, 0) << name << "\n" << result.output;
        EXPECT_NE(result.output.find("new-program: cannot make"), std::string::npos)
            << name << "\n"
            << result.output;
    }
    const auto after = runProcess("/bin/ls", {"-A", examples});
    EXPECT_EQ(after.output, before.output) << "make new made a folder in examples/";
    // A name taken by mistake left a folder in the tree: take it away again.
    if (after.output != before.output) {
        std::istringstream entries(after.output);
        for (std::string entry; std::getline(entries, entry);) {
            if (("\n" + before.output).find("\n" + entry + "\n") == std::string::npos)
                testing::removeTree(examples + "/" + entry);
        }
    }
    const auto listing = runProcess("/bin/ls", {"-A", marks});
    EXPECT_EQ(listing.output, "") << "a command in a name ran";
    // A project's folder reaches the script the same way: it is made as named, and
    // nothing in its name runs.
    const std::string dirs[] = {
        "p`touch " + marks + "/dir-backquote`",
        "p$(touch " + marks + "/dir-dollar)",
        "p$(shell touch " + marks + "/dir-function)",
        "p\"; touch " + marks + "/dir-quote; echo \"",
    };
    for (const std::string& dir : dirs) {
        const std::string project = marks + "/" + dir;
        const auto result = runProcess(
            "/usr/bin/make", {"-C", KORVANE_SOURCE_DIR, "-o", "configure", "new", "NAME=rocket",
                              "DIR=" + project, std::string("BUILD=") + KORVANE_BUILD_DIR});
        EXPECT_EQ(result.exitStatus, 0) << dir << "\n" << result.output;
        EXPECT_EQ(runProcess("/bin/ls", {"-A", project}).output,
                  "CMakeLists.txt\nREADME.md\nrocket.cpp\n")
            << dir;
    }
    for (const char* mark : {"dir-backquote", "dir-dollar", "dir-function", "dir-quote"})
        EXPECT_NE(::access((marks + "/" + mark).c_str(), F_OK), 0) << mark << " ran";
    testing::removeTree(marks);
}

}  // namespace
}  // namespace korvane
