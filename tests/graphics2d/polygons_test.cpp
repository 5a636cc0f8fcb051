// Textured polygons on the emulated display, pixel for pixel: positions, textures, blend
// strength, the key colour, long vertex lists, and GL drawing kept in step with 2D
// drawing and the flip.
#include "runtime/graphics/polygons.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/graphics/gl_drawing.h"
#include "runtime/graphics/gl_renderer.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/sprite_textures.h"
#include "runtime/graphics/sprites.h"
#include "tests/graphics2d/graphics_fixture.h"

namespace korvane {
namespace {

constexpr uint16_t kBackground = 0x1234;

struct Rgb {
    uint8_t r, g, b;
    uint32_t value() const { return r | g << 8 | b << 16; }
    uint16_t pixel() const { return rgbTo565(value()); }
};

class PolygonTest : public testing::DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        SETBLENDMODE(0);  // blending off, blend strength 1
        fillBack(kBackground);
    }
    void TearDown() override {
        for (int slot : {kSlot, kSlot + 1}) {
            releaseSpriteTextures(*engine(), slot);
            freeImage(engine()->sprites[slot]);
        }
    }

    // Loads a w x h picture into a sprite slot as loading a sprite does: a pixel of alpha 0
    // takes the sprite key colour.
    static void loadSlot(int slot, int w, int h, const std::vector<Rgb>& pixels,
                         int transparentIndex = -1) {
        RgbaBitmap b;
        b.width = w;
        b.height = h;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint8_t a = static_cast<int>(i) == transparentIndex ? 0 : 255;
            b.data.insert(b.data.end(), {pixels[i].r, pixels[i].g, pixels[i].b, a});
        }
        OpenGLZazorade& e = *engine();
        releaseSpriteTextures(e, slot);
        buildImage(e.sprites[slot], b, e.spriteKeyColour);
        e.spriteTextureWidth[slot] = e.spriteWidth[slot] = w;
        e.spriteTextureHeight[slot] = e.spriteHeight[slot] = h;
    }

    // A quad over the back-buffer rectangle [x0, x1) x [y0, y1) showing the picture
    // rectangle [0, u1) x [0, v1).
    static void quad(double slot, int x0, int y0, int x1, int y1, double u1, double v1,
                     uint32_t colour) {
        BEGINPOLYGON(slot);
        POLYGONVERTEX(x0, y0, 0, 0, colour);
        POLYGONVERTEX(x1, y0, u1, 0, colour);
        POLYGONVERTEX(x1, y1, u1, v1, colour);
        POLYGONVERTEX(x0, y1, 0, v1, colour);
        ENDPOLYGON();
    }

    // Expects the rectangle [x0, x1) x [y0, y1) in one colour and the rest of the back
    // buffer in the background colour.
    static void expectOnly(int x0, int y0, int x1, int y1, uint16_t colour) {
        screenSurface();  // 2D code reaching the back buffer: GL drawing has landed
        int wrong = 0;
        for (int y = 0; y < kSurfaceHeight; ++y)
            for (int x = 0; x < kSurfaceWidth; ++x) {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                wrong += at(x, y) != (inside ? colour : kBackground);
            }
        EXPECT_EQ(wrong, 0) << std::hex << "corner " << at(x0, y0) << ", outside " << at(x1, y1);
    }

    static std::vector<std::vector<uint16_t>> drawScenes();

    static constexpr int kSlot = 40;
};

TEST_F(PolygonTest, UntexturedFanOfOneColourCoversItsPixelsOnly) {
    const Rgb green{0, 255, 0};
    quad(-1, 10, 20, 30, 25, 0, 0, green.value());
    expectOnly(10, 20, 30, 25, green.pixel());
}

TEST_F(PolygonTest, CheckerTextureLandsEachTexelInItsQuarter) {
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255}, olive{128, 128, 0};
    loadSlot(kSlot, 2, 2, {red, blue, white, olive});
    quad(kSlot, 40, 40, 80, 80, 2, 2, 0xFFFFFF);
    screenSurface();
    const struct {
        int x0, y0;
        Rgb colour;
    } quarters[] = {{40, 40, red}, {60, 40, blue}, {40, 60, white}, {60, 60, olive}};
    for (const auto& q : quarters) {
        int wrong = 0;
        for (int y = q.y0; y < q.y0 + 20; ++y)
            for (int x = q.x0; x < q.x0 + 20; ++x) wrong += at(x, y) != q.colour.pixel();
        EXPECT_EQ(wrong, 0) << "quarter at " << q.x0 << ", " << q.y0;
    }
    EXPECT_EQ(count(kBackground), kSurfaceWidth * kSurfaceHeight - 40 * 40);
}

