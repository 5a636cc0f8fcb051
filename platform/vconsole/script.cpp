/*
 * Turns script text into a time-ordered list of actions and plays it back against a tick counter.
 * parseScript fills a Script, loadScript installs it in the one shared Runner, and flips and
 * button reads then move the tick through advanceTick. That refreshes the held buttons first and
 * afterwards runs the snapshots and the quit that are due. Both playback loops stop at the first
 * action in the future, so they rely on the tick order that parseScript enforces. The
 * environment's script is loaded during static initialisation, and an unreadable or malformed one
 * ends the process there.
 */
#include "platform/vconsole/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/fd_io.h"
#include "platform/vconsole/config.h"
#include "platform/vconsole/display.h"
#include "platform/vconsole/screen.h"

namespace korvane::vconsole {

namespace {

// Indexed by ScriptButton, so the order must follow the enum. The assertion below checks only the
// length: two swapped names would still compile and would press the wrong buttons.
constexpr const char* kButtonNames[] = {
    "UP", "UPLEFT", "LEFT", "DOWNLEFT", "DOWN", "DOWNRIGHT", "RIGHT", "UPRIGHT", "START", "SELECT",
    "L",  "R",      "A",    "B",        "X",    "Y",         "VOLUP", "VOLDOWN", "CLICK"};
static_assert(sizeof(kButtonNames) / sizeof(kButtonNames[0]) ==
              static_cast<size_t>(ScriptButton::Count));

constexpr uint64_t kReadsPerTick = 1000;
constexpr off_t kMaxScriptBytes = off_t{16} << 20;

// Playback state shared by all functions here. Two cursors walk the same action list
// independently, because held buttons are already updated when a script is loaded, while snapshots
// and quits wait for scriptRunDueActions.
struct Runner {
    Script script;
    bool active = false;
    bool counting = false;  // the tick counter runs: a script or a recording
    bool drivesButtons = false;
    uint64_t tick = 0;
    uint64_t readsSinceTick = 0;
    size_t nextSnap = 0;    // index into actions: every snap before it is done
    size_t nextButton = 0;  // index into actions: every button line before it applies
    uint32_t held = 0;
    bool quitDue = false;
};

// A function-local static is built on first use. This matters because the script is loaded from a
// namespace-scope initialiser, before main runs.
Runner& runner() {
    static Runner r;
    return r;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// The line without its comment: "#" at the start or after a blank.
std::string stripComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || isBlank(line[i - 1]))) return line.substr(0, i);
    }
    return line;
}

// Converts names joined by "+" to a bit mask: "UP+A" gives bit 0 and bit 12, 0x1001. A trailing
// plus as in "A+" leaves an empty last name and fails. On failure bits may hold the names read so
// far, so callers must drop it.
bool parseButtons(const std::string& text, uint32_t& bits, std::string& what) {
    bits = 0;
    if (text == "-") return true;
    size_t start = 0;
    while (true) {
        const size_t plus = text.find('+', start);
        const std::string name =
            text.substr(start, plus == std::string::npos ? plus : plus - start);
        const uint32_t bit = scriptButtonBitNamed(name);
        bits |= bit;
        if (bit == 0) {
            what = name.empty() ? "empty button name in \"" + text + "\""
                                : "unknown action or button \"" + name + "\"";
            return false;
        }
        if (plus == std::string::npos) return true;
        start = plus + 1;
    }
}

}  // namespace

bool parseSeed(const std::string& text, uint32_t& seed) {
    // At most ten digits are accepted, so strtoull cannot overflow 64 bits and the range test
    // below sees the true value. Leading zeros count towards the ten. Until every test has passed,
    // seed is left untouched.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const uint64_t value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull) return false;
    seed = static_cast<uint32_t>(value);
    return true;
}

namespace {

// Reads a script file whole. Only a regular file of at most kMaxScriptBytes is
// taken: a folder would read as an empty script and a device such as /dev/zero
// without end.
bool readScriptFile(const std::string& path, std::string& text, std::string& error) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the fstat check
    // then turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
    } else if (st.st_size > kMaxScriptBytes) {
        error = "larger than 16 MiB";
    }
    text.clear();
    char buffer[65536];
    while (error.empty()) {
        const std::int64_t n = fdio::readUpTo(fd, buffer, sizeof buffer);
        if (n < 0) error = std::strerror(errno);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Checked again while reading, because the file can grow after fstat reported its size.
        if (text.size() > static_cast<size_t>(kMaxScriptBytes)) error = "larger than 16 MiB";
        if (static_cast<size_t>(n) < sizeof buffer) break;  // the end of the file
    }
    ::close(fd);
    return error.empty();
}

