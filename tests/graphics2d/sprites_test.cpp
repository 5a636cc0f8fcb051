// Sprites and screen slots on the emulated display: loading, plain, stretched,
// scaled and rotated drawing, overlap, capture, BMP saving and the backdrop.
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/runtime_state.h"
#include "runtime/files/resources.h"
#include "runtime/graphics/blend.h"
#include "runtime/graphics/bmp_writer.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/image_transform.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/screen_slots.h"
#include "runtime/graphics/sprites.h"
#include "runtime/program/backdrop_fade.h"
#include "runtime/program/frame_presentation.h"
#include "tests/graphics2d/graphics_fixture.h"
#include "tests/graphics2d/image_writers.h"
#include "tests/input/held_buttons.h"
#include "tools/sbxpack/sbx_writer.h"

namespace korvane {

void applicationMain() {}

namespace {

using testing::DisplayTest;
using testing::Rgb;

constexpr uint16_t kBackground = 0x1234;
constexpr Rgb kMagenta{255, 0, 128};  // the default sprite key colour

using Painter = std::function<Rgb(int x, int y)>;

// Opaque, never black, never the key colour, different at every position of a small sprite.
Rgb positionRgb(int x, int y) {
    return Rgb{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 4), 0x80};
}
uint16_t to565(Rgb c) {
    return rgbTo565(c.r | c.g << 8 | c.b << 16);
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

class SpriteTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        engine()->spriteKeyColour = kDefaultSpriteKeyColour;
        engine()->fontKeyColour = 0;
        for (int s : {0, 1, 2, 3, 65535}) engine()->freeSpriteSlot(s);
    }
    // Writes a w x h 24-bit BMP painted by paint and gives its path.
    static std::string writeSprite(const std::string& name, int w, int h,
                                   const Painter& paint = positionRgb) {
        testing::BmpSpec spec{w, h, 24, false, 0, {}, {}, {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) spec.pixels.push_back(paint(x, y));
        const std::string path = folder() + "/" + name;
        testing::writeFile(path, testing::makeBmp(spec));
        return path;
    }
    static void loadSprite(int slot, int w, int h, const Painter& paint = positionRgb) {
        LOADSPRITE(writeSprite("sprite.bmp", w, h, paint).c_str(), slot);
        ASSERT_NE(engine()->sprites[slot].pixels, nullptr);
    }
    static std::vector<uint16_t> backBuffer() {
        const uint16_t* p = screenSurface().backPixels;
        return std::vector<uint16_t>(p, p + kSurfaceWidth * kSurfaceHeight);
    }
    // The bounding box of the pixels that are not the background: x0, y0, x1, y1 inclusive.
    static std::vector<int> drawnBox() {
        std::vector<int> box{kSurfaceWidth, kSurfaceHeight, -1, -1};
        for (int y = 0; y < kSurfaceHeight; ++y)
            for (int x = 0; x < kSurfaceWidth; ++x)
                if (at(x, y) != kBackground) {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                }
        return box;
    }
};

TEST_F(SpriteTest, LoadingSetsTheSlotSizesAndFreeingResetsThem) {
    loadSprite(2, 7, 3);
    const OpenGLZazorade& e = *engine();
    EXPECT_EQ(e.spriteWidth[2], 7);
    EXPECT_EQ(e.spriteHeight[2], 3);
    EXPECT_EQ(e.spriteTextureWidth[2], 7);
    EXPECT_EQ(e.spriteTextureHeight[2], 3);
    double w = 0, h = 0;
    SPRITEDIMS(2, w, h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 3);
    // A name that is not found: the message (after the file lookup's own lines), and
    // the slot is left empty.
    ::testing::internal::CaptureStdout();
    LOADSPRITE((folder() + "/missing.bmp").c_str(), 2);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string line = "LOADSPRITE: failed to open file: " + folder() + "/missing.bmp\n";
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), line.size())), line) << out;
    EXPECT_EQ(e.sprites[2].pixels, nullptr);
    EXPECT_EQ(e.spriteWidth[2], 0);
    EXPECT_EQ(e.spriteTextureWidth[2], -1);
    SPRITEDIMS(2, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // An undecodable file and TRYLOADSPRITE's missing name give no message of their own.
    testing::writeFile(folder() + "/junk.bmp", {'B', 'M', 0});
    ::testing::internal::CaptureStdout();
    LOADSPRITE((folder() + "/junk.bmp").c_str(), 2);
    EXPECT_EQ(TRYLOADSPRITE((folder() + "/missing.bmp").c_str(), 2), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("LOADSPRITE"), std::string::npos);
    EXPECT_EQ(e.sprites[2].pixels, nullptr);
    EXPECT_EQ(TRYLOADSPRITE(writeSprite("t.bmp", 4, 4).c_str(), 2), 1);
    EXPECT_EQ(e.spriteWidth[2], 4);
}

