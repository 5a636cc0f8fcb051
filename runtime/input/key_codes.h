// Key codes: PC keyboard scan codes (set 1; extended keys are 128 + their code).
// Twenty of them are served from the buttons; every other code reads as up.
#pragma once

#include <cstdint>

#include "runtime/input/pad_state.h"

namespace korvane {

// True when the key of code (0..255) is down in the button word, as its pad state
// (padStateFromWord) has it.
bool keyDown(int code, uint32_t word);

// The character a key code types, or 0: 14 is backspace (8), 28 and 156 line feed
// (10), a few modifier codes none, any other code its own value; then anything of
// 128 or more, or below 32 other than 8 and 10, is 0.
uint8_t characterOfCode(int code);

// The key code of a KEYSTATE argument: negative numbers give 0, and only the low
// 8 bits of the whole number count (256 reads as 0, 257 as 1).
int keyCodeOf(double code);

}  // namespace korvane