// Reads the script named by GP2X_INPUT before the program starts.
const bool scriptReadAtStart = [] {
    loadScriptFromEnvironment();
    return true;
}();

// The buttons of the last button line whose tick has come.
void updateHeld() {
    // Consumes every action up to the current tick, so of several button lines with the same tick
    // the last one wins. Snaps and quits are stepped over here without being run.
    Runner& r = runner();
    while (r.nextButton < r.script.actions.size() &&
           r.script.actions[r.nextButton].tick <= r.tick) {
        const ScriptAction& a = r.script.actions[r.nextButton++];
        if (a.kind == ScriptAction::Kind::Buttons) r.held = a.buttons;
    }
}

// The order matters: the tick grows first, since updateHeld and scriptRunDueActions both compare
// against it. Clearing the read count means that a flip after 999 reads starts the next thousand
// from zero.
void advanceTick() {
    Runner& r = runner();
    ++r.tick;
    updateHeld();
    r.readsSinceTick = 0;
    scriptRunDueActions();
}

}  // namespace

void loadScriptFromEnvironment() {
    static bool done = false;
    if (done) return;
    // Set before any work, so the file is read at most once even if a later caller asks again.
    done = true;
    const std::string path = setting("INPUT");
    if (path.empty()) return;
    std::string text;
    std::string error;
    if (!readScriptFile(path, text, error)) {
        std::fprintf(stderr, "GP2X_INPUT: cannot read %s: %s\n", path.c_str(), error.c_str());
        std::exit(2);
    }
    Script script;
    if (!parseScript(text, script, error)) {
        std::fprintf(stderr, "GP2X_INPUT: %s: %s\n", path.c_str(), error.c_str());
        std::exit(2);
    }
    loadScript(script);
}

const char* scriptButtonName(ScriptButton b) {
    const auto i = static_cast<size_t>(b);
    return i < static_cast<size_t>(ScriptButton::Count) ? kButtonNames[i] : "";
}

uint32_t scriptButtonBitNamed(const std::string& name) {
    for (size_t b = 0; b < static_cast<size_t>(ScriptButton::Count); ++b) {
        if (name == kButtonNames[b]) return 1u << b;
    }
    return 0;
}

// Names come out in enum order whatever order the script used, so "A+UP" reads back as "UP+A".
// Bits from Count upwards are ignored.
std::string scriptButtonsText(uint32_t bits) {
    std::string text;
    for (size_t b = 0; b < static_cast<size_t>(ScriptButton::Count); ++b) {
        if ((bits & (1u << b)) == 0) continue;
        if (!text.empty()) text += '+';
        text += kButtonNames[b];
    }
    return text.empty() ? "-" : text;
}

