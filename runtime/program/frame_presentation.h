// Frame presentation and timing: PRESENTFRAME, the runtime's heartbeat, and the
// clock commands. All times are engine-clock milliseconds.
#pragma once

namespace korvane {

// Stamps the frame times, reads the buttons (ending the program here, without returning,
// on the quit combination while QUITCOMBO has it on), presents the back buffer at the frame rate
// and resets the drawing state: blending off, full strength, backdrop drawn, whole-screen viewport.
void PRESENTFRAME();
// Milliseconds since the end of start-up, with fractions.
double TIMERTOTAL();
// Milliseconds since the start of the previous PRESENTFRAME; 1 when that is 0 or less.
double FRAMETIME();
// Suspends the calling thread for ms milliseconds (unsigned 32-bit); a signal ends it early.
void SLEEPMS(double ms);
// Frame period = 1000 / rate, or 2 ms for a rate of 0 or less.
void SETFRAMERATE(double rate);
// Records the screen values, asks the engine for the size (no change on this
// display) and presents five frames.
void SCREENMODE(double width, double height, double mode);

// Sets frame time, previous frame time and timer base to one clock reading (start-up).
void resetFrameTimes();

}  // namespace korvane
