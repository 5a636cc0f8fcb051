// Rectangles, pixels, lines, blending and the viewport on the emulated display.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>

#include "runtime/graphics/blend.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/text.h"
#include "tests/graphics2d/graphics_fixture.h"

namespace korvane {
namespace {

using testing::DisplayTest;

constexpr uint16_t kWhite = 0xFFFF;
constexpr double kWhiteRgb = 0xFFFFFF;

class PrimitivesTest : public DisplayTest {};

struct FillCase {
    double x1, y1, x2, y2;
    int left, top, right, bottom;  // inclusive; right < left when nothing is drawn
};

TEST_F(PrimitivesTest, FillRectCoversExactlyItsCorners) {
    const FillCase cases[] = {
        {0, 0, 319, 239, 0, 0, 319, 239},  // the whole surface
        {10, 10, 10, 10, 10, 10, 10, 10},  // one pixel
        {20, 5, 10, 0, 10, 0, 20, 5},      // corners given in either order
        {-5, -5, 4, 4, 0, 0, 4, 4},        // clipped at the top-left
        {315, 235, 400, 300, 315, 235, 319, 239},
        {-50, -50, -10, -10, 0, 0, -1, -1},  // wholly off the surface
        {400, 10, 500, 20, 0, 0, -1, -1},
        {1e12, 0, 2e12, 5, 0, 0, -1, -1},  // far away
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        fillBack(0);
        FILLRECT(c.x1, c.y1, c.x2, c.y2, kWhiteRgb);
        int expected = 0;
        for (int y = 0; y < kSurfaceHeight; ++y)
            for (int x = 0; x < kSurfaceWidth; ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                expected += inside;
                if ((at(x, y) == kWhite) != inside) ADD_FAILURE() << "pixel " << x << "," << y;
            }
        EXPECT_EQ(count(kWhite), expected);
    }
}

TEST_F(PrimitivesTest, FillRectColourIsConvertedTo565) {
    FILLRECT(3, 3, 4, 4, 0x80FF40);  // R 0x40, G 0xFF, B 0x80
    EXPECT_EQ(at(3, 3), (0x40 >> 3) << 11 | (0xFF >> 2) << 5 | (0x80 >> 3));
    EXPECT_EQ(at(5, 5), 0);
}

TEST_F(PrimitivesTest, BlendedFillMixesAndAdds) {
    SETBLENDMODE(-0.5);  // k = 127
    EXPECT_EQ(screenSurface().blendLevel, -127);
    FILLRECT(0, 0, 9, 9, kWhiteRgb);
    const uint16_t mixed = at(5, 5);
    EXPECT_EQ(mixed >> 11, 15);
    EXPECT_EQ((mixed >> 5) & 63, 31);
    EXPECT_EQ(mixed & 31, 15);
    EXPECT_EQ(at(10, 10), 0);
    EXPECT_FLOAT_EQ(engine()->blendStrength, 0.5f);

    SETBLENDMODE(1);  // adds with weight 255/256, saturating
    EXPECT_EQ(screenSurface().blendLevel, 255);
    fillBack(kWhite);
    PLOTPIXEL(7, 7, kWhiteRgb);
    EXPECT_EQ(at(7, 7), kWhite);
    fillBack(0);
    PLOTPIXEL(7, 7, kWhiteRgb);
    EXPECT_EQ(at(7, 7), (30 << 11) | (62 << 5) | 30);  // 31 * 255 >> 8 = 30, 63 * 255 >> 8 = 62
}

TEST_F(PrimitivesTest, BlendArithmetic) {
    // Mix: each channel (s k >> 8) + (d (256 - k) >> 8).
    EXPECT_EQ(mix565(0xFFFF, 0x0000, 127), (15 << 11) | (31 << 5) | 15);
    EXPECT_EQ(mix565(0x0000, 0xFFFF, 127), (15 << 11) | (31 << 5) | 15);  // 31*129>>8 = 15
    EXPECT_EQ(mix565(0xF800, 0x001F, 255), (30 << 11) | 0);  // red stays, blue fades to 0
    // Add: saturates per channel without touching the others.
    EXPECT_EQ(add565(0xF800, 0xF800, 255), 0xF800);
    EXPECT_EQ(add565(0x0010, 0x0010, 128), 0x0018);
    EXPECT_EQ(add565(0x07E0, 0x0400, 255), 0x07E0);
}

TEST_F(PrimitivesTest, BlendModeLevelsAndReset) {
    const std::pair<double, int> levels[] = {{0, 0},       {-1, -255}, {1, 255}, {0.001, 1},
                                             {-0.001, -1}, {-3, -255}, {3, 255}};
    for (const auto& [mode, level] : levels) {
        SETBLENDMODE(mode);
        EXPECT_EQ(screenSurface().blendLevel, level) << "mode " << mode;
    }
    SETBLENDMODE(-0.5);
    flipBuffers();  // every frame starts opaque
    EXPECT_EQ(screenSurface().blendLevel, 0);
    fillBack(0);
    FILLRECT(0, 0, 0, 0, kWhiteRgb);
    EXPECT_EQ(at(0, 0), kWhite);
}

TEST_F(PrimitivesTest, PlotLineFollowsBresenham) {
    PLOTLINE(0, 0, 3, 1, kWhiteRgb);
    EXPECT_EQ(count(kWhite), 4);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 1}})
        EXPECT_EQ(at(x, y), kWhite) << x << "," << y;
    fillBack(0);
    PLOTLINE(5, 5, 5, 5, kWhiteRgb);  // a single point
    EXPECT_EQ(count(kWhite), 1);
    EXPECT_EQ(at(5, 5), kWhite);
}

