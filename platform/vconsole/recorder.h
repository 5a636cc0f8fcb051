// Recording a run: GP2X_RECORD=FILE writes the buttons of the session as a script
// that GP2X_INPUT plays back to the same frames. Whatever drives the buttons is
// recorded: the keyboard, a gamepad or a running script. The file starts with "0 -"
// and the run's seed ("0 seed N", run_clock.cpp), has a button line at each tick
// where the held buttons change, and ends with "TICK quit" at the tick the program
// ended. Each line is written as it comes, so a session killed (Ctrl-C) keeps its
// buttons, without the quit line. A file that takes no more ends the run with status
// 2; a pipe whose reader left ends the recording only.
//
// While recording, the buttons a program reads are taken once per tick (at the
// tick's first read) and held for the rest of it, as a replay gives them; the
// ticks count as in a scripted run (flips and 1,000-read steps).
#pragma once

#include <cstdint>

namespace korvane::vconsole {

// True when GP2X_RECORD names a file being written.
bool recording();

// The button word a read gives the program while recording: live is what drives
// the buttons now; the result is the word this tick holds. Writes a line when it
// changes. Without a recording, gives live.
uint32_t recordButtonRead(uint32_t live);

// Writes the quit line at the current tick and closes the file (the program ends).
// Later calls do nothing.
void finishRecording();

}  // namespace korvane::vconsole
