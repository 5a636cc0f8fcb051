// RgbaBitmap: a decoded picture, 8 bits per channel with alpha, alive only during
// one loading operation; and the two file decoders that make it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

// Colour key value meaning "no key" for the decoders.
constexpr uint32_t kNoColourKey = 0xFFFFFFFFu;

struct RgbaBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> data;  // width x height x 4 bytes, rows top to bottom, R G B A

    void clear() {
        width = 0;
        height = 0;
        data.clear();
        data.shrink_to_fit();
    }
    uint8_t* pixel(int32_t x, int32_t y) {
        return data.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
    const uint8_t* pixel(int32_t x, int32_t y) const {
        return data.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
};

// The largest picture a decoder accepts, in pixels: twice what upper memory could
// hold as a 16-bit image, so no picture that could be used is refused, and a
// hostile header cannot make a decoder allocate gigabytes.
constexpr int64_t kMaxDecodedPixels = int64_t{32} * 1024 * 1024;

// The one size rule of both decoders: a picture of at least one pixel whose area
// is within kMaxDecodedPixels, however long either side is.
constexpr bool withinDecodedPixelCap(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxDecodedPixels && height <= kMaxDecodedPixels &&
           width * height <= kMaxDecodedPixels;
}

// BMP files of 8, 24 or 32 bits per pixel, rows bottom-up or top-down. key is an
// RGB value R + 256 G + 65536 B whose pixels become transparent (R = G = B = A = 0),
// or kNoColourKey. Returns false, with the bitmap empty, on any failure.
bool decodeBmp(RgbaBitmap& bitmap, const char* path, uint32_t key);

// PNG files through libpng: palette, grey and RGB, with or without alpha. key
// applies to RGB pictures without alpha only. Not re-entrant.
bool decodePng(RgbaBitmap& bitmap, const char* path, uint32_t key);

// decodeBmp, and when that fails decodePng: files are recognised by content.
bool decodeImageFile(RgbaBitmap& bitmap, const char* path, uint32_t key);

}  // namespace korvane