TEST_F(SpriteTest, SlotsOutsideTheTableDoNothing) {
    const std::string path = writeSprite("s.bmp", 4, 4);
    fillBack(kBackground);
    for (double slot : {70000.0, -1.0, 65536.0, 1e300}) {
        SCOPED_TRACE(slot);
        LOADSPRITE(path.c_str(), slot);
        EXPECT_EQ(TRYLOADSPRITE(path.c_str(), slot), 0);
        BLITSPRITE(slot, 0, 0);
        BLITSPRITESIZED(slot, 0, 0, 10, 10);
        BLITSPRITESCALED(slot, 0, 0, 2, 2);
        BLITSPRITEROTZOOM(slot, 0, 0, 30, 2);
        CAPTURESPRITE(slot, 0, 0, 4, 4);
        EXPECT_EQ(SPRITESOVERLAP(slot, 0, 0, slot, 0, 0), 0);
        EXPECT_EQ(SAVESPRITEFILE(slot, (folder() + "/none.bmp").c_str()), 0);
        double w = -1, h = -1;
        SPRITEDIMS(slot, w, h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
    EXPECT_EQ(count(kBackground), kSurfaceWidth * kSurfaceHeight);
    EXPECT_FALSE(std::filesystem::exists(folder() + "/none.bmp"));
    // Slot 65535 is the last one there is.
    LOADSPRITE(path.c_str(), 65535);
    EXPECT_EQ(engine()->spriteWidth[65535], 4);
}

TEST_F(SpriteTest, KeyColourChangesAffectOnlyLaterLoads) {
    auto paint = [](int x, int) {
        return x == 0 ? kMagenta : x == 1 ? Rgb{255, 255, 255} : Rgb{1, 2, 3};
    };
    loadSprite(0, 3, 1, paint);
    SETKEYCOLOUR(0xFFFFFF);
    EXPECT_EQ(engine()->spriteKeyColour, 0xFFFFFFu);
    EXPECT_EQ(engine()->fontKeyColour, 0xFFFFFFu);
    fillBack(kBackground);
    BLITSPRITE(0, 0, 0);
    EXPECT_EQ(at(0, 0), kBackground);  // still keyed by the colour it was loaded with
    EXPECT_EQ(at(1, 0), 0xFFFF);
    loadSprite(1, 3, 1, paint);  // the new key applies now
    fillBack(kBackground);
    BLITSPRITE(1, 0, 0);
    EXPECT_EQ(at(0, 0), to565(kMagenta));
    EXPECT_EQ(at(1, 0), kBackground);
    // TRYLOADSPRITE always keys the default colour; SETKEYCOLOUR takes an unsigned value.
    EXPECT_EQ(TRYLOADSPRITE(writeSprite("k.bmp", 3, 1, paint).c_str(), 2), 1);
    EXPECT_EQ(engine()->sprites[2].pixels[0], 0);
    EXPECT_EQ(engine()->sprites[2].keyed, 1);
    SETKEYCOLOUR(-5);
    EXPECT_EQ(engine()->spriteKeyColour, 0u);
}

TEST_F(SpriteTest, PlainDrawIsOneBlitterCopyOfTheSlot) {
    loadSprite(0, 10, 6,
               [](int x, int y) { return x == 3 && y == 2 ? kMagenta : positionRgb(x, y); });
    fillBack(kBackground);
    BLITSPRITE(0, 20.9, -2.5);  // positions truncated toward zero: (20, -2)
    EXPECT_EQ(at(20, 0), to565(positionRgb(0, 2)));
    EXPECT_EQ(at(29, 3), to565(positionRgb(9, 5)));
    EXPECT_EQ(at(23, 0), kBackground);  // the transparent pixel
    EXPECT_EQ(count(kBackground), kSurfaceWidth * kSurfaceHeight - 10 * 4 + 1);
}

// A picture turned by 0 degrees is the sprite in a 142 x 142 transparent square,
// drawn so that the sprite's pixels land where BLITSPRITE puts them.
TEST_F(SpriteTest, RotationByZeroKeepsTheSpriteInPlace) {
    loadSprite(0, 100, 50);
    PixelImage turned;
    rotateImage(engine()->sprites[0], 0, turned);
    ASSERT_NE(turned.pixels, nullptr);
    EXPECT_EQ(turned.width, 142);
    EXPECT_EQ(turned.height, 142);
    EXPECT_EQ(turned.keyed, 1);
    EXPECT_EQ(turned.pixels[0], turned.keyColour);
    EXPECT_EQ(turned.pixels[46 * 142 + 21], to565(positionRgb(0, 0)));
    EXPECT_EQ(turned.pixels[95 * 142 + 120], to565(positionRgb(99, 49)));
    EXPECT_EQ(turned.pixels[95 * 142 + 121], turned.keyColour);
    freeImage(turned);

    fillBack(kBackground);
    BLITSPRITE(0, 110, 95);
    const std::vector<uint16_t> plain = backBuffer();
    for (double angle : {0.0, 360.0}) {
        fillBack(kBackground);
        BLITSPRITEROT(0, 110, 95, angle);
        EXPECT_EQ(backBuffer(), plain) << angle;
    }
}

TEST_F(SpriteTest, WholeTurnsGiveTheSamePicture) {
    loadSprite(0, 13, 7);
    const PixelImage& sprite = engine()->sprites[0];
    auto turned = [&](double angle) {
        PixelImage out;
        rotateImage(sprite, angle, out);
        std::vector<uint16_t> pixels(out.pixels, out.pixels + out.width * out.height);
        freeImage(out);
        return pixels;
    };
    struct Case {
        double angle, same;
    };
    for (const Case c : {Case{360, 0}, Case{720, 0}, Case{-360, 0}, Case{270, -90}, Case{450, 90},
                         Case{-180, 180}}) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(turned(c.angle), turned(c.same));
    }
    // Angles of any size give a picture; infinite ones and those that are no number
    // draw as 0.
    EXPECT_EQ(turned(1e30).size(), turned(0).size());
    EXPECT_EQ(turned(-1e38).size(), turned(0).size());
    EXPECT_EQ(turned(HUGE_VAL), turned(0));
    EXPECT_EQ(turned(NAN), turned(0));
    EXPECT_NE(turned(90), turned(0));
    EXPECT_NE(turned(270), turned(90));
}

TEST_F(SpriteTest, QuarterTurnIsCounterClockwise) {
    // 20 x 10: side 28, centre 14. At 90 degrees output (x, y) shows source
    // (10 - (y - 14), 5 + (x - 14)).
    loadSprite(0, 20, 10);
    PixelImage out;
    rotateImage(engine()->sprites[0], 90, out);
    ASSERT_EQ(out.width, 28);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 28; ++x) {
            const int sx = 10 - (y - 14), sy = 5 + (x - 14);
            const bool inside = sx >= 0 && sx < 20 && sy >= 0 && sy < 10;
            ASSERT_EQ(out.pixels[y * 28 + x], inside ? to565(positionRgb(sx, sy)) : out.keyColour)
                << x << "," << y;
        }
    freeImage(out);
}

