// Input: the key-code table, the stick's diagonals, typed characters with their
// latch, the pointer and pad commands, the waits, and a missing button device.
// The buttons are held by a virtual-console script loaded by each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/vconsole/script.h"
#include "runtime/core/runtime_state.h"
#include "runtime/input/input_commands.h"
#include "runtime/input/input_device.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/pad_state.h"
#include "tests/input/held_buttons.h"

namespace korvane {

// The runtime's entry is not used here; the end path still needs a main program.
void applicationMain() {}

namespace {

using testing::hold;
using testing::runScript;

// Every test in this fixture starts with no button held, a newly opened device and default input
// values, so a latched character or a switched-off quit combination cannot leak into the next
// test. Tests that need the device unopened or missing use plain TEST and create it themselves.
class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hold("-");
        createInputDevice();
        // The device has to exist first, because inputDevice() hands back the one
        // createInputDevice made.
        inputDevice()->open();
        inputValues() = InputValues{};
    }
    void TearDown() override { destroyInputDevice(); }
};

// One button can answer to several codes: A holds down 30 and 44, B 32 and 45, X 29 and 31, Y 17
// and 58. Each row is checked held and released, so a code stuck at 1 fails as well.
TEST_F(InputTest, KeyCodeTableServesTwentyCodesFromTheButtons) {
    struct Case {
        int code;
        const char* buttons;
    } cases[] = {
        {1, "VOLUP+VOLDOWN"},
        {15, "SELECT"},
        {17, "Y"},
        {28, "START"},
        {29, "X"},
        {30, "A"},
        {31, "X"},
        {32, "B"},
        {42, "L"},
        {44, "A"},
        {45, "B"},
        {54, "R"},
        {57, "CLICK"},
        {58, "Y"},
        {200, "UP"},
        {201, "VOLDOWN"},
        {203, "LEFT"},
        {205, "RIGHT"},
        {208, "DOWN"},
        {209, "VOLUP"},
    };
    for (const Case& c : cases) {
        hold(c.buttons);
        EXPECT_EQ(KEYSTATE(c.code), 1) << c.code << " with " << c.buttons;
        hold("-");
        EXPECT_EQ(KEYSTATE(c.code), 0) << c.code << " with nothing held";
    }
    hold("VOLUP");
    EXPECT_EQ(KEYSTATE(1), 0) << "Esc needs both volume buttons";
    EXPECT_EQ(KEYSTATE(201), 0) << "Page Up follows Volume Down, not Up";

    hold("UP+LEFT+START+SELECT+L+R+A+B+X+Y+VOLUP+VOLDOWN+CLICK");
    int downCount = 0;
    for (int code = 0; code < 256; ++code) downCount += KEYSTATE(code) != 0;
    // Of the twenty codes, 205 and 208 are not held and 200 and 203 cancel each other, which
    // leaves 16.
    EXPECT_EQ(downCount, 16) << "every button code; straight up with straight left cancel";
    EXPECT_EQ(KEYSTATE(2), 0) << "an unmapped code";
    // Codes wrap at 256, so 257 becomes 1, which is down here because both volume buttons are
    // held. Negative codes do not wrap: they become code 0. Fractions are cut off, so 30.9 is 30,
    // the A button.
    EXPECT_EQ(KEYSTATE(256), 0) << "256 reads as code 0";
    EXPECT_EQ(KEYSTATE(257), 1) << "257 reads as code 1";
    EXPECT_EQ(KEYSTATE(-30), 0) << "a negative code reads as code 0";
    EXPECT_EQ(KEYSTATE(30.9), 1);
}

TEST_F(InputTest, KeyStateReadsTheButtonsAfreshOnEveryCall) {
    hold("A");
    EXPECT_EQ(KEYSTATE(30), 1);
    hold("-");
    EXPECT_EQ(KEYSTATE(30), 0);
    // KEYSTATE also stores the word it read in the device, which is what the pad commands later
    // work from.
    EXPECT_EQ(inputDevice()->buttonWord, 0u);
}

