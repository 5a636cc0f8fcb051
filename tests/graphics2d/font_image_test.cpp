// Images, fonts and text on the emulated display.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/runtime_state.h"
#include "runtime/graphics/blend.h"
#include "runtime/graphics/builtin_font.h"
#include "runtime/graphics/font_loading.h"
#include "runtime/graphics/gl_renderer.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/text.h"
#include "runtime/graphics/upper_memory.h"
#include "tests/graphics2d/graphics_fixture.h"
#include "tests/graphics2d/image_writers.h"

namespace korvane {
namespace {

using testing::DisplayTest;
using testing::Rgb;

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kOutline = (1 << 11) | (2 << 5) | 1;  // (8, 8, 8)
constexpr uint16_t kBackground = 0x1234;

// A bitmap whose every pixel is opaque and coloured by its position.
RgbaBitmap positionBitmap(int w, int h) {
    RgbaBitmap b;
    b.width = w;
    b.height = h;
    b.data.assign(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.pixel(x, y);
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = 0x80;
        }
    return b;
}
uint16_t positionColour(int x, int y) {
    return static_cast<uint16_t>((x & 31) << 11 | (y & 63) << 5 | 0x10);
}

class ImageTest : public DisplayTest {
  protected:
    void TearDown() override { freeImage(image_); }
    PixelImage image_;
};

TEST_F(ImageTest, BuildConvertsAndMarksTransparentRows) {
    RgbaBitmap b = positionBitmap(4, 3);
    b.pixel(2, 1)[3] = 0;
    buildImage(image_, b, 0);
    ASSERT_NE(image_.pixels, nullptr);
    EXPECT_EQ(image_.width, 4);
    EXPECT_EQ(image_.height, 3);
    EXPECT_EQ(image_.keyed, 1);
    EXPECT_EQ(image_.keyColour, 0);
    EXPECT_EQ(image_.pixels[1 * 4 + 2], 0);
    EXPECT_EQ(image_.pixels[2 * 4 + 3], positionColour(3, 2));
    EXPECT_EQ(image_.rowFlags[0], 0);
    EXPECT_EQ(image_.rowFlags[1], 1);
    EXPECT_EQ(image_.rowFlags[2], 0);
    // A rectangle reaching past the bitmap is cut at its edge.
    buildImage(image_, b, 0, BitmapRect{2, 10, 1, 10});
    EXPECT_EQ(image_.width, 2);
    EXPECT_EQ(image_.height, 2);
    EXPECT_EQ(image_.pixels[1], positionColour(3, 1));
    freeImage(image_);
    EXPECT_EQ(image_.pixels, nullptr);
    EXPECT_EQ(image_.width, 0);
}

TEST_F(ImageTest, DrawClipsToTheViewport) {
    buildImage(image_, positionBitmap(10, 4), 0);
    drawImage(image_, -5, 0);  // the first five columns are skipped
    EXPECT_EQ(at(0, 0), positionColour(5, 0));
    EXPECT_EQ(at(4, 3), positionColour(9, 3));
    EXPECT_EQ(at(5, 0), 0);
    drawImage(image_, 318, 10);  // two columns remain
    EXPECT_EQ(at(318, 10), positionColour(0, 0));
    EXPECT_EQ(at(319, 13), positionColour(1, 3));
    drawImage(image_, 3, 238);  // two rows remain
    EXPECT_EQ(at(3, 239), positionColour(0, 1));
    // Odd and even positions both land exactly.
    fillBack(0);
    drawImage(image_, 7, 21);
    EXPECT_EQ(at(7, 21), positionColour(0, 0));
    EXPECT_EQ(at(16, 24), positionColour(9, 3));
    EXPECT_EQ(at(6, 21), 0);
    EXPECT_EQ(at(17, 21), 0);
    EXPECT_EQ(count(0), kSurfaceWidth * kSurfaceHeight - 40);
    // In a viewport, the image is placed from its origin and cut at its edges.
    fillBack(0);
    SETCLIPAREA(100, 100, 6, 2);
    drawImage(image_, -2, -1);
    EXPECT_EQ(at(100, 100), positionColour(2, 1));
    EXPECT_EQ(count(0), kSurfaceWidth * kSurfaceHeight - 6 * 2);
    drawImage(image_, 6, 0);  // wholly right of the viewport
    drawImage(image_, -10, 0);
    EXPECT_EQ(count(0), kSurfaceWidth * kSurfaceHeight - 6 * 2);
}

TEST_F(ImageTest, BlackIsTransparentOnlyInImagesWithTransparency) {
    RgbaBitmap b = positionBitmap(3, 1);
    b.pixel(0, 0)[0] = b.pixel(0, 0)[1] = b.pixel(0, 0)[2] = 0;  // opaque black
    fillBack(kBackground);
    buildImage(image_, b, 0);
    drawImage(image_, 0, 0);
    EXPECT_EQ(at(0, 0), 0);  // no transparent pixel: black is drawn
    b.pixel(2, 0)[3] = 0;
    buildImage(image_, b, 0);
    fillBack(kBackground);
    drawImage(image_, 0, 0);
    EXPECT_EQ(at(0, 0), kBackground);  // keyed: black is the key
    EXPECT_EQ(at(1, 0), positionColour(1, 0));
    EXPECT_EQ(at(2, 0), kBackground);
}

TEST_F(ImageTest, BlendedDrawSkipsKeyPixelsAlways) {
    RgbaBitmap b = positionBitmap(2, 1);
    b.pixel(0, 0)[0] = b.pixel(0, 0)[1] = b.pixel(0, 0)[2] = 0;
    buildImage(image_, b, 0);
    ASSERT_EQ(image_.keyed, 0);
    fillBack(0xFFFF);
    SETBLENDMODE(-1);
    drawImage(image_, 0, 0);
    EXPECT_EQ(at(0, 0), 0xFFFF);  // black skipped even though the image is not keyed
    EXPECT_EQ(at(1, 0), mix565(positionColour(1, 0), 0xFFFF, 255));
}

TEST_F(ImageTest, CaptureCopiesAndKeysTheOutside) {
    for (int x = 0; x < 4; ++x) at(x, 0) = static_cast<uint16_t>(100 + x);
    captureImage(image_, 0, 0, 4, 1, 0xFFFFFF);
    ASSERT_NE(image_.pixels, nullptr);
    EXPECT_EQ(image_.width, 4);
    EXPECT_EQ(image_.height, 1);
    EXPECT_EQ(image_.keyed, 0);
    EXPECT_EQ(image_.pixels[3], 103);
    // Partly outside: the missing part holds the key colour and the image is keyed.
    captureImage(image_, -2, 0, 2, 1, 0xFFFFFF);
    ASSERT_NE(image_.pixels, nullptr);
    EXPECT_EQ(image_.keyed, 1);
    EXPECT_EQ(image_.pixels[0], 0xFFFF);
    EXPECT_EQ(image_.pixels[2], 100);
    // Wholly outside: a size and no pixels; drawing it draws nothing.
    captureImage(image_, 400, 0, 410, 5, 0);
    EXPECT_EQ(image_.width, 10);
    EXPECT_EQ(image_.pixels, nullptr);
    drawImage(image_, 0, 0);
    EXPECT_EQ(makeImageTexture(image_), 0u);
}

TEST_F(ImageTest, TextureIsScaledAndUpsideDown) {
    RgbaBitmap b = positionBitmap(2, 2);
    buildImage(image_, b, 0);
    const uint32_t name = makeImageTexture(image_);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(image_.textureName, name);
    std::vector<uint16_t> texels(256 * 256);
    const GlFunctions* gl = loadedGl();
    ASSERT_NE(gl, nullptr);
    gl->BindTexture(GL_TEXTURE_2D, name);
    gl->GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, texels.data());
    EXPECT_EQ(texels[0], positionColour(0, 1));  // texture row 0 is the image's last row
    EXPECT_EQ(texels[255], positionColour(1, 1));
    EXPECT_EQ(texels[255 * 256], positionColour(0, 0));
    EXPECT_EQ(texels[255 * 256 + 200], positionColour(1, 0));
    // Stored as RGB 5:6:5, without alpha.
    const GLenum channels[] = {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                               GL_TEXTURE_ALPHA_SIZE};
    std::vector<GLint> bits;
    for (GLenum channel : channels) {
        GLint size = -1;
        gl->GetTexLevelParameteriv(GL_TEXTURE_2D, 0, channel, &size);
        bits.push_back(size);
    }
    EXPECT_EQ(bits, (std::vector<GLint>{5, 6, 5, 0}));
    const uint32_t again = makeImageTexture(image_);  // replaces the old texture
    EXPECT_NE(again, 0u);
    const GLuint old = name;
    EXPECT_TRUE(name == again || !gl->IsTexture(old));
    gl->DeleteTextures(1, &again);
}

class FontTest : public DisplayTest {
  protected:
    std::string writeFont(const std::string& name, int w, int h) {
        // Every cell painted with a colour of its code, a black (transparent) pixel at its corner.
        testing::BmpSpec spec{w, h, 24, false, 0, {}, {}, {}};
        const int rows = w < h ? 16 : 8, cw = w / 16, ch = h / rows;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int code = (y / ch) * 16 + x / cw;
                const bool corner = x % cw == 0 && y % ch == 0;
                spec.pixels.push_back(corner ? Rgb{0, 0, 0}
                                             : Rgb{static_cast<uint8_t>(code), 0x80, 0x40});
            }
        const std::string path = folder() + "/" + name;
        testing::writeFile(path, testing::makeBmp(spec));
        return path;
    }
    static uint16_t codeColour(int code) {
        return rgbTo565(static_cast<uint32_t>(code) | 0x80 << 8 | 0x40 << 16);
    }
};

