// BitmapFont: a grid of glyph cells cut into one PixelImage per character code,
// drawn one after another at a fixed advance.
#pragma once

#include <cstdint>

#include "runtime/graphics/pixel_image.h"

namespace korvane {

// What the blitter copies of a glyph: the smallest box holding every pixel the
// keyed copy would write, found when the font is loaded. Copying only that box
// draws the same picture as copying the whole cell; the rows and columns around
// a glyph's shape are transparent and cost the copy nothing but time.
struct GlyphInk {
    uint32_t source = 0;      // physical address of the box's top-left pixel
    uint32_t sourceWord = 0;  // the copy's source registers for the whole box
    uint32_t sourceControl = 0;
    int32_t rowBytes = 0;      // the glyph's row length in bytes
    uint32_t operation = 0;    // the blitter operation: plain copy, or keyed with the glyph's key
    uint32_t size = 0;         // the box as the blitter's size register: height << 16 | width
    int32_t screenOffset = 0;  // bytes from a cell's top-left pixel on the screen to the box's
    // 32 bits, as the cell size: a cell can be wider than 16 bits hold.
    int32_t x = 0;  // the box's corner inside the cell
    int32_t y = 0;
    int32_t width = 0;  // 0 x 0 when the glyph draws nothing
    int32_t height = 0;
};

struct BitmapFont {
    // 32 bits: a picture up to the decoders' pixel cap can have cells wider than 16 bits hold.
    int32_t cellWidth = 0;  // also the advance from one character to the next
    int32_t cellHeight = 0;
    PixelImage glyphs[256];    // glyph i is the picture of character code i
    int32_t glyphCount = 128;  // 128 or 256
    GlyphInk ink[256];         // ink[i] belongs to glyphs[i]
};

// Number of font slots the engine holds.
constexpr int kFontSlots = 16;

// Frees glyphs 0 .. glyph count - 1 (and forgets their ink) and zeroes the cell size.
void freeFont(BitmapFont& font);

}  // namespace korvane
