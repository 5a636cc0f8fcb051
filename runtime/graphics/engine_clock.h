// The engine clock: milliseconds as a double from a monotonic clock, so that
// setting the time of day never stalls or rushes the frame schedule.
#pragma once

namespace korvane {

// The clock the program's behaviour follows (TIMERTOTAL, FRAMETIME, fades): in a
// repeatable run (platform/seam/run_clock.h) the console's, else the monotonic clock.
double engineClock();

// The clock the frame pacing waits on: always the monotonic clock, so a replayed run
// is shown at the program's frame rate and not as fast as it can go.
double pacingClock();

}  // namespace korvane
