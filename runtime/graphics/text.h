// Text output with the bitmap fonts of the engine's 16 font slots.
#pragma once

#include "runtime/core/rstring.h"
#include "runtime/graphics/font.h"

namespace korvane {

// Loads a font file, found through the resource lookup, into a slot (clamped to
// 0..15) and makes that slot current; the slot gets the built-in font when the
// file cannot be found or read.
void LOADFONTFILE(const RString& name, double slot);
// Makes a slot (clamped to 0..15) the current font.
void SELECTFONT(double slot);
// Draws text with the current font, the first cell's top-left corner at (x, y) in
// viewport coordinates; one glyph per byte, advancing by the cell width. The flag
// is not used. A number is drawn as its text.
void DRAWTEXT(const RString& text, double x, double y, double flag = 0);
void DRAWTEXT(const char* text, double x, double y, double flag = 0);
void DRAWTEXT(double value, double x, double y, double flag = 0);
// The current font's cell width and height.
void FONTCELLSIZE(double& width, double& height);

// Draws n bytes of text with a font at integer viewport position (x, y).
void drawText(const BitmapFont& font, const char* text, int32_t n, int32_t x, int32_t y);

}  // namespace korvane
