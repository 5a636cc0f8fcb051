// The GL renderer seen from outside: its frame context made by the video start-up (a
// z-buffer that cannot be made ends the program with status 1), and every way out of
// the program leaves without touching freed memory, under a malloc that scrubs what it
// frees and under valgrind's memcheck.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process_fixture.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;
using korvane::testing::ProcessOptions;
using korvane::testing::ProcessResult;
using korvane::testing::runProcess;

namespace {

class RendererProcess : public korvane::testing::ProcessFixture {
  protected:
    RendererProcess() : ProcessFixture("renderer", RENDERER_PROBE) {}

    ProcessOptions options() const {
        ProcessOptions o = headlessOptions();
        // Freed memory is scrubbed at once, so a read of it goes wrong visibly.
        o.setEnv["GLIBC_TUNABLES"] = "glibc.malloc.tcache_count=0";
        o.setEnv["MALLOC_PERTURB_"] = "165";
        o.timeoutSeconds = 300;
        return o;
    }
};

struct WayOut {
    const char* draw;   // "bare" or "polygon"
    const char* leave;  // "quit" or "exit42"
    int status;
};

const WayOut kWaysOut[] = {
    {"bare", "quit", 0},
    {"polygon", "quit", 0},
    {"bare", "exit42", 42},
    {"polygon", "exit42", 42},
};

// The whole end path ran: shut-down, the menu search and the display clean-up.
void expectCleanEnd(const ProcessResult& r, const WayOut& way) {
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitStatus, way.status) << r.output;
    const size_t shutdown = r.output.find("shutdown\n");
    ASSERT_NE(shutdown, std::string::npos) << r.output;
    const size_t exit = r.output.find("exit\n", shutdown);
    ASSERT_NE(exit, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Cleaning up...", exit), std::string::npos) << r.output;
}

TEST_F(RendererProcess, EveryWayOutEndsCleanlyWithFreedMemoryScrubbed) {
    for (const WayOut& way : kWaysOut) {
        SCOPED_TRACE(std::string(way.draw) + " " + way.leave);
        expectCleanEnd(runProcess(program_, {way.draw, way.leave}, options()), way);
    }
}

TEST_F(RendererProcess, EveryWayOutReadsNoFreedMemoryUnderValgrind) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build does not run under valgrind";
#endif
    // The PC's valgrind runs only the PC's programs, and Debian has none for armel.
    if (!korvane::testing::testEmulator().empty())
        GTEST_SKIP() << "valgrind does not run programs under emulation";
    const char* valgrind = "/usr/bin/valgrind";
    if (!fs::exists(valgrind)) GTEST_SKIP() << "valgrind is not installed";
    for (const WayOut& way : kWaysOut) {
        SCOPED_TRACE(std::string(way.draw) + " " + way.leave);
        ProcessResult r =
            runProcess(valgrind,
                       {"--tool=memcheck", "--error-limit=no",
                        "--suppressions=" VALGRIND_SUPPRESSIONS, program_, way.draw, way.leave},
                       options());
        expectCleanEnd(r, way);
        for (const char* error : {"Invalid read", "Invalid write", "Invalid free"})
            EXPECT_EQ(r.output.find(error), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("ERROR SUMMARY"), std::string::npos) << r.output;
    }
}

TEST_F(RendererProcess, TheRuntimesOwnRendererDrawsWithoutAnyGlLibrary) {
    ProcessResult r = runProcess(program_, {"maps", "quit"}, options());
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("after start-up: context made, GL library not loaded\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("after a polygon: context made, GL library not loaded\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("[TinyGL]\n[TinyGL based renderer]\n[Jul  3 2007]\n[]\n"),
              std::string::npos)
        << r.output;
    // The extension search of start-up still runs, on the console renderer's empty text.
    EXPECT_NE(r.output.find("Extensions\n"), std::string::npos) << r.output;
}

// With upper memory used up before start-up, the video start-up cannot make the z-buffer
// (after its last progress line, before the extension search): the message on standard
// error, status 1, and the end path and the display clean-up still run at that exit.
TEST_F(RendererProcess, AZBufferThatCannotBeMadeEndsWithStatus1) {
    const std::string program = folder_ + "/zbuffer.gpe";
    korvane::testing::installProgram(ZBUFFER_PROBE, program);
    ProcessOptions o = options();
    o.setEnv["_"] = program;
    ProcessResult r = runProcess(program, {}, o);
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    const size_t taken = r.output.find("upper memory taken\n");
    const size_t back = r.output.find(" (virtual)\n", taken);
    const size_t error = r.output.find("\nError while initializing Z buffer\n", back);
    ASSERT_NE(taken, std::string::npos) << r.output;
    ASSERT_NE(back, std::string::npos) << r.output;
    ASSERT_NE(error, std::string::npos) << r.output;
    for (const char* never : {"Extensions", "Init OK", "start-up returned", "UpperFree"})
        EXPECT_EQ(r.output.find(never), std::string::npos) << never << " in:\n" << r.output;
    const size_t shutdown = r.output.find("shutdown\n", error);
    ASSERT_NE(shutdown, std::string::npos) << r.output;
    const size_t exit = r.output.find("exit\n", shutdown);
    ASSERT_NE(exit, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Cleaning up...", exit), std::string::npos) << r.output;
}

}  // namespace
