// The key names of korvane.h: each is down exactly when its button is held, and only then.
#include <gtest/gtest.h>

#include "korvane.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/pad_state.h"

namespace korvane {
namespace {

struct NamedKey {
    const char* name;
    double code;
    uint32_t buttons;  // the button word that holds it down
    uint32_t alsoBy;   // other single contacts that hold it down too (the stick's diagonals)
};

const NamedKey kNamedKeys[] = {
    {"Up", Key::Up, kStickUp, kStickUpLeft | kStickUpRight},
    {"Down", Key::Down, kStickDown, kStickDownLeft | kStickDownRight},
    {"Left", Key::Left, kStickLeft, kStickUpLeft | kStickDownLeft},
    {"Right", Key::Right, kStickRight, kStickUpRight | kStickDownRight},
    {"A", Key::A, kButtonA, 0},
    {"B", Key::B, kButtonB, 0},
    {"X", Key::X, kButtonX, 0},
    {"Y", Key::Y, kButtonY, 0},
    {"L", Key::L, kButtonL, 0},
    {"R", Key::R, kButtonR, 0},
    {"Start", Key::Start, kButtonStart, 0},
    {"Select", Key::Select, kButtonSelect, 0},
    {"StickPress", Key::StickPress, kStickPress, 0},
    {"VolumeUp", Key::VolumeUp, kButtonVolumeUp, 0},
    {"VolumeDown", Key::VolumeDown, kButtonVolumeDown, 0},
    {"VolumeBoth", Key::VolumeBoth, kButtonVolumeUp | kButtonVolumeDown, 0},
};

TEST(KeyNames, EachNameAnswersToItsButtonAlone) {
    for (const NamedKey& key : kNamedKeys) {
        const int code = keyCodeOf(key.code);
        EXPECT_TRUE(keyDown(code, padStateFromWord(key.buttons))) << key.name;
        EXPECT_FALSE(keyDown(code, padStateFromWord(0))) << key.name;
        // Every other single contact leaves it up but a diagonal next to a stick direction
        // (the volume pair needs both).
        for (uint32_t bit = 1; bit < (1u << 19); bit <<= 1) {
            if ((key.buttons & bit) != 0) continue;
            EXPECT_EQ(keyDown(code, padStateFromWord(bit)), (key.alsoBy & bit) != 0)
                << key.name << " with bit " << bit;
        }
    }
}

TEST(KeyNames, ColourHelperPacksRedGreenBlue) {
    static_assert(rgb(255, 0, 0) == 255 && rgb(0, 255, 0) == 65280 && rgb(0, 0, 255) == 16711680);
    EXPECT_EQ(rgb(1, 2, 3), 1 + 2 * 256 + 3 * 65536);
}

}  // namespace
}  // namespace korvane
