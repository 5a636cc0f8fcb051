// The console's own runs are never replayed: its seed and clocks are the runtime's.
#include "platform/seam/run_clock.h"

namespace korvane::seam {

bool consoleSeed(uint32_t& /*seed*/) {
    return false;
}

bool repeatableClockMs(double& /*ms*/) {
    return false;
}

void repeatableSleep(double /*ms*/) {}

void framePeriodHint(double /*ms*/) {}

bool repeatableTimeOfDay(int64_t& /*seconds*/) {
    return false;
}

}  // namespace korvane::seam