TEST_F(PolygonTest, ColoursAreScaledByTheBlendStrength) {
    // Each scaled channel is rounded to 8 bits and then goes to the 5:6:5 pixel as every
    // colour of the runtime does.
    const struct {
        double mode;
        Rgb colour;
        float strength;
    } cases[] = {{0.25, {255, 255, 255}, 0.25f},
                 {-0.5, {254, 102, 0}, 0.5f},
                 {0.75, {40, 200, 160}, 0.75f},
                 {3.0, {40, 200, 160}, 1.0f}};  // the strength stops at 1
    for (const auto& c : cases) {
        SETBLENDMODE(c.mode);
        fillBack(kBackground);
        quad(-1, 0, 0, 8, 8, 0, 0, c.colour.value());
        SETBLENDMODE(0);
        auto scaled = [&](uint8_t channel) {
            return static_cast<uint8_t>(std::lround(channel * c.strength));
        };
        const uint16_t expected =
            Rgb{scaled(c.colour.r), scaled(c.colour.g), scaled(c.colour.b)}.pixel();
        SCOPED_TRACE(c.mode);
        expectOnly(0, 0, 8, 8, expected);
    }
}

TEST_F(PolygonTest, OnlyAKeyColouredVertexIsTransparent) {
    // Vertices in the sprite key colour: nothing of the polygon shows.
    quad(-1, 10, 10, 50, 50, 0, 0, engine()->spriteKeyColour);
    expectOnly(0, 0, 0, 0, 0);
    // A keyed picture: the texture carries no transparency, so its key-coloured pixel is
    // drawn in the key colour over the background.
    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    loadSlot(kSlot, 3, 1, {red, blue, red}, 1);
    quad(kSlot, 100, 100, 130, 110, 3, 1, 0xFFFFFF);
    screenSurface();
    const uint16_t key = rgbTo565(engine()->spriteKeyColour);
    const struct {
        int x;
        uint16_t colour;
    } columns[] = {{99, kBackground}, {100, red.pixel()}, {109, red.pixel()}, {110, key},
                   {119, key},        {120, red.pixel()}, {129, red.pixel()}, {130, kBackground}};
    for (const auto& c : columns)
        for (int y : {100, 109}) EXPECT_EQ(at(c.x, y), c.colour) << c.x << ", " << y;
}

TEST_F(PolygonTest, VertexListGrowsPast512) {
    // A fan from the square's top-left corner along its right edge: the last triangle,
    // which reaches vertex 599, covers the square's lower-left half.
    const Rgb yellow{255, 255, 0};
    BEGINPOLYGON(-1);
    POLYGONVERTEX(50, 50, 0, 0, yellow.value());
    for (int i = 0; i < 598; ++i) POLYGONVERTEX(150, 50 + i * 100 / 597, 0, 0, yellow.value());
    POLYGONVERTEX(50, 150, 0, 0, yellow.value());
    ENDPOLYGON();
    ASSERT_EQ(polygonVertices().size(), 600u);
    EXPECT_EQ(polygonVertices()[599].x, 50.0f);
    EXPECT_EQ(polygonVertices()[599].y, -150.0f);
    expectOnly(50, 50, 150, 150, yellow.pixel());
}

TEST_F(PolygonTest, PolygonsAnd2DDrawingKeepTheirOrder) {
    const Rgb green{0, 255, 0}, red{255, 0, 0};
    quad(-1, 0, 0, 20, 10, 0, 0, green.value());  // GL
    FILLRECT(10, 0, 30, 10, 0x0000FF);            // 2D over half of it
    quad(-1, 25, 0, 40, 10, 0, 0, red.value());   // GL over half of the rectangle
    screenSurface();
    const struct {
        int x;
        uint16_t colour;
    } columns[] = {{0, green.pixel()},       {9, green.pixel()}, {10, rgbTo565(0x0000FF)},
                   {24, rgbTo565(0x0000FF)}, {25, red.pixel()},  {39, red.pixel()},
                   {40, kBackground}};
    for (const auto& c : columns) EXPECT_EQ(at(c.x, 5), c.colour) << "column " << c.x;
}

