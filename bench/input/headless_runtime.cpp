#include "bench/input/headless_runtime.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/runtime_state.h"
#include "runtime/core/spine.h"

namespace korvane {

// The end path needs a main program; the benchmarks never run it.
void applicationMain() {}

namespace bench {

void startHeadlessRuntime() {
    static bool started = false;
    if (started) return;
    started = true;
    char folder[] = "/tmp/korvane-bench-input-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("GP2X_ROOT", (std::string(folder) + "/gp2x").c_str(), 1);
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
    std::_Exit(status);
}

}  // namespace bench
}  // namespace korvane