// A diagonal contact counts for both axes only while no straight contact is held; otherwise the
// straight ones decide alone. Up-left with up therefore gives 0, -1, not -1, -1. Y grows
// downwards, and two straight contacts on different axes, or opposite ones, give 0, 0.
TEST(PadState, DiagonalsFollowTheStraightContacts) {
    struct Case {
        uint32_t word;
        int x, y;
    } cases[] = {
        {kStickUpLeft, -1, -1},              // a diagonal contact alone
        {kStickUpLeft | kStickUp, 0, -1},    // with straight up: up
        {kStickUpLeft | kStickLeft, -1, 0},  // with straight left: left
        {kStickUp | kStickLeft, 0, 0},       // straight up with straight left
        {kStickDownRight | kStickRight, 1, 0},
        {kStickDownRight | kStickDown, 0, 1},
        {kStickDownLeft, -1, 1},
        {kStickUpRight, 1, -1},
        {kStickUp | kStickDown, 0, 0},
        {kStickRight, 1, 0},
    };
    for (const Case& c : cases) {
        PadState pad = padStateFromWord(c.word);
        EXPECT_EQ(pad.axisX, c.x) << std::hex << c.word;
        EXPECT_EQ(pad.axisY, c.y) << std::hex << c.word;
    }
    PadState pad = padStateFromWord(kButtonR | kButtonVolumeUp | kButtonA | kStickPress);
    EXPECT_EQ(pad.rotX, 1);
    // Volume Up turns this axis to -1; Volume Down turns it the other way, as PADRZ shows in the
    // pad command test.
    EXPECT_EQ(pad.rotZ, -1);
    EXPECT_EQ(pad.buttons[kPadA], 1);
    EXPECT_EQ(pad.buttons[kPadStickPress], 1);
    EXPECT_EQ(pad.buttons[kPadB], 0);
}

TEST_F(InputTest, DiagonalKeysOfTheStick) {
    hold("UPLEFT");
    EXPECT_EQ(KEYSTATE(200), 1);
    EXPECT_EQ(KEYSTATE(203), 1);
    hold("UPLEFT+UP");
    EXPECT_EQ(KEYSTATE(200), 1);
    EXPECT_EQ(KEYSTATE(203), 0);
    hold("UP+LEFT");
    EXPECT_EQ(KEYSTATE(200), 0);
    EXPECT_EQ(KEYSTATE(203), 0);
}

// The latch remembers the last character handed out, and a call returns text only when the scan
// finds a different one. The scan takes the lowest held code that has a character, so A+B gives
// code 32, a space, and going back to A gives the comma again without A ever being released.
TEST_F(InputTest, TypedCharactersComeOncePerPress) {
    hold("A");
    EXPECT_STREQ(TYPEDCHAR().c_text(), ",");
    EXPECT_STREQ(TYPEDCHAR().c_text(), "");
    EXPECT_STREQ(TYPEDCHAR().c_text(), "");
    hold("-");
    EXPECT_STREQ(TYPEDCHAR().c_text(), "");
    hold("A");
    EXPECT_STREQ(TYPEDCHAR().c_text(), ",") << "a call with A up cleared the latch";

    hold("A+B");
    EXPECT_STREQ(TYPEDCHAR().c_text(), " ") << "code 32 is scanned before code 44";
    EXPECT_STREQ(TYPEDCHAR().c_text(), "");
    hold("A");
    EXPECT_STREQ(TYPEDCHAR().c_text(), ",") << "releasing B while A is held";

    hold("START");
    EXPECT_STREQ(TYPEDCHAR().c_text(), "\n");
    hold("CLICK+L");
    // L is held through code 42, which is below 57 but has no character, so the scan passes it and
    // reaches the 9.
    EXPECT_STREQ(TYPEDCHAR().c_text(), "9");
}

