// The engine clock reads the monotonic clock: a time-of-day step (the user or time
// synchronisation setting the clock) must not stall or rush the frame schedule.
#include "runtime/graphics/engine_clock.h"

#include <time.h>

#include "platform/seam/run_clock.h"

namespace korvane {

double engineClock() {
    double ms = 0;
    if (seam::repeatableClockMs(ms)) return ms;
    return pacingClock();
}

double pacingClock() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace korvane
