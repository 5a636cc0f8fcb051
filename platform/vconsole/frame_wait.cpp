// The PC's frame wait: sleep through most of the remaining time, spin the rest, so
// that an idle 60 Hz loop costs little of a core and still wakes on time.
#include <sys/prctl.h>
#include <time.h>

#include "platform/seam/frame_wait.h"

namespace korvane::seam {

namespace {

// The spin at the end of a wait covers the scheduler's wake-up delay.
constexpr double kSpinMs = 0.25;

void sharpenTimers() {
    // Default timer slack (50 us) is allowed to delay sleeps; ask for 1 us.
    static const bool done = [] {
        ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
        return true;
    }();
    (void)done;
}

}  // namespace

void frameWaitHint(double remainingMs) {
    if (remainingMs <= kSpinMs) return;
    sharpenTimers();
    const double sleepMs = remainingMs - kSpinMs;
    timespec t{};
    t.tv_sec = static_cast<time_t>(sleepMs / 1000.0);
    t.tv_nsec = static_cast<long>((sleepMs - static_cast<double>(t.tv_sec) * 1000.0) * 1e6);
    ::nanosleep(&t, nullptr);
}

}  // namespace korvane::seam
