// What a newcomer meets on the virtual console before Wakejingle does anything: the
// settings it refuses or warns about, the headless notice, and a script that ends
// the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/e2e_support.h"

namespace wakejingle::e2e {
namespace {

namespace fs = std::filesystem;

bool says(const korvane::testing::ProcessResult& r, const std::string& text) {
    return r.output.find(text) != std::string::npos;
}

TEST(FirstMinutes, AQuitLineEndsAHeadlessRunThroughTheEndPath) {
    Card card;
    const auto r = run(card, "30 quit\n");
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_TRUE(says(r, "Init OK\n")) << r.output;
    EXPECT_TRUE(says(r, "shutdown\n")) << r.output;
    EXPECT_TRUE(says(r, "exit\n")) << r.output;
    // The script is at the buttons, so there is no headless notice.
    EXPECT_FALSE(says(r, "no display")) << r.output;
}

TEST(FirstMinutes, AHeadlessRunWithoutAScriptSaysHowItEnds) {
    Card card;
    const auto r = run(card, "", 4, {"/usr/bin/env", "-u", "GP2X_INPUT"});
    EXPECT_NE(r.signal, 0) << "a run without a script goes on until it is ended";
    EXPECT_TRUE(says(r, "no display: running headless; Ctrl-C ends it\n")) << r.output;
}

TEST(FirstMinutes, AScaleThatIsNotUnderstoodIsNamedWithTheScaleUsed) {
    for (const char* value : {"0", "9", "abc", "2x"}) {
        Card card;
        const auto r =
            run(card, "5 quit\n", 60, {"/usr/bin/env", std::string("GP2X_SCALE=") + value});
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        EXPECT_TRUE(
            says(r, std::string("GP2X_SCALE=") + value + " is not a scale from 1 to 8; using 2"))
            << r.output;
    }
    Card card;
    const auto r = run(card, "5 quit\n", 60, {"/usr/bin/env", "GP2X_SCALE=3"});
    EXPECT_FALSE(says(r, "GP2X_SCALE")) << r.output;
}

// Console paths map under the device folder, and the emulated parts make and remove
// files there: a folder that reaches this PC's own /dev stops the run before start-up.
TEST(FirstMinutes, ADeviceFolderReachingThePcsOwnDevIsRefused) {
    Card card;
    fs::create_directories(card.base + "/devlink");
    fs::create_directory_symlink("/dev", card.base + "/devlink/dev");
    for (const std::string& root :
         std::vector<std::string>{"/", "//", "/usr/..", card.base + "/devlink"}) {
        const auto r = run(card, "5 quit\n", 60, {"/usr/bin/env", "GP2X_ROOT=" + root});
        EXPECT_EQ(r.exitStatus, 2) << root << "\n" << r.output;
        EXPECT_TRUE(says(r, "GP2X_ROOT: " + root)) << r.output;
        EXPECT_FALSE(says(r, "Init OK")) << r.output;
    }
}

TEST(FirstMinutes, AScriptThatIsNotASmallRegularFileIsRefused) {
    Card card;
    const std::string big = card.base + "/big.script";
    std::ofstream(big) << "5 quit\n";
    fs::resize_file(big, 17u << 20);
    const struct {
        std::string path;
        const char* why;
    } cases[] = {{card.base, "not a regular file"},
                 {"/dev/zero", "not a regular file"},
                 {big, "larger than 16 MiB"},
                 {card.base + "/missing.script", "No such file"}};
    for (const auto& c : cases) {
        const auto r = run(card, "", 30, {"/usr/bin/env", "GP2X_INPUT=" + c.path});
        EXPECT_EQ(r.exitStatus, 2) << c.path << "\n" << r.output;
        EXPECT_TRUE(says(r, "GP2X_INPUT: cannot read " + c.path + ": " + c.why)) << r.output;
        EXPECT_FALSE(says(r, "Init OK")) << r.output;
    }
}

// make's configure step keeps CMake's words to itself only while it succeeds: a failed
// one shows them (which package is missing is said on CMake's standard output), and
// leaves no cache behind for the next command to trip on.
TEST(FirstMinutes, AFailedConfigureShowsCMakesWordsAndLeavesNoCache) {
    const std::string base = korvane::testing::makeTempFolder("configure");
    korvane::testing::ProcessOptions options;
    options.workingDirectory = KORVANE_SOURCE_DIR;
    options.timeoutSeconds = 300;
    options.unsetEnv = {"MAKEFLAGS", "MFLAGS", "MAKELEVEL"};
    options.setEnv = {{"PKG_CONFIG_LIBDIR", base}};  // pkg-config finds no package at all
    const std::string tree = base + "/build";
    const auto r =
        korvane::testing::runProcess("/usr/bin/make", {"configure", "BUILD=" + tree}, options);
    EXPECT_NE(r.exitStatus, 0) << r.output;
    EXPECT_TRUE(says(r, "Package 'sdl', required by 'virtual:world', not found")) << r.output;
    EXPECT_TRUE(says(r, "make: configuring " + tree + " failed")) << r.output;
    EXPECT_FALSE(fs::exists(tree + "/CMakeCache.txt"));
    korvane::testing::removeTree(base);
}

// Running needs fewer packages than testing: on a machine that has none of them, without
// root's powers, install-deps names what each set would install.
TEST(FirstMinutes, InstallDepsForRunningAsksForNoTestingPackages) {
    const std::string base = korvane::testing::makeTempFolder("install-deps");
    const std::string bin = base + "/bin";
    fs::create_directories(bin);
    const auto fake = [&bin](const std::string& name, const std::string& body) {
        std::ofstream(bin + "/" + name) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(bin + "/" + name, fs::perms::owner_all);
    };
    fake("dpkg-query", "exit 1");  // nothing is installed
    fake("id", "echo 1000");       // not root
    fake("sudo", "exit 1");        // and no sudo without a password
    fake("apt-get", "echo apt-get must not run; exit 1");
    korvane::testing::ProcessOptions options;
    options.setEnv = {{"PATH", bin + ":/usr/bin:/bin"}};
    const auto asked = [&](const std::string& set) {
        const auto r = korvane::testing::runProcess(
            std::string(KORVANE_SOURCE_DIR) + "/scripts/install-deps", {set}, options);
        EXPECT_EQ(r.exitStatus, 1) << r.output;
        EXPECT_FALSE(says(r, "apt-get must not run")) << r.output;
        return r.output;
    };
    const std::string run = asked("run");
    const std::string test = asked("test");
    for (const char* package : {" libsdl1.2-dev", " libsdl-mixer1.2-dev", " libosmesa6-dev",
                                " libsndfile1-dev", " libsoxr-dev", " cmake"}) {
        EXPECT_NE(run.find(package), std::string::npos) << package << "\n" << run;
        EXPECT_NE(test.find(package), std::string::npos) << package << "\n" << test;
    }
    for (const char* package : {" libgtest-dev", " libbenchmark-dev", " libboost-graph-dev",
                                " clang ", " valgrind", " qemu-user", " g++-arm-linux-gnueabi"}) {
        EXPECT_EQ(run.find(package), std::string::npos) << package << "\n" << run;
        EXPECT_NE(test.find(package), std::string::npos) << package << "\n" << test;
    }
    korvane::testing::removeTree(base);
}

}  // namespace
}  // namespace wakejingle::e2e
