// Text is drawn by copying each glyph's ink box: the result must be exactly that of
// drawing every glyph whole with drawImage, wherever the line lies.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/vconsole/blitter.h"
#include "runtime/core/runtime_state.h"
#include "runtime/graphics/font_loading.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/text.h"
#include "tests/graphics2d/graphics_fixture.h"

namespace korvane {
namespace {

using testing::DisplayTest;

constexpr uint16_t kBackground = 0x1234;

// A font picture of 16 x 8 cells of w x h pixels with glyphs of every kind: empty,
// wholly opaque (drawn without the key), single pixels in the corners, and random
// ink that includes opaque black (the key colour of the font, so not drawn).
RgbaBitmap mixedGlyphSheet(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    RgbaBitmap b;
    b.width = 16 * w;
    b.height = 8 * h;
    b.data.assign(static_cast<size_t>(b.width) * b.height * 4, 0);
    for (int code = 0; code < 128; ++code) {
        const int kind = code % 6;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool ink = false;
                switch (kind) {
                    case 0:
                        break;  // empty
                    case 1:
                        ink = true;  // wholly opaque
                        break;
                    case 2:
                        ink = (x == 0 && y == 0) || (x == w - 1 && y == h - 1);
                        break;
                    case 3:
                        ink = x == w - 1 && y == h / 2;
                        break;
                    default:
                        ink = rng() % 3 == 0;
                        break;
                }
                if (!ink) continue;
                uint8_t* p = b.pixel((code % 16) * w + x, (code / 16) * h + y);
                const bool black = kind >= 4 && rng() % 4 == 0;
                p[0] = black ? 0 : static_cast<uint8_t>(rng());
                p[1] = black ? 0 : static_cast<uint8_t>(rng() | 1);
                p[2] = black ? 0 : static_cast<uint8_t>(rng());
                p[3] = 255;
            }
    }
    return b;
}

std::vector<uint16_t> backBuffer() {
    const uint16_t* p = screenSurface().backPixels;
    return std::vector<uint16_t>(p, p + kSurfaceWidth * kSurfaceHeight);
}

class TextInkTest : public DisplayTest {
  protected:
    void TearDown() override {
        freeFont(engine()->fonts[1]);
        SETCLIPAREA(0, 0, 0, 0);
    }
};

TEST_F(TextInkTest, TextEqualsWholeGlyphsDrawnOneByOne) {
    struct Viewport {
        int x, y, w, h;
    };
    const Viewport viewports[] = {{0, 0, 0, 0}, {13, 7, 101, 50}, {290, 200, 100, 100}};
    // Odd and even cell widths (odd ones start source rows in either half-word).
    const int cells[][2] = {{6, 8}, {7, 9}, {5, 3}};
    std::mt19937 rng(5);
    BitmapFont& font = engine()->fonts[1];
    SELECTFONT(1);
    for (int sheet = 0; sheet < 3; ++sheet) {
        // The same slot loaded again and again: no ink of an earlier font may remain.
        splitFontImage(font, mixedGlyphSheet(cells[sheet][0], cells[sheet][1], 40u + sheet));
        for (const Viewport& v : viewports) {
            SETCLIPAREA(v.x, v.y, v.w, v.h);
            const ScreenSurface& s = screenSurface();
            for (int round = 0; round < 60; ++round) {
                std::string text(1 + rng() % 30, ' ');
                for (char& c : text) c = static_cast<char>(1 + rng() % 255);
                // Lines across every edge of the viewport and wholly inside it.
                const int x = static_cast<int>(rng() % (s.clipWidth + 40)) - 30;
                const int y = static_cast<int>(rng() % (s.clipHeight + 20)) - 12;
                SCOPED_TRACE(::testing::Message() << "sheet " << sheet << " viewport " << v.x << ","
                                                  << v.y << " at " << x << "," << y);
                fillBack(kBackground);
                DRAWTEXT(text.c_str(), x, y);
                const std::vector<uint16_t> drawn = backBuffer();
                fillBack(kBackground);
                for (size_t i = 0; i < text.size(); ++i)
                    drawImage(font.glyphs[static_cast<unsigned char>(text[i]) % 128],
                              x + static_cast<int>(i) * font.cellWidth, y);
                ASSERT_EQ(drawn, backBuffer()) << "text of " << text.size() << " bytes";
            }
        }
    }
}

TEST_F(TextInkTest, GlyphsWithoutInkCostNoBlitterWork) {
    BitmapFont& font = engine()->fonts[1];
    splitFontImage(font, mixedGlyphSheet(6, 8, 3));
    SELECTFONT(1);
    fillBack(kBackground);
    // Code 6 is an empty glyph, code 7 wholly opaque.
    const char text[] = {6, 7, 6, 6, 7, 6, 6, 0};
    const uint64_t before = vconsole::blitterOperations();
    DRAWTEXT(text, 10, 10);
    // A copy and its dummy blit for each of the two opaque glyphs, nothing for the others.
    EXPECT_EQ(vconsole::blitterOperations() - before, 4u);
    EXPECT_EQ(count(kBackground), kSurfaceWidth * kSurfaceHeight - 2 * 6 * 8);
    for (int x = 10; x < 52; ++x) {
        const bool opaque = (x >= 16 && x < 22) || (x >= 34 && x < 40);
        EXPECT_EQ(at(x, 12) != kBackground, opaque) << "column " << x;
    }
}

}  // namespace
}  // namespace korvane
