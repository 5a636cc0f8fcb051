// The virtual console's screen: an SDL 1.2 window showing every new front buffer
// at an integer scale (GP2X_SCALE, default 2). F11 switches full screen. F12 saves a PNG screenshot
// into GP2X_SCREENSHOTS (default: the device folder's "screenshots") and prints its path. Without a
// display (no DISPLAY, SDL_VIDEODRIVER=dummy, or GP2X_HEADLESS=1) it runs headless: nothing is
// shown and the keyboard reads as released.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::vconsole {

// Shows a 320 x 240 RGB 5:6:5 frame (opens the window on first use).
void showFrame(const uint16_t* pixels);

// True when frames go to a window.
bool screenHasWindow();

// Handles pending window events (F11 full screen, F12 screenshots; closing the window ends the
// program through exit(0)). Cheap when headless.
void pumpWindowEvents();

// The SDL keyboard state, indexed by SDLK_* key symbols; count receives its length.
// All keys read as released when headless. Call pumpWindowEvents first.
const uint8_t* keyboardState(int* count);

// Counts the times pumpWindowEvents handled the window's events: the keyboard
// state changes only then (and never when headless).
uint64_t windowEventPumps();

// Writes a 320 x 240 RGB 5:6:5 frame as an 8-bit RGB PNG (channels widened by
// repeating their top bits, so white stays white). Returns false on failure.
bool writeFramePng(const uint16_t* pixels, const std::string& path);

}  // namespace korvane::vconsole
