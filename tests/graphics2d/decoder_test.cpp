// The BMP and PNG decoders: layouts, depths, keys and refusals.
#include <gtest/gtest.h>
#include <png.h>

#include <string>

#include "runtime/graphics/image_bitmap.h"
#include "tests/graphics2d/image_writers.h"
#include "tests/support/run_process.h"

namespace korvane {
namespace {

using testing::BmpSpec;
using testing::PngSpec;
using testing::Rgb;

// Gives a test a temporary folder, made before it and removed after it, and turns bytes built in
// memory into files there, because the decoders take a path.
class DecoderTest : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = testing::makeTempFolder("decoder"); }
    void TearDown() override { testing::removeTree(folder_); }

    std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder_ + "/" + name;
        testing::writeFile(path, bytes);
        // Callers take c_str() of this returned string inside the decoder call; it lives until
        // that full expression ends, which is long enough. Using a name again overwrites the
        // earlier file.
        return path;
    }

    static void expectPixel(const RgbaBitmap& b, int x, int y, uint8_t r, uint8_t g, uint8_t bl,
                            uint8_t a) {
        // A decoded pixel is four bytes in the order R, G, B, A. The checks do not stop at the
        // first wrong channel, so one run shows the whole colour.
        const uint8_t* p = b.pixel(x, y);
        EXPECT_EQ(p[0], r) << "R at " << x << "," << y;
        EXPECT_EQ(p[1], g) << "G at " << x << "," << y;
        EXPECT_EQ(p[2], bl) << "B at " << x << "," << y;
        EXPECT_EQ(p[3], a) << "A at " << x << "," << y;
    }

    std::string folder_;
};

// A 5 x 3 picture with a distinct colour per pixel, top row first.
std::vector<Rgb> gradient(int w, int h) {
    // Red steps by 40 per column and green by 50 per row, so a swapped row or column shows up:
    // pixel (4, 2) is (170, 120, 34). In wider or taller pictures the values wrap at 256, and
    // colours repeat.
    std::vector<Rgb> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back(Rgb{static_cast<uint8_t>(10 + x * 40), static_cast<uint8_t>(20 + y * 50),
                             static_cast<uint8_t>(x * 7 + y * 3)});
    return px;
}

TEST_F(DecoderTest, TrueColourBmpsInBothRowOrdersDecodeTopRowFirst) {
    // 5 pixels wide: rows of 16 bytes at 24 bits, 20 bytes at 32 bits; both row orders.
    for (int bits : {24, 32}) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, top-down " << topDown);
            BmpSpec spec{5, 3, bits, topDown, 0, gradient(5, 3), {}, {}};
            RgbaBitmap b;
            ASSERT_TRUE(decodeBmp(b, file("p.bmp", testing::makeBmp(spec)).c_str(), kNoColourKey));
            ASSERT_EQ(b.width, 5);
            ASSERT_EQ(b.height, 3);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    // The expected pixels are listed top row first for both row orders, so the
                    // same index serves both: (4, 2) is entry 14.
                    const Rgb& c = spec.pixels[static_cast<size_t>(y) * 5 + x];
                    expectPixel(b, x, y, c.r, c.g, c.b, 255);
                }
        }
    }
}

TEST_F(DecoderTest, BmpRowStrideIsRoundedToFourBytes) {
    // A file cut right after 2 rows of 16 bytes (24 bits, 5 wide) misses its third row.
    BmpSpec spec{5, 3, 24, false, 0, gradient(5, 3), {}, {}};
    std::vector<uint8_t> bytes = testing::makeBmp(spec);
    ASSERT_EQ(bytes.size(), 54u + 3 * 16);
    // This leaves 101 of 102 bytes. Five pixels take 15 bytes, so the one missing byte is the
    // padding of the third row, and the file is refused even though its pixel bytes are all there.
    bytes.resize(54 + 2 * 16 + 15);  // one byte short
    RgbaBitmap b;
    EXPECT_FALSE(decodeBmp(b, file("short.bmp", bytes).c_str(), kNoColourKey));
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.height, 0);
    EXPECT_TRUE(b.data.empty());
}

