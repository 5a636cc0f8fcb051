/*
 * Builds small pictures in memory for tests and saves byte buffers to disk. The BMP path lays out
 * headers, colour table and rows by hand, so a test can produce unusual headers. The PNG path
 * hands the encoding to libpng and collects its output through a callback. Both return the
 * complete file contents, which writeFile can then store.
 */
#include "tests/graphics2d/image_writers.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace korvane::testing {
namespace {

// Appends the low 16 bits, low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> makeBmp(const BmpSpec& spec) {
    const int bytesPerPixel = spec.bitsPerPixel / 8;
    // Rows are rounded up to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes, so the
    // stride is 12.
    const uint32_t stride = (static_cast<uint32_t>(spec.width) * bytesPerPixel + 3) & ~3u;
    const uint32_t tableSize =
        spec.bitsPerPixel == 8 ? 4 * static_cast<uint32_t>(spec.palette.size()) : 0;
    const uint32_t dataOffset = 14 + 40 + tableSize;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, dataOffset + stride * spec.height);
    put32(out, 0);
    put32(out, dataOffset);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(spec.width));
    // The negative height is stored as its two's complement: -2 becomes 0xFFFFFFFE.
    put32(out, static_cast<uint32_t>(spec.topDown ? -spec.height : spec.height));
    put16(out, 1);
    put16(out, static_cast<uint32_t>(spec.bitsPerPixel));
    put32(out, spec.compression);
    put32(out, stride * spec.height);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, spec.bitsPerPixel == 8 ? static_cast<uint32_t>(spec.palette.size()) : 0);
    put32(out, 0);
    for (const Rgb& c : spec.palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int32_t row = 0; row < spec.height; ++row) {
        // Bottom-up files start with the last picture row: with height 2, row 0 takes y = 1.
        const int32_t y = spec.topDown ? row : spec.height - 1 - row;
        const size_t rowStart = out.size();
        for (int32_t x = 0; x < spec.width; ++x) {
            const size_t i = static_cast<size_t>(y) * spec.width + x;
            if (spec.bitsPerPixel == 8) {
                out.push_back(spec.indices[i]);
            } else if (spec.bitsPerPixel == 16) {
                const Rgb& c = spec.pixels[i];
                // Five bits per channel with red highest: {255, 128, 0} gives 31 << 10 | 16 << 5 =
                // 0x7E00.
                put16(out, static_cast<uint32_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3)));
            } else {
                const Rgb& c = spec.pixels[i];
                out.push_back(c.b);
                out.push_back(c.g);
                out.push_back(c.r);
                if (bytesPerPixel == 4) out.push_back(0x5A);  // ignored
            }
        }
        while (out.size() - rowStart < stride) out.push_back(0xEE);  // padding, ignored
    }
    return out;
}

std::vector<uint8_t> makePng(const PngSpec& spec) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where setjmp then returns non-zero; both structs
    // are freed before the exception leaves.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test picture");
    }
    // libpng passes each finished chunk of output to this callback, which finds the vector through
    // the io pointer and appends to it.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const Rgb& c : spec.palette) palette.push_back(png_color{c.r, c.g, c.b});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    std::vector<uint8_t> trns = spec.trns;
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    // Writes the chunks that precede the pixels, so the header, palette and transparency must be
    // set by now.
    png_write_info(png, info);
    // Bytes per packed row, so samples must hold at least rowBytes * height: 3 RGB pixels at 8
    // bits take 9 bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<uint8_t> samples = spec.samples;
    for (uint32_t y = 0; y < spec.height; ++y) png_write_row(png, samples.data() + rowBytes * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Replaces an existing file, and throws if the path cannot be opened.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace korvane::testing
