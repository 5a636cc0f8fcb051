// CPU use of Wakejingle over its closing credits, which stay on the screen for
// 2.5 s before the program ends: the real program runs headless on the demo card,
// leaves with A, and its CPU time is read from /proc from the moment the credits
// are shown until just before they end. Prints the figure (goal: under 5% of one
// core) and how long the credits stayed (2.5 s and a little).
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
    using namespace std::chrono;
    using korvane::bench::cpuSeconds;
    char folder[] = "/tmp/wakejingle-credits-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 1;
    const std::string script = std::string(folder) + "/input.txt";
    const std::string shot = std::string(folder) + "/credits.png";
    // A at tick 60 ends the main loop; the credits' frame is tick 62, and its
    // snapshot tells this tool that the credits are up.
    std::ofstream(script) << "60 A\n61 -\n62 snap " << shot << "\n";
    const pid_t pid = wakejingle::bench::startProgram(folder, script);
    if (pid < 0) return 1;

    const auto deadline = steady_clock::now() + seconds(60);
    while (!std::filesystem::exists(shot) && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(2));
    const auto shown = steady_clock::now();
    const double cpu0 = cpuSeconds(pid);
    std::this_thread::sleep_for(milliseconds(2200));  // the credits last 2500 ms
    const double cpu1 = cpuSeconds(pid);
    const double wall = duration<double>(steady_clock::now() - shown).count();

    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(2));
    const double stayed = duration<double>(steady_clock::now() - shown).count();
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (cpu0 < 0 || cpu1 < 0 || ended != pid) {
        std::fprintf(stderr, "credits_cpu: the program did not show its credits and end\n");
        return 1;
    }
    std::printf(
        "credits screen: CPU %.3f s in %.2f s = %.2f%% of one core (goal < 5%%); "
        "shown for %.2f s\n",
        cpu1 - cpu0, wall, 100.0 * (cpu1 - cpu0) / wall, stayed);
    return 0;
}
