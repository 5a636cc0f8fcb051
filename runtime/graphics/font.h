// BitmapFont: a grid of glyph cells cut into one PixelImage per character code,
// drawn one after another at a fixed advance.
#pragma once

#include <cstdint>

#include "runtime/graphics/pixel_image.h"

namespace korvane {

struct BitmapFont {
    // 32 bits: a picture up to the decoders' pixel cap can have cells wider than 16 bits hold.
    int32_t cellWidth = 0;  // also the advance from one character to the next
    int32_t cellHeight = 0;
    PixelImage glyphs[256];    // glyph i is the picture of character code i
    int32_t glyphCount = 128;  // 128 or 256
};

// Number of font slots the engine holds.
constexpr int kFontSlots = 16;

// Frees glyphs 0 .. glyph count - 1 and zeroes the cell size.
void freeFont(BitmapFont& font);

}  // namespace korvane
