/*
 * Turns a picture into a font: a 16-column grid is cut into one image per cell, and each image is
 * measured once for the values the blitter needs to copy it. A picture file and the built-in font
 * both arrive as an RgbaBitmap and go through the same cutting step, which first frees what the
 * font held. The glyph images own upper memory while the ink records only hold addresses into it,
 * so both are filled and cleared together.
 */
#include "runtime/graphics/font.h"

#include <algorithm>

#include "runtime/graphics/blitter.h"
#include "runtime/graphics/builtin_font.h"
#include "runtime/graphics/font_loading.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/upper_memory.h"

namespace korvane {
namespace {

// The box of the pixels a copy of the glyph writes: all of them for a glyph
// without transparent pixels, else those that differ from its key.
GlyphInk findInk(const PixelImage& glyph) {
    GlyphInk ink;
    if (!glyph.pixels) return ink;
    // The box starts inside out, so the first written pixel sets all four sides; right is still -1
    // when none was found.
    int32_t left = glyph.width, right = -1, top = glyph.height, bottom = -1;
    for (int32_t y = 0; y < glyph.height; ++y) {
        const uint16_t* row = glyph.pixels + static_cast<size_t>(y) * glyph.width;
        for (int32_t x = 0; x < glyph.width; ++x) {
            if (glyph.keyed && row[x] == glyph.keyColour) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return ink;  // wholly transparent
    ink.rowBytes = 2 * glyph.width;
    ink.source = upperToPhysical(glyph.pixels + static_cast<size_t>(top) * glyph.width + left);
    ink.sourceWord = copySourceWord(ink.source);
    ink.sourceControl = copySourceControl(ink.source);
    ink.operation = glyph.keyed ? keyedCopyOperation(glyph.keyColour) : kCopyOperation;
    ink.size =
        static_cast<uint32_t>(bottom - top + 1) << 16 | static_cast<uint32_t>(right - left + 1);
    // A box whose corner is at row 2, column 3 of the cell starts 2 * kSurfaceRowBytes + 6 bytes
    // on, as a pixel takes 2 bytes.
    ink.screenOffset = kSurfaceRowBytes * top + 2 * left;
    ink.x = left;
    ink.y = top;
    ink.width = right - left + 1;
    ink.height = bottom - top + 1;
    return ink;
}

}  // namespace

void freeFont(BitmapFont& font) {
    // glyphCount must still be the old font's count here, so splitFontImage() calls this before
    // setting a new one.
    for (int32_t i = 0; i < font.glyphCount && i < 256; ++i) {
        freeImage(font.glyphs[i]);
        font.ink[i] = GlyphInk{};
    }
    font.cellWidth = 0;
    font.cellHeight = 0;
}

bool splitFontImage(BitmapFont& font, const RgbaBitmap& bitmap) {
    freeFont(font);
    // The sides are divided as they are: a picture may be longer than 16 bits reach.
    const int32_t w = bitmap.width, h = bitmap.height;
    int32_t cellHeight;
    if (w < h) {
        font.glyphCount = 256;
        cellHeight = h / 16;
    } else {
        font.glyphCount = 128;
        cellHeight = h / 8;
    }
    const int32_t cellWidth = w / 16;
    for (int32_t i = 0; i < font.glyphCount; ++i) {
        if (cellWidth <= 0 || cellHeight <= 0) break;  // a zero cell leaves every glyph empty
        const int32_t x0 = (i % 16) * cellWidth, y0 = (i / 16) * cellHeight;
        // The rectangle's ends are inclusive, hence the - 1: with 8 x 8 cells, glyph 65 is column
        // 1, row 4 and covers x 8..15, y 32..39.
        buildImage(font.glyphs[i], bitmap, 0,
                   BitmapRect{x0, x0 + cellWidth - 1, y0, y0 + cellHeight - 1});
        font.ink[i] = findInk(font.glyphs[i]);
    }
    font.cellWidth = cellWidth;
    font.cellHeight = cellHeight;
    return true;
}

bool loadFontFile(BitmapFont& font, const char* path, uint32_t fontKeyColour) {
    freeFont(font);
    RgbaBitmap bitmap;
    if (!decodeImageFile(bitmap, path, fontKeyColour)) return false;
    return splitFontImage(font, bitmap);
}

void makeBuiltinFont(BitmapFont& font) {
    RgbaBitmap bitmap;
    makeBuiltinFontBitmap(bitmap);
    splitFontImage(font, bitmap);
}

}  // namespace korvane