// The line loop exactly as written down, over every step, plotting what lands on the surface.
std::set<std::pair<int64_t, int64_t>> referenceLine(int64_t x1, int64_t y1, int64_t x2,
                                                    int64_t y2) {
    std::set<std::pair<int64_t, int64_t>> out;
    auto plot = [&](int64_t x, int64_t y) {
        if (x >= 0 && x < kSurfaceWidth && y >= 0 && y < kSurfaceHeight) out.insert({x, y});
    };
    const int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
    const int64_t sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    int64_t x = x1, y = y1;
    if (dx == 0 && dy == 0) {
        plot(x, y);
    } else if (dx > dy) {
        for (int64_t e = 2 * dy - dx, i = 0; i <= dx; ++i) {
            plot(x, y);
            x += sx;
            if (e > 0)
                y += sy, e += 2 * dy - 2 * dx;
            else
                e += 2 * dy;
        }
    } else {
        for (int64_t e = 2 * dx - dy, i = 0; i <= dy; ++i) {
            plot(x, y);
            y += sy;
            if (e > 0)
                x += sx, e += 2 * dx - 2 * dy;
            else
                e += 2 * dx;
        }
    }
    return out;
}

TEST_F(PrimitivesTest, LinesWithFarEndPointsMatchTheFullLoop) {
    // Far end points skip the off-surface part of the loop; the pixels must not change.
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> near(-400, 700), far(-20000, 20000);
    for (int n = 0; n < 400; ++n) {
        auto pick = [&](bool wide) { return wide ? far(rng) : near(rng); };
        const int x1 = pick(n % 3 == 0), y1 = pick(n % 5 == 0), x2 = pick(n % 2 == 0),
                  y2 = pick(n % 7 == 0);
        fillBack(0);
        PLOTLINE(x1, y1, x2, y2, kWhiteRgb);
        const auto expected = referenceLine(x1, y1, x2, y2);
        ASSERT_EQ(count(kWhite), static_cast<int>(expected.size()))
            << x1 << "," << y1 << " - " << x2 << "," << y2;
        for (auto [x, y] : expected)
            ASSERT_EQ(at(static_cast<int>(x), static_cast<int>(y)), kWhite);
    }
    // A line from one end of the number range to the other returns at once and draws its visible
    // part.
    fillBack(0);
    PLOTLINE(-2e9, 10, 2e9, 10, kWhiteRgb);
    EXPECT_EQ(count(kWhite), kSurfaceWidth);
}

