/*
 * Forks, then hands the child its settings through environment variables before exec replaces it
 * with the program.
 */
#include "bench/app/program_run.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace wakejingle::bench {

pid_t startProgram(const std::string& folder, const std::string& script) {
    const pid_t pid = ::fork();
    // The parent and a failed fork (-1) both leave here.
    if (pid != 0) return pid;
    ::setenv("_", WAKEJINGLE_PROGRAM, 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("GP2X_ROOT", (folder + "/gp2x").c_str(), 1);
    ::setenv("GP2X_INPUT", script.c_str(), 1);
    // _exit skips flushing stdio buffers inherited from the parent; the caller learns of 127 only
    // by waiting.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
    ::execl(WAKEJINGLE_PROGRAM, WAKEJINGLE_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
}

}  // namespace wakejingle::bench