TEST(PolySine, FollowsTheSineWithinATenthOfAPercent) {
    for (int i = -3141; i <= 3141; ++i) {
        const float r = static_cast<float>(i) / 1000;
        ASSERT_NEAR(polySine(r), std::sin(r), 0.0012) << r;
    }
}

TEST_F(SpriteTest, RotZoomScalesTheTurnedSquareAboutTheCentre) {
    loadSprite(0, 10, 10);
    // The turned square has side 14, the sprite at (2, 2) in it. Zoom 2 stretches
    // it to 28 x 28 from 100 - (28 - 10) / 2 = 91 with step 65536 / 28 = 2340:
    // destination column c shows square column (c x 14 x 2340) >> 16, which is 2
    // (the sprite's first) from c = 5 and 11 (its last) up to c = 24.
    fillBack(kBackground);
    BLITSPRITEROTZOOM(0, 100, 100, 0, 2);
    EXPECT_EQ(drawnBox(), (std::vector<int>{96, 96, 115, 115}));
    EXPECT_EQ(at(96, 96), to565(positionRgb(0, 0)));
    EXPECT_EQ(at(115, 115), to565(positionRgb(9, 9)));
    // A negative zoom is its size.
    const std::vector<uint16_t> positive = backBuffer();
    fillBack(kBackground);
    BLITSPRITEROTZOOM(0, 100, 100, 0, -2);
    EXPECT_EQ(backBuffer(), positive);
}

