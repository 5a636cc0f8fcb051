// A program for the process tests: the runtime's own start-up and end path around
// an application that presents a few frames (PROBE_FRAMES, default 3).
#include <cstdlib>

#include "runtime/program/frame_presentation.h"
#include "runtime/program/spine.h"

void korvane::applicationMain() {
    const char* frames = std::getenv("PROBE_FRAMES");
    const int n = frames != nullptr ? std::atoi(frames) : 3;
    for (int i = 0; i < n; ++i) PRESENTFRAME();
}
