// The virtual console's input script: grammar, ticks, held buttons, snapshots.
#include "platform/vconsole/script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/seam/run_clock.h"
#include "platform/vconsole/display.h"
#include "runtime/graphics/image_bitmap.h"
#include "runtime/graphics/video.h"
#include "tests/graphics/hardware_fixture.h"

namespace korvane::vconsole {
namespace {

// Folds the listed buttons into one mask, the form in which a parsed action and scriptButtonsHeld
// give them, so a whole set is compared at once and an extra button fails as surely as a lacking
// one.
uint32_t bits(std::initializer_list<ScriptButton> buttons) {
    uint32_t b = 0;
    for (ScriptButton button : buttons) b |= scriptButtonBit(button);
    return b;
}

// Seven lines of text give five actions, since the comment line and the blank one yield none. The
// text also holds leading spaces, a trailing comment and a carriage return before a newline, none
// of which may end up in an action.
TEST(ScriptParse, ReadsTicksButtonsSnapsAndComments) {
    const std::string text =
        "# a demo run\n"
        "\n"
        "0 -\n"
        "  3 UP+A   # walk and jump\n"
        "3 snap /tmp/first shot.png\n"
        "10 UPLEFT+DOWNRIGHT+START+SELECT+L+R+B+X+Y+VOLUP+VOLDOWN+CLICK\r\n"
        "12 LEFT+DOWNLEFT+DOWN+RIGHT+UPRIGHT\n";
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript(text, script, error)) << error;
    ASSERT_EQ(script.actions.size(), 5u);
    EXPECT_EQ(script.actions[0].buttons, 0u);
    EXPECT_EQ(script.actions[1].tick, 3u);
    EXPECT_EQ(script.actions[1].line, 4);
    EXPECT_EQ(script.actions[1].buttons, bits({ScriptButton::Up, ScriptButton::A}));
    EXPECT_EQ(script.actions[2].kind, ScriptAction::Kind::Snap);
    // A snap path runs to the end of its line, so the space inside it is kept, unlike in a button
    // line, where "2 A B" is an error.
    EXPECT_EQ(script.actions[2].path, "/tmp/first shot.png");
    EXPECT_EQ(script.actions[3].buttons,
              bits({ScriptButton::UpLeft, ScriptButton::DownRight, ScriptButton::Start,
                    ScriptButton::Select, ScriptButton::L, ScriptButton::R, ScriptButton::B,
                    ScriptButton::X, ScriptButton::Y, ScriptButton::VolUp, ScriptButton::VolDown,
                    ScriptButton::Click}));
    EXPECT_EQ(script.actions[4].buttons,
              bits({ScriptButton::Left, ScriptButton::DownLeft, ScriptButton::Down,
                    ScriptButton::Right, ScriptButton::UpRight}));
}

TEST(ScriptParse, ASeedLineAtTickZeroGivesTheRunsSeed) {
    // The cases cover both ends of the 32-bit range and a number with leading zeros, which is read
    // as decimal: 0012 is 12, not octal 10.
    const std::pair<const char*, uint32_t> cases[] = {
        {"0 seed 0\n", 0u},
        {"0 -\n0 seed 4294967295  # the largest\n5 A\n", 4294967295u},
        {"0 seed 0012\n", 12u},
    };
    for (const auto& [text, seed] : cases) {
        Script script;
        std::string error;
        ASSERT_TRUE(parseScript(text, script, error)) << text << error;
        // A seed of 0 is a valid seed, so the value alone can't tell whether one was given;
        // hasSeed does.
        EXPECT_TRUE(script.hasSeed) << text;
        EXPECT_EQ(script.seed, seed) << text;
        for (const ScriptAction& a : script.actions)
            EXPECT_NE(a.kind, ScriptAction::Kind::Snap) << "the seed line is no action";
    }
    Script none;
    std::string error;
    ASSERT_TRUE(parseScript("0 -\n3 A\n", none, error)) << error;
    EXPECT_FALSE(none.hasSeed);
}

TEST(ScriptParse, MalformedLinesAreReportedWithTheirNumber) {
    // Besides bad words, these pin rules between lines: ticks may not go down (10, then 5), a seed
    // belongs to tick 0, and a second seed is refused even when it repeats the first. 4294967296
    // is one more than a 32-bit seed can hold.
    const std::pair<const char*, const char*> cases[] = {
        {"UP\n", "line 1: "},
        {"0 -\n# fine\n5\n", "line 3: "},
        {"5 JUMP\n", "line 1: "},
        {"5 up\n", "line 1: "},
        {"1 A\n2 UP+\n", "line 2: "},
        {"2 +A\n", "line 1: "},
        {"2 A B\n", "line 1: "},
        {"4 snap\n", "line 1: "},
        {"4 snapshot\n", "line 1: "},
        {"10 A\n\n5 B\n", "line 3: "},
        {"-1 A\n", "line 1: "},
        {"99999999999999999999999 A\n", "line 1: "},
        {"7x A\n", "line 1: "},
        {"3 quit now\n", "line 1: "},
        {"3 QUIT\n", "line 1: "},
        {"0 seed\n", "line 1: "},
        {"0 seed 12 3\n", "line 1: "},
        {"0 seed 0x10\n", "line 1: "},
        {"0 seed 4294967296\n", "line 1: "},
        {"0 -\n2 seed 5\n", "line 2: "},
        {"0 seed 1\n0 seed 1\n", "line 2: "},
    };
    for (const auto& [text, prefix] : cases) {
        Script script;
        std::string error;
        EXPECT_FALSE(parseScript(text, script, error)) << text;
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the prefix.
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << "for \"" << text << "\": " << error;
        // A failed parse leaves no actions at all, not even those of good lines before the bad
        // one, such as "1 A" ahead of "2 UP+".
        EXPECT_TRUE(script.actions.empty());
    }
}

TEST(ScriptRun, AQuitLineIsDueWhenItsTickComes) {
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript("1 A\n3 quit\n", script, error)) << error;
    ASSERT_EQ(script.actions.size(), 2u);
    EXPECT_EQ(script.actions[1].kind, ScriptAction::Kind::Quit);
    loadScript(script);
    scriptOnFlip();
    scriptOnFlip();
    // Two flips have brought the run to tick 2, one short of the quit line.
    EXPECT_FALSE(scriptQuitDue());
    scriptOnFlip();
    EXPECT_TRUE(scriptQuitDue());
    EXPECT_EQ(scriptButtonsHeld(), bits({ScriptButton::A}));  // the buttons stay as they were
    // The running script is state shared by the tests of this process; loading an empty one clears
    // the quit that is due.
    loadScript(Script{});
    EXPECT_FALSE(scriptQuitDue());
}

