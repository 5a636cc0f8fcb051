// The key scan: once per pass, every key code is read and turned into an edge.
#include "app/wakejingle.h"
#include "runtime/input/input_commands.h"

namespace wakejingle {

void updateKeyEdges() {
    State& s = state();
    if (s.keyHeld.sizeOfDimension(0) == 0) {
        s.keyHeld.dimension(256);
        s.keyEdge.dimension(256);
    }
    for (int code = 0; code < 256; ++code) {
        const bool down = korvane::KEYSTATE(code) != 0;
        double& held = s.keyHeld(code);
        double& edge = s.keyEdge(code);
        if (down) {
            if (held != 0) {
                edge = 1;
            } else {
                held = 1;
                edge = 2;
            }
        } else if (held != 0) {
            held = 0;
            edge = -1;
        } else {
            edge = 0;
        }
    }
}

double keyEdgeOf(double code) {
    return state().keyEdge(code);
}

void waitForButtonB() {
    while (korvane::KEYSTATE(kKeyB) != 1) {
    }
    while (korvane::KEYSTATE(kKeyB) == 1) {
    }
}

}  // namespace wakejingle
