// CPU use of Wakejingle while its main screen sits idle on the virtual console: the
// real program runs headless on the demo card, and its CPU time is read from
// /proc between two moments of the idle screen. Prints the figure (goal: under 5%
// of one core).
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/app/program_run.h"
#include "bench/support/process_cpu.h"

int main() {
    using korvane::bench::cpuSeconds;
    char folder[] = "/tmp/wakejingle-idle-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 1;
    const std::string script = std::string(folder) + "/input.txt";
    std::ofstream(script) << "1200 A\n1201 -\n";  // about 20 s of the idle main screen
    const pid_t pid = wakejingle::bench::startProgram(folder, script);
    if (pid < 0) return 1;
    using namespace std::chrono;
    std::this_thread::sleep_for(seconds(3));  // start-up and the first listing
    const double cpu0 = cpuSeconds(pid);
    const auto t0 = steady_clock::now();
    std::this_thread::sleep_for(seconds(10));
    const double cpu1 = cpuSeconds(pid);
    const double wall = duration<double>(steady_clock::now() - t0).count();
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::system((std::string("rm -rf ") + folder).c_str());
    if (cpu0 < 0 || cpu1 < 0) {
        std::fprintf(stderr, "idle_cpu: the program did not run\n");
        return 1;
    }
    const double percent = 100.0 * (cpu1 - cpu0) / wall;
    std::printf("idle main screen: CPU %.3f s in %.2f s = %.2f%% of one core (goal < 5%%)\n",
                cpu1 - cpu0, wall, percent);
    return 0;
}