TEST(ScriptRun, TicksComeFromFlipsAndFromEveryThousandButtonReads) {
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript("2 A\n3 B+X\n3 START\n5 -\n", script, error)) << error;
    loadScript(script);
    EXPECT_TRUE(scriptActive());
    EXPECT_TRUE(scriptDrivesButtons());
    EXPECT_EQ(scriptTick(), 0u);
    EXPECT_EQ(scriptButtonsHeld(), 0u);
    scriptOnFlip();
    EXPECT_EQ(scriptButtonsHeld(), 0u);
    scriptOnFlip();
    EXPECT_EQ(scriptTick(), 2u);
    EXPECT_EQ(scriptButtonsHeld(), bits({ScriptButton::A}));
    // 999 reads are one short of a tick, so the next single read must bring it.
    for (int i = 0; i < 999; ++i) scriptOnButtonRead();
    EXPECT_EQ(scriptTick(), 2u);
    scriptOnButtonRead();
    EXPECT_EQ(scriptTick(), 3u);
    EXPECT_EQ(scriptButtonsHeld(), bits({ScriptButton::Start}));  // the later line of a tick wins
    // A flip starts the count of reads again.
    for (int i = 0; i < 600; ++i) scriptOnButtonRead();
    scriptOnFlip();
    for (int i = 0; i < 600; ++i) scriptOnButtonRead();
    // 1200 reads have been made around the flip, but neither group of 600 reaches a thousand, so
    // only the flip counts: tick 3 becomes 4.
    EXPECT_EQ(scriptTick(), 4u);
    EXPECT_EQ(scriptButtonsHeld(), bits({ScriptButton::Start}));
    scriptOnFlip();
    EXPECT_EQ(scriptButtonsHeld(), 0u);
}

