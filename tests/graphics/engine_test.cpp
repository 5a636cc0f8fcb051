// The engine on the emulated display: video start-up, flip, present, viewport,
// frame rate and pacing, and the GL colour buffer following the flip.
#include "runtime/graphics/engine.h"
#include "runtime/graphics/screen_slots.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/vconsole/display.h"
#include "runtime/core/runtime_state.h"
#include "runtime/graphics/engine_clock.h"
#include "runtime/graphics/gl_drawing.h"
#include "runtime/graphics/upper_memory.h"
#include "runtime/graphics/video.h"
#include "tests/graphics/hardware_fixture.h"

namespace korvane {
namespace {

using testing::fillBuffer;
using testing::pixelAt;
using testing::snapshot;

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("GP2X_HEADLESS", "1", 1);
        closeUpperMemory();
        engineObject = std::make_unique<OpenGLZazorade>();
        runtimeState().engine = engineObject.get();
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(engineObject->initVideo(640, 480, 60));
        startOutput = ::testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        runtimeState().engine = nullptr;
        engineObject.reset();
        releaseGlDrawing();
    }
    OpenGLZazorade& e() { return *engineObject; }
    std::unique_ptr<OpenGLZazorade> engineObject;
    std::string startOutput;
};

TEST_F(EngineTest, VideoStartUpPrintsItsProgressInOrderAndSetsTheState) {
    const char* lines[] = {"Got /dev/mem at ", "Got blitter at: ", "dummy blit\n", "clear bb\n",
                           "BackBuffer is ",   " (virtual)\n",     "Extensions\n"};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = startOutput.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing \"" << line << "\" in:\n" << startOutput;
        at = found + 1;
    }
    EXPECT_TRUE(e().videoReady);
    EXPECT_EQ(e().requestedWidth, 640);
    EXPECT_EQ(e().requestedHeight, 480);
    EXPECT_DOUBLE_EQ(e().framePeriod, 1000.0 / 60.0);
    // Clocks and PLL as the console needs them; the display shows the front buffer.
    EXPECT_EQ(seam::readDisplayRegister(0x0910), 0x5904);
    EXPECT_EQ(seam::readDisplayRegister(0x090A), 0xFFFF);
    EXPECT_NE(seam::readDisplayRegister(0x0904) & 0x0400, 0);
    EXPECT_EQ(vconsole::shownAddress(), kFrontBufferPhysical);
    // The back buffer was cleared by the blitter.
    EXPECT_EQ(snapshot(screenSurface().backPixels),
              std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight, 0));
}

TEST_F(EngineTest, FlipAlternatesTheBuffersAndTheDisplayFollowsTheAddressRegisters) {
    ScreenSurface& s = screenSurface();
    uint16_t* const a = s.backPixels;
    uint16_t* const b = s.frontPixels;
    for (int i = 0; i < 4; ++i) {
        const uint64_t frames = vconsole::framesShown();
        pixelAt(s.backPixels, 5, 5) = static_cast<uint16_t>(0x100 + i);  // the frame being drawn
        e().present();
        EXPECT_EQ(vconsole::framesShown(), frames + 1);
        const bool even = i % 2 == 0;
        EXPECT_EQ(s.frontPixels, even ? a : b);
        EXPECT_EQ(s.backPixels, even ? b : a);
        const uint32_t front = even ? kBackBufferPhysical : kFrontBufferPhysical;
        EXPECT_EQ(displayHardware().frontPhysical, front);
        EXPECT_EQ(vconsole::shownAddress(), front);
        EXPECT_EQ(seam::readDisplayRegister(0x290E), front & 0xFFFF);
        EXPECT_EQ(seam::readDisplayRegister(0x2910), front >> 16);
        // What the display shows is what was drawn.
        EXPECT_EQ(pixelAt(const_cast<uint16_t*>(vconsole::shownPixels()), 5, 5), 0x100 + i);
    }
}

TEST_F(EngineTest, PresentClearsTheNextBackBufferWithoutABackdrop) {
    ScreenSurface& s = screenSurface();
    fillBuffer(s.frontPixels, 0x7777);  // becomes the next back buffer
    e().present();
    EXPECT_EQ(snapshot(s.backPixels), std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight, 0));
}

