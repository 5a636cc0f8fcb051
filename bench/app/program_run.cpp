#include "bench/app/program_run.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace wakejingle::bench {

pid_t startProgram(const std::string& folder, const std::string& script) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setenv("_", WAKEJINGLE_PROGRAM, 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("GP2X_ROOT", (folder + "/gp2x").c_str(), 1);
    ::setenv("GP2X_INPUT", script.c_str(), 1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
    ::execl(WAKEJINGLE_PROGRAM, WAKEJINGLE_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
}

double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace wakejingle::bench
