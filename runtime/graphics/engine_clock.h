// The engine clock: milliseconds as a double from a monotonic clock, so that
// setting the time of day never stalls or rushes the frame schedule.
#pragma once

namespace korvane {

double engineClock();

}  // namespace korvane
