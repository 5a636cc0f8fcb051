// Waiting for time to pass: the program sleeps through it instead of spinning on
// the clock, so a screen that only waits leaves the processor to others.
#include <cmath>

#include "app/wakejingle.h"
#include "runtime/program/frame_presentation.h"

namespace wakejingle {

void waitMilliseconds(double ms) {
    const double end = korvane::TIMERTOTAL() + ms;
    // Whole milliseconds rounded up, so one sleep normally covers the wait; the
    // loop only goes round again when a signal ended the sleep early.
    for (double left = ms; left > 0; left = end - korvane::TIMERTOTAL())
        korvane::SLEEPMS(std::ceil(left));
}

}  // namespace wakejingle
