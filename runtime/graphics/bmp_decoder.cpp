// The BMP decoder: uncompressed 8, 24 and 32 bits per pixel.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/files/resources.h"
#include "runtime/graphics/image_bitmap.h"

namespace korvane {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kColourTableOffset = 40;  // into the information header

uint32_t le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

// Closes the file on every way out of decodeBmp. The null test matters because fclose must not be
// given a null pointer.
struct FileCloser {
    FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

// Bytes left in the file from the current position, or -1 when unknown.
long bytesLeft(FILE* f) {
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    // The end is found by seeking, so the old position is put back: decode carries on reading from
    // there.
    if (std::fseek(f, here, SEEK_SET) != 0 || end < here) return -1;
    return end - here;
}

// Reads strictly forwards: the file header, everything up to the pixel data as one block, then all
// rows. The bitmap is not touched until every read has succeeded.
bool decode(RgbaBitmap& bitmap, FILE* f, uint32_t key) {
    uint8_t fileHeader[kFileHeaderSize];
    if (std::fread(fileHeader, 1, sizeof fileHeader, f) != sizeof fileHeader) return false;
    if (le16(fileHeader) != 0x4D42) return false;  // "BM"
    const uint32_t dataOffset = le32(fileHeader + 10);
    // The information header must at least reach the bits-per-pixel field.
    if (dataOffset < kFileHeaderSize + 16) return false;
    const long left = bytesLeft(f);
    // At least 16 after the test above, so the fields read at offsets 4, 8 and 14 lie inside info.
    // A data offset of 1078 gives 1064 bytes: a 40-byte header and 256 palette entries.
    const size_t infoSize = dataOffset - kFileHeaderSize;
    // Tested before allocating, so a huge offset in a short file fails without reserving that
    // memory. When the length is unknown, the short fread catches it instead.
    if (left >= 0 && infoSize > static_cast<unsigned long>(left)) return false;
    std::vector<uint8_t> info(infoSize);
    if (std::fread(info.data(), 1, infoSize, f) != infoSize) return false;

    const int32_t width = static_cast<int32_t>(le32(info.data() + 4));
    const int32_t rawHeight = static_cast<int32_t>(le32(info.data() + 8));
    const uint32_t bitsPerPixel = le16(info.data() + 14);
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
    // This value has no positive counterpart in 32 bits, so negating it below would overflow.
    if (rawHeight == INT32_MIN) return false;
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (!withinDecodedPixelCap(width, height)) return false;

    const size_t bytesPerPixel = bitsPerPixel / 8;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and occupy 16.
    const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~size_t{3};
    const size_t dataSize = stride * static_cast<size_t>(height);
    const long dataLeft = bytesLeft(f);
    if (dataLeft >= 0 && dataSize > static_cast<unsigned long>(dataLeft))
        return false;  // short file
    std::vector<uint8_t> rows(dataSize);
    if (std::fread(rows.data(), 1, dataSize, f) != dataSize) return false;

    // The colour table of 8-bit pictures: B, G, R, unused. Entries past the end of
    // the header read as black.
    uint8_t palette[256][3] = {};
    if (bitsPerPixel == 8 && infoSize > kColourTableOffset) {
        const size_t entries = std::min<size_t>(256, (infoSize - kColourTableOffset) / 4);
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* e = info.data() + kColourTableOffset + 4 * i;
            palette[i][0] = e[2];
            palette[i][1] = e[1];
            palette[i][2] = e[0];
        }
    }

    bitmap.width = width;
    bitmap.height = height;
    bitmap.data.assign(static_cast<size_t>(width) * height * 4, 0);
    // A positive height stores the bottom row first, so y = 0 then reads row height - 1.
    const bool bottomUp = rawHeight > 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src =
            rows.data() + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
        uint8_t* out = bitmap.pixel(0, y);
        for (int32_t x = 0; x < width; ++x, out += 4) {
            uint8_t r, g, b;
            if (bitsPerPixel == 8) {
                const uint8_t* c = palette[src[x]];
                r = c[0];
                g = c[1];
                b = c[2];
            } else {
                // The fourth byte of a 32-bit pixel is ignored, so such pixels come out opaque
                // too.
                const uint8_t* p = src + bytesPerPixel * static_cast<size_t>(x);
                b = p[0];
                g = p[1];
                r = p[2];
            }
            // Red sits in the low byte to match key: R 255, G 0, B 128 gives 0x8000FF.
            const uint32_t rgb = r | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
            if (key != kNoColourKey && rgb == key) continue;  // stays 0, 0, 0, 0
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = 255;
        }
    }
    return true;
}

}  // namespace

bool decodeBmp(RgbaBitmap& bitmap, const char* path, uint32_t key) {
    bitmap.clear();
    FileCloser file{fopen_case(path, "rb")};
    if (!file.f) return false;
    if (!decode(bitmap, file.f, key)) {
        bitmap.clear();
        return false;
    }
    return true;
}

// The content decides, not the file name: a file without the BMP signature, or one that fails to
// decode as BMP, goes on to decodePng.
bool decodeImageFile(RgbaBitmap& bitmap, const char* path, uint32_t key) {
    return decodeBmp(bitmap, path, key) || decodePng(bitmap, path, key);
}

}  // namespace korvane