TEST_F(InputTest, ButtonsWithoutCharactersTypeNothing) {
    const char* silent[] = {"X",     "Y",       "L",  "R",        "SELECT",
                            "VOLUP", "VOLDOWN", "UP", "DOWNLEFT", "RIGHT"};
    for (const char* buttons : silent) {
        hold(buttons);
        EXPECT_STREQ(TYPEDCHAR().c_text(), "") << buttons;
    }
    // These ask the character table directly, since no button produces codes 14, 156 or 97.
    EXPECT_EQ(characterOfCode(14), 8);
    EXPECT_EQ(characterOfCode(156), 10);
    EXPECT_EQ(characterOfCode(29), 0);
    EXPECT_EQ(characterOfCode(200), 0);
    EXPECT_EQ(characterOfCode(5), 0);
    EXPECT_EQ(characterOfCode(97), 'a');
}

TEST_F(InputTest, PointerIsClampedIntoTheRequestedScreen) {
    // The starting values of -1 are ones the command must overwrite, so an output left untouched
    // fails.
    double x = -1, y = -1, left = -1, right = -1;
    POINTERSTATE(x, y, left, right);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    MOVEPOINTER(-5, 10000);
    EXPECT_EQ(inputDevice()->pointerX, -5) << "not clamped until asked";
    POINTERSTATE(x, y, left, right);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, runtimeState().screenHeight - 1);
    EXPECT_EQ(inputDevice()->pointerY, runtimeState().screenHeight - 1) << "written back";
    // Fractions are dropped before clamping matters: 3.9 is stored as a row that reads back as 3.
    MOVEPOINTER(700.7, 3.9);
    POINTERSTATE(x, y, left, right);
    EXPECT_EQ(x, runtimeState().screenWidth - 1);
    EXPECT_EQ(y, 3);
    for (int n = -1; n <= 6; ++n) EXPECT_EQ(POINTERAXIS(n), 0) << n;
    SHOWPOINTER(5);
    // Any non-zero argument is stored as 1.
    EXPECT_EQ(inputDevice()->showPointer, 1);
}

TEST_F(InputTest, PadCommandsWorkOnTheWordReadLast) {
    EXPECT_EQ(PADCOUNT(), 1);
    EXPECT_STREQ(PADNAME(0).c_text(), "GP2X");
    EXPECT_STREQ(PADNAME(1).c_text(), "");
    EXPECT_STREQ(PADNAME(-1).c_text(), "");

    hold("DOWNRIGHT+A+R+VOLDOWN");
    EXPECT_EQ(PADX(0), 0) << "no read yet";
    // The pad commands do not read the buttons themselves. This call is made only to refresh the
    // stored word, and its result is ignored.
    KEYSTATE(0);
    // A fully pushed axis is 1 in the pad state and is divided by 32767 here, so it comes out tiny
    // rather than as 1.
    EXPECT_DOUBLE_EQ(PADX(0), 1 / 32767.0);
    EXPECT_DOUBLE_EQ(PADY(0), 1 / 32767.0) << "a diagonal contact alone";
    EXPECT_DOUBLE_EQ(PADRX(0), 1 / 32767.0);
    EXPECT_DOUBLE_EQ(PADRZ(0), 1 / 32767.0);
    EXPECT_EQ(PADZ(0), 0);
    EXPECT_EQ(PADRY(0), 0);
    EXPECT_EQ(PADBUTTON(0, 0), 1);
    EXPECT_EQ(PADBUTTON(0, 7), 1);
    EXPECT_EQ(PADBUTTON(0, 10), 1);
    EXPECT_EQ(PADBUTTON(0, 1), 0);
    EXPECT_EQ(PADBUTTON(0, 31), 0);
    EXPECT_EQ(PADBUTTON(0, 32), 0);
    // Button numbers outside 0 to 31 read as not pressed.
    EXPECT_EQ(PADBUTTON(0, -1), 0);
    EXPECT_EQ(PADHATX(0), 0) << "the hat reads centred";
    EXPECT_EQ(PADHATY(0), 0);
    double x = 9, y = 9, b1 = 9, b2 = 9;
    PADSTATE(x, y, b1, b2);
    // PADSTATE reports 0 for the same push that PADX reports as 1/32767.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(b1, 1);
    EXPECT_EQ(b2, 0);
    PADRUMBLE(0, 1, 1, 1);
}

