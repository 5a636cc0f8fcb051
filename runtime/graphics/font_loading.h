// Loading bitmap fonts: cutting a picture into glyph cells, and the built-in font.
#pragma once

#include <cstdint>

#include "runtime/graphics/font.h"
#include "runtime/graphics/image_bitmap.h"

namespace korvane {

// Cuts the picture into 16 columns of glyph cells: 16 rows (256 glyphs) when it
// is higher than wide, else 8 rows (128 glyphs). Replaces the font's glyphs.
bool splitFontImage(BitmapFont& font, const RgbaBitmap& bitmap);

// Frees the font, then loads it from a BMP or PNG file whose pixels of colour
// fontKeyColour (RGB) are transparent. False when the file cannot be decoded (the
// font is then left without glyphs).
bool loadFontFile(BitmapFont& font, const char* path, uint32_t fontKeyColour);

// The built-in 8 x 8 font: 128 glyphs, white with a dark outline.
void makeBuiltinFont(BitmapFont& font);

}  // namespace korvane
