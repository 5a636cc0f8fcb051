// Sprites: the stick moves a ball around a ring. SPRITESOVERLAP tests the two pictures
// pixel by pixel, so the ball touches the ring only where both are opaque: it can sit
// inside the ring's hole, which is the sprite key colour and so transparent. The ring
// turns red while they touch, and the star above spins and zooms with BLITSPRITEROTZOOM,
// faster while they touch. Start ends the program. The pictures are drawn by the program
// at start-up and captured into sprite slots; everything follows the frame count, so a
// scripted run always shows the same frames.
#include <algorithm>

#include "korvane.h"

namespace korvane {
namespace {

constexpr int kBallSlot = 1, kRingSlot = 2, kRedRingSlot = 3, kStarSlot = 4;
constexpr int kBall = 16, kRing = 96, kStar = 32;  // picture sizes in pixels
constexpr double kKey = 0x8000FF;  // the key colour, rgb(255, 0, 128): transparent when captured
constexpr double kRingX = 112, kRingY = 80;
constexpr double kSpeed = 2;  // pixels a frame

// A filled circle of radius r centred at (cx, cy), one rectangle a row.
void disc(double cx, double cy, double r, double colour) {
    for (double y = -r; y < r; ++y) {
        const double dy = y + 0.5;
        const double half = SQUAREROOT(r * r - dy * dy);
        FILLRECT(cx - half, cy + y, cx + half - 1, cy + y, colour);
    }
}

// A ball with a highlight, on the key colour so its corners are transparent.
void drawBall() {
    FILLRECT(0, 0, kBall - 1, kBall - 1, kKey);
    disc(8, 8, 8, rgb(40, 120, 230));
    disc(6, 6, 3, rgb(170, 210, 255));
}

// A ring: a disc with a disc of the key colour cut out of its middle.
void drawRing(double colour) {
    FILLRECT(0, 0, kRing - 1, kRing - 1, kKey);
    disc(48, 48, 48, colour);
    disc(48, 48, 26, kKey);
}

// A four-pointed star: two thin diamonds across each other.
void drawStar() {
    FILLRECT(0, 0, kStar - 1, kStar - 1, kKey);
    for (int i = 0; i < 16; ++i) {
        const int half = (16 - i) / 4;
        FILLRECT(16 - half, i, 16 + half, i, rgb(255, 220, 60));
        FILLRECT(16 - half, 31 - i, 16 + half, 31 - i, rgb(255, 220, 60));
        FILLRECT(i, 16 - half, i, 16 + half, rgb(255, 220, 60));
        FILLRECT(31 - i, 16 - half, 31 - i, 16 + half, rgb(255, 220, 60));
    }
}

// Draws each picture at the top-left corner and captures it: key-coloured pixels
// become the slot's transparent pixels.
void makePictures() {
    drawBall();
    CAPTURESPRITE(kBallSlot, 0, 0, kBall, kBall);
    drawRing(rgb(60, 200, 90));
    CAPTURESPRITE(kRingSlot, 0, 0, kRing, kRing);
    drawRing(rgb(230, 50, 50));
    CAPTURESPRITE(kRedRingSlot, 0, 0, kRing, kRing);
    drawStar();
    CAPTURESPRITE(kStarSlot, 0, 0, kStar, kStar);
    CLEARBACKDROP();
}

struct Scene {
    double x = 40, y = 120;  // the ball's top-left corner
    double angle = 0;        // the star's turn in degrees
    int frame = 0;
};

// The stick moves the ball; it stays on the screen above the text line.
void moveBall(Scene& s) {
    const double dx = KEYSTATE(Key::Right) - KEYSTATE(Key::Left);
    const double dy = KEYSTATE(Key::Down) - KEYSTATE(Key::Up);
    s.x = std::clamp(s.x + dx * kSpeed, 0.0, 320.0 - kBall);
    s.y = std::clamp(s.y + dy * kSpeed, 0.0, 226.0 - kBall);
}

void draw(const Scene& s, bool touching) {
    FILLRECT(0, 0, 319, 239, rgb(24, 28, 48));
    for (int x = 0; x < 320; x += 20) PLOTLINE(x, 0, x, 227, rgb(34, 40, 66));
    for (int y = 0; y < 228; y += 20) PLOTLINE(0, y, 319, y, rgb(34, 40, 66));
    BLITSPRITE(touching ? kRedRingSlot : kRingSlot, kRingX, kRingY);
    // The zoom swings between 0.6 and 1.4 over two seconds, wider while touching.
    const double zoom = 1 + (touching ? 0.6 : 0.4) * SINDEG(s.frame * 6);
    BLITSPRITEROTZOOM(kStarSlot, 144, 24, s.angle, zoom);
    BLITSPRITE(kBallSlot, s.x, s.y);
    FILLRECT(0, 228, 319, 239, rgb(0, 0, 0));
    DRAWTEXT(touching ? "Touching!" : "Clear", 4, 230);
    DRAWTEXT("Stick: move   Start: end", 124, 230);
}

}  // namespace

void applicationMain() {
    makePictures();
    Scene s;
    while (KEYSTATE(Key::Start) == 0) {
        moveBall(s);
        const bool touching = SPRITESOVERLAP(kBallSlot, s.x, s.y, kRingSlot, kRingX, kRingY) != 0;
        s.angle += touching ? 12 : 3;
        ++s.frame;
        draw(s, touching);
        PRESENTFRAME();
    }
}

}  // namespace korvane
