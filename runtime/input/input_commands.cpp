/*
 * Answers the key, pointer and pad commands from one shared InputDevice. Key commands and waits
 * read the buttons afresh, while pad commands decode the word read last, so the pad changes for a
 * program only after another call, such as pollFrameButtons, has read the device. The pointer
 * position is kept in the device: MOVEPOINTER stores it and POINTERSTATE clamps it. Both waits
 * idle in pollAnyInput, which also lets the quit combination end the program, and they return at
 * once when there is no device.
 */
#include "runtime/input/input_commands.h"
#include "runtime/core/numeric_convert.h"

#include <time.h>

#include <cmath>

#include "runtime/core/runtime_state.h"
#include "runtime/graphics/engine.h"
#include "runtime/input/input_device.h"
#include "runtime/input/key_codes.h"

namespace korvane {

namespace {

// The pad state of the word read last (the pad commands do not read the device).
PadState lastPad() {
    // Without a device a default PadState stands in, so the pad commands need no null test of
    // their own.
    InputDevice* device = inputDevice();
    return device != nullptr ? device->getPadState(0) : PadState{};
}

// Dividing by 32767 makes full positive deflection exactly 1; a raw -32768 would fall just below
// -1 and is cut to -1.
double scaledAxis(int32_t raw) {
    double value = raw / 32767.0;
    if (value > 1) return 1;
    if (value < -1) return -1;
    return value;
}

// The requested screen size, which the pointer is kept inside.
void screenSize(int32_t& width, int32_t& height) {
    if (OpenGLZazorade* e = runtimeState().engine) {
        width = e->requestedWidth;
        height = e->requestedHeight;
    } else {
        width = runtimeState().screenWidth;
        height = runtimeState().screenHeight;
    }
}

// POINTERSTATE's clamping, written back into the device.
void clampPointer(InputDevice& device) {
    int32_t width = 0, height = 0;
    screenSize(width, height);
    // The lower bound is applied last: with a width of 0 the first test gives -1 and the later one
    // brings it back to 0.
    if (device.pointerX >= width) device.pointerX = width - 1;
    if (device.pointerY >= height) device.pointerY = height - 1;
    if (device.pointerX < 0) device.pointerX = 0;
    if (device.pointerY < 0) device.pointerY = 0;
}

void sleepFiveMilliseconds() {
    struct timespec pause = {0, 5000000};
    ::nanosleep(&pause, nullptr);
}

// The click of this console: the pointer's left button (never reported here) or A.
bool clickHeld(InputDevice& device) {
    if (device.getPointerState().left != 0) return true;
    // The A button is tested on a fresh word, so the loops in WAITFORCLICK notice its press and
    // release.
    device.readButtons();
    return (device.buttonWord & kButtonA) != 0;
}

}  // namespace

// Returns early on a key, a pointer change or pad activity, otherwise after eight passes with 5 ms
// of sleep each, about 40 ms. It does not say which happened, so callers test their own condition
// again.
void pollAnyInput() {
    InputDevice* device = inputDevice();
    if (device == nullptr) return;
    InputValues& values = inputValues();
    for (int pass = 0; pass < 8; ++pass) {
        pollFrameButtons();  // ends the program when the quit combination is held

        for (int code = 0; code <= 254; ++code) {
            // Reading again for each code lets a press that comes during the scan still be seen by
            // the codes that are left.
            device->readButtons();
            if (keyDown(code, device->buttonWord)) return;
        }

        double x = 0, y = 0, left = 0, right = 0;
        POINTERSTATE(x, y, left, right);
        // Only a change since the last stored values counts, so a resting pointer does not end the
        // wait. Storing them here makes the same change count once.
        if (x != values.lastPointerX || y != values.lastPointerY ||
            left != values.lastPointerLeft || right != values.lastPointerRight) {
            values.lastPointerX = x;
            values.lastPointerY = y;
            values.lastPointerLeft = left;
            values.lastPointerRight = right;
            return;
        }

        for (int pad = device->padCountValue() - 1; pad >= 0; --pad) {
            const PadState state = device->getPadState(pad);
            for (uint8_t button : state.buttons) {
                if (button != 0) return;
            }
            // The 0.1 threshold hides the tiny values the stick gives; a raw value has to reach
            // 3277 to count.
            if (std::fabs(scaledAxis(state.axisX)) > 0.1 ||
                std::fabs(scaledAxis(state.axisY)) > 0.1 ||
                std::fabs(scaledAxis(state.axisZ)) > 0.1) {
                return;
            }
            // Zero is a direction here (up), not the centre. Only the four straight directions
            // count; a value between them, such as 4500, does not.
            const uint32_t hat = state.hats[0];
            if (hat == 0 || hat == 9000 || hat == 18000 || hat == 27000) return;
        }

        sleepFiveMilliseconds();
    }
}

double KEYSTATE(double code) {
    InputDevice* device = inputDevice();
    if (device == nullptr) return 0;
    device->readButtons();
    return keyDown(keyCodeOf(code), device->buttonWord) ? 1 : 0;
}

// A held key gives its character once, then the empty text, because typedChar filters repeats
// through its latch.
RString TYPEDCHAR() {
    InputDevice* device = inputDevice();
    if (device == nullptr) return RString();
    const uint8_t c = device->typedChar();
    if (c == 0) return RString();
    const char text[2] = {static_cast<char>(c), '\0'};
    return RString(text);
}

void WAITFORKEY() {
    InputDevice* device = inputDevice();
    if (device == nullptr) return;
    while (device->typedChar() == 0) pollAnyInput();
    // Stops as soon as typedChar repeats the latched character or finds none, so it can end while
    // the key is still down.
    while (device->typedChar() != 0) {
    }
}

void WAITFORCLICK() {
    InputDevice* device = inputDevice();
    if (device == nullptr) return;
    // A click still held from before does not count: wait for its release first.
    while (clickHeld(*device)) pollAnyInput();
    // Polling comes before the test, so the quit combination is checked at least once even when
    // the click is already there.
    for (;;) {
        pollAnyInput();
        if (clickHeld(*device)) return;
    }
}

void QUITCOMBO(double flag) {
    inputValues().quitComboEnabled = flag != 0;
}

void POINTERSTATE(double& x, double& y, double& left, double& right) {
    InputDevice* device = inputDevice();
    if (device == nullptr) {
        x = y = left = right = 0;
        return;
    }
    // The clamped position is stored, not just returned: on a screen 320 wide, an x of 5000
    // becomes 319 and stays so.
    clampPointer(*device);
    const PointerState pointer = device->getPointerState();
    x = device->pointerX;
    y = device->pointerY;
    left = pointer.left != 0 ? 1 : 0;
    right = pointer.right != 0 ? 1 : 0;
}

double POINTERAXIS(double n) {
    InputDevice* device = inputDevice();
    if (device == nullptr) return 0;
    const PointerState pointer = device->getPointerState();
    switch (toInt32(n)) {
        case 0:
            return pointer.motionX;
        case 1:
            return pointer.motionY;
        case 2:
            return pointer.motionWheel;
        case 3:
            return pointer.left != 0 ? 1 : 0;
        case 4:
            return pointer.right != 0 ? 1 : 0;
        case 5:
            return pointer.middle != 0 ? 1 : 0;
        default:
            return 0;
    }
}

void MOVEPOINTER(double x, double y) {
    InputDevice* device = inputDevice();
    if (device == nullptr) return;
    // Stored without clamping; pollAnyInput also brings it into range, since it calls
    // POINTERSTATE.
    device->pointerX = toInt32(x);
    device->pointerY = toInt32(y);
}

void SHOWPOINTER(double flag) {
    if (InputDevice* device = inputDevice()) device->showPointer = flag != 0 ? 1 : 0;
}

double PADX(double) {
    return scaledAxis(lastPad().axisX);
}
double PADY(double) {
    return scaledAxis(lastPad().axisY);
}
double PADZ(double) {
    return scaledAxis(lastPad().axisZ);
}
double PADRX(double) {
    return scaledAxis(lastPad().rotX);
}
double PADRY(double) {
    return scaledAxis(lastPad().rotY);
}
double PADRZ(double) {
    return scaledAxis(lastPad().rotZ);
}

double PADBUTTON(double, double n) {
    const int32_t index = toInt32(n);
    // An index outside 0 to 31 reads as not pressed instead of reaching beyond the button array.
    if (index < 0 || index >= 32) return 0;
    return lastPad().buttons[index];
}

// Exact matches only: a diagonal such as 4500 gives 0 here and in PADHATY.
double PADHATX(double) {
    const uint32_t hat = lastPad().hats[0];
    if (hat == 9000) return 1;
    if (hat == 27000) return -1;
    return 0;
}

double PADHATY(double) {
    const uint32_t hat = lastPad().hats[0];
    if (hat == 0) return -1;
    if (hat == 18000) return 1;
    return 0;
}

void PADSTATE(double& x, double& y, double& b1, double& b2) {
    const PadState pad = lastPad();
    // Truncation toward zero leaves -1, 0 or 1 for 16-bit values: 29999 gives 0, 30000 and 32767
    // give 1.
    x = std::trunc(pad.axisX / 30000.0);
    y = std::trunc(pad.axisY / 30000.0);
    b1 = pad.buttons[kPadA];
    b2 = pad.buttons[kPadB];
}

double PADCOUNT() {
    InputDevice* device = inputDevice();
    return device != nullptr ? device->padCountValue() : 0;
}

RString PADNAME(double index) {
    InputDevice* device = inputDevice();
    return device != nullptr ? device->padName(toInt32(index)) : RString();
}

void PADRUMBLE(double, double, double, double) {}  // the console has no rumble

}  // namespace korvane
