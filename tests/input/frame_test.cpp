// Frame presentation, the clock commands and the text-entry prompt on a running
// headless display, with the buttons held by a virtual-console script whose tick
// grows at every flip.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/vconsole/script.h"
#include "runtime/core/runtime_state.h"
#include "runtime/graphics/blend.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/text.h"
#include "runtime/input/input_commands.h"
#include "runtime/input/input_device.h"
#include "runtime/program/frame_presentation.h"
#include "runtime/program/text_prompt.h"
#include "tests/graphics2d/graphics_fixture.h"
#include "tests/input/held_buttons.h"

namespace korvane {

// These tests call the runtime's commands directly, so applicationMain has nothing to do.
// FrameTest gives each test an open input device over a script with no buttons held, and a test
// that needs buttons loads its own script before it presents or prompts. Presenting a frame flips
// the display and so moves the script on, which lets a prompt that loops until Start run to its
// end inside one call. Results are read back from the shared engine, screen surface and runtime
// state.
void applicationMain() {}

namespace {

using testing::runScript;

// The script is loaded before the input device is created and opened, so the device starts with
// nothing held. Clearing inputValues and setting the rate to 60 gives every test the same starting
// point, whatever rate or buttons an earlier one used.
class FrameTest : public testing::DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        runScript("0 -\n");
        createInputDevice();
        inputDevice()->open();
        inputValues() = InputValues{};
        SETFRAMERATE(60);
    }
    void TearDown() override { destroyInputDevice(); }
};

TEST_F(FrameTest, PresentFrameResetsBlendingStrengthAndViewport) {
    OpenGLZazorade& e = *engine();
    setBlendLevel(120);
    e.blendStrength = 0.25f;
    e.setViewport(40, 30, 100, 50);
    // The viewport must have reached the surface's clip first, or the zero checks after the
    // present would pass without proving a reset.
    ASSERT_NE(screenSurface().clipX, 0);
    PRESENTFRAME();
    EXPECT_EQ(screenSurface().blendLevel, 0);
    EXPECT_EQ(screenSurface().blendPixel, &blendCopy);
    EXPECT_EQ(e.blendStrength, 1.0f);
    EXPECT_EQ(e.viewX, 0);
    EXPECT_EQ(e.viewY, 0);
    EXPECT_EQ(e.viewWidth, kSurfaceWidth);
    EXPECT_EQ(e.viewHeight, kSurfaceHeight);
    EXPECT_EQ(screenSurface().clipX, 0);
    EXPECT_EQ(screenSurface().clipY, 0);
    EXPECT_EQ(screenSurface().clipWidth, kSurfaceWidth);
    EXPECT_EQ(screenSurface().clipHeight, kSurfaceHeight);
}

TEST_F(FrameTest, BackdropStartsTheFrameAtTheScreenOriginWhateverTheViewport) {
    OpenGLZazorade& e = *engine();
    for (int y = 0; y < kSurfaceHeight; ++y)
        for (int x = 0; x < kSurfaceWidth; ++x) at(x, y) = static_cast<uint16_t>(x * 7 + y * 331);
    // The picture is captured into slot 0 and the back buffer then cleared, so pattern pixels
    // found after the present can only come from the slot. Drawn from the viewport's corner, the
    // picture would put its own (0, 0) pixel, which is 0, at (100, 50) instead of 100 * 7 + 50 *
    // 331 = 17250.
    captureImage(e.screens[0], 0, 0, kSurfaceWidth, kSurfaceHeight, 0x000001);
    fillBack(0);
    e.setViewport(100, 50, 60, 60);
    PRESENTFRAME();
    EXPECT_EQ(at(100, 50), static_cast<uint16_t>(100 * 7 + 50 * 331));
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(319, 239), static_cast<uint16_t>(319 * 7 + 239 * 331));
    freeImage(e.screens[0]);
}

TEST_F(FrameTest, FrameRateSetsThePeriodAndZeroGivesTwoMilliseconds) {
    OpenGLZazorade& e = *engine();
    // The rate is cut to a whole number before it is used: 30.9 counts as 30, and 0.5 becomes 0
    // and so gets the 2 ms period, as negative rates do.
    struct Case {
        double rate, period;
    } cases[] = {{60, 1000.0 / 60}, {0, 2}, {-5, 2}, {1, 1000}, {30.9, 1000.0 / 30}, {0.5, 2}};
    for (const Case& c : cases) {
        SETFRAMERATE(c.rate);
        EXPECT_DOUBLE_EQ(e.framePeriod, c.period) << c.rate;
    }
    SETFRAMERATE(0);
    for (int i = 0; i < 5; ++i) {
        const double before = e.nextFrameTime;
        PRESENTFRAME();
        // The period is 2 ms here, so this is the number of periods the schedule moved. A late
        // frame may move it by several, so only a whole number of at least one is asked for.
        const double steps = (e.nextFrameTime - before) / 2;
        EXPECT_GE(steps, 1);
        EXPECT_NEAR(steps, std::round(steps), 1e-6) << "the schedule moves in whole 2 ms periods";
    }
}

