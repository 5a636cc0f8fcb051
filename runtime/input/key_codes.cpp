#include "runtime/input/key_codes.h"

#include <cmath>

namespace korvane {

bool keyDown(int code, const PadState& pad) {
    const uint8_t* b = pad.buttons;
    switch (code) {
        case 1:
            return b[kPadVolumeDown] != 0 && b[kPadVolumeUp] != 0;  // Esc
        case 15:
            return b[kPadSelect] != 0;  // Tab
        case 17:
            return b[kPadY] != 0;  // W
        case 28:
            return b[kPadStart] != 0;  // Enter
        case 29:
            return b[kPadX] != 0;  // Left Ctrl
        case 30:
            return b[kPadA] != 0;  // A
        case 31:
            return b[kPadX] != 0;  // S
        case 32:
            return b[kPadB] != 0;  // D
        case 42:
            return b[kPadL] != 0;  // Left Shift
        case 44:
            return b[kPadA] != 0;  // Z
        case 45:
            return b[kPadB] != 0;  // X
        case 54:
            return b[kPadR] != 0;  // Right Shift
        case 57:
            return b[kPadStickPress] != 0;  // Space
        case 58:
            return b[kPadY] != 0;  // Caps Lock
        case 200:
            return pad.axisY < 0;  // Up arrow
        case 201:
            return b[kPadVolumeDown] != 0;  // Page Up
        case 203:
            return pad.axisX < 0;  // Left arrow
        case 205:
            return pad.axisX > 0;  // Right arrow
        case 208:
            return pad.axisY > 0;  // Down arrow
        case 209:
            return b[kPadVolumeUp] != 0;  // Page Down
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
    if (!(code > 0) || !std::isfinite(code)) return 0;  // negative numbers, NaN, infinity
    double whole = std::fmod(std::trunc(code), 4294967296.0);
    return static_cast<int>(static_cast<uint32_t>(whole) & 0xFF);
}

}  // namespace korvane