TEST_F(PolygonTest, PolygonIsShownByTheNextFlip) {
    const Rgb green{0, 255, 0};
    quad(-1, 5, 5, 10, 10, 0, 0, green.value());
    engine()->present();
    const uint16_t* shown = screenSurface().frontPixels;
    EXPECT_EQ(shown[7 * kSurfaceWidth + 7], green.pixel());
    EXPECT_EQ(shown[2 * kSurfaceWidth + 2], kBackground);
    // The new back buffer was cleared by present; a polygon drawn now lands there alone.
    quad(-1, 0, 0, 2, 2, 0, 0, green.value());
    screenSurface();
    EXPECT_EQ(at(7, 7), 0);
    EXPECT_EQ(at(1, 1), green.pixel());
    // Cleared, then drawn on in 2D: a polygon keeps the 2D drawing.
    engine()->present();
    FILLRECT(0, 0, 4, 4, 0x0000FF);
    quad(-1, 2, 2, 6, 6, 0, 0, green.value());
    screenSurface();
    EXPECT_EQ(at(0, 0), rgbTo565(0x0000FF));
    EXPECT_EQ(at(3, 3), green.pixel());
    EXPECT_EQ(at(7, 7), 0);
}

TEST_F(PolygonTest, SlotTextureIsMadeOnceAndRemadeAfterRelease) {
    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    OpenGLZazorade& e = *engine();
    loadSlot(kSlot, 1, 1, {red});
    quad(kSlot, 0, 0, 4, 4, 1, 1, 0xFFFFFF);
    const uint32_t name = e.spriteTextureNames[kSlot][0];
    ASSERT_NE(name, 0u);
    quad(kSlot, 0, 0, 4, 4, 1, 1, 0xFFFFFF);
    EXPECT_EQ(e.spriteTextureNames[kSlot][0], name);

    releaseSpriteTextures(e, kSlot);
    EXPECT_EQ(e.spriteTextureNames[kSlot][0], 0u);
    EXPECT_FALSE(loadedGl()->IsTexture(name));
    loadSlot(kSlot, 1, 1, {blue});  // a reload: the next polygon shows the new picture
    quad(kSlot, 0, 0, 4, 4, 1, 1, 0xFFFFFF);
    expectOnly(0, 0, 4, 4, blue.pixel());
}

TEST_F(PolygonTest, CapturingIntoASlotRemakesItsTexture) {
    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    loadSlot(kSlot, 1, 1, {red});
    quad(kSlot, 0, 0, 4, 4, 1, 1, 0xFFFFFF);
    FILLRECT(100, 100, 110, 110, blue.value());
    CAPTURESPRITE(kSlot, 100, 100, 1, 1);
    fillBack(kBackground);
    quad(kSlot, 0, 0, 4, 4, 1, 1, 0xFFFFFF);
    expectOnly(0, 0, 4, 4, blue.pixel());
}

TEST_F(PolygonTest, SlotsOutsideTheTableDrawUntextured) {
    const Rgb green{0, 255, 0};
    quad(70000, 0, 0, 4, 4, 1, 1, green.value());
    expectOnly(0, 0, 4, 4, green.pixel());
}

