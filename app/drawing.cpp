// The character grid, frames, windows, messages and the main screen's frame.
#include <cstring>

#include "app/wakejingle.h"
#include "runtime/core/numeric_convert.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/text.h"
#include "runtime/program/frame_presentation.h"

namespace wakejingle {

using korvane::DRAWTEXT;
using korvane::FILLRECT;
using korvane::MIDTEXT;
using korvane::SELECTFONT;

namespace {

constexpr double kCellWidth = 6;
constexpr double kCellHeight = 8;
constexpr double kScreenWidth = 320;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The cell size and the screen width above, as integers.
constexpr int32_t kCellPixels = static_cast<int32_t>(kCellWidth);
constexpr int32_t kRowPixels = static_cast<int32_t>(kCellHeight);
// The most cells a row of the screen holds.
constexpr int32_t kRowCells = static_cast<int32_t>(kScreenWidth) / kCellPixels + 1;

// One row of a frame, cells first..last of grid row r: the first glyph, the edge
// glyph between, the last glyph. The cells lie one advance apart when the font is
// a grid font (the application's are), so the row is one text then; otherwise
// each cell is a glyph of its own.
void drawFrameRow(double firstGlyph, double edgeGlyph, double lastGlyph, int32_t first,
                  int32_t last, int32_t r) {
    const int32_t y = kRowPixels * r;
    const int32_t cells = last - first + 1;
    double width = 0, height = 0;
    korvane::FONTCELLSIZE(width, height);
    if (width == kCellWidth && cells >= 2 && cells <= kRowCells) {
        char row[kRowCells + 1];
        row[0] = static_cast<char>(firstGlyph);
        std::memset(row + 1, static_cast<int>(edgeGlyph), static_cast<size_t>(cells - 2));
        row[cells - 1] = static_cast<char>(lastGlyph);
        row[cells] = 0;
        DRAWTEXT(row, kCellPixels * first, y);
        return;
    }
    drawGlyph(firstGlyph, kCellPixels * first, y);
    drawGlyph(lastGlyph, kCellPixels * last, y);
    for (int32_t c = first + 1; c <= last - 1; ++c) drawGlyph(edgeGlyph, kCellPixels * c, y);
}

}  // namespace

void drawGlyph(double glyph, double x, double y) {
    // The one-character text lives on the stack: a frame draws hundreds of glyphs
    // each pass, and none of them needs a text of its own.
    const char text[2] = {static_cast<char>(glyph), 0};
    DRAWTEXT(text, x, y);
}

RString trimText(const RString& text) {
    const int32_t length = text.length();
    int32_t first = 0;
    while (first < length && isBlank(text[first])) ++first;
    if (first == length) return RString();
    int32_t last = length - 1;
    while (isBlank(text[last])) --last;
    return MIDTEXT(text, first, last - first + 1);
}

void centreText(const RString& text, double y) {
    const RString t = trimText(text);
    DRAWTEXT(t, (kScreenWidth - kCellWidth * t.length()) * 0.5, y);
}

void drawFrame(double c1, double r1, double c2, double r2) {
    // Grid positions are whole numbers: converted once, the frame is drawn in integers.
    const int32_t left = korvane::toInt32(c1), top = korvane::toInt32(r1);
    const int32_t right = korvane::toInt32(c2), bottom = korvane::toInt32(r2);
    drawFrameRow(kGlyphTopLeft, kGlyphTopEdge, kGlyphTopRight, left, right, top);
    drawFrameRow(kGlyphBottomLeft, kGlyphBottomEdge, kGlyphBottomRight, left, right, bottom);
    const int32_t leftX = kCellPixels * left, rightX = kCellPixels * right;
    for (int32_t r = top + 1; r <= bottom - 1; ++r) {
        drawGlyph(kGlyphLeftEdge, leftX, kRowPixels * r);
        drawGlyph(kGlyphRightEdge, rightX, kRowPixels * r);
    }
}

void drawWindow(double c1, double r1, double c2, double r2, const RString& title, double colour) {
    FILLRECT(kCellWidth * c1, kCellHeight * r1, kCellWidth * (c2 + 1), kCellHeight * (r2 + 1),
             colour);
    drawFrame(c1, r1, c2, r2);
    if (title.length() == 0) return;
    const RString t = trimText(title);
    const double n = t.length();
    FILLRECT(kCellWidth * (c1 + 2), kCellHeight * r1, kCellWidth * (c1 + 2 + n),
             kCellHeight * (r1 + 1), colour);
    DRAWTEXT(t, kCellWidth * (c1 + 2), kCellHeight * r1);
}

void messageBody(const RString& title, const RString& line1, const RString& line2, double colour) {
    drawWindow(10, 12, 41, 17, title, colour);
    centreText(line1, 108);
    centreText(line2, 124);
}

void showMessage(const RString& title, const RString& line1, const RString& line2, double colour) {
    messageBody(title, line1, line2, colour);
    korvane::PRESENTFRAME();
    waitForButtonB();
}

RString pathLineText(const RString& path) {
    RString q = trimText(path);
    const int32_t length = q.length();
    if (length > 45) q = MIDTEXT(q, 0, 20) + ".." + MIDTEXT(q, length - 20, 20);
    return q;
}

void drawMainFrame() {
    SELECTFONT(kWhiteFont);
    drawWindow(0, 0, 52, 26, RString(), kMainWindowColour);

    SELECTFONT(kYellowFont);
    DRAWTEXT("Name", 54, 9);
    DRAWTEXT("Size", 136, 9);
    DRAWTEXT(" Format ", 166, 9);
    DRAWTEXT(" Rate", 220, 9);
    DRAWTEXT("Type", 258, 9);
    DRAWTEXT(" Ch.", 288, 9);

    SELECTFONT(kWhiteFont);
    for (double x : kColumnLineX) {
        drawGlyph(kGlyphColumnTop, x, 0);
        for (int k = 0; k <= 24; ++k) drawGlyph(kGlyphColumn, x, 8 + 8 * k);
    }

    drawWindow(0, 27, 52, 29, RString(), kBottomWindowColour);

    for (double x : kColumnLineX) drawGlyph(kGlyphColumnBottom, x, 208);

    const RString q = pathLineText(state().currentDir);
    FILLRECT(12, 0, kCellWidth * (q.length() + 4), 8, kPathLineColour);
    DRAWTEXT("[" + q + "]", 12, 0);
}

}  // namespace wakejingle