TEST_F(DecoderTest, EightBitBmpUsesColourTableAndKey) {
    BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bitsPerPixel = 8;
    spec.palette = {{0, 0, 0}, {255, 0, 255}, {1, 2, 3}};
    // Read three to a row, these give entries 2, 1, 0 above 0, 2, 1. A stored row is 3 bytes
    // padded to 4, so ignoring the padding would shift the second row.
    spec.indices = {2, 1, 0, 0, 2, 1};
    RgbaBitmap b;
    ASSERT_TRUE(decodeBmp(b, file("p8.bmp", testing::makeBmp(spec)).c_str(), 0xFF00FF));
    expectPixel(b, 0, 0, 1, 2, 3, 255);
    expectPixel(b, 1, 0, 0, 0, 0, 0);  // magenta is the key
    expectPixel(b, 2, 0, 0, 0, 0, 255);
    expectPixel(b, 0, 1, 0, 0, 0, 255);
    expectPixel(b, 1, 1, 1, 2, 3, 255);
    expectPixel(b, 2, 1, 0, 0, 0, 0);
}

TEST_F(DecoderTest, BmpKeyMakesOnlyExactMatchesTransparent) {
    // The second pixel differs from the key in blue alone, by 8, and must stay opaque. Key 0 means
    // black here and is not the same as having no key.
    BmpSpec spec{2, 1, 24, false, 0, {{0, 0, 0}, {0, 0, 8}}, {}, {}};
    RgbaBitmap b;
    ASSERT_TRUE(decodeBmp(b, file("k.bmp", testing::makeBmp(spec)).c_str(), 0));
    expectPixel(b, 0, 0, 0, 0, 0, 0);
    expectPixel(b, 1, 0, 0, 0, 8, 255);
}

TEST_F(DecoderTest, BmpCompressionFieldIsNotLookedAt) {
    // The header says run-length but the rows hold plain 24-bit pixels, and they are decoded as
    // such.
    BmpSpec spec{2, 2, 24, false, 1 /* run-length */, gradient(2, 2), {}, {}};
    RgbaBitmap b;
    ASSERT_TRUE(decodeBmp(b, file("c.bmp", testing::makeBmp(spec)).c_str(), kNoColourKey));
    expectPixel(b, 1, 1, spec.pixels[3].r, spec.pixels[3].g, spec.pixels[3].b, 255);
}

TEST_F(DecoderTest, BmpRefusals) {
    RgbaBitmap b;
    // 16 bits per pixel is not read.
    BmpSpec sixteen{2, 2, 16, false, 0, gradient(2, 2), {}, {}};
    EXPECT_FALSE(decodeBmp(b, file("16.bmp", testing::makeBmp(sixteen)).c_str(), kNoColourKey));
    // Not starting with "BM".
    std::vector<uint8_t> bytes =
        testing::makeBmp(BmpSpec{2, 2, 24, false, 0, gradient(2, 2), {}, {}});
    bytes[0] = 'X';
    EXPECT_FALSE(decodeBmp(b, file("x.bmp", bytes).c_str(), kNoColourKey));
    // A missing file.
    EXPECT_FALSE(decodeBmp(b, (folder_ + "/none.bmp").c_str(), kNoColourKey));
    // A pixel-data offset inside the file header.
    bytes = testing::makeBmp(BmpSpec{2, 2, 24, false, 0, gradient(2, 2), {}, {}});
    // Byte 10 is the low byte of the little-endian data offset, which is 54 in an unchanged file.
    // The file header takes 14 bytes, so 4 points inside it.
    bytes[10] = 4;
    EXPECT_FALSE(decodeBmp(b, file("o.bmp", bytes).c_str(), kNoColourKey));
    // A header claiming a huge picture in a small file.
    bytes = testing::makeBmp(BmpSpec{2, 2, 24, false, 0, gradient(2, 2), {}, {}});
    // Offsets 18 and 22 hold the width and height as little-endian 32-bit numbers, and byte 3 is
    // the top one: 2 becomes 0x7F000002. Both stay positive, but their product is far beyond 32
    // bits, so the size check must not be done in 32-bit arithmetic.
    bytes[18 + 3] = 0x7F;
    bytes[22 + 3] = 0x7F;
    EXPECT_FALSE(decodeBmp(b, file("huge.bmp", bytes).c_str(), kNoColourKey));
    EXPECT_TRUE(b.data.empty());
}

PngSpec rgbPng() {
    PngSpec s;
    s.width = 3;
    s.height = 1;
    s.colourType = PNG_COLOR_TYPE_RGB;
    // Three pixels: magenta, which tests use as the key, a near miss with red at 254, and black.
    s.samples = {255, 0, 255, 254, 0, 255, 0, 0, 0};
    return s;
}