TEST(ScriptRun, LongScriptHoldsTheRightButtonsAtEveryTickAndAfterAReload) {
    // Buttons change at almost every tick: some ticks have two lines (the later wins),
    // some none (the earlier line holds on).
    std::string text;
    std::vector<std::pair<uint64_t, uint32_t>> lines;
    for (uint64_t tick = 1; tick <= 1500; ++tick) {
        if (tick % 5 == 0) continue;
        for (int repeat = 0; repeat < (tick % 3 == 0 ? 2 : 1); ++repeat) {
            // The factor 7 spreads the ticks over the 19 buttons, and adding repeat makes the two
            // lines of a tick differ: tick 3 gets buttons 2 and 3, and 3 must win.
            const auto button = static_cast<ScriptButton>((tick * 7 + repeat) % 19);
            text += std::to_string(tick) + " " + scriptButtonName(button) + "\n";
            lines.emplace_back(tick, scriptButtonBit(button));
        }
    }
    // A plain model to check against: lines are stored in the order of the text, so the last one
    // not after the tick is the one that holds, and before the first line nothing is held.
    const auto heldAt = [&](uint64_t tick) {
        uint32_t held = 0;
        for (const auto& [lineTick, buttons] : lines)
            if (lineTick <= tick) held = buttons;
        return held;
    };
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript(text, script, error)) << error;
    // The second run proves that loading starts over at tick 0 with nothing held, although the
    // first ended at tick 1502 with a button down.
    for (int run = 0; run < 2; ++run) {
        loadScript(script);
        ASSERT_EQ(scriptButtonsHeld(), 0u);
        for (uint64_t tick = 1; tick <= 1502; ++tick) {
            // Even ticks come from a flip and odd ones from exactly a thousand reads, so no reads
            // are left over to shift a later tick.
            if (tick % 2 == 0) {
                scriptOnFlip();
            } else {
                for (int read = 0; read < 1000; ++read) scriptOnButtonRead();
            }
            ASSERT_EQ(scriptTick(), tick);
            ASSERT_EQ(scriptButtonsHeld(), heldAt(tick)) << "run " << run << ", tick " << tick;
        }
    }
    // A script without button lines hands the buttons back to the keyboard.
    ASSERT_TRUE(parseScript("# nothing\n", script, error)) << error;
    loadScript(script);
    EXPECT_FALSE(scriptDrivesButtons());
    EXPECT_EQ(scriptButtonsHeld(), 0u);
}