// Frames a program draws, with everything else that touches GL state in between: the
// flip and the next frame's clear, the backdrop taken into GL, 2D drawing, a texture
// deleted while bound, GL used directly, the frame context deleted and made again.
// Returns a copy of the back buffer after each step.
std::vector<std::vector<uint16_t>> PolygonTest::drawScenes() {
    const int slot = kSlot;
    std::vector<std::vector<uint16_t>> steps;
    auto step = [&] {
        const uint16_t* back = screenSurface().backPixels;  // GL drawing lands first
        steps.emplace_back(back, back + kSurfaceWidth * kSurfaceHeight);
    };
    OpenGLZazorade& e = *engine();
    std::fill_n(screenSurface().backPixels, kSurfaceWidth * kSurfaceHeight, kBackground);
    std::fill_n(screenSurface().frontPixels, kSurfaceWidth * kSurfaceHeight, kBackground);
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, olive{128, 128, 0};
    // No white texel: a polygon drawn with a texture it should not have shows it.
    loadSlot(slot, 2, 2, {red, blue, olive, red});
    loadSlot(slot + 1, 3, 1, {olive, red, blue}, 1);
    auto fan = [](double s, int x, int y, uint32_t firstColour) {
        BEGINPOLYGON(s);
        POLYGONVERTEX(x, y, 0, 0, firstColour);
        POLYGONVERTEX(x + 40, y + 5, 2, 0, 0x40C0FF);
        POLYGONVERTEX(x + 30, y + 35, 2, 2, 0xFFFFFF);
        POLYGONVERTEX(x - 5, y + 25, 0, 2, 0x808080);
        ENDPOLYGON();
    };

    fan(slot, 10, 10, 0xFFFFFF);
    fan(-1, 30, 20, 0x00FF00);
    fan(slot + 1, 50, 15, e.spriteKeyColour);  // a transparent corner
    SETBLENDMODE(0.5);
    fan(slot, 70, 30, 0xFFFFFF);
    SETBLENDMODE(0);
    FILLRECT(60, 20, 90, 40, 0x0000FF);
    fan(70000, 80, 25, 0xFF00FF);
    BEGINPOLYGON(slot);  // more vertices than the list held: they move
    for (int i = 0; i < 24; ++i) {
        const double a = i * 3.14159265 / 12;
        POLYGONVERTEX(150 + 40 * std::cos(a), 120 + 40 * std::sin(a), 1 + std::cos(a),
                      1 + std::sin(a), 0xFFFFFF);
    }
    ENDPOLYGON();
    fan(slot + 1, 140, 110, 0xFFFFFF);
    step();

    e.present();  // the next frame starts cleared
    fan(-1, 100, 100, 0xFF8000);
    fan(slot, 110, 90, 0xFFFFFF);
    step();

    RgbaBitmap backdrop;
    backdrop.width = kSurfaceWidth;
    backdrop.height = kSurfaceHeight;
    for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i)
        backdrop.data.insert(backdrop.data.end(),
                             {static_cast<uint8_t>(i % kSurfaceWidth),
                              static_cast<uint8_t>(i / kSurfaceWidth), 77, 255});
    buildImage(e.screens[0], backdrop, 0xFFFFFFFF);
    e.present();  // the next frame starts as the backdrop, which GL takes in
    fan(slot, 150, 60, 0xFFFFFF);
    FILLRECT(150, 60, 170, 80, 0xFFFF00);
    fan(-1, 160, 70, 0x8080FF);  // after 2D drawing: GL takes the back buffer in again
    fan(slot + 1, 170, 80, 0xFFFFFF);
    step();

    releaseSpriteTextures(e, slot);  // deleted while bound
    loadSlot(slot, 1, 2, {olive, blue});
    fan(slot, 200, 100, 0xFFFFFF);
    fan(slot + 1, 200, 140, 0xFFFFFF);
    fan(slot, 230, 110, 0xFFFFFF);
    step();

    const GlFunctions* gl = loadedGl();
    gl->BindTexture(GL_TEXTURE_2D, 0);
    gl->Disable(GL_TEXTURE_2D);
    gl->Enable(GL_BLEND);
    fan(slot + 1, 220, 120, 0xFFFFFF);
    fan(-1, 230, 140, 0x00FFFF);
    step();

    screenSurface();
    releaseSpriteTextures(e, slot);
    releaseSpriteTextures(e, slot + 1);
    releaseGlDrawing();  // as the display clean-up does, then a new context as at start-up
    startGlDrawing();
    fan(slot + 1, 250, 150, 0xFFFFFF);
    fan(slot, 260, 170, 0xFFFFFF);
    fan(-1, 240, 160, 0xFF0000);
    step();

    freeImage(e.screens[0]);
    e.present();
    fan(slot, 280, 200, 0xFFFFFF);
    step();
    return steps;
}

// The whole sequence again, after it deleted and remade the frame context and its
// textures: the renderer's state starts afresh and draws the same frames.
TEST_F(PolygonTest, ScenesDrawTheSameAfterTheContextIsRemade) {
    const auto reference = drawScenes();
    const auto kept = drawScenes();
    ASSERT_EQ(kept.size(), reference.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        int differ = 0;
        for (size_t p = 0; p < kept[i].size(); ++p) differ += kept[i][p] != reference[i][p];
        EXPECT_EQ(differ, 0) << "step " << i;
        if (i > 0) {
            EXPECT_NE(reference[i], reference[i - 1]) << "step " << i << " drew nothing";
        }
    }
}

}  // namespace
}  // namespace korvane