TEST_F(SpriteTest, SizedDrawingFillsTheRectangleUnmirrored) {
    loadSprite(0, 10, 10);
    struct Case {
        double x, y, w, h;
        std::vector<int> box;
    };
    for (const Case& c :
         {Case{50, 60, 20, 20, {50, 60, 69, 79}}, Case{50, 60, -20, 20, {30, 60, 49, 79}},
          Case{50, 60, -20, -20, {30, 40, 49, 59}}, Case{-5, -5, 20, 20, {0, 0, 14, 14}}}) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " at " << c.x << "," << c.y);
        fillBack(kBackground);
        BLITSPRITESIZED(0, c.x, c.y, c.w, c.h);
        ASSERT_EQ(drawnBox(), c.box);
        // Source column (c x 10 x (65536 / W)) >> 16: the rectangle's left column
        // shows the sprite's left column, its right column the sprite's right one.
        if (std::min(c.x, c.x + c.w) >= 0) {
            EXPECT_EQ(at(c.box[0], c.box[1]), to565(positionRgb(0, 0)));
            EXPECT_EQ(at(c.box[2], c.box[3]), to565(positionRgb(9, 9)));
        } else {
            EXPECT_EQ(at(0, 0), to565(positionRgb(2, 2)));  // (5 x 10 x 3276) >> 16 = 2
        }
    }
    fillBack(kBackground);
    BLITSPRITESIZED(0, 50, 60, 0, 5);  // no width: nothing
    BLITSPRITESIZED(0, 330, 60, 5, 5);
    EXPECT_EQ(count(kBackground), kSurfaceWidth * kSurfaceHeight);
}

// Stretched drawing pixel for pixel against the rule itself: destination column c of a
// W-wide rectangle shows source column (c x width x (65536 / W)) >> 16, rows alike;
// keyed pictures skip their key. Rectangles that grow, shrink and repeat rows, of odd
// sizes, cut by every edge of the screen and of a viewport.
TEST_F(SpriteTest, StretchedDrawingFollowsTheSamplingRule) {
    const Painter keyedPaint = [](int x, int y) {
        return (x + 2 * y) % 5 == 0 ? kMagenta : positionRgb(x, y);
    };
    loadSprite(0, 13, 9);
    loadSprite(1, 13, 9, keyedPaint);
    ASSERT_TRUE(engine()->sprites[1].keyed);
    struct Rect {
        int x, y, w, h;
    };
    const Rect rects[] = {{40, 30, 128, 96},  {41, 31, 27, 19},   {100, 50, 7, 5}, {-9, -7, 40, 33},
                          {300, 220, 37, 41}, {-20, 200, 361, 3}, {5, -30, 3, 300}};
    const Rect viewports[] = {{0, 0, 0, 0}, {17, 13, 101, 77}};
    for (const Rect& v : viewports)
        for (int slot : {0, 1})
            for (const Rect& r : rects) {
                SCOPED_TRACE(::testing::Message()
                             << "slot " << slot << ", viewport " << v.x << "," << v.y << ", " << r.w
                             << " x " << r.h << " at " << r.x << "," << r.y);
                SETCLIPAREA(v.x, v.y, v.w, v.h);
                const ScreenSurface& s = screenSurface();
                // A background that differs from row to row: where a keyed picture lets
                // it through, no row is a copy of the one above.
                for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i)
                    s.backPixels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
                std::vector<uint16_t> want = backBuffer();
                const PixelImage& image = engine()->sprites[slot];
                for (int row = 0; row < r.h; ++row)
                    for (int col = 0; col < r.w; ++col) {
                        const int vx = r.x + col, vy = r.y + row;
                        if (vx < 0 || vy < 0 || vx >= s.clipWidth || vy >= s.clipHeight) continue;
                        const int64_t sx = (int64_t{col} * image.width * (65536 / r.w)) >> 16;
                        const int64_t sy = (int64_t{row} * image.height * (65536 / r.h)) >> 16;
                        const uint16_t value = image.pixels[sy * image.width + sx];
                        if (image.keyed && value == image.keyColour) continue;
                        want[(vy + s.clipY) * kSurfaceWidth + vx + s.clipX] = value;
                    }
                BLITSPRITESIZED(slot, r.x, r.y, r.w, r.h);
                ASSERT_EQ(backBuffer(), want);
            }
    SETCLIPAREA(0, 0, 0, 0);
}

TEST_F(SpriteTest, ScaledDrawingGrowsAboutTheCentre) {
    loadSprite(0, 10, 10);
    fillBack(kBackground);
    BLITSPRITESCALED(0, 100, 100, 2, 2);
    EXPECT_EQ(drawnBox(), (std::vector<int>{95, 95, 114, 114}));
    EXPECT_EQ(count(kBackground), kSurfaceWidth * kSurfaceHeight - 400);
    // Step 65536 / 20 = 3276: column 2 still shows source column 0 ((2 x 10 x 3276)
    // >> 16 = 0), column 3 shows column 1.
    EXPECT_EQ(at(97, 95), to565(positionRgb(0, 0)));
    EXPECT_EQ(at(98, 95), to565(positionRgb(1, 0)));
    EXPECT_EQ(at(114, 114), to565(positionRgb(9, 9)));
    fillBack(kBackground);
    BLITSPRITESCALED(0, 100, 100, 0.5, 1);
    EXPECT_EQ(drawnBox(), (std::vector<int>{102, 100, 106, 109}));
}

