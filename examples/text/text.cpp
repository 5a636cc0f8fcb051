// Text: the built-in font and two fonts loaded from the program's resource container
// (pictures of 16 x 8 glyph cells that our fontgen draws at build time). A story
// scrolls through a window: SETCLIPAREA makes the window the viewport, so text drawn
// partly outside it is cut at its edges. L and R pick the window's font, the stick
// up and down sets the scrolling speed, Start ends the program. Everything follows
// the frame count, so a scripted run always shows the same frames.
#include "korvane.h"

namespace korvane {
namespace {

constexpr int kBuiltIn = 0, kYellow = 1, kGreen = 2;  // font slots
constexpr int kFonts = 3;
const char* const kFontNames[kFonts] = {"built-in 8 x 8", "yellow 6 x 8", "green 6 x 8"};
constexpr double kWindowX = 40, kWindowY = 56, kWindowWidth = 240, kWindowHeight = 120;

const char* const kStory[] = {
    "A bitmap font is a picture:",
    "sixteen glyph cells across,",
    "eight rows of them down.",
    "",
    "Glyph c sits in column c % 16",
    "and in row c / 16.",
    "",
    "DRAWTEXT draws one cell per",
    "character and moves on by the",
    "cell's width: no kerning,",
    "no line breaks, no surprises.",
    "",
    "The window is the viewport:",
    "text and pictures drawn past",
    "its edges are cut off there.",
    "",
};
constexpr int kStoryLines = sizeof kStory / sizeof kStory[0];

// Slot 0 holds the built-in font unless smalfont.bmp lies beside the program; the
// container holds the two other fonts.
void loadFonts() {
    USERESOURCES("text.sbx", "");
    LOADFONTFILE("FA_giallo.png", kYellow);
    LOADFONTFILE("FA_verde.png", kGreen);
}

// The story, scrolled up by offset pixels and repeated without end, in the window.
void drawWindow(int font, int offset) {
    FILLRECT(kWindowX - 2, kWindowY - 2, kWindowX + kWindowWidth + 1, kWindowY + kWindowHeight + 1,
             rgb(120, 130, 160));
    SETCLIPAREA(kWindowX, kWindowY, kWindowWidth, kWindowHeight);
    // Rectangles are not cut at the viewport (only at the screen): this one fits it.
    FILLRECT(0, 0, kWindowWidth - 1, kWindowHeight - 1, rgb(16, 20, 36));
    SELECTFONT(font);
    double cellWidth = 0, cellHeight = 0;
    FONTCELLSIZE(cellWidth, cellHeight);
    const int lineHeight = static_cast<int>(cellHeight) + 4;
    const int first = offset / lineHeight;  // the line cut by the window's top edge
    const int shift = offset % lineHeight;
    for (int row = 0; row * lineHeight - shift < kWindowHeight; ++row)
        DRAWTEXT(kStory[(first + row) % kStoryLines], 6, row * lineHeight - shift);
    SETCLIPAREA(0, 0, 320, 240);  // the whole screen again
}

void drawPage(int font, int speed, int offset) {
    FILLRECT(0, 0, 319, 239, rgb(40, 44, 64));
    SELECTFONT(kBuiltIn);
    DRAWTEXT("Fonts and text", 104, 12);
    SELECTFONT(kYellow);
    DRAWTEXT(RString("Window font: ") + kFontNames[font], 40, 36);
    SELECTFONT(kGreen);
    DRAWTEXT(RString("Speed: ") + speed + " pixel(s) every 4 frames", 40, 186);
    drawWindow(font, offset);
    SELECTFONT(kBuiltIn);
    DRAWTEXT("L/R: font  Up/Down: speed  Start: end", 12, 222);
}

// True on the frame a button goes down.
bool pressed(double code, bool& wasDown) {
    const bool down = KEYSTATE(code) != 0;
    const bool result = down && !wasDown;
    wasDown = down;
    return result;
}

}  // namespace

void applicationMain() {
    loadFonts();
    int font = kYellow, speed = 1, offset = 0;
    bool held[4] = {};
    for (int frame = 0; KEYSTATE(Key::Start) == 0; ++frame) {
        if (pressed(Key::L, held[0])) font = (font + kFonts - 1) % kFonts;
        if (pressed(Key::R, held[1])) font = (font + 1) % kFonts;
        if (pressed(Key::Up, held[2]) && speed < 8) ++speed;
        if (pressed(Key::Down, held[3]) && speed > 0) --speed;
        if (frame % 4 == 0) offset += speed;
        drawPage(font, speed, offset);
        PRESENTFRAME();
    }
}

}  // namespace korvane
