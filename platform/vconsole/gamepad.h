// A gamepad at the virtual console: the first joystick SDL finds, read while there
// is a window, drives the buttons beside the keyboard. Its hat and first two axes
// are the stick (eight directions); its buttons are console buttons by index,
// GP2X_PAD naming the console button of each ("A,B,X,Y,L,R,SELECT,START,-,CLICK" by
// default, the order of the common pads: "-" for a button left unused).
#pragma once

#include <cstdint>
#include <string>

namespace korvane::vconsole {

inline constexpr int kGamepadButtons = 32;

// A gamepad's state as SDL reads it.
struct GamepadReading {
    int axisX = 0, axisY = 0;  // -32768..32767, negative left / up
    uint8_t hat = 0;           // SDL_HAT_UP 1, RIGHT 2, DOWN 4, LEFT 8
    uint32_t buttons = 0;      // bit i: button i down
};

// The button word bits each pad button gives.
struct GamepadMapping {
    uint32_t bits[kGamepadButtons] = {};
};

GamepadMapping defaultGamepadMapping();

// Reads a GP2X_PAD text: script button names or "-", comma-separated, by pad button
// index. On failure gives false with error.
bool parseGamepadMapping(const std::string& text, GamepadMapping& mapping, std::string& error);

// The console button word of a reading: hat or axes (beyond half-way) as one stick
// contact, the buttons through the mapping.
uint32_t gamepadButtonWord(const GamepadReading& reading, const GamepadMapping& mapping);

// The stick contact bit of a direction: vertical -1 up / +1 down, horizontal -1
// left / +1 right (0, 0: none).
uint32_t stickContact(int vertical, int horizontal);

// The first gamepad's button word now; 0 without a window or a gamepad. Opens the
// gamepad on first use while a window is open (it is not looked for again).
uint32_t gamepadWord();

}  // namespace korvane::vconsole
