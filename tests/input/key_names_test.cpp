// The key names of korvane.h: each is down exactly when its button is held, and only then.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "korvane.h"
#include "platform/vconsole/keyboard.h"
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
        EXPECT_TRUE(keyDown(code, key.buttons)) << key.name;
        EXPECT_FALSE(keyDown(code, 0)) << key.name;
        // Every other single contact leaves it up but a diagonal next to a stick direction
        // (the volume pair needs both).
        for (uint32_t bit = 1; bit < (1u << 19); bit <<= 1) {
            if ((key.buttons & bit) != 0) continue;
            EXPECT_EQ(keyDown(code, bit), (key.alsoBy & bit) != 0)
                << key.name << " with bit " << bit;
        }
    }
}

// A Key line's comment in korvane.h: "(window: KEY [and KEY]; code N answers too)".
struct KeyComment {
    double code = 0;
    std::vector<std::string> windowKeys;
    int alsoCode = 0;  // 0: no second code named
};

std::map<std::string, KeyComment> keyCommentsOfHeader() {
    std::ifstream in(KORVANE_HEADER);
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    const std::regex line(
        R"(static constexpr double (\w+) = (\d+);\s*//[^(\n]*\(window: ([^;)\n]*)(?:; code (\d+) answers too)?\))");
    std::map<std::string, KeyComment> comments;
    for (std::sregex_iterator m(header.begin(), header.end(), line), end; m != end; ++m) {
        KeyComment c;
        c.code = std::stod((*m)[2]);
        std::string keys = (*m)[3];
        for (size_t at; (at = keys.find(" and ")) != std::string::npos; keys.erase(0, at + 5))
            c.windowKeys.push_back(keys.substr(0, at));
        c.windowKeys.push_back(keys);
        if ((*m)[4].matched) c.alsoCode = std::stoi((*m)[4]);
        comments[(*m)[1]] = c;
    }
    return comments;
}

// The button word of the virtual console's window with the named keys held.
uint32_t wordOfWindowKeys(const std::vector<std::string>& names) {
    std::vector<uint8_t> keys(SDLK_LAST, 0);
    for (const std::string& name : names) {
        const SDLKey key = vconsole::windowKeyNamed(name);
        EXPECT_NE(key, SDLK_UNKNOWN) << "no window key is called \"" << name << "\"";
        if (key != SDLK_UNKNOWN) keys[key] = 1;
    }
    return vconsole::keyboardButtonWord(keys.data(), static_cast<int>(keys.size()));
}

TEST(KeyNames, HeaderCommentsNameTheWindowKeysThatPressThem) {
    const std::map<std::string, KeyComment> comments = keyCommentsOfHeader();
    for (const NamedKey& key : kNamedKeys) {
        const auto found = comments.find(key.name);
        ASSERT_TRUE(found != comments.end()) << key.name << " has no \"(window: ...)\" comment";
        const KeyComment& c = found->second;
        EXPECT_EQ(c.code, key.code) << key.name;
        const int code = keyCodeOf(key.code);
        EXPECT_TRUE(keyDown(code, wordOfWindowKeys(c.windowKeys))) << key.name;
        // Of several keys held together, none does it alone.
        if (c.windowKeys.size() > 1) {
            for (const std::string& one : c.windowKeys)
                EXPECT_FALSE(keyDown(code, wordOfWindowKeys({one})))
                    << key.name << " by " << one << " alone";
        }
        if (c.alsoCode != 0) {
            EXPECT_TRUE(keyDown(c.alsoCode, key.buttons)) << key.name << ": code " << c.alsoCode;
            EXPECT_FALSE(keyDown(c.alsoCode, 0)) << key.name;
        }
    }
}

// The window's lettered keys press the console's buttons of the same letter (and Q, W the
// shoulders), each alone; a key the mapping does not bind has no name.
TEST(KeyNames, WindowLettersPressTheButtonsOfTheSameLetter) {
    const struct {
        const char* key;
        uint32_t word;
    } cases[] = {{"A key", kButtonA}, {"B key", kButtonB}, {"X key", kButtonX},
                 {"Y key", kButtonY}, {"Q key", kButtonL}, {"W key", kButtonR}};
    for (const auto& c : cases) EXPECT_EQ(wordOfWindowKeys({c.key}), c.word) << c.key;
    EXPECT_EQ(wordOfWindowKeys({"Up arrow", "Left arrow"}), kStickUpLeft);
    EXPECT_EQ(vconsole::windowKeyNamed("D key"), SDLK_UNKNOWN);
}

TEST(KeyNames, ColourHelperPacksRedGreenBlue) {
    static_assert(rgb(255, 0, 0) == 255 && rgb(0, 255, 0) == 65280 && rgb(0, 0, 255) == 16711680);
    EXPECT_EQ(rgb(1, 2, 3), 1 + 2 * 256 + 3 * 65536);
}

}  // namespace
}  // namespace korvane
