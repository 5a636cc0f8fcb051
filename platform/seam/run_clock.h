// Repeatable runs. When whoever runs the console replays or records a session (on the
// virtual console: a GP2X_INPUT script or GP2X_RECORD), the program's random seed and
// every clock it reads come from the console instead of the machine's clocks, so that
// one session gives one run: the same frames on every replay. The runtime's frame
// pacing keeps the machine's clock (it only decides when a frame is shown, never what
// it shows). The console itself is never in a repeatable run.
#pragma once

#include <cstdint>

namespace korvane::seam {

// True when the console gives the program its random seed; seed is then that seed.
bool consoleSeed(uint32_t& seed);

// True in a repeatable run; ms is then the run's clock in milliseconds: 0 at start,
// advanced by one frame period at each of the console's ticks, by every sleep the
// program takes, and by a sliver at every reading, so a loop that waits on it ends.
bool repeatableClockMs(double& ms);

// The program sleeps ms: in a repeatable run its clock counts them.
void repeatableSleep(double ms);

// The program's frame period in milliseconds: in a repeatable run each tick advances
// the clock by it.
void framePeriodHint(double ms);

// True in a repeatable run; seconds is then its time of day, in seconds since 1970
// (UTC): a fixed day's start plus the run's clock.
bool repeatableTimeOfDay(int64_t& seconds);

}  // namespace korvane::seam