TEST_F(DecoderTest, PalettePngWithTransparencyChunk) {
    PngSpec s;
    s.width = 4;
    s.height = 1;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 1, 1}};
    s.trns = {0, 128, 255};  // entry 3 has no alpha: opaque
    s.samples = {0, 1, 2, 3};
    RgbaBitmap b;
    ASSERT_TRUE(decodePng(b, file("pal.png", testing::makePng(s)).c_str(), kNoColourKey));
    ASSERT_EQ(b.width, 4);
    // The colour survives under an alpha of 0 from the file, whereas a pixel matched by the colour
    // key comes out as 0, 0, 0, 0.
    expectPixel(b, 0, 0, 10, 20, 30, 0);
    expectPixel(b, 1, 0, 40, 50, 60, 128);  // partly transparent counts as opaque
    expectPixel(b, 2, 0, 70, 80, 90, 255);
    expectPixel(b, 3, 0, 1, 1, 1, 255);
}

TEST_F(DecoderTest, SmallPalettePngIsExpanded) {
    PngSpec s;
    s.width = 4;
    s.height = 1;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.bitDepth = 2;
    s.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    // Four 2-bit indices share this byte, the leftmost pixel in the highest bits: 00, 01, 10, 11
    // are entries 0 to 3.
    s.samples = {0b00011011};
    RgbaBitmap b;
    ASSERT_TRUE(decodePng(b, file("p2.png", testing::makePng(s)).c_str(), kNoColourKey));
    expectPixel(b, 0, 0, 1, 2, 3, 255);
    expectPixel(b, 3, 0, 10, 11, 12, 255);
}

TEST_F(DecoderTest, RgbPngKeyTurnsExactlyTheKeyTransparent) {
    RgbaBitmap b;
    ASSERT_TRUE(decodePng(b, file("rgb.png", testing::makePng(rgbPng())).c_str(), 0xFF00FF));
    expectPixel(b, 0, 0, 0, 0, 0, 0);
    expectPixel(b, 1, 0, 254, 0, 255, 255);
    expectPixel(b, 2, 0, 0, 0, 0, 255);
    // Loading into the same bitmap replaces its contents. Without a key, the magenta pixel keeps
    // its colour and is opaque.
    ASSERT_TRUE(decodePng(b, file("rgb.png", testing::makePng(rgbPng())).c_str(), kNoColourKey));
    expectPixel(b, 0, 0, 255, 0, 255, 255);
}

TEST_F(DecoderTest, GreyAndAlphaPngsIgnoreTheKey) {
    PngSpec grey;
    grey.width = 2;
    grey.height = 1;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.samples = {0, 200};
    RgbaBitmap b;
    // Key 0 would match the first grey sample, so its alpha of 255 shows that the key was passed
    // over.
    ASSERT_TRUE(decodePng(b, file("g.png", testing::makePng(grey)).c_str(), 0));
    expectPixel(b, 0, 0, 0, 0, 0, 255);
    expectPixel(b, 1, 0, 200, 200, 200, 255);

    PngSpec rgba;
    rgba.width = 2;
    rgba.height = 1;
    rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // The first pixel equals the key but is opaque in the file; the second has another colour and
    // alpha 0. The alpha channel decides in both cases.
    rgba.samples = {0, 0, 0, 255, 9, 8, 7, 0};
    ASSERT_TRUE(decodePng(b, file("a.png", testing::makePng(rgba)).c_str(), 0));
    expectPixel(b, 0, 0, 0, 0, 0, 255);
    expectPixel(b, 1, 0, 9, 8, 7, 0);
}

TEST_F(DecoderTest, SixteenBitPngIsStrippedToEight) {
    PngSpec s;
    s.width = 1;
    s.height = 1;
    s.colourType = PNG_COLOR_TYPE_RGB;
    s.bitDepth = 16;
    // PNG stores 16-bit samples high byte first, so 0x1234, 0xABCD and 0xFF00 become 0x12, 0xAB
    // and 0xFF.
    s.samples = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00};
    RgbaBitmap b;
    ASSERT_TRUE(decodePng(b, file("16.png", testing::makePng(s)).c_str(), kNoColourKey));
    expectPixel(b, 0, 0, 0x12, 0xAB, 0xFF, 255);
}

