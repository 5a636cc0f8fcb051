// Test pictures written byte by byte (BMP) or through libpng (PNG).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::testing {

struct Rgb {
    uint8_t r, g, b;
};

// A BMP with the given bits per pixel (8, 16, 24 or 32). pixels are given top row
// first; topDown stores them top-down with a negative height. For 8 bits, palette
// lists the colour table and indices the pixels. compression is written into the
// header as it is.
struct BmpSpec {
    int32_t width = 0;
    int32_t height = 0;
    int bitsPerPixel = 24;
    bool topDown = false;
    uint32_t compression = 0;
    std::vector<Rgb> pixels;       // 16, 24 and 32 bits
    std::vector<Rgb> palette;      // 8 bits
    std::vector<uint8_t> indices;  // 8 bits
};
std::vector<uint8_t> makeBmp(const BmpSpec& spec);

// A PNG through libpng. colourType is a PNG_COLOR_TYPE_*; samples hold one row
// after another, packed as libpng expects for the bit depth. palette and trns are
// written when not empty.
struct PngSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = 2;
    int bitDepth = 8;
    std::vector<uint8_t> samples;
    std::vector<Rgb> palette;
    std::vector<uint8_t> trns;
};
std::vector<uint8_t> makePng(const PngSpec& spec);

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace korvane::testing
