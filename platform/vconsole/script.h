// Scripted runs: GP2X_INPUT=FILE names a script that drives the virtual console
// for tests and demos. Each line is "TICK ACTION":
//   TICK      a non-negative decimal tick number; lines are in tick order
//   snap PATH when the tick counter reaches TICK, the frame being shown is written
//             to PATH as a PNG
//   BUTTONS   "-" (nothing held) or button names joined by "+", held from TICK on
//             until the next button line
//   quit      when the tick counter reaches TICK, the program is asked to end: it
//             ends at its next frame, the way the quit combination ends it
//   seed N    (tick 0 only) the program's random seed, 0 to 4294967295; GP2X_SEED
//             overrides it. Without either a script run's seed is 1 (run_clock.cpp)
// "#" at the start of a line or after a blank starts a comment; blank lines are
// skipped. The tick counter starts at 0 and grows by one at every flip, and by one
// after every 1,000 button reads since the last tick (a program that polls the
// buttons without presenting still moves on).
//
// The script is read before the program starts; a malformed line is reported with
// its line number and the run stops with status 2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::vconsole {

// Buttons a script can hold, one bit each (1u << button).
enum class ScriptButton : uint32_t {
    Up,
    UpLeft,
    Left,
    DownLeft,
    Down,
    DownRight,
    Right,
    UpRight,
    Start,
    Select,
    L,
    R,
    A,
    B,
    X,
    Y,
    VolUp,
    VolDown,
    Click,
    Count
};

inline constexpr uint32_t scriptButtonBit(ScriptButton b) {
    return 1u << static_cast<uint32_t>(b);
}

// The script's name of a button ("UPLEFT", "VOLDOWN", ...).
const char* scriptButtonName(ScriptButton b);

// The bit of the button the script calls name; 0 when no button has that name.
uint32_t scriptButtonBitNamed(const std::string& name);

// A button word as a button line writes it: "-" when none is held, else the names
// joined by "+".
std::string scriptButtonsText(uint32_t bits);

struct ScriptAction {
    enum class Kind { Snap, Buttons, Quit };
    uint64_t tick = 0;
    Kind kind = Kind::Buttons;
    uint32_t buttons = 0;  // Buttons: bits of ScriptButton
    std::string path;      // Snap: where the PNG goes
    int line = 0;          // line number in the file, from 1
};

struct Script {
    std::vector<ScriptAction> actions;
    bool hasSeed = false;  // a seed line was read
    uint32_t seed = 0;
};

// Reads a seed as a seed line or GP2X_SEED writes it: decimal, 0 to 4294967295.
bool parseSeed(const std::string& text, uint32_t& seed);

// Parses script text. On failure returns false with error = "line N: what".
bool parseScript(const std::string& text, Script& script, std::string& error);

// Reads the script named by GP2X_INPUT, once (a malformed one ends the run with
// status 2). Runs before the program starts; later calls do nothing.
void loadScriptFromEnvironment();

// Replaces the running script (tests; the program's script comes from GP2X_INPUT)
// and sets the tick counter to 0.
void loadScript(const Script& script);

// True when a script is running.
bool scriptActive();
// True when the running script has at least one button line: it, not the
// keyboard, then drives the buttons.
bool scriptDrivesButtons();
// The tick counter.
uint64_t scriptTick();
// Buttons held at the current tick (bits of ScriptButton): the last button line
// whose tick is not above the counter; none before the first.
uint32_t scriptButtonsHeld();

// True with the running script's seed line's seed.
bool scriptSeed(uint32_t& seed);

// Starts the tick counter without a script (a recording counts ticks as a replay
// of it will).
void startTickCounter();

// True once the tick counter runs (a script or a recording).
bool tickCounterRunning();

// Tick sources: every flip; every 1,000th button read since the last tick.
void scriptOnFlip();
void scriptOnButtonRead();

// Runs the snapshots and the quit that are due (tick reached and not yet done).
void scriptRunDueActions();

// True once a quit line's tick has come.
bool scriptQuitDue();

}  // namespace korvane::vconsole
