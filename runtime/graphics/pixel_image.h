// PixelImage: the 16-bit picture behind sprites, screen slots and font glyphs.
//
// Pixels are RGB 5:6:5 in upper memory, rows top to bottom, so the blitter can
// copy them straight into the back buffer. Pixels equal to the key colour are
// transparent when the image is drawn keyed; the row flags tell which rows hold
// at least one of them.
#pragma once

#include <cstdint>

namespace korvane {

// The key colour of an empty image: the 5:6:5 form of R 255, G 0, B 128.
constexpr uint16_t kEmptyImageKey = 0xF810;

struct PixelImage {
    uint32_t textureName = 0;  // GL texture name, 0 = none
    int32_t width = 0;
    int32_t height = 0;
    uint16_t* pixels = nullptr;   // width x height from UpperMalloc; null when empty
    uint8_t* rowFlags = nullptr;  // height bytes from UpperMalloc; 1 = row holds a key pixel
    uint8_t keyed = 0;            // 1 when any pixel is transparent
    uint16_t keyColour = kEmptyImageKey;
};

// Releases pixels and row flags (UpperFree) and empties the size, texture name
// and keyed fields. The GL texture itself is left alone: its owner deletes it.
void freeImage(PixelImage& image);

// Converts an RGB value R + 256 G + 65536 B to RGB 5:6:5.
constexpr uint16_t rgbTo565(uint32_t rgb) {
    const uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Converts RGB 5:6:5 back to R + 256 G + 65536 B (low bits zero).
constexpr uint32_t rgbFrom565(uint16_t v) {
    const uint32_t r = (v >> 11) << 3, g = ((v >> 5) & 63) << 2, b = (v & 31) << 3;
    return r | (g << 8) | (b << 16);
}

}  // namespace korvane