TEST_F(SpriteTest, StretchedKeyAndBlending) {
    loadSprite(0, 4, 1, [](int x, int) {
        return x == 1 ? kMagenta : x == 2 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    });
    ASSERT_EQ(engine()->sprites[0].keyed, 1);
    fillBack(kBackground);
    BLITSPRITESIZED(0, 0, 0, 8, 1);  // keyed: the transparent pixel and black are skipped
    EXPECT_EQ(
        (std::vector<uint16_t>{at(0, 0), at(1, 0), at(2, 0), at(3, 0), at(4, 0), at(6, 0)}),
        (std::vector<uint16_t>{0xFFFF, 0xFFFF, kBackground, kBackground, kBackground, 0xFFFF}));
    // Without transparency black is copied; with blending it never is.
    loadSprite(1, 2, 1, [](int x, int) { return x == 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255}; });
    fillBack(kBackground);
    BLITSPRITESIZED(1, 0, 0, 2, 1);
    EXPECT_EQ(at(0, 0), 0);
    fillBack(kBackground);
    SETBLENDMODE(-0.5);
    BLITSPRITESIZED(1, 0, 0, 2, 1);
    EXPECT_EQ(at(0, 0), kBackground);
    EXPECT_EQ(at(1, 0), mix565(0xFFFF, kBackground, 127));
}

TEST_F(SpriteTest, StretchedKeyedImageSkipsBlackInRowsWithoutTransparency) {
    // Row 0 holds the transparent pixel; row 1 only opaque pixels, black among them.
    // Black is the key of every file image, so a keyed image leaves it out on every
    // row, as the plain (blitter) drawing does.
    loadSprite(0, 2, 2, [](int x, int y) {
        if (y == 0) return x == 0 ? kMagenta : Rgb{255, 255, 255};
        return x == 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    });
    ASSERT_EQ(engine()->sprites[0].keyed, 1);
    for (const bool stretched : {false, true}) {
        SCOPED_TRACE(stretched ? "stretched" : "plain");
        fillBack(kBackground);
        if (stretched)
            BLITSPRITESIZED(0, 10, 10, 4, 4);
        else
            BLITSPRITE(0, 10, 10);
        const int scale = stretched ? 2 : 1;
        EXPECT_EQ(at(10, 10), kBackground);             // transparent
        EXPECT_EQ(at(10 + scale, 10), 0xFFFF);          // white
        EXPECT_EQ(at(10, 10 + scale), kBackground);     // black, keyed
        EXPECT_EQ(at(10 + scale, 10 + scale), 0xFFFF);  // white
    }
}

TEST_F(SpriteTest, WideImagesStretchWithoutLeavingThem) {
    // Column x width x step passes 32 bits for a 40000-pixel-wide picture.
    RgbaBitmap b;
    b.width = 40000;
    b.height = 1;
    b.data.assign(static_cast<size_t>(b.width) * 4, 255);
    for (int x = 0; x < b.width; ++x) b.pixel(x, 0)[0] = static_cast<uint8_t>(x / 157 * 8);
    PixelImage wide;
    buildImage(wide, b, 0);
    ASSERT_NE(wide.pixels, nullptr);
    fillBack(kBackground);
    stretchImage(wide, 0, 0, 320, 1);
    for (int c = 0; c < 320; ++c) {
        const int64_t source = (int64_t{c} * 40000 * (65536 / 320)) >> 16;
        ASSERT_EQ(at(c, 0), wide.pixels[source]) << c;
    }
    freeImage(wide);
}