// An unsigned 128-bit number as two 64-bit halves: 32-bit machines have no wider
// integer type.
struct Wide {
    uint64_t high, low;
};

Wide multiply(uint64_t a, uint64_t b) {
    const uint64_t aLow = a & 0xffffffffu, aHigh = a >> 32, bLow = b & 0xffffffffu, bHigh = b >> 32;
    const uint64_t ll = aLow * bLow, lh = aLow * bHigh, hl = aHigh * bLow;
    const uint64_t middle = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
    return {aHigh * bHigh + (lh >> 32) + (hl >> 32) + (middle >> 32),
            middle << 32 | (ll & 0xffffffffu)};
}

Wide add(Wide a, uint64_t b) {
    const uint64_t low = a.low + b;
    return {a.high + (low < a.low), low};
}

// Shift-and-subtract division by a divisor below 2^63, for a quotient that fits 64 bits.
uint64_t divide(Wide n, uint64_t divisor) {
    uint64_t remainder = 0, quotient = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const uint64_t next = bit >= 64 ? n.high >> (bit - 64) : n.low >> bit;
        remainder = remainder << 1 | (next & 1);
        quotient <<= 1;
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1;
        }
    }
    return quotient;
}

// The visible pixels of a line whose major axis is x, from the closed form of the
// Bresenham loop worked out in 128 bits: after i steps y has moved
// floor((2 dy i + dx - 1) / (2 dx)) times.
std::set<std::pair<int64_t, int64_t>> closedFormLine(int64_t x1, int64_t y1, int64_t x2,
                                                     int64_t y2) {
    std::set<std::pair<int64_t, int64_t>> out;
    const int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
    const int64_t sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    for (int64_t x = 0; x < kSurfaceWidth; ++x) {
        const int64_t i = (x - x1) * sx;
        if (i < 0 || i > dx) continue;
        const uint64_t k =
            divide(add(multiply(2 * static_cast<uint64_t>(dy), static_cast<uint64_t>(i)),
                       static_cast<uint64_t>(dx - 1)),
                   2 * static_cast<uint64_t>(dx));
        const int64_t y = y1 + sy * static_cast<int64_t>(k);
        if (y >= 0 && y < kSurfaceHeight) out.insert({x, y});
    }
    return out;
}

TEST_F(PrimitivesTest, LinesAcrossTheWholeNumberRangeKeepTheirSlope) {
    // End points near the ends of the 32-bit range need more than 64 bits to place the
    // first visible step; both directions and shallow to nearly diagonal slopes. Every
    // value is exact in single precision, which the drawing commands go through.
    const int64_t lo = -2147483520, hi = 2147483520;
    for (int64_t spread : {int64_t{0}, int64_t{8}, int64_t{123456768}, int64_t{1000000000},
                           int64_t{2147483520} - 256}) {
        for (bool reversed : {false, true}) {
            int64_t x1 = lo, y1 = 128 - spread, x2 = hi, y2 = 128 + spread;
            if (reversed) std::swap(x1, x2), std::swap(y1, y2);
            fillBack(0);
            PLOTLINE(static_cast<double>(x1), static_cast<double>(y1), static_cast<double>(x2),
                     static_cast<double>(y2), kWhiteRgb);
            const auto expected = closedFormLine(x1, y1, x2, y2);
            ASSERT_FALSE(expected.empty()) << spread;
            ASSERT_EQ(count(kWhite), static_cast<int>(expected.size())) << spread << reversed;
            for (auto [x, y] : expected)
                ASSERT_EQ(at(static_cast<int>(x), static_cast<int>(y)), kWhite) << spread;
        }
    }
}

