// The runtime started on the headless virtual console for the input benchmarks:
// no window, no sound device, the device folder in a fresh temporary folder.
#pragma once

namespace korvane::bench {

// Starts the runtime (start-up as a program would) once.
void startHeadlessRuntime();

// Ends the process at once with status, past the end path: a benchmark has no
// menu program to hand the console to.
[[noreturn]] void leave(int status);

}  // namespace korvane::bench
