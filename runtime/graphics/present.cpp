// present: flip, prepare the next back buffer, wait for the frame time.
#include <algorithm>

#include "platform/seam/frame_wait.h"
#include "runtime/graphics/blitter.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/engine_clock.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/upper_memory.h"

// Where a frame's work ends (the wait for the frame time starts) and where the next
// frame's starts: empty leaf functions, never inlined, that the instruction counts of
// make bench-arm take as the bounds of a frame (scripts/bench-arm). A call each a frame.
extern "C" {
[[gnu::noipa]] void korvane_frame_work_end() {
    asm volatile("");
}
[[gnu::noipa]] void korvane_frame_work_begin() {
    asm volatile("");
}
}

namespace korvane {

double OpenGLZazorade::present() {
    flipBuffers();

    // The next back buffer starts as the backdrop, or black.
    const PixelImage& backdrop = screens[0];
    if (backdrop.height != 0) {
        if (backdrop.pixels != nullptr) {
            blitCopy(upperToPhysical(backdrop.pixels), 2 * backdrop.width, 0, 0, 0, 0,
                     std::min(backdrop.width, kSurfaceWidth),
                     std::min(backdrop.height, kSurfaceHeight));
        }
    } else {
        blitClearBack();
    }

    korvane_frame_work_end();
    const double t0 = pacingClock();
    double now = t0;
    while (true) {
        now = pacingClock();
        if (now > nextFrameTime) break;
        seam::frameWaitHint(nextFrameTime - now);
    }
    korvane_frame_work_begin();
    nextFrameTime += framePeriod;
    if (framePeriod > 0) {
        // Frames already late are dropped from the schedule: no burst of catch-up frames.
        while (now > nextFrameTime) nextFrameTime += framePeriod;
    }
    return now - t0 + 1;
}

}  // namespace korvane
