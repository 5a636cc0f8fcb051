// The built-in 8 x 8 font, always available when no font file can be read.
#pragma once

#include <cstdint>

#include "runtime/graphics/image_bitmap.h"

namespace korvane {

// Width and height of the built-in font picture: 16 x 8 cells of 8 x 8 pixels.
constexpr int32_t kBuiltinFontWidth = 128;
constexpr int32_t kBuiltinFontHeight = 64;

// The 5 x 6 glyph shape of character code c (32..127): bit x + 5 y set means the
// pixel (x + 1, y + 1) of the cell is white. 0 for codes outside 32..127.
uint32_t builtinGlyphMask(int code);

// Draws the built-in font picture: white glyph pixels, a (8, 8, 8) outline on
// their left, right, upper and lower neighbours, transparent elsewhere.
void makeBuiltinFontBitmap(RgbaBitmap& bitmap);

}  // namespace korvane
