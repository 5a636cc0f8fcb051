// The virtual console's repeatable runs: while a script plays (GP2X_INPUT) or a session
// is recorded (GP2X_RECORD) the program's clocks follow the tick counter, and its seed
// is the run's own:
//   GP2X_SEED=N          the seed, in any run (0 to 4294967295)
//   a "0 seed N" line    the seed of a script (a recording writes one)
//   otherwise            1 in a script run; a recording of live buttons takes one from
//                        the time of day and writes it down, so its replay draws the same
#include "platform/seam/run_clock.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/vconsole/config.h"
#include "platform/vconsole/script.h"

namespace korvane::vconsole {
namespace {

constexpr uint32_t kScriptSeed = 1;
// A reading moves the clock by this much (a power of two: sums stay exact for long).
constexpr double kReadingMs = 1.0 / 64;
// The day a repeatable run starts on: 2000-01-01 00:00:00 UTC.
constexpr int64_t kDayStartSeconds = 946684800;

struct RunClock {
    double ms = 0;          // the clock at lastTick
    uint64_t lastTick = 0;  // the tick the clock was brought up to
    double periodMs = 1000.0 / 60.0;
};

RunClock& runClock() {
    static RunClock c;
    return c;
}

// Brings the clock up to the current tick, one period per tick. A counter started
// again (a script loaded anew) goes on from where the clock is.
RunClock& currentClock() {
    RunClock& c = runClock();
    const uint64_t tick = scriptTick();
    if (tick < c.lastTick) c.lastTick = tick;
    if (tick > c.lastTick) {
        c.ms += static_cast<double>(tick - c.lastTick) * c.periodMs;
        c.lastTick = tick;
    }
    return c;
}

uint32_t seedFromTimeOfDay() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<uint32_t>(t.tv_sec) * 1000003u ^ static_cast<uint32_t>(t.tv_nsec);
}

// GP2X_SEED as read once; a malformed one ends the run (status 2) as a bad script does.
bool seedSetting(uint32_t& seed) {
    static const std::string text = setting("SEED");
    static uint32_t value = 0;
    static const bool valid = [] {
        if (text.empty()) return false;
        if (!parseSeed(text, value)) {
            std::fprintf(stderr, "GP2X_SEED: \"%s\" is not a whole number from 0 to 4294967295\n",
                         text.c_str());
            std::exit(2);
        }
        return true;
    }();
    seed = value;
    return valid;
}

}  // namespace
}  // namespace korvane::vconsole

namespace korvane::seam {

bool consoleSeed(uint32_t& seed) {
    using namespace vconsole;
    if (seedSetting(seed)) return true;
    if (!tickCounterRunning()) return false;
    if (scriptSeed(seed)) return true;
    static const uint32_t runSeed = scriptActive() ? kScriptSeed : seedFromTimeOfDay();
    seed = runSeed;
    return true;
}

bool repeatableClockMs(double& ms) {
    using namespace vconsole;
    if (!tickCounterRunning()) return false;
    RunClock& c = currentClock();
    c.ms += kReadingMs;
    ms = c.ms;
    return true;
}

void repeatableSleep(double ms) {
    using namespace vconsole;
    if (!tickCounterRunning() || !(ms > 0)) return;
    currentClock().ms += ms;
}

void framePeriodHint(double ms) {
    using namespace vconsole;
    if (!(ms > 0)) return;
    // The ticks so far count at the old period.
    currentClock().periodMs = ms;
}

bool repeatableTimeOfDay(int64_t& seconds) {
    double ms = 0;
    if (!repeatableClockMs(ms)) return false;
    seconds = vconsole::kDayStartSeconds + static_cast<int64_t>(ms / 1000);
    return true;
}

}  // namespace korvane::seam