// The clock runs on between the calls, so times read at different moments are compared as lower
// bounds. Exact equality is asked only of stored values, such as the old frameTime that a present
// moves into previousFrameTime.
TEST_F(FrameTest, FrameTimesFollowThePresents) {
    resetFrameTimes();
    RuntimeState& state = runtimeState();
    EXPECT_EQ(state.frameTime, state.timerBase);
    EXPECT_GT(FRAMETIME(), 0) << "never 0 or negative";
    EXPECT_GE(TIMERTOTAL(), 0);
    const double first = state.frameTime;
    PRESENTFRAME();
    EXPECT_EQ(state.previousFrameTime, first);
    EXPECT_GE(state.frameTime, first);
    EXPECT_GE(FRAMETIME(), state.frameTime - first);
    EXPECT_GE(TIMERTOTAL(), state.frameTime - state.timerBase);
}

TEST_F(FrameTest, QuitCombinationSwitchedOffDoesNotEndTheProgram) {
    runScript("0 VOLUP+VOLDOWN\n");
    QUITCOMBO(0);
    PRESENTFRAME();
    PRESENTFRAME();
    // Getting here at all shows that the program was not ended. The check itself shows that the
    // presents did see both volume buttons held, so the combination was ignored, not missed.
    EXPECT_TRUE(inputDevice()->quitComboHeld()) << "read in the frame poll and ignored";
}

TEST_F(FrameTest, ScreenModeRecordsTheValuesAndPresentsFiveFrames) {
    OpenGLZazorade& e = *engine();
    RuntimeState& state = runtimeState();
    const int savedWidth = state.screenWidth, savedHeight = state.screenHeight;
    const double period = e.framePeriod;
    // The script's tick grows by one at each flip, so the difference across SCREENMODE counts the
    // frames it presents.
    const uint64_t tick = vconsole::scriptTick();
    SCREENMODE(320.7, 240, 0);
    EXPECT_EQ(state.screenWidth, 320);
    EXPECT_EQ(state.screenHeight, 240);
    EXPECT_EQ(vconsole::scriptTick(), tick + 5) << "five flips";
    EXPECT_EQ(e.framePeriod, period);
    EXPECT_EQ(e.requestedWidth, 640) << "the display keeps its size";
    state.screenWidth = savedWidth;
    state.screenHeight = savedHeight;
}

TEST_F(FrameTest, PromptTypesOneCharacterPerPressAndEndsOnStart) {
    // A character is typed when the held buttons change to something other than none, however long
    // they stay held: B at tick 2 gives a space, A at 6 a comma, A+B at 9 a space, and A alone
    // again at 11 a comma. The release at tick 4 types nothing.
    runScript("0 -\n2 B\n4 -\n6 A\n9 A+B\n11 A\n13 START\n");
    RString text;
    INPUTTEXT(text, 10, 20);
    EXPECT_STREQ(text.c_text(), " , ,") << "B, A, B pressed while A is held, B released";
    EXPECT_EQ(engine()->screens[3].height, 0) << "screen slot 3 is released";
    EXPECT_EQ(engine()->screens[3].pixels, nullptr);
}

TEST_F(FrameTest, FilePromptGivesFileWhenStartComesFirst) {
    runScript("0 START\n");
    EXPECT_STREQ(FILEPROMPT().c_text(), "File:");
    runScript("0 -\n3 CLICK\n5 START\n");
    EXPECT_STREQ(FILEPROMPT().c_text(), "File:9");
}

TEST_F(FrameTest, NumberPromptReadsTheTypedNumber) {
    // Starting from -1 shows that the command writes the variable. The first script presses Click
    // twice with a release between, typing "99"; the second types nothing, which must give 0 and
    // not leave the 99.
    double number = -1;
    runScript("0 -\n2 CLICK\n3 -\n4 CLICK\n6 START\n");
    INPUTNUMBER(number, 0, 0);
    EXPECT_EQ(number, 99);
    runScript("0 -\n30 START\n");
    INPUTNUMBER(number, 0, 0);
    EXPECT_EQ(number, 0);
}

TEST_F(FrameTest, PromptDrawsTheTextOverTheScreenItFound) {
    for (int y = 0; y < kSurfaceHeight; ++y)
        for (int x = 0; x < kSurfaceWidth; ++x) at(x, y) = 0x1234;
    LOADFONTFILE("", 0);  // the built-in font
    // Blinking starts after 21 idle frames; Start comes while the cursor shows.
    runScript("0 -\n30 START\n");
    RString text = "AB";
    INPUTTEXT(text, 50, 60);
    // The last frame drawn (now the back buffer after the flip holds the backdrop,
    // so look at what the display shows: the previous back buffer).
    const uint16_t* shown = screenSurface().frontPixels;
    int background = 0, other = 0;
    for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i)
        (shown[i] == 0x1234 ? background : other)++;
    EXPECT_GT(background, kSurfaceWidth * kSurfaceHeight - 2000) << "the screen under the prompt";
    EXPECT_GT(other, 0) << "the text and the cursor";
    int textArea = 0;
    for (int y = 60; y < 80; ++y)
        for (int x = 50; x < 90; ++x) textArea += shown[y * kSurfaceWidth + x] != 0x1234;
    // The box counted is 40 by 20 pixels from (50, 60). Equal counts mean that no changed pixel
    // lies outside it.
    EXPECT_EQ(textArea, other) << "everything drawn lies at the prompt's place";
}

}  // namespace
}  // namespace korvane
