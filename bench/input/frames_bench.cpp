// The main loop's cost on a PC: 256 KEYSTATE calls and PRESENTFRAME at 60 frames
// per second for 5 seconds on the headless virtual console, measured with
// getrusage (goal: under 5% of one core; a busy-waiting loop takes 100%); a
// polling loop that reads the buttons without presenting, for 2 seconds; and the
// pacing of 60 presents (goal: 1.00 +/- 0.02 s). Prints the figures; the exit
// status is 1 when a goal is missed.
#include <sys/resource.h>
#include <time.h>

#include <cmath>
#include <cstdio>

#include "bench/input/headless_runtime.h"
#include "runtime/graphics/engine_clock.h"
#include "runtime/input/input_commands.h"
#include "runtime/program/frame_presentation.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double wallSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void scan() {
    for (int code = 0; code < 256; ++code) korvane::KEYSTATE(code);
}

}  // namespace

int main() {
    using namespace korvane;
    bench::startHeadlessRuntime();
    SETFRAMERATE(60);
    bool ok = true;

    // Settle on the schedule first.
    for (int i = 0; i < 10; ++i) PRESENTFRAME();

    // 1. The main loop for 5 seconds.
    int frames = 0;
    double cpu0 = cpuSeconds(), wall0 = wallSeconds();
    while (wallSeconds() - wall0 < 5.0) {
        scan();
        PRESENTFRAME();
        ++frames;
    }
    double wall = wallSeconds() - wall0, cpu = cpuSeconds() - cpu0;
    const double loopShare = 100.0 * cpu / wall;
    std::printf(
        "main loop: %d frames in %.3f s (%.2f fps), CPU %.3f s = %.2f%% of one core (goal < 5%%)\n",
        frames, wall, frames / wall, cpu, loopShare);
    ok = ok && loopShare < 5.0;

    // 2. Pacing: 60 presents.
    PRESENTFRAME();
    const double start = engineClock();
    for (int i = 0; i < 60; ++i) {
        scan();
        PRESENTFRAME();
    }
    const double paced = (engineClock() - start) / 1000.0;
    std::printf("pacing: 60 presents in %.4f s (goal 1.00 +/- 0.02 s)\n", paced);
    ok = ok && std::fabs(paced - 1.0) <= 0.02;

    // 3. A loop that polls the buttons without presenting (a message window waiting
    // for B), 2 seconds.
    long long reads = 0;
    cpu0 = cpuSeconds();
    wall0 = wallSeconds();
    while (wallSeconds() - wall0 < 2.0) {
        KEYSTATE(32);
        ++reads;
    }
    wall = wallSeconds() - wall0;
    cpu = cpuSeconds() - cpu0;
    std::printf("polling without presenting: %lld reads in %.3f s, CPU %.2f%% of one core\n", reads,
                wall, 100.0 * cpu / wall);

    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    bench::leave(ok ? 0 : 1);
}
