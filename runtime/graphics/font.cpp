#include "runtime/graphics/font.h"

#include "runtime/graphics/builtin_font.h"
#include "runtime/graphics/font_loading.h"
#include "runtime/graphics/image.h"

namespace korvane {

void freeFont(BitmapFont& font) {
    for (int32_t i = 0; i < font.glyphCount && i < 256; ++i) freeImage(font.glyphs[i]);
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
        buildImage(font.glyphs[i], bitmap, 0,
                   BitmapRect{x0, x0 + cellWidth - 1, y0, y0 + cellHeight - 1});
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