TEST(ScriptRun, SnapWritesTheShownFrameWhenItsTickComes) {
    setenv("GP2X_HEADLESS", "1", 1);
    // This must come before the drawing below, as it maps the front buffer and sets frontPixels.
    testing::startHardware();
    char folderTemplate[] = "/tmp/gfxhw-snap-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::string path = std::string(folderTemplate) + "/frame.png";

    ScreenSurface& s = screenSurface();
    testing::fillBuffer(s.frontPixels, 0x001F);  // blue
    // White and red lie side by side off the diagonal, so swapped coordinates, a shifted column or
    // exchanged colour channels would show.
    testing::pixelAt(s.frontPixels, 3, 2) = 0xFFFF;
    testing::pixelAt(s.frontPixels, 4, 2) = 0xF800;
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript("1 snap " + path + "\n", script, error)) << error;
    loadScript(script);
    // The snapshot is taken of the frame being shown, so the display has to point at the buffer
    // painted above before the tick comes.
    pointDisplayAt(kFrontBufferPhysical);
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "written before its tick";
    scriptOnFlip();
    RgbaBitmap bitmap;
    ASSERT_TRUE(decodePng(bitmap, path.c_str(), kNoColourKey));
    ASSERT_EQ(bitmap.width, 320);
    ASSERT_EQ(bitmap.height, 240);
    const uint8_t* blue = bitmap.pixel(0, 0);
    EXPECT_EQ((std::vector<int>{blue[0], blue[1], blue[2]}), (std::vector<int>{0, 0, 255}));
    const uint8_t* white = bitmap.pixel(3, 2);
    EXPECT_EQ((std::vector<int>{white[0], white[1], white[2]}), (std::vector<int>{255, 255, 255}));
    const uint8_t* red = bitmap.pixel(4, 2);
    EXPECT_EQ((std::vector<int>{red[0], red[1], red[2]}), (std::vector<int>{255, 0, 0}));
    ::unlink(path.c_str());
    ::rmdir(folderTemplate);
}

// The clock of a scripted run: a frame period a tick (the period the program asked for
// when it counted), the time of every sleep, and 1/64 ms a reading; the time of day
// starts on 2000-01-01 and follows it.
TEST(RunClock, FollowsTicksSleepsAndReadings) {
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript("0 -\n", script, error)) << error;
    loadScript(script);
    // A power of two, which a double holds exactly, so the small steps add no rounding of their
    // own.
    constexpr double kReading = 1.0 / 64;
    double before = 0, after = 0;
    seam::framePeriodHint(20);
    ASSERT_TRUE(seam::repeatableClockMs(before));
    for (int i = 0; i < 3; ++i) scriptOnFlip();
    ASSERT_TRUE(seam::repeatableClockMs(after));
    // Two readings lie one reading step apart even with nothing between them; three ticks of 20 ms
    // make the rest, 60.015625 ms in all.
    EXPECT_DOUBLE_EQ(after - before, 3 * 20 + kReading);

    // Each stretch starts from the last reading of the one before, so just one reading step falls
    // into it.
    before = after;
    seam::repeatableSleep(250);
    seam::repeatableSleep(-5);  // no time
    ASSERT_TRUE(seam::repeatableClockMs(after));
    EXPECT_DOUBLE_EQ(after - before, 250 + kReading);

    before = after;
    scriptOnFlip();             // counted at 20 ms
    seam::framePeriodHint(10);  // from here on 10 ms a tick
    for (int i = 0; i < 2; ++i) scriptOnFlip();
    for (int read = 0; read < 1000; ++read) scriptOnButtonRead();  // a tick too
    ASSERT_TRUE(seam::repeatableClockMs(after));
    // A tick keeps the period in force when it was counted: one at 20 ms and three at 10 ms give
    // 50 ms. Applying the new period to all four would give 40.
    EXPECT_DOUBLE_EQ(after - before, 20 + 3 * 10 + kReading);

    int64_t seconds = 0;
    ASSERT_TRUE(seam::repeatableTimeOfDay(seconds));
    ASSERT_TRUE(seam::repeatableClockMs(after));
    // The clock is read after the time of day, so that one reading is taken off again before the
    // milliseconds are cut to whole seconds. 946684800 is the start of 2000 in Unix time.
    EXPECT_EQ(seconds, 946684800 + static_cast<int64_t>((after - kReading) / 1000));
    // Sets the period to that of 60 frames a second, so that the 10 ms asked for above does not
    // carry over to tests that run later.
    seam::framePeriodHint(1000.0 / 60);
}

}  // namespace
}  // namespace korvane::vconsole
