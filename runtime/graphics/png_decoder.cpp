// The PNG decoder, through the system libpng.
//
// libpng reports errors by a long jump back to the decoder, so the decoder keeps
// its file and libpng state in process-wide variables rather than in locals of the
// function that set the jump point. It is therefore not re-entrant.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "runtime/files/resources.h"
#include "runtime/graphics/image_bitmap.h"

namespace korvane {
namespace {

// Extra bytes after the last row, as libpng row filters of some builds read past it.
constexpr size_t kRowSlack = 72;

struct PngState {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> rows;
    std::vector<png_bytep> rowPointers;
};
PngState g;

void releaseState() {
    if (g.png) png_destroy_read_struct(&g.png, g.info ? &g.info : nullptr, nullptr);
    g.png = nullptr;
    g.info = nullptr;
    if (g.file) std::fclose(g.file);
    g.file = nullptr;
    g.rows.clear();
    g.rows.shrink_to_fit();
    g.rowPointers.clear();
    g.rowPointers.shrink_to_fit();
}

// libpng's own messages are not shown: a file that fails is simply not a PNG we read.
[[noreturn]] void onPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

// Reads the rows into g.rows; false on any failure. Every libpng error lands here.
bool readRows(const char* path, uint32_t& rowBytes, uint32_t& height, int& channels) {
    if (setjmp(png_jmpbuf(g.png))) return false;
    png_init_io(g.png, g.file);
    // libpng's own side limits stay out of the way of the pixel cap, which is
    // checked before libpng or the decoder allocate anything the size of a row.
    png_set_user_limits(g.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(g.png, 8u * 1024 * 1024);
    png_read_info(g.png, g.info);
    if (!withinDecodedPixelCap(png_get_image_width(g.png, g.info),
                               png_get_image_height(g.png, g.info)))
        return false;

    const png_byte colourType = png_get_color_type(g.png, g.info);
    const png_byte depth = png_get_bit_depth(g.png, g.info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(g.png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand(g.png);
    if (png_get_valid(g.png, g.info, PNG_INFO_tRNS)) png_set_expand(g.png);
    if (depth == 16) png_set_strip_16(g.png);
    if (depth < 8) png_set_packing(g.png);
    png_read_update_info(g.png, g.info);

    channels = png_get_channels(g.png, g.info);
    if (channels != 1 && channels != 3 && channels != 4) return false;
    const int newDepth = png_get_bit_depth(g.png, g.info);
    if (newDepth != 8) {
        std::printf("File %s has bit depth %d.\n", path, newDepth);
        std::printf("Only bit depth of 8 is supported.\n");
        return false;
    }
    const png_byte newType = png_get_color_type(g.png, g.info);
    if (newType != PNG_COLOR_TYPE_GRAY && newType != PNG_COLOR_TYPE_RGB &&
        newType != PNG_COLOR_TYPE_RGB_ALPHA) {
        std::printf("File %s has unsupported color type.\n", path);
        std::printf("Types GRAY, RGB and RGB_ALPHA are supported.\n");
        return false;
    }
    rowBytes = static_cast<uint32_t>(png_get_rowbytes(g.png, g.info));
    height = png_get_image_height(g.png, g.info);
    const uint32_t width = png_get_image_width(g.png, g.info);
    if (rowBytes == 0) return false;
    if (rowBytes < width * static_cast<uint32_t>(channels)) return false;

    g.rows.assign(static_cast<size_t>(rowBytes) * height + kRowSlack, 0);
    g.rowPointers.resize(height);
    for (uint32_t y = 0; y < height; ++y)
        g.rowPointers[y] = g.rows.data() + static_cast<size_t>(rowBytes) * y;
    png_read_image(g.png, g.rowPointers.data());
    png_read_end(g.png, nullptr);
    return true;
}

}  // namespace

bool decodePng(RgbaBitmap& bitmap, const char* path, uint32_t key) {
    bitmap.clear();
    g.file = fopen_case(path, "rb");
    if (!g.file) return false;
    g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!g.png) {
        releaseState();
        return false;
    }
    g.info = png_create_info_struct(g.png);
    if (!g.info) {
        releaseState();
        return false;
    }
    uint32_t rowBytes = 0, height = 0;
    int channels = 0;
    if (!readRows(path, rowBytes, height, channels)) {
        releaseState();
        return false;
    }
    const uint32_t width = png_get_image_width(g.png, g.info);

    bitmap.width = static_cast<int32_t>(width);
    bitmap.height = static_cast<int32_t>(height);
    bitmap.data.assign(static_cast<size_t>(width) * height * 4, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = g.rowPointers[y];
        uint8_t* out = bitmap.pixel(0, static_cast<int32_t>(y));
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            if (channels == 4) {
                const uint8_t* p = src + 4 * x;
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = p[3];
            } else if (channels == 3) {
                const uint8_t* p = src + 3 * x;
                const uint32_t rgb =
                    p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
                if (key != kNoColourKey && rgb == key) continue;  // stays 0, 0, 0, 0
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = 255;
            } else {
                out[0] = out[1] = out[2] = src[x];
                out[3] = 255;
            }
        }
    }
    releaseState();
    return true;
}

}  // namespace korvane
