// On the console the frame wait is a plain busy loop on the clock.
#include "platform/seam/frame_wait.h"

namespace korvane::seam {

void frameWaitHint(double remainingMs) {
    (void)remainingMs;
}

}  // namespace korvane::seam
