// The virtual console's buttons. The button word comes from the running script
// when it has button lines (GP2X_INPUT), otherwise from the window's keyboard and
// a gamepad (keyboard.h, gamepad.h).
// GP2X_RECORD records whatever drives them (recorder.h).
// GP2X_GPIO=missing makes the button device absent: opening it fails and every
// read fails, as on a console without the GPIO driver.
//
// A program that polls the buttons without presenting frames would spin a PC core,
// so after many reads with no flip a read sleeps a millisecond now and then.
#include "platform/seam/buttons.h"

#include <time.h>

#include "platform/vconsole/config.h"
#include "platform/vconsole/display.h"
#include "platform/vconsole/gamepad.h"
#include "platform/vconsole/keyboard.h"
#include "platform/vconsole/recorder.h"
#include "platform/vconsole/screen.h"
#include "platform/vconsole/script.h"

// The emulation lives in namespace vconsole, as the display's and the blitter's do (the
// console's own read is one system call); the seam's functions forward to it.
namespace korvane::vconsole {

namespace {

// The handle of the one emulated button device (never a real file).
constexpr int kButtonHandle = 0x4750;

// Reads allowed between two flips before reads start to sleep: many frames' worth
// of full key scans, so a program that presents frames never sleeps here.
constexpr uint64_t kFreeReadsWithoutFlip = 16 * 256;
// Once past that, every this many reads sleep one millisecond.
constexpr uint64_t kReadsPerSleep = 256;
// The window's events are handled at most this often from inside reads.
constexpr int64_t kPumpIntervalNs = 4000000;

struct ButtonsState {
    bool open = false;
    uint64_t flipsSeen = 0;
    uint64_t readsSinceFlip = 0;
    int64_t lastPumpNs = -kPumpIntervalNs;
    // The keyboard's word, worked out again only after the window's events were
    // handled (the key state changes nowhere else).
    uint64_t keyboardPumps = ~uint64_t{0};
    uint32_t keyboardBits = 0;
};

ButtonsState& buttonsState() {
    static ButtonsState s;
    return s;
}

int64_t coarseNowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Sleeps a millisecond now and then while the program reads without presenting.
void throttle(ButtonsState& s) {
    const uint64_t flips = framesShown();
    if (flips != s.flipsSeen) {
        s.flipsSeen = flips;
        s.readsSinceFlip = 0;
        return;
    }
    ++s.readsSinceFlip;
    if (s.readsSinceFlip > kFreeReadsWithoutFlip && s.readsSinceFlip % kReadsPerSleep == 0) {
        timespec pause = {0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

// Kept out of line: the counts on the console's processor leave the emulation out by
// its name.
[[gnu::noinline]] long readEmulatedButtons(int handle, uint32_t& word) {
    ButtonsState& s = buttonsState();
    if (handle != kButtonHandle || !s.open) return -1;
    throttle(s);
    vconsole::scriptOnButtonRead();
    if (vconsole::scriptDrivesButtons()) {
        // The script's button bits are the word's bits (CLICK is the stick pressed in).
        word = vconsole::recordButtonRead(vconsole::scriptButtonsHeld());
        return 4;
    }
    const int64_t now = coarseNowNs();
    if (now - s.lastPumpNs >= kPumpIntervalNs) {
        s.lastPumpNs = now;
        vconsole::pumpWindowEvents();
    }
    const uint64_t pumps = vconsole::windowEventPumps();
    if (pumps != s.keyboardPumps) {
        s.keyboardPumps = pumps;
        int count = 0;
        const uint8_t* keys = vconsole::keyboardState(&count);
        s.keyboardBits = vconsole::keyboardButtonWord(keys, count) | vconsole::gamepadWord();
    }
    word = vconsole::recordButtonRead(s.keyboardBits);
    return 4;
}

}  // namespace
}  // namespace korvane::vconsole

namespace korvane::seam {

using vconsole::buttonsState;
using vconsole::kButtonHandle;

long readButtonWord(int handle, uint32_t& word) {
    return vconsole::readEmulatedButtons(handle, word);
}

int openButtons() {
    if (vconsole::settingIsOn("GPIO", "missing")) return -1;
    buttonsState().open = true;
    return kButtonHandle;
}

void closeButtons(int handle) {
    if (handle != kButtonHandle) return;
    buttonsState().open = false;
    // The buttons close as the program ends.
    vconsole::finishRecording();
}

bool quitRequested() {
    return vconsole::scriptQuitDue();
}

}  // namespace korvane::seam
