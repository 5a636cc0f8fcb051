#include "bench/input/headless_runtime.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/runtime_state.h"
#include "runtime/program/spine.h"
#include "tests/support/run_process.h"

namespace korvane {

// The end path needs a main program; the benchmarks never run it.
void applicationMain() {}

namespace bench {

namespace {

// The temporary folder of the started runtime, removed when the benchmark leaves.
std::string& runtimeFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

void startHeadlessRuntime() {
    static bool started = false;
    if (started) return;
    started = true;
    const std::string folder = testing::makeTempFolder("bench-input");
    if (folder.empty()) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    runtimeFolder() = folder;
    for (const auto& [name, value] : testing::headlessEnv(folder)) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::unsetenv("GP2X_INPUT");
    RuntimeState& state = runtimeState();
    state.screenWidth = 640;
    state.screenHeight = 480;
    state.frameRate = 60;
    startRuntime("bench", "bench");
    std::fflush(stdout);
}

void leave(int status) {
    std::fflush(nullptr);
    if (!runtimeFolder().empty()) testing::removeTree(runtimeFolder());
    std::_Exit(status);
}

}  // namespace bench
}  // namespace korvane
