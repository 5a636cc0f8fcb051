/*
 * Turns an array of key states into one button word and finds a key by its name, both from a
 * single table, so a new binding reaches both. The arrows have no bit there: their states become
 * two signed axes, which stickContact turns into the stick's part of the word. Nothing is kept
 * between calls.
 */
#include "platform/vconsole/keyboard.h"

#include "platform/vconsole/gamepad.h"

namespace korvane::vconsole {

namespace {

struct Binding {
    SDLKey key;
    uint32_t bit;  // 0 for an arrow: the four arrows make the stick's contact together
    const char* name;
};

constexpr Binding kBindings[] = {
    {SDLK_UP, 0, "Up arrow"},
    {SDLK_DOWN, 0, "Down arrow"},
    {SDLK_LEFT, 0, "Left arrow"},
    {SDLK_RIGHT, 0, "Right arrow"},
    {SDLK_RETURN, 1u << 8, "Enter"},
    {SDLK_KP_ENTER, 1u << 8, "keypad Enter"},
    {SDLK_TAB, 1u << 9, "Tab"},
    {SDLK_q, 1u << 10, "Q key"},
    {SDLK_w, 1u << 11, "W key"},
    {SDLK_a, 1u << 12, "A key"},
    {SDLK_b, 1u << 13, "B key"},
    {SDLK_x, 1u << 14, "X key"},
    {SDLK_y, 1u << 15, "Y key"},
    {SDLK_PLUS, 1u << 16, "+ key"},
    {SDLK_KP_PLUS, 1u << 16, "keypad +"},
    {SDLK_EQUALS, 1u << 16, "= key"},
    {SDLK_MINUS, 1u << 17, "- key"},
    {SDLK_KP_MINUS, 1u << 17, "keypad -"},
    {SDLK_SPACE, 1u << 18, "Space"},
};

// A key code at or past count reads as released, which keeps the lookup inside a short array.
bool held(const uint8_t* keys, int count, SDLKey key) {
    return static_cast<int>(key) < count && keys[key] != 0;
}

}  // namespace

uint32_t keyboardButtonWord(const uint8_t* keys, int count) {
    if (keys == nullptr || count <= 0) return 0;
    // Opposite arrows cancel: Up and Down together give 1 - 1 = 0, the same as neither.
    const int vertical =
        (held(keys, count, SDLK_DOWN) ? 1 : 0) - (held(keys, count, SDLK_UP) ? 1 : 0);
    const int horizontal =
        (held(keys, count, SDLK_RIGHT) ? 1 : 0) - (held(keys, count, SDLK_LEFT) ? 1 : 0);
    uint32_t word = stickContact(vertical, horizontal);
    for (const Binding& b : kBindings) {
        // Keys sharing a bit act as one button: with Enter and keypad Enter both down, releasing
        // one leaves bit 8 set.
        if (held(keys, count, b.key)) word |= b.bit;
    }
    return word;
}

SDLKey windowKeyNamed(const std::string& name) {
    for (const Binding& b : kBindings) {
        if (name == b.name) return b.key;
    }
    return SDLK_UNKNOWN;
}

}  // namespace korvane::vconsole
