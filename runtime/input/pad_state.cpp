/*
 * Turns the button word into a game-pad state by testing groups of its bits, with nothing kept
 * between calls.
 */
#include "runtime/input/pad_state.h"

namespace korvane {

namespace {

int32_t any(uint32_t word, uint32_t bits) {
    return (word & bits) != 0 ? 1 : 0;
}

}  // namespace

PadState padStateFromWord(uint32_t word) {
    PadState pad;
    pad.axisX = any(word, kStickDownRight | kStickRight | kStickUpRight) -
                any(word, kStickUpLeft | kStickLeft | kStickDownLeft);
    pad.axisY = any(word, kStickDownLeft | kStickDown | kStickDownRight) -
                any(word, kStickUp | kStickUpLeft | kStickUpRight);
    // Up with Up-Left first gives (-1, -1); the Up contact then clears axisX, leaving (0, -1). The
    // tests read the word, not the axes, so Up with Left clears both.
    if (pad.axisX != 0 && pad.axisY != 0) {
        if (any(word, kStickUp | kStickDown)) pad.axisX = 0;
        if (any(word, kStickLeft | kStickRight)) pad.axisY = 0;
    }
    pad.rotX = any(word, kButtonR) - any(word, kButtonL);
    pad.rotZ = any(word, kButtonVolumeDown) - any(word, kButtonVolumeUp);
    // The order must stay that of PadButton: index 4 is kPadStickPress.
    const uint32_t sources[11] = {kButtonA,        kButtonB,     kButtonX,      kButtonY,
                                  kStickPress,     kButtonStart, kButtonSelect, kButtonVolumeDown,
                                  kButtonVolumeUp, kButtonL,     kButtonR};
    for (int i = 0; i < 11; ++i) pad.buttons[i] = static_cast<uint8_t>(any(word, sources[i]));
    return pad;
}

}  // namespace korvane
