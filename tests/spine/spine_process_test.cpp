// The spine seen from outside: the real process, its output and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/process_fixture.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using korvane::testing::ProcessOptions;
using korvane::testing::ProcessResult;
using korvane::testing::runProcess;

namespace {

class SpineProcess : public korvane::testing::ProcessFixture {
  protected:
    // SetUp copies the probe into the test's own folder as probe.gpe, and program_ is the path of
    // that copy.
    SpineProcess() : ProcessFixture("spine", SPINE_PROBE) {}

    ProcessResult run(const std::vector<std::string>& arguments) {
        return runProcess(program_, arguments, headlessOptions());
    }
};

// Where the end path leaves: "shutdown" then, with no menu program, "exit" and status 0.
void expectPlainEnd(const ProcessResult& r) {
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    size_t shutdown = r.output.find("shutdown\n");
    // A fatal assertion leaves only this helper, not the test that called it, so callers must not
    // rely on what was checked here.
    ASSERT_NE(shutdown, std::string::npos) << r.output;
    // The search starts at the shutdown line itself, so the newline that ends it can serve as the
    // one before "exit". Other lines may stand between the two.
    EXPECT_NE(r.output.find("\nexit\n", shutdown), std::string::npos) << r.output;
}

// Without arguments the probe matches no action and goes straight to its last line, so this is the
// plain path through start-up, application and end.
TEST_F(SpineProcess, NormalEndRunsStartUpApplicationAndEndPath) {
    ProcessResult r = run({});
    expectPlainEnd(r);
    size_t init = r.output.find("Init OK\n");
    size_t done = r.output.find("application done\n");
    ASSERT_NE(init, std::string::npos) << r.output;
    ASSERT_NE(done, std::string::npos) << r.output;
    EXPECT_LT(init, done);
    EXPECT_LT(done, r.output.find("shutdown\n"));
}

TEST_F(SpineProcess, CommandLineHoldsEveryArgumentFollowedByASpace) {
    ProcessResult r = run({"commandline", "b"});
    // The brackets come from the probe and pin both ends of the line: it begins with the program's
    // path, and the last argument too is followed by a space.
    EXPECT_NE(r.output.find("[" + program_ + " commandline b ]\n"), std::string::npos) << r.output;
}

// The probe dimensions its array to 10, so index 9 is the last good one and index 10 must stop the
// program inside the access. The end is still orderly, with status 0.
TEST_F(SpineProcess, BoundsFailureEndsThroughTheEndPath) {
    ProcessResult r = run({"bounds"});
    EXPECT_NE(r.output.find("index 9 ok\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("not stopped"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("application done"), std::string::npos) << r.output;
    expectPlainEnd(r);
}

TEST_F(SpineProcess, FailedCallProgramReportsAndEnds) {
    ProcessResult r = run({"call", "/nonexistent/program"});
    size_t failed = r.output.find("failed to call: /nonexistent/program\n");
    ASSERT_NE(failed, std::string::npos) << r.output;
    // A missing shutdown line fails here too, because npos is larger than any position.
    EXPECT_LT(r.output.find("shutdown\n"), failed);  // the runtime is released before the call
    EXPECT_EQ(r.output.find("application done"), std::string::npos) << r.output;
    expectPlainEnd(r);
}

// The probe calls std::exit from the middle of the application. The end path must still run and
// must not replace the 42 with its own 0, so expectPlainEnd cannot be used.
TEST_F(SpineProcess, ExitElsewhereStillTakesTheEndPathAndKeepsItsStatus) {
    ProcessResult r = run({"exit42"});
    EXPECT_EQ(r.exitStatus, 42) << r.output;
    size_t shutdown = r.output.find("shutdown\n");
    ASSERT_NE(shutdown, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("exit\n", shutdown), std::string::npos) << r.output;
    // The end path releases the engine's images while upper memory is still open;
    // the display and upper memory are closed after it.
    EXPECT_EQ(r.output.find("UpperFree"), std::string::npos) << r.output;
    size_t cleaning = r.output.find("Cleaning up...");
    ASSERT_NE(cleaning, std::string::npos) << r.output;
    EXPECT_LT(shutdown, cleaning) << r.output;
}

TEST_F(SpineProcess, ShutdownTwiceThenEndPathReleasesNothingTwice) {
    ProcessResult r = run({"twice"});
    // Each call to shutdownRuntime prints its line even when nothing is left to release: two calls
    // from the probe and one from the end path make three.
    size_t count = 0;
    for (size_t at = r.output.find("shutdown\n"); at != std::string::npos;
         at = r.output.find("shutdown\n", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3u) << r.output;
    expectPlainEnd(r);
}

TEST_F(SpineProcess, EveryStartDrawsDifferentRandomNumbers) {
    // Starts a new process for every draw, because the seed is what is under test, and cuts the
    // answer from "random " up to the end of its line. An empty string means the probe printed no
    // number.
    auto draw = [this] {
        std::string out = run({"random"}).output;
        size_t at = out.find("random ");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    std::string first = draw();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, draw());
}

struct MenuCase {
    std::vector<std::string> placed;  // menu files, relative to the program folder or "ROOT/…"
    // What the menu sees as argv[0], which is not always the name of the placed file: gp2xmenu.pge
    // is expected to be started as gp2xmenu.gpe.
    std::string expectedArgument0;
    std::string expectedFolder;  // "PROGRAM" or "ROOT/usr/gp2x"
};

class MenuSearch : public SpineProcess, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuSearch, StartsTheFirstMenuProgramFound) {
    const MenuCase& c = GetParam();
    // The same folder that headlessEnv passes as GP2X_ROOT, so a search of the console's system
    // folders ends up inside the test's own.
    std::string root = folder_ + "/gp2x";
    for (const std::string& placed : c.placed) {
        // Cutting four characters removes "ROOT" but keeps the slash: "ROOT/usr/gp2x/gp2xmenu"
        // becomes root + "/usr/gp2x/gp2xmenu".
        std::string path =
            placed.rfind("ROOT/", 0) == 0 ? root + placed.substr(4) : folder_ + "/" + placed;
        korvane::testing::installProgram(MENU_STUB, path);
    }
    ProcessResult r = run({"quit"});
    std::string where = c.expectedFolder == "PROGRAM" ? folder_ : root + "/usr/gp2x";
    // 7 is what the menu stub returns, so the status seen from outside is the menu's and not the
    // runtime's.
    EXPECT_EQ(r.exitStatus, 7) << r.output;
    EXPECT_NE(r.output.find("menu started as " + c.expectedArgument0 + " in " + where + "\n"),
              std::string::npos)
        << r.output;
    // The exit line belongs to the end without a menu; once a menu has been started it must not
    // appear.
    EXPECT_EQ(r.output.find("exit\n"), std::string::npos) << r.output;
}

// Each case leaves out the winner of the one before, so together they fix the order of the search:
// .pge, .pgu, the bare name, then the system folder. The third case has both bare names present
// and shows that the program folder comes first.
INSTANTIATE_TEST_SUITE_P(
    Attempts, MenuSearch,
    ::testing::Values(
        MenuCase{{"gp2xmenu.pge", "gp2xmenu.pgu", "gp2xmenu"}, "gp2xmenu.gpe", "PROGRAM"},
        MenuCase{{"gp2xmenu.pgu", "gp2xmenu"}, "gp2xmenu.gpu", "PROGRAM"},
        MenuCase{{"gp2xmenu", "ROOT/usr/gp2x/gp2xmenu"}, "gp2xmenu", "PROGRAM"},
        MenuCase{{"ROOT/usr/gp2x/gp2xmenu"}, "gp2xmenu", "ROOT/usr/gp2x"}));

// The program folder from "_", resolved and cut at its last slash.
TEST_F(SpineProcess, ProgramFolderCases) {
    fs::create_directories(folder_ + "/real");
    korvane::testing::installProgram(SPINE_PROBE, folder_ + "/real/p.gpe");
    std::string link = folder_ + "/link.gpe";
    fs::create_symlink(folder_ + "/real/p.gpe", link);

    struct Case {
        const char* underscore;  // nullptr: unset
        std::string expected;
    } cases[] = {
        {"probe.gpe", folder_},             // a bare name resolves against the current folder
        {link.c_str(), folder_ + "/real"},  // links are resolved first
        {"/etc", "/etc"},                   // only a leading slash: position 0 is never cut
        {"/nonexistent/x", ""},             // realpath fails
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        ProcessOptions options;
        // Built by hand because headlessOptions would set "_" to the installed probe, and that
        // variable is what the cases vary.
        options.setEnv = korvane::testing::headlessEnv(folder_);
        if (c.underscore) {
            options.setEnv["_"] = c.underscore;
        } else {
            // Leaving it out of setEnv is not enough: the child would inherit the "_" that a shell
            // may have given the test itself.
            options.unsetEnv.push_back("_");
        }
        options.workingDirectory = folder_;
        // The same binary runs every time and only the variable differs, so an answer such as
        // /real can only come from "_". An empty expectation looks for a bare pair of brackets.
        ProcessResult r = runProcess(program_, {"folder"}, options);
        EXPECT_NE(r.output.find("[" + c.expected + "]\n"), std::string::npos)
            << (c.underscore ? c.underscore : "(unset)") << "\n"
            << r.output;
    }
}

}  // namespace
