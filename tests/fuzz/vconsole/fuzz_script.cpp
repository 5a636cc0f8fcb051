// The input script's parser over arbitrary text, then the parsed script run tick
// by tick. A parse either fails with "line N: ..." for a line that exists and
// leaves no actions, or gives actions in tick order whose text, written out again,
// parses to the same actions. Running a parsed script (its snapshots left out:
// there is no screen here) holds at every tick the buttons of the last button line
// whose tick has come, read at every tick and again after a reload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/vconsole/script.h"

namespace {

using korvane::vconsole::Script;
using korvane::vconsole::ScriptAction;
using korvane::vconsole::ScriptButton;

constexpr uint32_t kAllButtons = (1u << static_cast<uint32_t>(ScriptButton::Count)) - 1;
// Ticks run through while checking held buttons; later lines are left unreached.
constexpr uint64_t kTicksRun = 3000;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string render(const Script& script) {
    std::string text;
    for (const ScriptAction& a : script.actions) {
        text += std::to_string(a.tick);
        text += ' ';
        if (a.kind == ScriptAction::Kind::Snap) {
            text += "snap " + a.path;
        } else if (a.buttons == 0) {
            text += '-';
        } else {
            bool first = true;
            for (uint32_t b = 0; b < static_cast<uint32_t>(ScriptButton::Count); ++b) {
                if ((a.buttons & (1u << b)) == 0) continue;
                if (!first) text += '+';
                text += korvane::vconsole::scriptButtonName(static_cast<ScriptButton>(b));
                first = false;
            }
        }
        text += '\n';
    }
    return text;
}

bool sameActions(const Script& a, const Script& b) {
    if (a.actions.size() != b.actions.size()) return false;
    for (size_t i = 0; i < a.actions.size(); ++i) {
        const ScriptAction& x = a.actions[i];
        const ScriptAction& y = b.actions[i];
        if (x.tick != y.tick || x.kind != y.kind || x.buttons != y.buttons || x.path != y.path)
            return false;
    }
    return true;
}

// The buttons held at a tick: those of the last button line whose tick is not
// above it, found by binary search (the script has button lines only).
uint32_t heldByScan(const Script& script, uint64_t tick) {
    const auto after =
        std::upper_bound(script.actions.begin(), script.actions.end(), tick,
                         [](uint64_t t, const ScriptAction& a) { return t < a.tick; });
    return after == script.actions.begin() ? 0 : std::prev(after)->buttons;
}

void runAndCheck(const Script& script) {
    using namespace korvane::vconsole;
    loadScript(script);
    if (scriptTick() != 0 || scriptButtonsHeld() != heldByScan(script, 0)) abort();
    const uint64_t last = script.actions.empty() ? 0 : script.actions.back().tick;
    const uint64_t ticks = last + 2 < kTicksRun ? last + 2 : kTicksRun;
    for (uint64_t tick = 1; tick <= ticks; ++tick) {
        scriptOnFlip();
        if (scriptTick() != tick) abort();
        if (scriptButtonsHeld() != heldByScan(script, tick)) abort();
    }
    // A reload starts again from tick 0.
    loadScript(script);
    if (scriptTick() != 0 || scriptButtonsHeld() != heldByScan(script, 0)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvane::vconsole;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t lineCount = 0;
    for (char c : text) lineCount += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lineCount;

    Script script;
    script.actions.resize(3);  // a parse replaces whatever the script held
    std::string error;
    if (!parseScript(text, script, error)) {
        if (!script.actions.empty()) abort();
        if (error.rfind("line ", 0) != 0) abort();
        char* end = nullptr;
        const unsigned long line = std::strtoul(error.c_str() + 5, &end, 10);
        if (line < 1 || line > lineCount || end[0] != ':' || end[1] != ' ') abort();
        return 0;
    }

    uint64_t lastTick = 0;
    int lastLine = 0;
    Script buttonsOnly;
    for (const ScriptAction& a : script.actions) {
        if (a.tick < lastTick || a.line <= lastLine || static_cast<size_t>(a.line) > lineCount)
            abort();
        lastTick = a.tick;
        lastLine = a.line;
        if (a.kind == ScriptAction::Kind::Snap) {
            if (a.path.empty() || isBlank(a.path.front()) || isBlank(a.path.back())) abort();
            if (a.path.find('\n') != std::string::npos) abort();
        } else {
            if ((a.buttons & ~kAllButtons) != 0) abort();
            buttonsOnly.actions.push_back(a);
        }
    }

    Script again;
    std::string againError;
    if (!parseScript(render(script), again, againError)) abort();
    if (!sameActions(script, again)) abort();

    runAndCheck(buttonsOnly);
    return 0;
}