TEST_F(SpriteTest, OverlapNeedsAnOpaquePixelInBoth) {
    // A: 10 x 10 opaque but for its top-left pixel. B: 4 x 4 opaque.
    loadSprite(0, 10, 10,
               [](int x, int y) { return x == 0 && y == 0 ? kMagenta : positionRgb(x, y); });
    loadSprite(1, 4, 4);
    // C: black pixels in an image without transparency never count either.
    loadSprite(2, 2, 1, [](int x, int) { return x == 0 ? Rgb{0, 0, 0} : Rgb{9, 9, 9}; });
    ASSERT_EQ(engine()->sprites[2].keyed, 0);
    struct Case {
        int a;
        double ax, ay;
        int b;
        double bx, by, expected;
    };
    for (const Case c : {
             Case{0, 10, 10, 1, 20, 10, 0},  // edge to edge, side by side
             Case{0, 10, 10, 1, 10, 20, 0},  // edge to edge, one above the other
             Case{0, 10, 10, 1, 19, 19, 1},  // one pixel of overlap, both opaque
             Case{0, 10, 10, 1, 7, 7, 0},    // overlap only at A's transparent pixel
             Case{0, 10, 10, 1, 7, 8, 1}, Case{1, 19.9, 19.9, 0, 10, 10, 1},  // positions truncated
             Case{0, 10, 10, 2, 19, 11, 0},  // C's black pixel on A's opaque one
             Case{0, 10, 10, 2, 18, 11, 1}, Case{0, 10, 10, 3, 10, 10, 0},  // an empty slot
         }) {
        SCOPED_TRACE(::testing::Message() << c.a << " at " << c.ax << "," << c.ay << " and " << c.b
                                          << " at " << c.bx << "," << c.by);
        EXPECT_EQ(SPRITESOVERLAP(c.a, c.ax, c.ay, c.b, c.bx, c.by), c.expected);
        EXPECT_EQ(SPRITESOVERLAP(c.b, c.bx, c.by, c.a, c.ax, c.ay), c.expected);
    }
}

TEST_F(SpriteTest, CaptureThenDrawGivesTheScreenBack) {
    for (int y = 0; y < kSurfaceHeight; ++y)
        for (int x = 0; x < kSurfaceWidth; ++x)
            at(x, y) = static_cast<uint16_t>(x * 7 + y * 300 + 1);
    const std::vector<uint16_t> before = backBuffer();
    CAPTURESPRITE(2, 315, 0, 10, 1);  // partly off the screen
    CAPTURESPRITE(3, 10, 20, 30, 15);
    double w = 0, h = 0;
    SPRITEDIMS(3, w, h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 15);
    EXPECT_EQ(engine()->spriteTextureWidth[3], 30);
    fillBack(kBackground);
    BLITSPRITE(3, 10, 20);
    for (int y = 0; y < kSurfaceHeight; ++y)
        for (int x = 0; x < kSurfaceWidth; ++x) {
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 35;
            ASSERT_EQ(at(x, y), inside ? before[y * kSurfaceWidth + x] : kBackground)
                << x << "," << y;
        }
    // The part captured off the screen is transparent.
    EXPECT_EQ(engine()->sprites[2].keyed, 1);
    fillBack(kBackground);
    BLITSPRITE(2, 0, 0);
    EXPECT_EQ(at(4, 0), before[319]);
    EXPECT_EQ(at(5, 0), kBackground);
}

// ------------------------------------------------------------------ saving

// The 5 x 3 sprite file, byte by byte: the headers, then rows of 16 bytes (15 of
// pixels, 1 of fill), bottom row first.
std::vector<uint8_t> expectedFiveByThree(const PixelImage& image) {
    std::vector<uint8_t> b = {
        'B',  'M',  102, 0, 0,    0,           // file size
        0,    0,    0,   0,                    // reserved
        54,   0,    0,   0,                    // pixel data offset
        40,   0,    0,   0,                    // information header size
        5,    0,    0,   0, 3,    0,    0, 0,  // width, height
        1,    0,    24,  0,                    // planes, bits per pixel
        0,    0,    0,   0, 0,    0,    0, 0,  // compression, image size
        0x10, 0x27, 0,   0, 0x10, 0x27, 0, 0,  // 10000 pixels per metre
        0,    0,    0,   0, 0,    0,    0, 0,  // colours used, important colours
    };
    for (int y = 2; y >= 0; --y) {
        for (int x = 0; x < 5; ++x) {
            const uint16_t v = image.pixels[y * 5 + x];
            b.push_back(static_cast<uint8_t>((v & 31) << 3));
            b.push_back(static_cast<uint8_t>((v >> 5 & 63) << 2));
            b.push_back(static_cast<uint8_t>((v >> 11) << 3));
        }
        b.push_back(0);
    }
    return b;
}