TEST_F(FontTest, FontPictureSizesGiveTheirGrids) {
    struct Case {
        int w, h, count, cellW, cellH;
    };
    for (const Case c :
         {Case{128, 64, 128, 8, 8}, Case{128, 256, 256, 8, 16}, Case{256, 256, 128, 16, 32}}) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        const std::string path =
            writeFont("font" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".bmp", c.w, c.h);
        LOADFONTFILE(path.c_str(), 3);
        EXPECT_EQ(runtimeState().currentFont, 3);
        const BitmapFont& f = engine()->fonts[3];
        EXPECT_EQ(f.glyphCount, c.count);
        double w = 0, h = 0;
        FONTCELLSIZE(w, h);
        EXPECT_EQ(w, c.cellW);
        EXPECT_EQ(h, c.cellH);
        // The last glyph holds its own colour, its corner transparent.
        const PixelImage& last = f.glyphs[c.count - 1];
        ASSERT_NE(last.pixels, nullptr);
        EXPECT_EQ(last.width, c.cellW);
        EXPECT_EQ(last.pixels[last.width + 1], codeColour(c.count - 1));
        EXPECT_EQ(last.pixels[0], 0);
        EXPECT_EQ(last.keyed, 1);
        EXPECT_EQ(last.rowFlags[0], 1);
        EXPECT_EQ(last.rowFlags[1], 0);
    }
}

