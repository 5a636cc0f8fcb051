// The console's buttons: a device that gives one 32-bit button word per read
// (bit set = pressed; bits 0-7 the stick contacts from up clockwise, 8 Start,
// 9 Select, 10 L, 11 R, 12 A, 13 B, 14 X, 15 Y, 16 Volume Up, 17 Volume Down,
// 18 stick pressed in).
#pragma once

#include <cstdint>

namespace korvane::seam {

// Opens the button device read-write and non-blocking. Gives its handle, negative
// when it cannot be opened.
int openButtons();

// Reads the button word from handle into word. Gives the number of bytes read:
// 4 on success, anything else on failure (word is then left as it was).
long readButtonWord(int handle, uint32_t& word);

// Closes a handle given by openButtons.
void closeButtons(int handle);

// True when whoever runs the console has asked the program to end (on the virtual
// console, a script's quit line). The runtime then ends the program at its next
// frame as the quit combination does, whether or not that combination is switched on.
bool quitRequested();

}  // namespace korvane::seam
