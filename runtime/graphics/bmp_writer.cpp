/*
 * Turns a 5:6:5 image into a complete BMP in memory, then passes it to a FileReplacement in one
 * write. saveImageBmp must reject null pixels before calling bmpBytes, which reads them unchecked,
 * and it returns whether the commit succeeded.
 */
#include "runtime/graphics/bmp_writer.h"

#include <cstdio>
#include <vector>

#include "runtime/files/file_replacement.h"

namespace korvane {
namespace {

constexpr uint32_t kHeaderBytes = 54;  // file header 14 + information header 40

void put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

// The whole file: headers, then the rows bottom row first.
std::vector<uint8_t> bmpBytes(const PixelImage& image) {
    const auto w = static_cast<uint32_t>(image.width), h = static_cast<uint32_t>(image.height);
    // Three bytes a pixel, rounded up to a multiple of 4: width 3 needs 9 bytes and takes 12.
    const uint32_t stride = (3 * w + 3) & ~3u;
    // The zero fill supplies the row padding and the header fields not set below, among them the
    // compression field, where 0 means uncompressed.
    std::vector<uint8_t> file(kHeaderBytes + static_cast<size_t>(stride) * h, 0);
    uint8_t* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, static_cast<uint32_t>(file.size()));
    put32(p + 10, kHeaderBytes);
    put32(p + 14, 40);
    put32(p + 18, w);
    // A positive height declares the rows bottom-up, which is why the loop writes row y at
    // position h - 1 - y.
    put32(p + 22, h);
    put16(p + 26, 1);
    put16(p + 28, 24);
    put32(p + 38, 10000);
    put32(p + 42, 10000);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* out = p + kHeaderBytes + static_cast<size_t>(h - 1 - y) * stride;
        const uint16_t* in = image.pixels + static_cast<size_t>(y) * w;
        for (uint32_t x = 0; x < w; ++x, out += 3) {
            const uint16_t v = in[x];
            // Blue goes first, then green and red. White, 0xFFFF, becomes 248, 252, 248.
            out[0] = static_cast<uint8_t>((v & 31) << 3);
            out[1] = static_cast<uint8_t>(((v >> 5) & 63) << 2);
            out[2] = static_cast<uint8_t>((v >> 11) << 3);
        }
    }
    return file;
}

}  // namespace

bool saveImageBmp(const PixelImage& image, const char* path) {
    if (path == nullptr || image.pixels == nullptr) return false;
    const std::vector<uint8_t> bytes = bmpBytes(image);

    // Written beside the file and put in its place only when whole: a failed save
    // keeps the old picture. A link is written through.
    files::FileReplacement file(path);
    if (!file.open()) {
        std::printf("can't write to file: %s\n", path);
        std::printf("can't open out file %s\n", path);
        return false;
    }
    file.write(bytes.data(), bytes.size());
    const bool ok = file.commit();
    if (!ok) std::printf("can't write to file: %s\n", path);
    return ok;
}

}  // namespace korvane