TEST_F(EngineTest, PresentCopiesTheTopLeftOfTheBackdrop) {
    ScreenSurface& s = screenSurface();
    PixelImage& backdrop = e().screens[0];
    backdrop.width = 400;
    backdrop.height = 300;
    backdrop.pixels = static_cast<uint16_t*>(UpperMalloc(400 * 300 * 2));
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            backdrop.pixels[y * 400 + x] = static_cast<uint16_t>(x * 7 + y * 3);
    e().present();
    for (int y = 0; y < kSurfaceHeight; ++y)
        for (int x = 0; x < kSurfaceWidth; ++x)
            ASSERT_EQ(pixelAt(s.backPixels, x, y), static_cast<uint16_t>(x * 7 + y * 3))
                << x << "," << y;

    // A small backdrop covers its own rectangle; CLEARBACKDROP drops it and clears.
    freeImage(backdrop);
    backdrop.width = 3;
    backdrop.height = 2;
    backdrop.pixels = static_cast<uint16_t*>(UpperMalloc(12));
    for (int i = 0; i < 6; ++i) backdrop.pixels[i] = static_cast<uint16_t>(0xA000 + i);
    fillBuffer(s.frontPixels, 0x5555);
    e().present();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(pixelAt(s.backPixels, x, y), x < 3 && y < 2 ? 0xA000 + y * 3 + x : 0x5555)
                << x << "," << y;
    CLEARBACKDROP();
    EXPECT_EQ(backdrop.pixels, nullptr);
    EXPECT_EQ(backdrop.height, 0);
    EXPECT_EQ(snapshot(s.backPixels), std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight, 0));
}

void someBlend(uint16_t* p, uint16_t c) {
    *p = static_cast<uint16_t>(*p ^ c);
}

TEST_F(EngineTest, EveryFrameStartsWithBlendingOff) {
    ScreenSurface& s = screenSurface();
    s.blendLevel = -128;
    s.blendPixel = someBlend;
    e().present();
    EXPECT_EQ(s.blendLevel, 0);
    EXPECT_EQ(s.blendPixel, &blendCopy);
}

TEST_F(EngineTest, ViewportClipsToTheSurface) {
    struct Case {
        int x, y, w, h;
        int clip[4];
        int view[4];
    } cases[] = {
        {300, 200, 100, 100, {300, 200, 20, 40}, {300, 200, 100, 100}},
        {0, 0, 0, 0, {0, 0, 320, 240}, {0, 0, 320, 240}},
        {100, 50, 10, 10, {100, 50, 10, 10}, {100, 50, 10, 10}},
        {-10, -5, 50, 60, {0, 0, 50, 60}, {-10, -5, 50, 60}},
        {10, 10, -1, 5, {0, 0, 320, 240}, {10, 10, 320, 240}},
        // Sizes and corners at the 32-bit limits: the sums must not overflow.
        {0, 300, 10, INT32_MAX, {0, 300, 10, -60}, {0, 300, 10, INT32_MAX}},
        {10, 20, INT32_MAX, INT32_MAX, {10, 20, 310, 220}, {10, 20, INT32_MAX, INT32_MAX}},
        {INT32_MAX,
         INT32_MAX,
         INT32_MAX,
         INT32_MAX,
         {INT32_MAX, INT32_MAX, 320 - INT32_MAX, 240 - INT32_MAX},
         {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}},
    };
    ScreenSurface& s = screenSurface();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << "," << c.w << "," << c.h);
        e().setViewport(c.x, c.y, c.w, c.h);
        EXPECT_EQ((std::vector<int>{s.clipX, s.clipY, s.clipWidth, s.clipHeight}),
                  (std::vector<int>(c.clip, c.clip + 4)));
        EXPECT_EQ((std::vector<int>{e().viewX, e().viewY, e().viewWidth, e().viewHeight}),
                  (std::vector<int>(c.view, c.view + 4)));
    }
}

TEST_F(EngineTest, FrameRateGivesThePeriod) {
    const std::pair<int, double> cases[] = {{60, 1000.0 / 60}, {1, 1000.0}, {0, 2.0}, {-5, 2.0}};
    for (const auto& [fps, period] : cases) {
        e().setFrameRate(fps);
        EXPECT_DOUBLE_EQ(e().framePeriod, period) << fps;
    }
}

TEST_F(EngineTest, PacingHoldsTheScheduleAndDropsLateFrames) {
    e().setFrameRate(100);  // 10 ms
    e().present();
    const double scheduled = e().nextFrameTime;
    e().present();
    const double returned = engineClock();
    EXPECT_GT(returned, scheduled);  // the second present waited for its frame time
    // It holds the schedule, one period on, when it woke within that period; a machine
    // too busy to wake it in time (an emulator, a loaded console) drops frames instead.
    if (returned < scheduled + 10.0) {
        EXPECT_DOUBLE_EQ(e().nextFrameTime, scheduled + 10.0);
    } else {
        const double periods = (e().nextFrameTime - scheduled) / 10.0;
        EXPECT_NEAR(periods, std::round(periods), 1e-6);
        EXPECT_LE(e().nextFrameTime, returned + 10.0);
    }

    // A frame taking several periods: the schedule moves past now in whole periods, to
    // less than one period ahead, so the next present waits less than one period. The
    // clock is read on both sides of the present, so a machine too busy to run this
    // test promptly cannot make it fail.
    ::usleep(55 * 1000);
    const double before = e().nextFrameTime;
    const double start = engineClock();
    e().present();
    const double after = e().nextFrameTime;
    EXPECT_GT(after, start);
    EXPECT_LE(after, engineClock() + 10.0);
    const double steps = (after - before) / 10.0;
    EXPECT_NEAR(steps, std::round(steps), 1e-6);  // whole periods
    EXPECT_GE(steps, 5.0);
    EXPECT_GE(e().present() - 1, 0.0);
}