TEST_F(SpriteTest, SavedSpriteFileIsTheTwentyFourBitLayout) {
    loadSprite(0, 5, 3, [](int x, int y) {
        return x == 4 && y == 0
                   ? kMagenta
                   : Rgb{static_cast<uint8_t>(x * 60 + 7), static_cast<uint8_t>(y * 90 + 3), 0xC5};
    });
    const std::string path = folder() + "/saved.bmp";
    EXPECT_EQ(SAVESPRITEFILE(0, path.c_str()), 1);
    const std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 102u);
    EXPECT_EQ(bytes, expectedFiveByThree(engine()->sprites[0]));

    // SDL's own reader sees the same pixels: each 5:6:5 value widened with zero low bits.
    SDL_Surface* read = SDL_LoadBMP(path.c_str());
    ASSERT_NE(read, nullptr) << SDL_GetError();
    ASSERT_EQ(read->w, 5);
    ASSERT_EQ(read->h, 3);
    SDL_LockSurface(read);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const auto* p = static_cast<uint8_t*>(read->pixels) + y * read->pitch + x * 3;
            uint32_t word = 0;
            std::memcpy(&word, p, 3);
            Uint8 r, g, b;
            SDL_GetRGB(word, read->format, &r, &g, &b);
            EXPECT_EQ(rgbTo565(r | g << 8 | b << 16), engine()->sprites[0].pixels[y * 5 + x]);
            EXPECT_EQ(r & 7, 0);
            EXPECT_EQ(g & 3, 0);
        }
    SDL_UnlockSurface(read);
    SDL_FreeSurface(read);
    // Loaded again, the file gives the same picture (the key pixel is black now).
    LOADSPRITE(path.c_str(), 1);
    ASSERT_NE(engine()->sprites[1].pixels, nullptr);
    EXPECT_EQ(engine()->sprites[1].pixels[3], engine()->sprites[0].pixels[3]);
    EXPECT_EQ(engine()->sprites[1].pixels[4], 0);
}

TEST_F(SpriteTest, SavedScreenIsTheViewport) {
    fillBack(kBackground);
    at(100, 50) = 0xFFFF;
    SETCLIPAREA(100, 50, 20, 10);
    const std::string path = folder() + "/screen.bmp";
    EXPECT_EQ(SAVESCREENFILE(path.c_str()), 1);
    const std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 54u + 960 * 240);
    // The bottom row is stored first; the viewport's top-left pixel opens the last row.
    const size_t top = 54 + 960 * 239;
    EXPECT_EQ(
        (std::vector<uint8_t>(bytes.begin() + top, bytes.begin() + top + 6)),
        (std::vector<uint8_t>{248, 252, 248, 20 << 3, 17 << 2, 2 << 3}));  // white, then 0x1234
    // Outside the viewport the key colour (R 255, G 0, B 128 as 5:6:5 widened).
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + top + 60, bytes.begin() + top + 63)),
              (std::vector<uint8_t>{128, 0, 248}));
}

