// The button word and what it becomes: a game-pad state and a pointer state.
#pragma once

#include <cstdint>

namespace korvane {

// Bits of the button word.
enum ButtonBit : uint32_t {
    kStickUp = 1u << 0,
    kStickUpLeft = 1u << 1,
    kStickLeft = 1u << 2,
    kStickDownLeft = 1u << 3,
    kStickDown = 1u << 4,
    kStickDownRight = 1u << 5,
    kStickRight = 1u << 6,
    kStickUpRight = 1u << 7,
    kButtonStart = 1u << 8,
    kButtonSelect = 1u << 9,
    kButtonL = 1u << 10,
    kButtonR = 1u << 11,
    kButtonA = 1u << 12,
    kButtonB = 1u << 13,
    kButtonX = 1u << 14,
    kButtonY = 1u << 15,
    kButtonVolumeUp = 1u << 16,
    kButtonVolumeDown = 1u << 17,
    kStickPress = 1u << 18,
};

// Pad button indexes filled from the word.
enum PadButton : int {
    kPadA = 0,
    kPadB = 1,
    kPadX = 2,
    kPadY = 3,
    kPadStickPress = 4,
    kPadStart = 5,
    kPadSelect = 6,
    kPadVolumeDown = 7,
    kPadVolumeUp = 8,
    kPadL = 9,
    kPadR = 10,
};

// A hat direction that is none of the four (0 up, 9000 right, 18000 down,
// 27000 left): the hat is centred.
inline constexpr uint32_t kHatCentred = 0xFFFFFFFFu;

struct PadState {
    int32_t axisX = 0;  // -1, 0 or 1 here; the scaled commands take 32767 as full
    int32_t axisY = 0;  // grows downwards
    int32_t axisZ = 0;
    int32_t rotX = 0;  // R minus L
    int32_t rotY = 0;
    int32_t rotZ = 0;  // Volume Down minus Volume Up
    int32_t sliders[2] = {0, 0};
    uint32_t hats[4] = {kHatCentred, kHatCentred, kHatCentred, kHatCentred};
    uint8_t buttons[32] = {};
};

struct PointerState {
    int16_t left = 0;
    int16_t right = 0;
    int16_t middle = 0;
    int16_t motionX = 0;
    int16_t motionY = 0;
    int16_t motionWheel = 0;
};

// The pad state of a button word. A diagonal contact alone stays diagonal; with a
// straight contact of the same direction it becomes that straight direction.
PadState padStateFromWord(uint32_t word);

}  // namespace korvane