TEST_F(DecoderTest, PngRefusals) {
    RgbaBitmap b;
    // Grey with alpha has two channels.
    PngSpec ga;
    ga.width = 1;
    ga.height = 1;
    ga.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    ga.samples = {1, 2};
    EXPECT_FALSE(decodePng(b, file("ga.png", testing::makePng(ga)).c_str(), kNoColourKey));
    // A truncated stream.
    std::vector<uint8_t> bytes = testing::makePng(rgbPng());
    // The closing IEND chunk takes 12 bytes, so cutting 20 also damages the chunk before it.
    bytes.resize(bytes.size() - 20);
    EXPECT_FALSE(decodePng(b, file("t.png", bytes).c_str(), kNoColourKey));
    EXPECT_TRUE(b.data.empty());
    // Not a PNG at all.
    EXPECT_FALSE(decodePng(b, file("n.png", {'h', 'e', 'l', 'l', 'o'}).c_str(), kNoColourKey));
    EXPECT_FALSE(decodePng(b, (folder_ + "/missing.png").c_str(), kNoColourKey));
}

// Both decoders keep one size rule, the pixel cap: a picture longer than 16,384
// pixels on one side is no problem as long as its area fits.
TEST_F(DecoderTest, BothDecodersTakeLongPicturesUpToThePixelCap) {
    struct Size {
        uint32_t width, height;
    } sizes[] = {{16400, 1}, {1, 16400}, {70000, 2}};
    // The sizes pass 16,384 in width, then in height, and the last is also wider than a 16-bit
    // number can hold.
    for (const Size& size : sizes) {
        const std::vector<Rgb> px =
            gradient(static_cast<int>(size.width), static_cast<int>(size.height));
        PngSpec png;
        png.width = size.width;
        png.height = size.height;
        png.colourType = PNG_COLOR_TYPE_RGB;
        for (const Rgb& c : px) png.samples.insert(png.samples.end(), {c.r, c.g, c.b});
        BmpSpec bmp{static_cast<int32_t>(size.width),
                    static_cast<int32_t>(size.height),
                    24,
                    false,
                    0,
                    px,
                    {},
                    {}};
        RgbaBitmap fromPng, fromBmp;
        ASSERT_TRUE(
            decodePng(fromPng, file("long.png", testing::makePng(png)).c_str(), kNoColourKey))
            << size.width << " x " << size.height;
        ASSERT_TRUE(
            decodeBmp(fromBmp, file("long.bmp", testing::makeBmp(bmp)).c_str(), kNoColourKey))
            << size.width << " x " << size.height;
        EXPECT_EQ(fromPng.width, static_cast<int32_t>(size.width));
        EXPECT_EQ(fromPng.height, static_cast<int32_t>(size.height));
        // Equal data means that both decoders agree on row order, channel order and alpha for the
        // same source pixels.
        EXPECT_EQ(fromPng.data, fromBmp.data);
        const Rgb& last = px.back();
        expectPixel(fromPng, fromPng.width - 1, fromPng.height - 1, last.r, last.g, last.b, 255);
    }
    // One pixel row over the cap is refused (a 1-bit grey picture keeps the file small).
    PngSpec over;
    over.width = 8192;
    // The division rounds down, so the added row puts the area above the cap whether or not the
    // cap is a multiple of 8192.
    over.height = static_cast<uint32_t>(kMaxDecodedPixels / 8192 + 1);
    over.colourType = PNG_COLOR_TYPE_GRAY;
    over.bitDepth = 1;
    // At one bit per pixel a row of 8192 takes 1024 bytes.
    over.samples.assign(size_t{over.width / 8} * over.height, 0);
    RgbaBitmap b;
    EXPECT_FALSE(decodePng(b, file("over.png", testing::makePng(over)).c_str(), kNoColourKey));
    EXPECT_TRUE(b.data.empty());
}

TEST_F(DecoderTest, ImageFilesAreRecognisedByContent) {
    RgbaBitmap b;
    // A PNG named .bmp and a BMP named .png both load.
    ASSERT_TRUE(decodeImageFile(b, file("really_png.bmp", testing::makePng(rgbPng())).c_str(),
                                kNoColourKey));
    // The two pictures differ in width, 3 against 2, so this and the later check tell which file b
    // holds.
    EXPECT_EQ(b.width, 3);
    BmpSpec spec{2, 2, 24, false, 0, gradient(2, 2), {}, {}};
    ASSERT_TRUE(
        decodeImageFile(b, file("really_bmp.png", testing::makeBmp(spec)).c_str(), kNoColourKey));
    EXPECT_EQ(b.width, 2);
    // The first two bytes are a BMP signature, but nothing usable follows, so recognising the type
    // is not enough for success.
    EXPECT_FALSE(decodeImageFile(b, file("junk", {'B', 'M', 0}).c_str(), kNoColourKey));
}

}  // namespace
}  // namespace korvane