TEST_F(InputTest, QuitComboHeldNeedsBothVolumeButtons) {
    hold("VOLUP+VOLDOWN");
    // The buttons are read again after each hold, so the check sees the new word rather than the
    // previous one.
    inputDevice()->readButtons();
    EXPECT_TRUE(inputDevice()->quitComboHeld());
    hold("VOLDOWN");
    inputDevice()->readButtons();
    EXPECT_FALSE(inputDevice()->quitComboHeld());
    QUITCOMBO(0);
    EXPECT_FALSE(inputValues().quitComboEnabled);
    QUITCOMBO(2);
    EXPECT_TRUE(inputValues().quitComboEnabled);
}

// The script's tick grows every 1,000 reads, so a wait moves through it.
TEST_F(InputTest, WaitForKeyEndsOnlyOnACharacterButton) {
    // None of the first buttons has a character, so the wait must run on to B at tick 20. The
    // assertion wrapper stops the test if loading fails, because the wait would otherwise start
    // without its script.
    ASSERT_NO_FATAL_FAILURE(runScript("0 X+Y+L+SELECT+UP\n20 B\n"));
    WAITFORKEY();
    EXPECT_GE(vconsole::scriptTick(), 20u);
    EXPECT_EQ(inputValues().typedCharLatch, ' ');
}

TEST_F(InputTest, WaitForClickEndsOnAFreshPressOfA) {
    // B at tick 5 releases A, which makes the A at tick 10 a new press.
    ASSERT_NO_FATAL_FAILURE(runScript("0 A\n5 B\n10 A\n"));
    WAITFORCLICK();
    EXPECT_GE(vconsole::scriptTick(), 10u) << "the A held at the start does not count";
}

// The setting must be in place before open, and it is removed at the end so that later tests find
// their device. The failed open and each of the two reads print one line, and the reads give 0
// although the script holds A.
TEST(InputDeviceMissing, EveryReadFailsAndReportsIt) {
    ::setenv("GP2X_GPIO", "missing", 1);
    hold("A");
    createInputDevice();
    ::testing::internal::CaptureStdout();
    inputDevice()->open();
    const double a = KEYSTATE(30);
    const double b = KEYSTATE(32);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "GPIO OPEN FAIL\nGPIO READ ERROR\nGPIO READ ERROR\n");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    // A failed open leaves a negative descriptor, unlike the 0 of a device that is closed or not
    // yet opened.
    EXPECT_LT(inputDevice()->fd, 0);
    EXPECT_EQ(PADCOUNT(), 1);
    destroyInputDevice();
    EXPECT_EQ(runtimeState().input, nullptr);
    ::unsetenv("GP2X_GPIO");
}

TEST(InputDeviceLifecycle, ConstructOpenCloseFields) {
    createInputDevice();
    // This reference is valid only until destroyInputDevice, so the checks on it come before the
    // release.
    InputDevice& d = *inputDevice();
    EXPECT_EQ(d.padCount, 0);
    EXPECT_EQ(d.fd, 0);
    EXPECT_EQ(d.pointerX, 100);
    EXPECT_EQ(d.pointerIdle, 1);
    d.open();
    EXPECT_EQ(d.padCount, 1);
    EXPECT_GT(d.fd, 0);
    d.close();
    EXPECT_EQ(d.fd, 0);
    EXPECT_EQ(d.showPointer, 1);
    destroyInputDevice();
    destroyInputDevice();  // a second release finds nothing
}

}  // namespace
}  // namespace korvane