bool parseScript(const std::string& text, Script& script, std::string& error) {
    script.actions.clear();
    script.hasSeed = false;
    script.seed = 0;
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    uint64_t lastTick = 0;
    // Captures number by reference, so the message carries the line being parsed. Dropping the
    // actions leaves no half-read script behind.
    const auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        script.actions.clear();
        script.hasSeed = false;
        return false;
    };
    while (std::getline(lines, raw)) {
        ++number;
        const std::string line = trim(stripComment(raw));
        if (line.empty()) continue;
        size_t i = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        if (i == 0) return fail("expected a tick number, got \"" + line + "\"");
        // Eighteen digits stay below 10^18, which fits in 64 bits, so the strtoull below cannot
        // overflow.
        if (i > 18) return fail("tick number too large");
        if (i == line.size() || !isBlank(line[i])) return fail("expected an action after the tick");
        ScriptAction action;
        action.tick = std::strtoull(line.substr(0, i).c_str(), nullptr, 10);
        action.line = number;
        // Equal ticks pass and keep their file order; only a step backwards fails. The playback
        // loops would otherwise hold back an earlier action behind a later one.
        if (action.tick < lastTick) {
            return fail("tick " + std::to_string(action.tick) + " comes after tick " +
                        std::to_string(lastTick));
        }
        const std::string rest = trim(line.substr(i));
        // Needs a blank after the word, so a bare "seed" falls through to the button names and is
        // reported as unknown.
        if (rest.rfind("seed", 0) == 0 && rest.size() > 4 && isBlank(rest[4])) {
            if (action.tick != 0) return fail("a seed line belongs at tick 0");
            if (script.hasSeed) return fail("a second seed line");
            if (!parseSeed(trim(rest.substr(4)), script.seed))
                return fail("seed needs a whole number from 0 to 4294967295");
            // A seed adds no action. Skipping the lastTick update is harmless, because the tick is
            // known to be 0 here.
            script.hasSeed = true;
            continue;
        }
        if (rest == "quit") {
            action.kind = ScriptAction::Kind::Quit;
        } else if (rest == "snap" || rest.rfind("snap", 0) == 0) {
            if (rest.size() > 4 && !isBlank(rest[4])) {
                // a word beginning with "snap" is not the snap action
                std::string what;
                if (!parseButtons(rest, action.buttons, what)) return fail(what);
            } else {
                action.kind = ScriptAction::Kind::Snap;
                // The path may contain blanks, but stripComment has already run: "snap a #1.png"
                // leaves just "a".
                action.path = trim(rest.substr(4));
                if (action.path.empty()) return fail("snap needs a file path");
            }
        } else {
            std::string what;
            if (rest.find_first_of(" \t") != std::string::npos)
                return fail("unexpected text after the buttons in \"" + rest + "\"");
            if (!parseButtons(rest, action.buttons, what)) return fail(what);
        }
        lastTick = action.tick;
        script.actions.push_back(action);
    }
    return true;
}

void loadScript(const Script& script) {
    Runner& r = runner();
    r.script = script;
    r.active = true;
    r.counting = true;
    r.tick = 0;
    r.readsSinceTick = 0;
    r.nextSnap = 0;
    r.nextButton = 0;
    r.held = 0;
    r.quitDue = false;
    // Must follow the resets above, as it reads tick and nextButton. It makes a tick 0 button line
    // hold before the first flip; tick 0 snaps stay pending until scriptRunDueActions is called.
    updateHeld();
    // A "-" line counts as a button line too, so a script can take over the buttons just to keep
    // them released.
    r.drivesButtons = false;
    for (const ScriptAction& a : script.actions)
        if (a.kind == ScriptAction::Kind::Buttons) r.drivesButtons = true;
}

bool scriptActive() {
    return runner().active;
}

bool scriptDrivesButtons() {
    return runner().active && runner().drivesButtons;
}

uint64_t scriptTick() {
    return runner().tick;
}

uint32_t scriptButtonsHeld() {
    return runner().held;
}

bool scriptSeed(uint32_t& seed) {
    const Runner& r = runner();
    if (!r.active || !r.script.hasSeed) return false;
    seed = r.script.seed;
    return true;
}

bool tickCounterRunning() {
    return runner().counting;
}

// Leaves active false and the tick as it is, so scriptRunDueActions still returns at once without
// a loaded script.
void startTickCounter() {
    runner().counting = true;
}

void scriptOnFlip() {
    if (runner().counting) advanceTick();
}

// The read that completes a thousand runs the whole tick, so a snapshot can be written from inside
// a button read.
void scriptOnButtonRead() {
    Runner& r = runner();
    if (!r.counting) return;
    if (++r.readsSinceTick >= kReadsPerTick) advanceTick();
}

void scriptRunDueActions() {
    Runner& r = runner();
    if (!r.active) return;
    while (r.nextSnap < r.script.actions.size() && r.script.actions[r.nextSnap].tick <= r.tick) {
        // The cursor moves on before the action runs, so a snapshot that fails is reported once
        // and not tried again.
        const ScriptAction& a = r.script.actions[r.nextSnap++];
        // Only raises a flag, which stays up until another script is loaded. The loop goes on, so
        // a snap listed after quit at the same tick is still written.
        if (a.kind == ScriptAction::Kind::Quit) r.quitDue = true;
        if (a.kind != ScriptAction::Kind::Snap) continue;
        const uint16_t* pixels = shownPixels();
        if (pixels == nullptr || !writeFramePng(pixels, a.path)) {
            std::fprintf(stderr, "GP2X_INPUT: line %d: cannot write snapshot %s\n", a.line,
                         a.path.c_str());
        }
    }
}

bool scriptQuitDue() {
    return runner().active && runner().quitDue;
}

}  // namespace korvane::vconsole