TEST_F(PrimitivesTest, PixelsAreReadBackAsRgb) {
    PLOTPIXEL(12, 34, kWhiteRgb);
    EXPECT_EQ(READPIXEL(12, 34), static_cast<double>(0xF8FCF8));
    PLOTPIXEL(1, 1, 0x0000FF);  // pure red
    EXPECT_EQ(READPIXEL(1, 1), static_cast<double>(0x0000F8));
    EXPECT_EQ(READPIXEL(-1, 0), 0);
    EXPECT_EQ(READPIXEL(320, 0), 0);
    EXPECT_EQ(READPIXEL(0, 240), 0);
    PLOTPIXEL(-1, 5, kWhiteRgb);
    PLOTPIXEL(320, 5, kWhiteRgb);
    EXPECT_EQ(count(kWhite), 1);
}

TEST_F(PrimitivesTest, ViewportMovesTheOrigin) {
    SETCLIPAREA(300, 200, 100, 100);
    const ScreenSurface& s = screenSurface();
    EXPECT_EQ(s.clipX, 300);
    EXPECT_EQ(s.clipY, 200);
    EXPECT_EQ(s.clipWidth, 20);
    EXPECT_EQ(s.clipHeight, 40);

    SETCLIPAREA(100, 50, 50, 50);
    PLOTPIXEL(0, 0, kWhiteRgb);
    EXPECT_EQ(at(100, 50), kWhite);
    EXPECT_EQ(READPIXEL(0, 0), static_cast<double>(0xF8FCF8));
    fillBack(0);
    FILLRECT(0, 0, 9, 9, kWhiteRgb);
    EXPECT_EQ(at(100, 50), kWhite);
    EXPECT_EQ(at(109, 59), kWhite);
    EXPECT_EQ(count(kWhite), 100);
    // Rectangles and lines clip to the surface, not to the viewport.
    fillBack(0);
    FILLRECT(0, 0, 99, 0, kWhiteRgb);
    EXPECT_EQ(count(kWhite), 100);
    fillBack(0);
    PLOTLINE(-10, 0, 9, 0, kWhiteRgb);
    EXPECT_EQ(at(90, 50), kWhite);
    EXPECT_EQ(count(kWhite), 20);

    SETCLIPAREA(0, 0, 0, 0);
    EXPECT_EQ(s.clipWidth, 320);
    EXPECT_EQ(s.clipHeight, 240);
}

// Viewports whose corner lies past the surface, with sizes up to the 32-bit limit:
// every command stays defined and nothing lands on (or past) the surface.
TEST_F(PrimitivesTest, ViewportsPastTheSurfaceDrawNothing) {
    LOADFONTFILE("", 0);
    const double big = 1e12;  // truncated to the largest 32-bit value
    struct View {
        double x, y, width, height;
    } views[] = {
        {0, 300, 10, 2147483647},
        {2147483647, 0, 2147483647, 10},
        {0, 2147483647, 1, 1},
        {big, big, big, big},
    };
    for (const View& v : views) {
        SCOPED_TRACE(::testing::Message()
                     << v.x << "," << v.y << "," << v.width << "," << v.height);
        fillBack(0);
        SETCLIPAREA(v.x, v.y, v.width, v.height);
        FILLRECT(0, 0, big, big, kWhiteRgb);
        PLOTPIXEL(0, 0, kWhiteRgb);
        PLOTLINE(0, 0, big, big, kWhiteRgb);
        DRAWTEXT("AB", 0, 0);
        PixelImage captured;
        captureImage(captured, 0, 0, 8, 8, 0);
        EXPECT_EQ(captured.pixels, nullptr);
        drawImage(captured, 0, 0);
        freeImage(captured);
        EXPECT_EQ(READPIXEL(0, 0), 0);
        EXPECT_EQ(count(0), kSurfaceWidth * kSurfaceHeight);
    }
    SETCLIPAREA(0, 0, 0, 0);
}

TEST_F(PrimitivesTest, ScreenDimsReportsTheRequestedSize) {
    double w = 0, h = 0;
    SCREENDIMS(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

}  // namespace
}  // namespace korvane
