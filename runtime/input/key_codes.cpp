#include "runtime/input/key_codes.h"

#include <cmath>

#include "runtime/core/numeric_convert.h"

namespace korvane {

bool keyDown(int code, uint32_t word) {
    // Buttons are single bits of the word; only the stick's four directions need the
    // pad state's axes (a diagonal contact and the straight ones combine).
    auto held = [word](uint32_t bits) { return (word & bits) == bits; };
    switch (code) {
        case 1:
            return held(kButtonVolumeDown | kButtonVolumeUp);  // Esc
        case 15:
            return held(kButtonSelect);  // Tab
        case 17:
            return held(kButtonY);  // W
        case 28:
            return held(kButtonStart);  // Enter
        case 29:
            return held(kButtonX);  // Left Ctrl
        case 30:
            return held(kButtonA);  // A
        case 31:
            return held(kButtonX);  // S
        case 32:
            return held(kButtonB);  // D
        case 42:
            return held(kButtonL);  // Left Shift
        case 44:
            return held(kButtonA);  // Z
        case 45:
            return held(kButtonB);  // X
        case 54:
            return held(kButtonR);  // Right Shift
        case 57:
            return held(kStickPress);  // Space
        case 58:
            return held(kButtonY);  // Caps Lock
        case 200:
            return padStateFromWord(word).axisY < 0;  // Up arrow
        case 201:
            return held(kButtonVolumeDown);  // Page Up
        case 203:
            return padStateFromWord(word).axisX < 0;  // Left arrow
        case 205:
            return padStateFromWord(word).axisX > 0;  // Right arrow
        case 208:
            return padStateFromWord(word).axisY > 0;  // Down arrow
        case 209:
            return held(kButtonVolumeUp);  // Page Down
        default:
            return false;
    }
}

uint8_t characterOfCode(int code) {
    int c;
    switch (code) {
        case 14:
            c = 8;
            break;
        case 28:
        case 156:
            c = 10;
            break;
        case 29:
        case 42:
        case 54:
        case 56:
        case 58:
        case 69:
        case 221:
            c = 0;
            break;
        default:
            c = code;
            break;
    }
    if (c >= 128 || (c < 32 && c != 8 && c != 10)) return 0;
    return static_cast<uint8_t>(c);
}

int keyCodeOf(double code) {
    // The key scan passes every code 0..255 each frame: whole codes take the short road
    // (on a processor without floating point, read from their bits).
    int32_t small;
    if (kFloatInSoftware && smallWholeNumber(code, small)) return small > 0 ? small & 0xFF : 0;
    if (code >= 0 && code < 256) return static_cast<int>(code);
    if (!(code > 0) || !std::isfinite(code)) return 0;  // negative numbers, NaN, infinity
    double whole = std::fmod(std::trunc(code), 4294967296.0);
    return static_cast<int>(static_cast<uint32_t>(whole) & 0xFF);
}

}  // namespace korvane
