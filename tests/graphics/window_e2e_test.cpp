// The virtual console's window on a real X server: an Xvfb that resets whenever its
// last client leaves (no -noreset), the way a fresh X session on a test machine runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "tests/support/process_fixture.h"
#include "tests/support/run_process.h"

using korvane::testing::ProcessOptions;
using korvane::testing::ProcessResult;
using korvane::testing::RunningProcess;
using korvane::testing::runProcess;

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

class WindowProcess : public korvane::testing::ProcessFixture {
  protected:
    WindowProcess() : ProcessFixture("window", VIDEO_PROBE) {}
};

// Every start gets its window: the server's reset after a client leaves never falls
// between the video driver's test connection and its own.
TEST_F(WindowProcess, EveryStartOpensItsWindowOnAServerThatResets) {
    if (::access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no Xvfb (scripts/install-deps installs it)";
    // -displayfd: the server picks a free display and prints its number when ready.
    RunningProcess server(kXvfb,
                          {"-displayfd", "1", "-screen", "0", "800x600x16", "-nolisten", "tcp"});
    ASSERT_TRUE(server.started());
    // Its warnings come on the same pipe; the number is the line of digits alone.
    std::string number;
    while (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        number = server.readLine(20);
        ASSERT_FALSE(server.timedOut()) << "Xvfb did not start";
    }

    ProcessOptions options = headlessOptions();
    options.setEnv.erase("SDL_VIDEODRIVER");
    options.setEnv["DISPLAY"] = ":" + number;
    options.setEnv["PROBE_FRAMES"] = "2";
    for (int start = 1; start <= 20; ++start) {
        const ProcessResult r = runProcess(program_, {}, options);
        ASSERT_EQ(r.exitStatus, 0) << "start " << start << ":\n" << r.output;
        ASSERT_EQ(r.output.find("no window"), std::string::npos) << "start " << start << ":\n"
                                                                 << r.output;
    }
    server.kill(SIGTERM);
    server.finish(10);
}

}  // namespace