TEST_F(SpriteTest, SaveReplacesTheFileAndKeepsItsPermissions) {
    loadSprite(0, 5, 3);
    const std::string path = folder() + "/replaced.bmp";
    testing::writeFile(path, std::vector<uint8_t>(500, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(SAVESPRITEFILE(0, path.c_str()), 1);
    EXPECT_EQ(readBytes(path).size(), 102u);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Through a symbolic link the file it names is replaced; the link stays.
    const std::string link = folder() + "/link.bmp";
    testing::writeFile(path, std::vector<uint8_t>(500, 'x'));
    std::filesystem::create_symlink(path, link);
    EXPECT_EQ(SAVESPRITEFILE(0, link.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(path).size(), 102u);
    std::filesystem::remove(link);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
        files += entry.path().filename().string().rfind(".saving", 0) == 0;
    EXPECT_EQ(files, 0);
}

TEST_F(SpriteTest, SaveIntoAMissingFolderFailsWithBothLines) {
    loadSprite(0, 5, 3);
    const std::string path = folder() + "/no such folder/x.bmp";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(SAVESPRITEFILE(0, path.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "can't write to file: " + path + "\ncan't open out file " + path + "\n");
    PixelImage empty;
    EXPECT_FALSE(saveImageBmp(empty, (folder() + "/empty.bmp").c_str()));
    EXPECT_FALSE(saveImageBmp(engine()->sprites[0], nullptr));
}

// A full disk, made by a file size limit in a child process: the save reports
// failure and the picture that was there stays whole.
TEST_F(SpriteTest, FailedSaveKeepsTheOldFile) {
    loadSprite(0, 60, 40);  // 54 + 180 x 40 bytes
    const std::string path = folder() + "/kept.bmp";
    const std::vector<uint8_t> old(3000, 'o');
    testing::writeFile(path, old);
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail instead of killing
        const struct rlimit limit { 4096, 4096 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const double saved = SAVESPRITEFILE(0, path.c_str());
        std::fflush(stdout);
        ::_exit(saved == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    EXPECT_EQ(readBytes(path), old);
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
        EXPECT_NE(entry.path().filename().string().rfind(".saving", 0), 0u) << entry.path();
}

// ------------------------------------------------------------------ backdrop

class BackdropTest : public SpriteTest {
  protected:
    void SetUp() override {
        SpriteTest::SetUp();
        createResourceContainers();
        USERESOURCES("", "");
    }
    void TearDown() override {
        CLEARBACKDROP();
        USERESOURCES("", "");
    }
    // A 320 x 240 picture of colour bands.
    static Rgb band(int x, int y) {
        return Rgb{static_cast<uint8_t>(x / 40 * 32 + 31), static_cast<uint8_t>(y), 200};
    }
};

TEST_F(BackdropTest, LoadedFromTheContainerAndDrawnAtOnce) {
    testing::BmpSpec spec{320, 240, 24, false, 0, {}, {}, {}};
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) spec.pixels.push_back(band(x, y));
    const std::vector<uint8_t> bmp = testing::makeBmp(spec);
    std::vector<unsigned char> container;
    std::string why;
    ASSERT_TRUE(
        sbx::buildContainer({sbx::InputFile{"backdrop.bmp", bmp}}, false, 0, container, &why))
        << why;
    testing::writeFile(folder() + "/res.sbx", container);
    USERESOURCES((folder() + "/res.sbx").c_str(), "");

    fillBack(kBackground);
    LOADBACKDROP("BACKDROP.BMP");
    ASSERT_NE(engine()->screens[0].pixels, nullptr);
    EXPECT_EQ(at(0, 0), to565(band(0, 0)));
    EXPECT_EQ(at(319, 239), to565(band(319, 239)));
    // Every new back buffer starts as the backdrop.
    engine()->present();
    EXPECT_EQ(at(200, 100), to565(band(200, 100)));

    // A name found nowhere clears the backdrop and the back buffer.
    fillBack(kBackground);
    LOADBACKDROP("nothing here.bmp");
    EXPECT_EQ(engine()->screens[0].pixels, nullptr);
    EXPECT_EQ(count(0), kSurfaceWidth * kSurfaceHeight);
    engine()->present();
    EXPECT_EQ(count(0), kSurfaceWidth * kSurfaceHeight);
}

TEST_F(BackdropTest, CapturedBackdropComesBackEveryFrame) {
    for (int x = 0; x < kSurfaceWidth; ++x) at(x, 7) = static_cast<uint16_t>(x + 1);
    CAPTUREBACKDROP();
    fillBack(kBackground);
    engine()->present();
    EXPECT_EQ(at(5, 7), 6);
    EXPECT_EQ(at(5, 8), 0);
}

TEST_F(BackdropTest, FadeBrightensFrameByFrameAndEndsOnThePicture) {
    const std::string path = writeSprite("fade.bmp", 320, 240, [](int, int) {
        return Rgb{248, 252, 248};
    });
    const std::string shots = folder() + "/fade";
    std::filesystem::create_directories(shots);
    // The number of frames in the 1500 ms depends on the machine: snapshots at
    // doubling ticks, of which the first four are taken on any machine.
    const int ticks[] = {1, 2, 4, 8, 16, 32, 64};
    std::string script;
    for (int t : ticks)
        script += std::to_string(t) + " snap " + shots + "/" + std::to_string(t) + ".png\n";
    testing::runScript(script);
    SETFRAMERATE(60);

    FADEBACKDROP(path.c_str());

    // Each snapshot is the picture added to black. The first frame adds it with
    // weight 0.1 (25 of 256: green 6 of 63); from the second frame on the weight is
    // the time passed over 1500 ms, starting near 0 and growing frame by frame.
    std::vector<int> greens;
    for (int t : ticks) {
        RgbaBitmap shot;
        const std::string png = shots + "/" + std::to_string(t) + ".png";
        if (!std::filesystem::exists(png)) break;
        ASSERT_TRUE(decodePng(shot, png.c_str(), kNoColourKey)) << png;
        greens.push_back(shot.pixel(160, 120)[1]);
    }
    ASSERT_GE(greens.size(), 4u);
    EXPECT_EQ(greens[0], 6 << 2);
    EXPECT_LT(greens[1], greens[0]);
    for (size_t i = 2; i < greens.size(); ++i) EXPECT_GE(greens[i], greens[i - 1]) << ticks[i];
    EXPECT_GT(greens.back(), greens[1]);
    // The last frame shows the picture; it is the backdrop now, and in the back buffer.
    for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i)
        ASSERT_EQ(screenSurface().frontPixels[i], 0xFFFF) << i;
    ASSERT_NE(engine()->screens[0].pixels, nullptr);
    EXPECT_EQ(engine()->screens[1].pixels, nullptr);
    EXPECT_EQ(count(0xFFFF), kSurfaceWidth * kSurfaceHeight);
    testing::runScript("");
}

}  // namespace
}  // namespace korvane
