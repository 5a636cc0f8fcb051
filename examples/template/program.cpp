// PROGRAM: a ball on the screen that the stick moves; Start leaves.
// Made by `make new`; RUN_COMMAND
// The commands are listed in docs/commands.md.
#include "korvane.h"

namespace {

constexpr double kBallSlot = 1;    // the sprite slot the ball's picture goes into
constexpr double kBallSize = 16;   // pixels
constexpr double kKey = 0x8000FF;  // the key colour, rgb(255, 0, 128): transparent when captured
constexpr double kSpeed = 2;       // pixels a frame

using namespace korvane;

// Draws the ball at the screen's top-left corner and captures it into its slot.
void makeBall() {
    FILLRECT(0, 0, kBallSize - 1, kBallSize - 1, kKey);
    FILLRECT(4, 0, 11, 15, rgb(250, 200, 40));
    FILLRECT(0, 4, 15, 11, rgb(250, 200, 40));
    FILLRECT(2, 2, 13, 13, rgb(250, 200, 40));
    FILLRECT(4, 3, 6, 5, rgb(255, 255, 255));  // the shine
    CAPTURESPRITE(kBallSlot, 0, 0, kBallSize, kBallSize);
    CLEARBACKDROP();
}

}  // namespace

// The program starts here, once the runtime is up; returning ends it.
void korvane::applicationMain() {
    makeBall();
    double x = 152, y = 112;
    while (KEYSTATE(Key::Start) == 0) {
        x += kSpeed * (KEYSTATE(Key::Right) - KEYSTATE(Key::Left));
        y += kSpeed * (KEYSTATE(Key::Down) - KEYSTATE(Key::Up));
        x = x < 0 ? 0 : x > 320 - kBallSize ? 320 - kBallSize : x;
        y = y < 0 ? 0 : y > 240 - kBallSize ? 240 - kBallSize : y;

        FILLRECT(0, 0, 319, 239, rgb(20, 30, 60));
        DRAWTEXT("PROGRAM", 8, 8);
        DRAWTEXT("Stick: move   Start: leave", 8, 20);
        BLITSPRITE(kBallSlot, x, y);
        PRESENTFRAME();
    }
}
