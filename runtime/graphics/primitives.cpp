#include "runtime/graphics/primitives.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/core/numeric_convert.h"
#include "runtime/core/runtime_state.h"
#include "runtime/graphics/blend.h"
#include "runtime/graphics/blitter.h"
#include "runtime/graphics/coordinates.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/gl_renderer.h"
#include "runtime/graphics/pixel_image.h"
#include "runtime/graphics/screen_surface.h"

namespace korvane {
namespace {

// floor((2 db i + da - 1) / (2 da)) for 0 <= i <= da and 0 <= db <= da, which can need
// 67 bits in the dividend while the quotient fits 34. The 32-bit console has no 128-bit
// type, so a dividend past 63 bits is taken as two 64-bit halves by long division.
int64_t minorSteps(int64_t da, int64_t db, int64_t i) {
    constexpr int64_t kHalf = int64_t{1} << 31;
    if (db < kHalf && i < kHalf) return (2 * db * i + da - 1) / (2 * da);
    // 2 db i as hi:lo from 32-bit pieces, then + da - 1.
    const uint64_t x = static_cast<uint64_t>(db), y = static_cast<uint64_t>(i);
    const uint64_t xl = x & 0xFFFFFFFFu, xh = x >> 32, yl = y & 0xFFFFFFFFu, yh = y >> 32;
    const uint64_t ll = xl * yl, mid = xh * yl + xl * yh;  // each piece below 2^64
    uint64_t lo = ll + (mid << 32);
    uint64_t hi = xh * yh + (mid >> 32) + (lo < ll ? 1 : 0);
    hi = hi << 1 | lo >> 63;
    lo <<= 1;
    const uint64_t add = static_cast<uint64_t>(da - 1);
    lo += add;
    hi += lo < add ? 1 : 0;
    const uint64_t d = 2 * static_cast<uint64_t>(da);
    uint64_t q = 0, r = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const bool top = (r >> 63) != 0;
        r = r << 1 | ((bit >= 64 ? hi >> (bit - 64) : lo >> bit) & 1);
        q <<= 1;
        if (top || r >= d) {
            r -= d;
            q |= 1;
        }
    }
    return static_cast<int64_t>(q);
}

uint16_t colour565(double colour) {
    return rgbTo565(toUint32(colour));
}

// Plots one surface pixel through the blend function when it lies on the surface.
inline void plotSurface(ScreenSurface& s, int64_t x, int64_t y, uint16_t colour) {
    if (x < 0 || x >= kSurfaceWidth || y < 0 || y >= kSurfaceHeight || !s.backPixels) return;
    s.blendPixel(s.backPixels + y * kSurfaceWidth + x, colour);
}

// One Bresenham line along a major axis: the major coordinate moves da + 1 times
// by sa, the minor one by sb whenever the error term says so. Steps whose major
// coordinate lies off the surface are skipped in closed form, so a line with
// far-away end points costs no more than one across the screen.
// plot(major, minor) receives surface coordinates.
template <typename Plot>
void bresenham(int64_t a, int64_t b, int64_t da, int64_t db, int64_t sa, int64_t sb,
               int64_t majorLimit, Plot plot) {
    // Steps i = 0..da put the major coordinate at a + sa i. Keep those inside 0..majorLimit-1.
    int64_t first = 0, last = da;
    if (sa > 0) {
        if (a < 0) first = -a;
        last = std::min(last, majorLimit - 1 - a);
    } else if (sa < 0) {
        if (a >= majorLimit) first = a - (majorLimit - 1);
        last = std::min(last, a);
    }
    if (first > last) return;
    // After i steps the minor axis has moved k = floor((2 db i + da - 1) / (2 da)) times
    // and the error term is 2 db (i + 1) - da - 2 da k.
    // The error term lies within (-2 da, 2 db]: its products are taken modulo 2^64, and
    // their difference is exact.
    const int64_t k = minorSteps(da, db, first);
    const uint64_t products = static_cast<uint64_t>(db) * static_cast<uint64_t>(first + 1) -
                              static_cast<uint64_t>(da) * static_cast<uint64_t>(k);
    int64_t e = static_cast<int64_t>(2 * products) - da;
    int64_t major = a + sa * first;
    int64_t minor = b + sb * k;
    for (int64_t i = first; i <= last; ++i) {
        if (minor >= INT32_MIN && minor <= INT32_MAX) plot(major, minor);
        major += sa;
        if (e > 0) {
            minor += sb;
            e += 2 * db - 2 * da;
        } else {
            e += 2 * db;
        }
    }
}

}  // namespace

