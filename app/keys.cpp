// The key scan: once per pass, every key code is read and turned into an edge.
#include "app/wakejingle.h"
#include "runtime/core/numeric_convert.h"
#include "runtime/input/input_commands.h"

namespace wakejingle {

void updateKeyEdges() {
    State& s = state();
    for (int code = 0; code < kKeyCodes; ++code) {
        // KEYSTATE answers 0 or 1: read as a whole number (on the console a double
        // comparison is a library call).
        const bool down = korvane::toInt32(korvane::KEYSTATE(code)) != 0;
        int8_t& held = s.keyHeld[code];
        int8_t& edge = s.keyEdge[code];
        if (down) {
            edge = held != 0 ? 1 : 2;
            held = 1;
        } else {
            edge = held != 0 ? -1 : 0;
            held = 0;
        }
    }
}

double keyEdgeOf(double code) {
    return code >= 0 && code < kKeyCodes ? state().keyEdge[static_cast<int>(code)] : 0;
}

void waitForButtonB() {
    while (korvane::KEYSTATE(kKeyB) != 1) {
    }
    while (korvane::KEYSTATE(kKeyB) == 1) {
    }
}

}  // namespace wakejingle
