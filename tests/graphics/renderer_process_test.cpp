// The GL renderer seen from outside: loaded only when a program first draws through it,
// and every way out of the program leaves without touching freed memory, under a
// malloc that scrubs what it frees and under valgrind's memcheck.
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
    EXPECT_NE(r.output.find("after start-up: context not made, GL library not loaded\n"),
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

}  // namespace
