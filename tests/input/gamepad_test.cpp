// A gamepad's state as the console's button word: the stick from the hat or the
// axes, the buttons through the mapping GP2X_PAD names.
#include "platform/vconsole/gamepad.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/vconsole/script.h"

namespace korvane::vconsole {
namespace {

// Readings are filled in by hand and turned into button words by gamepadButtonWord, so no gamepad
// has to be connected. The stick part of a word comes from the hat or the axes, the rest from the
// mapping, which is either the default or parsed from text. Expected words are put together from
// the script's button bits.
uint32_t bit(ScriptButton b) {
    return scriptButtonBit(b);
}

TEST(Gamepad, StickComesFromTheHatOrBeyondHalfWayOnTheAxes) {
    const GamepadMapping none;
    struct Case {
        int x, y;
        uint8_t hat;
        uint32_t word;
    };
    // Diagonals are buttons of their own, not two directions combined. An axis counts from
    // half-way on, so -16384 is Up while -16000 is still centred.
    const Case cases[] = {
        {0, 0, 0, 0},
        {0, 0, 1, bit(ScriptButton::Up)},
        {0, 0, 1 | 8, bit(ScriptButton::UpLeft)},
        {0, 0, 4 | 2, bit(ScriptButton::DownRight)},
        {-32768, 0, 0, bit(ScriptButton::Left)},
        {32767, 32767, 0, bit(ScriptButton::DownRight)},
        {-16000, 20000, 0, bit(ScriptButton::Down)},  // x short of half-way
        {0, -16384, 0, bit(ScriptButton::Up)},
        {32767, 0, 1, bit(ScriptButton::Up)},  // a pushed hat wins over the axes
    };
    for (const Case& c : cases) {
        GamepadReading reading;
        reading.axisX = c.x;
        reading.axisY = c.y;
        reading.hat = c.hat;
        // The unary plus prints the hat as a number; a plain uint8_t would come out as a
        // character.
        EXPECT_EQ(gamepadButtonWord(reading, none), c.word)
            << c.x << "," << c.y << " hat " << +c.hat;
    }
}

TEST(Gamepad, ButtonsFollowTheMapping) {
    GamepadReading reading;
    // Four buttons are pressed but only three bits are expected, so the default mapping does not
    // give each of them a bit of its own.
    reading.buttons = (1u << 0) | (1u << 7) | (1u << 8) | (1u << 9);
    EXPECT_EQ(gamepadButtonWord(reading, defaultGamepadMapping()),
              bit(ScriptButton::A) | bit(ScriptButton::Start) | bit(ScriptButton::Click));

    GamepadMapping mapping;
    std::string error;
    ASSERT_TRUE(parseGamepadMapping("B,-,VOLUP,VOLDOWN", mapping, error)) << error;
    // Presses the first four buttons; the second is mapped to "-" and adds nothing to the word.
    reading.buttons = 0xF;
    EXPECT_EQ(gamepadButtonWord(reading, mapping),
              bit(ScriptButton::B) | bit(ScriptButton::VolUp) | bit(ScriptButton::VolDown));
}

TEST(Gamepad, BadMappingsAreRefusedWhole) {
    for (const char* text : {"A,B,Q", "A,,B", "", "a"}) {
        // Starting from the default gives the mapping a known first button, A, which must still be
        // there after the refusal.
        GamepadMapping mapping = defaultGamepadMapping();
        std::string error;
        EXPECT_FALSE(parseGamepadMapping(text, mapping, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(mapping.bits[0], bit(ScriptButton::A)) << "changed by " << text;
    }
    // Makes kGamepadButtons + 1 entries, each valid by itself, so only their number can be the
    // reason for the refusal.
    std::string tooMany = "A";
    for (int i = 0; i < kGamepadButtons; ++i) tooMany += ",-";
    GamepadMapping mapping;
    std::string error;
    EXPECT_FALSE(parseGamepadMapping(tooMany, mapping, error));
}

}  // namespace
}  // namespace korvane::vconsole
