#include "runtime/graphics/image_transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "runtime/graphics/blend.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/screen_surface.h"

namespace korvane {
namespace {

// Writes one destination row: dst[i] = src[columns[i]] for i < n, key-coloured
// values skipped when skipKey is set.
inline void copyRow(uint16_t* dst, const uint16_t* src, const int32_t* columns, int32_t n,
                    bool skipKey, uint16_t key) {
    if (skipKey) {
        for (int32_t i = 0; i < n; ++i) {
            const uint16_t v = src[columns[i]];
            if (v != key) dst[i] = v;
        }
    } else {
        for (int32_t i = 0; i < n; ++i) dst[i] = src[columns[i]];
    }
}

// Degrees to radians the runtime's way: single precision, folded into -180..180.
// Angles beyond 2^20 degrees are first reduced exactly (subtracting 360 at a time
// would take too long, or forever for the largest); below that the result is the same.
float foldedRadians(float degrees) {
    if (std::fabs(degrees) > 1048576.0f) degrees = std::fmod(degrees, 360.0f);
    while (degrees > 360.0f) degrees -= 360.0f;
    while (degrees < 0.0f) degrees += 360.0f;
    if (degrees > 180.0f) degrees = 180.0f - degrees;
    return degrees / 57.296f;
}

// A sine or cosine in 16.16 fixed point, truncated toward zero.
int32_t fixedSine(float degrees) {
    return static_cast<int32_t>(polySine(foldedRadians(degrees)) * 65536.0f);
}

// The turned square's pixels, row by row, in the integer type Int: every product of a
// distance from the centre (at most side / 2) and a 16.16 sine must fit in it.
template <class Int>
void turnPixels(const PixelImage& image, int32_t side, int32_t sine32, int32_t cosine32,
                PixelImage& out) {
    const Int sine = sine32, cosine = cosine32;
    const Int t = side / 2;
    const Int halfW = image.width / 2, halfH = image.height / 2;
    const uint16_t key = image.keyColour;
    using Unsigned = std::make_unsigned_t<Int>;
    const auto w = static_cast<Unsigned>(image.width), h = static_cast<Unsigned>(image.height);
    uint16_t* dst = out.pixels;
    for (Int y = 0; y < side; ++y) {
        // The row's parts of the source position; the column's parts step along x.
        const Int columnBase = halfW - (((y - t) * sine) >> 16);
        const Int rowBase = halfH + (((y - t) * cosine) >> 16);
        Int alongCos = -t * cosine, alongSin = -t * sine;
        uint8_t rowKeyed = 0;
        for (Int x = 0; x < side; ++x, alongCos += cosine, alongSin += sine) {
            const Int column = columnBase + (alongCos >> 16);
            const Int row = rowBase + (alongSin >> 16);
            uint16_t v = key;
            if (static_cast<Unsigned>(column) < w && static_cast<Unsigned>(row) < h)
                v = image.pixels[static_cast<Unsigned>(row) * w + static_cast<Unsigned>(column)];
            rowKeyed |= v == key;
            *dst++ = v;
        }
        out.rowFlags[y] = rowKeyed;
        out.keyed |= rowKeyed;
    }
}

}  // namespace

void stretchImage(const PixelImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!image.pixels) return;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const ScreenSurface& s = screenSurface();
    if (x1 < 0 || x0 >= s.clipWidth || y1 < 0 || y0 >= s.clipHeight) return;
    // Corners may lie far apart: sizes and source positions are 64-bit.
    const int64_t w = int64_t{x1} - x0, h = int64_t{y1} - y0;
    if (w == 0 || h == 0 || !s.backPixels) return;

    // Visible columns c0..c1 - 1 and rows r0..r1 - 1 of the destination rectangle.
    const int64_t c0 = std::max<int64_t>(0, -int64_t{x0});
    const int64_t c1 = x1 > s.clipWidth ? s.clipWidth - int64_t{x0} : w;
    const int64_t r0 = std::max<int64_t>(0, -int64_t{y0});
    const int64_t r1 = y1 > s.clipHeight ? s.clipHeight - int64_t{y0} : h;
    if (c0 >= c1 || r0 >= r1) return;
    const int64_t stepX = 65536 / w, stepY = 65536 / h;

    // The source column of every visible destination column, found once.
    std::array<int32_t, kSurfaceWidth> columns;
    const auto n = static_cast<int32_t>(c1 - c0);
    for (int32_t i = 0; i < n; ++i)
        columns[i] = static_cast<int32_t>(((c0 + i) * image.width * stepX) >> 16);

    const uint16_t key = image.keyColour;
    // Back-buffer pixel of visible row r, first visible column.
    const int64_t left = int64_t{x0} + s.clipX + c0, top = int64_t{y0} + s.clipY;
    auto target = [&](int64_t r) { return s.backPixels + (top + r) * kSurfaceWidth + left; };
    auto sourceRow = [&](int64_t r) { return (r * image.height * stepY) >> 16; };
    if (s.blendLevel != 0) {
        withSurfaceBlend(s, [&](auto blend) {
            for (int64_t r = r0; r < r1; ++r) {
                const uint16_t* src = image.pixels + sourceRow(r) * image.width;
                uint16_t* dst = target(r);
                for (int32_t i = 0; i < n; ++i)
                    if (src[columns[i]] != key) blend(dst + i, src[columns[i]]);
            }
        });
        return;
    }
    const bool keyed = image.keyed != 0;
    int64_t lastRow = -1;
    for (int64_t r = r0; r < r1; ++r) {
        const int64_t row = sourceRow(r);
        uint16_t* dst = target(r);
        if (row == lastRow && !keyed) {
            // The same source row again: an opaque copy equals the row just written.
            std::memcpy(dst, dst - kSurfaceWidth, static_cast<size_t>(n) * 2);
            continue;
        }
        lastRow = row;
        // A keyed image skips its key colour on every row: a row flag tells only where
        // transparent pixels were, and opaque black in a file image equals its key too.
        copyRow(dst, image.pixels + row * image.width, columns.data(), n, keyed, key);
    }
}

float polySine(float r) {
    float y = 1.2732446f * r - 0.40528795f * r * std::fabs(r);
    y = y + 0.225f * (y * std::fabs(y) - y);
    return y;
}

void rotateImage(const PixelImage& image, double angle, PixelImage& out) {
    freeImage(out);
    out.keyColour = image.keyColour;
    if (!image.pixels) return;
    const int64_t wide = int64_t{std::max(image.width, image.height)} * 142 / 100;
    const auto side = static_cast<int32_t>(std::min<int64_t>(wide, INT32_MAX));
    if (side <= 0 || !allocateImage(out, side, side)) return;
    out.width = side;
    out.height = side;

    // An angle that is no number, or infinite, turns nothing.
    const float degrees = std::isfinite(static_cast<float>(angle)) ? static_cast<float>(angle) : 0;
    const int32_t sine = fixedSine(degrees), cosine = fixedSine(degrees + 90.0f);
    // The console's processor multiplies 64-bit numbers in several instructions and
    // shifts them in several more: a square under 32,768 pixels a side (a picture up to
    // about 23,000), whose half side times 65536 fits in 32 bits, turns in 32-bit numbers.
    if (side < 32768)
        turnPixels<int32_t>(image, side, sine, cosine, out);
    else
        turnPixels<int64_t>(image, side, sine, cosine, out);
}

}  // namespace korvane
