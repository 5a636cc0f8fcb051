/*
 * Turns the state of one SDL joystick into a console button word, polled by the caller instead of
 * taken from events. The joystick and its button mapping live in a single static object that is
 * filled once, on the first poll made while a window exists. Each poll then gathers axes, hat and
 * buttons into a plain reading, and a separate step that touches no SDL device converts it, so the
 * conversion works without hardware.
 */
#include "platform/vconsole/gamepad.h"

#include <SDL.h>

#include <cstdio>

#include "platform/vconsole/config.h"
#include "platform/vconsole/screen.h"
#include "platform/vconsole/script.h"

namespace korvane::vconsole {

namespace {

constexpr int kHalfWay = 16384;
constexpr const char* kDefaultMapping = "A,B,X,Y,L,R,SELECT,START,-,CLICK";

struct Gamepad {
    bool looked = false;
    SDL_Joystick* joystick = nullptr;
    GamepadMapping mapping;
};

Gamepad& gamepad() {
    static Gamepad g;
    return g;
}

// Both limits are inclusive: 16383 still counts as centred, 16384 gives 1 and -16384 gives -1.
int direction(int value) {
    return value <= -kHalfWay ? -1 : value >= kHalfWay ? 1 : 0;
}

void open(Gamepad& g) {
    // Set before anything can fail, so a missing pad or a bad GP2X_PAD is not searched for or
    // reported again at each poll.
    g.looked = true;
    std::string error;
    const std::string text = setting("PAD", kDefaultMapping);
    if (!parseGamepadMapping(text, g.mapping, error)) {
        std::fprintf(stderr, "virtual console: GP2X_PAD=%s: %s; using %s\n", text.c_str(),
                     error.c_str(), kDefaultMapping);
        g.mapping = defaultGamepadMapping();
    }
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0 || SDL_NumJoysticks() < 1) return;
    g.joystick = SDL_JoystickOpen(0);
    if (g.joystick == nullptr) return;
    // Read when the buttons are, not through the event queue.
    SDL_JoystickEventState(SDL_IGNORE);
    std::printf("virtual console: gamepad \"%s\" drives the buttons\n", SDL_JoystickName(0));
    std::fflush(stdout);
}

}  // namespace

GamepadMapping defaultGamepadMapping() {
    GamepadMapping mapping;
    std::string error;
    parseGamepadMapping(kDefaultMapping, mapping, error);
    return mapping;
}

bool parseGamepadMapping(const std::string& text, GamepadMapping& mapping, std::string& error) {
    // Filled apart from the caller's mapping, which stays unchanged on failure. Buttons the text
    // does not reach keep 0 and press nothing.
    GamepadMapping parsed;
    size_t start = 0;
    for (int index = 0;; ++index) {
        const size_t comma = text.find(',', start);
        const std::string name =
            text.substr(start, comma == std::string::npos ? comma : comma - start);
        // Must come before the write to bits[index]: a 32nd name has index 31 and fits, a 33rd
        // would land past the array.
        if (index >= kGamepadButtons) {
            error = "more than " + std::to_string(kGamepadButtons) + " buttons";
            return false;
        }
        if (name != "-") {
            parsed.bits[index] = scriptButtonBitNamed(name);
            if (parsed.bits[index] == 0) {
                error = "\"" + name + "\" is not a button name (UP ... CLICK, or - for none)";
                return false;
            }
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    mapping = parsed;
    return true;
}

uint32_t stickContact(int vertical, int horizontal) {
    static const uint32_t contacts[3][3] = {
        {1u << 1, 1u << 0, 1u << 7},  // up-left, up, up-right
        {1u << 2, 0u, 1u << 6},       // left, centre, right
        {1u << 3, 1u << 4, 1u << 5},  // down-left, down, down-right
    };
    // Adding 1 turns -1..1 into an index 0..2, so up-right (-1, 1) reads contacts[0][2], bit 7.
    // Arguments outside -1..1 would read beyond the table.
    return contacts[vertical + 1][horizontal + 1];
}

uint32_t gamepadButtonWord(const GamepadReading& reading, const GamepadMapping& mapping) {
    // Opposite hat bits cancel to 0.
    int vertical = ((reading.hat & SDL_HAT_DOWN) ? 1 : 0) - ((reading.hat & SDL_HAT_UP) ? 1 : 0);
    int horizontal =
        ((reading.hat & SDL_HAT_RIGHT) ? 1 : 0) - ((reading.hat & SDL_HAT_LEFT) ? 1 : 0);
    // The hat when it is pushed, else the axes.
    if (vertical == 0 && horizontal == 0) {
        vertical = direction(reading.axisY);
        horizontal = direction(reading.axisX);
    }
    uint32_t word = stickContact(vertical, horizontal);
    for (int i = 0; i < kGamepadButtons; ++i) {
        if ((reading.buttons & (1u << i)) != 0) word |= mapping.bits[i];
    }
    return word;
}

uint32_t gamepadWord() {
    Gamepad& g = gamepad();
    // Tested before the search, so polls made without a window do not use up the only attempt.
    if (!screenHasWindow()) return 0;
    if (!g.looked) open(g);
    if (g.joystick == nullptr) return 0;
    // Joystick events are ignored, so the state read below could be stale without this call.
    SDL_JoystickUpdate();
    GamepadReading reading;
    if (SDL_JoystickNumAxes(g.joystick) >= 2) {
        reading.axisX = SDL_JoystickGetAxis(g.joystick, 0);
        reading.axisY = SDL_JoystickGetAxis(g.joystick, 1);
    }
    if (SDL_JoystickNumHats(g.joystick) >= 1) reading.hat = SDL_JoystickGetHat(g.joystick, 0);
    const int buttons = SDL_JoystickNumButtons(g.joystick);
    // The second bound keeps the shift inside the 32-bit word; further pad buttons are dropped.
    for (int i = 0; i < buttons && i < kGamepadButtons; ++i) {
        if (SDL_JoystickGetButton(g.joystick, i) != 0) reading.buttons |= 1u << i;
    }
    return gamepadButtonWord(reading, g.mapping);
}

}  // namespace korvane::vconsole