// The frame context is made by the video start-up over the start-up back buffer and
// follows the back buffer from flip to flip.
TEST_F(EngineTest, GlDrawingLandsInTheBackBufferAfterEveryFlip) {
    ScreenSurface& s = screenSurface();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) e().present();
        fillBuffer(s.frontPixels, 0x1234);
        const GlFunctions* gl = beginGlDrawing();
        ASSERT_NE(gl, nullptr);
        gl->ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        gl->Clear(GL_COLOR_BUFFER_BIT);
        endGlDrawing();
        EXPECT_EQ(snapshot(s.backPixels),
                  std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight, 0xFFFF))
            << "flip " << i;
        EXPECT_EQ(snapshot(s.frontPixels),
                  std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight, 0x1234))
            << "flip " << i;
    }
}

// The blocks upper memory holds outside its reserved runs, as (first page, pages).
std::vector<std::pair<uint32_t, uint32_t>> heldBlocks() {
    const uint32_t reserved[] = {0x4000, 0x4404, 0x4E04, 0x5800};
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (uint32_t page = 0; page < kUpperPages;) {
        const uint32_t pages = upperPageEntry(page);
        if (pages == 0) {
            ++page;
            continue;
        }
        if (std::find(std::begin(reserved), std::end(reserved), page) == std::end(reserved))
            blocks.emplace_back(page, pages);
        page += pages;
    }
    return blocks;
}

// Video start-up makes the frame context: GL draws into the back buffer before any GL
// call of the program, with its z-buffer (and all renderer memory) in upper memory.
TEST_F(EngineTest, VideoStartUpMakesTheFrameContextInUpperMemory) {
    ASSERT_NE(displayHardware().frameContext, nullptr);
    const GlFunctions* gl = glDrawing();
    ASSERT_NE(gl, nullptr);
    const std::vector<std::pair<uint32_t, uint32_t>> blocks = heldBlocks();
    const uint32_t zBufferPages = kFrameBufferBytes / kUpperPageSize;
    EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(),
                            [&](const auto& b) { return b.second == zBufferPages; }))
        << blocks.size() << " blocks held";
    ScreenSurface& s = screenSurface();
    fillBuffer(s.frontPixels, 0x1234);
    gl->ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(snapshot(s.backPixels),
              std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight, 0x001F));
    EXPECT_EQ(snapshot(s.frontPixels),
              std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight, 0x1234));
}

// The display clean-up deletes the frame context while upper memory is still open (freed
// later, its blocks would stay taken), then closes upper memory.
TEST_F(EngineTest, DisplayCleanUpFreesTheFrameContextBeforeUpperMemoryCloses) {
    const std::vector<std::pair<uint32_t, uint32_t>> blocks = heldBlocks();
    ASSERT_FALSE(blocks.empty());
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    cleanUpDisplay();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cleaning up...");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(displayHardware().frameContext, nullptr);
    EXPECT_EQ(glDrawing(), nullptr);
    EXPECT_EQ(upperBase(), nullptr);
    for (const auto& [page, pages] : blocks) EXPECT_EQ(upperPageEntry(page), 0u) << "page " << page;
}

// Making a context opens upper memory first, and takes the context's memory from it.
TEST(RendererContext, MakingOneFirstOpensUpperMemory) {
    setenv("GP2X_HEADLESS", "1", 1);
    closeUpperMemory();
    std::vector<uint16_t> pixels(8 * 8);
    void* buffers[1] = {pixels.data()};
    ::testing::internal::CaptureStdout();
    FrameContext* context = korvane::createFrameContext(8, 8, 16, buffers, 1);
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(context, nullptr);
    EXPECT_NE(upperBase(), nullptr);
    EXPECT_FALSE(heldBlocks().empty());
    korvane::deleteFrameContext(context);
    EXPECT_TRUE(heldBlocks().empty());
}

}  // namespace
}  // namespace korvane