// Pictures longer than 32,767 pixels on a side: the cell size is their side divided,
// never a side cut to 16 bits first.
TEST_F(FontTest, LongFontPicturesGiveWholeCells) {
    struct Case {
        int w, h, count, cellW, cellH;
    };
    for (const Case c : {Case{40000, 8, 128, 2500, 1}, Case{16, 40000, 256, 1, 2500},
                         Case{524288, 1, 128, 32768, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        BitmapFont& font = engine()->fonts[4];
        ASSERT_TRUE(splitFontImage(font, positionBitmap(c.w, c.h)));
        SELECTFONT(4);
        double w = 0, h = 0;
        FONTCELLSIZE(w, h);
        EXPECT_EQ(w, c.cellW);
        EXPECT_EQ(h, c.cellH);
        EXPECT_EQ(font.glyphCount, c.count);
        const PixelImage& last = font.glyphs[c.count - 1];
        EXPECT_EQ(last.width, c.cellH > 0 ? c.cellW : 0);
        EXPECT_EQ(last.height, c.cellH);
        freeFont(font);
    }
}

// A cell wider than 32,767 pixels draws its visible part: the box of a glyph's pixels
// is held in full, never cut to 16 bits.
TEST_F(FontTest, TextWithCellsWiderThanSixteenBitsDrawsTheVisiblePart) {
    BitmapFont& font = engine()->fonts[4];
    ASSERT_TRUE(splitFontImage(font, positionBitmap(524288, 8)));  // cells 32768 x 1
    SELECTFONT(4);
    fillBack(kBackground);
    // "A" is column 1, row 4 of the grid: its cell starts at picture x 32768. At x =
    // -32760 only its last 8 columns fall on the screen.
    DRAWTEXT("A", -32760, 0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(at(k, 0), positionColour(32768 + 32760 + k, 4)) << k;
    EXPECT_EQ(at(8, 0), kBackground);
    freeFont(font);
}

TEST_F(FontTest, TextDrawsOneGlyphPerByteAtTheCellAdvance) {
    LOADFONTFILE(writeFont("f.bmp", 128, 64).c_str(), 1);
    fillBack(kBackground);
    DRAWTEXT("AB", 10, 20);
    EXPECT_EQ(at(10, 20), kBackground);  // the transparent corner
    EXPECT_EQ(at(11, 21), codeColour('A'));
    EXPECT_EQ(at(17, 27), codeColour('A'));
    EXPECT_EQ(at(18, 20), kBackground);
    EXPECT_EQ(at(19, 21), codeColour('B'));
    EXPECT_EQ(at(26, 21), kBackground);
    // Code 200 of a 128-glyph font is glyph 72; x is truncated toward zero.
    fillBack(kBackground);
    const char high[] = {static_cast<char>(200), 0};
    DRAWTEXT(high, -3.7, 0);
    EXPECT_EQ(at(0, 1), codeColour(72));  // column 3 of the glyph at x = -3
    EXPECT_EQ(at(4, 1), codeColour(72));
    EXPECT_EQ(at(5, 1), kBackground);
    // Byte 10 is a glyph like any other; an empty text draws nothing.
    fillBack(kBackground);
    DRAWTEXT("", 0, 0);
    EXPECT_EQ(count(kBackground), kSurfaceWidth * kSurfaceHeight);
    DRAWTEXT("\n", 0, 0);
    EXPECT_EQ(at(1, 1), codeColour(10));
    // Numbers are drawn as their text.
    fillBack(kBackground);
    DRAWTEXT(0.5, 0, 0);  // ".5"
    EXPECT_EQ(at(1, 1), codeColour('.'));
    EXPECT_EQ(at(9, 1), codeColour('5'));
}

TEST_F(FontTest, SlotsAreClampedAndMissingFilesGiveTheBuiltinFont) {
    SELECTFONT(20);
    EXPECT_EQ(runtimeState().currentFont, 15);
    SELECTFONT(-1);
    EXPECT_EQ(runtimeState().currentFont, 0);
    LOADFONTFILE((folder() + "/no such font.bmp").c_str(), 2);
    EXPECT_EQ(runtimeState().currentFont, 2);
    double w = 0, h = 0;
    FONTCELLSIZE(w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(engine()->fonts[2].glyphCount, 128);
    // A file that is no picture falls back the same way.
    testing::writeFile(folder() + "/junk.bmp", {'B', 'M', 1, 2, 3});
    LOADFONTFILE((folder() + "/junk.bmp").c_str(), 40);
    EXPECT_EQ(runtimeState().currentFont, 15);
    FONTCELLSIZE(w, h);
    EXPECT_EQ(w, 8);
}

TEST_F(FontTest, NewFontDrawsNothingAndDoesNotAdvance) {
    BitmapFont font;
    fillBack(kBackground);
    drawText(font, "abc", 3, 0, 0);
    EXPECT_EQ(count(kBackground), kSurfaceWidth * kSurfaceHeight);
}

TEST_F(FontTest, BuiltinGlyphsFollowTheirMasks) {
    LOADFONTFILE("", 0);
    ASSERT_EQ(engine()->fonts[0].cellWidth, 8);
    for (int code = 32; code < 128; ++code) {
        SCOPED_TRACE(::testing::Message() << "code " << code);
        fillBack(kBackground);
        const char text[] = {static_cast<char>(code), 0};
        DRAWTEXT(text, 0, 0);
        const uint32_t mask = builtinGlyphMask(code);
        auto white = [&](int x, int y) {
            return x >= 1 && x <= 5 && y >= 1 && y <= 6 && (mask >> ((x - 1) + 5 * (y - 1)) & 1u);
        };
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint16_t expected = kBackground;
                if (white(x, y))
                    expected = kWhite;
                else if (x < 7 &&
                         (white(x - 1, y) || white(x + 1, y) || white(x, y - 1) || white(x, y + 1)))
                    expected = kOutline;
                ASSERT_EQ(at(x, y), expected) << "pixel " << x << "," << y;
            }
    }
    // "A" is 00A5394E.
    EXPECT_EQ(builtinGlyphMask('A'), 0x00A5394Eu);
    EXPECT_EQ(builtinGlyphMask(31), 0u);
    fillBack(kBackground);
    DRAWTEXT("\x01", 0, 0);  // codes 0-31 are empty
    EXPECT_EQ(count(kBackground), kSurfaceWidth * kSurfaceHeight);
}

TEST_F(FontTest, ReloadingFreesTheOldGlyphs) {
    const std::string path = writeFont("r.bmp", 128, 256);
    LOADFONTFILE(path.c_str(), 5);
    const uint16_t* first = engine()->fonts[5].glyphs[0].pixels;
    for (int i = 0; i < 50; ++i) LOADFONTFILE(path.c_str(), 5);
    // The same pages come back each time: nothing leaks.
    EXPECT_EQ(engine()->fonts[5].glyphs[0].pixels, first);
}

}  // namespace
}  // namespace korvane