void SETBLENDMODE(double mode) {
    const float m = static_cast<float>(mode);
    float strength = 1.0f;
    if (m < 0 || m > 0) {
        auto level = static_cast<int16_t>(toInt32(static_cast<double>(m * 255.0f)));
        if (m < 0) {
            level = std::min<int16_t>(level, -1);
            strength = std::min(-m, 1.0f);
        } else {
            level = std::max<int16_t>(level, 1);
            strength = std::min(m, 1.0f);
        }
        setBlendLevel(level);
    } else {
        setBlendLevel(0);  // 0, and also a mode that is not a number
    }
    if (OpenGLZazorade* e = engine()) e->blendStrength = strength;
    setRendererColour(strength);
}

void fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
    ScreenSurface& s = screenSurface();
    int64_t X = x, Y = y, W = w, H = h;
    if (W < 0) X += W, W = -W;
    if (H < 0) Y += H, H = -H;
    X += s.clipX;
    Y += s.clipY;
    if (X < 0) W += X, X = 0;
    if (Y < 0) H += Y, Y = 0;
    if (X + W > kSurfaceWidth) W = kSurfaceWidth - X;
    if (Y + H > kSurfaceHeight) H = kSurfaceHeight - Y;
    if (W <= 0 || H <= 0) return;
    if (s.blendLevel == 0) {
        blitFill(static_cast<int32_t>(X), static_cast<int32_t>(Y), static_cast<int32_t>(W),
                 static_cast<int32_t>(H), colour);
        return;
    }
    if (!s.backPixels) return;
    withSurfaceBlend(s, [&](auto blend) {
        for (int64_t row = 0; row < H; ++row) {
            uint16_t* p = s.backPixels + (Y + row) * kSurfaceWidth + X;
            for (int64_t i = 0; i < W; ++i) blend(p + i, colour);
        }
    });
}

void FILLRECT(double x1, double y1, double x2, double y2, double colour) {
    if constexpr (kFloatInSoftware) {
        // Whole corners below 2^24 are exact as floats: the same rectangle in integers.
        int32_t a, b, c, d;
        if (smallWholeNumber(x1, a) && smallWholeNumber(y1, b) && smallWholeNumber(x2, c) &&
            smallWholeNumber(y2, d)) {
            if (a > c) std::swap(a, c);
            if (b > d) std::swap(b, d);
            if (c - a < (1 << 23) && d - b < (1 << 23)) {  // the sizes are exact floats too
                fillRect(a, b, c - a + 1, d - b + 1, colour565(colour));
                return;
            }
        }
    }
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    const float fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
    fillRect(toInt32(fx1), toInt32(fy1), toInt32(static_cast<double>(fx2 - fx1 + 1.0f)),
             toInt32(static_cast<double>(fy2 - fy1 + 1.0f)), colour565(colour));
}

void PLOTPIXEL(double x, double y, double colour) {
    ScreenSurface& s = screenSurface();
    plotSurface(s, int64_t{singleTrunc(x)} + s.clipX, int64_t{singleTrunc(y)} + s.clipY,
                colour565(colour));
}

double READPIXEL(double x, double y) {
    const ScreenSurface& s = screenSurface();
    const int64_t X = int64_t{toInt32(x)} + s.clipX, Y = int64_t{toInt32(y)} + s.clipY;
    if (X < 0 || X >= kSurfaceWidth || Y < 0 || Y >= kSurfaceHeight || !s.backPixels) return 0;
    return rgbFrom565(s.backPixels[Y * kSurfaceWidth + X]);
}

void plotLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour) {
    ScreenSurface& s = screenSurface();
    const int64_t ox = s.clipX, oy = s.clipY;
    const int64_t dx = std::llabs(int64_t{x2} - x1), dy = std::llabs(int64_t{y2} - y1);
    if (dx == 0 && dy == 0) {
        plotSurface(s, x1 + ox, y1 + oy, colour);
        return;
    }
    const int64_t sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    if (dx > dy) {
        bresenham(x1 + ox, y1 + oy, dx, dy, sx, sy, kSurfaceWidth,
                  [&](int64_t x, int64_t y) { plotSurface(s, x, y, colour); });
    } else {
        bresenham(y1 + oy, x1 + ox, dy, dx, sy, sx, kSurfaceHeight,
                  [&](int64_t y, int64_t x) { plotSurface(s, x, y, colour); });
    }
}

void PLOTLINE(double x1, double y1, double x2, double y2, double colour) {
    plotLine(singleTrunc(x1), singleTrunc(y1), singleTrunc(x2), singleTrunc(y2), colour565(colour));
}

void SETCLIPAREA(double x, double y, double width, double height) {
    if (OpenGLZazorade* e = engine())
        e->setViewport(toInt32(x), toInt32(y), toInt32(width), toInt32(height));
}

void SCREENDIMS(double& width, double& height) {
    if (const OpenGLZazorade* e = engine()) {
        width = e->requestedWidth;
        height = e->requestedHeight;
    } else {
        width = runtimeState().screenWidth;
        height = runtimeState().screenHeight;
    }
}

}  // namespace korvane
