/*
 * Keeps the single InputDevice in the runtime state and turns its button word into pad state,
 * typed characters and the quit check. readButtons refreshes buttonWord, while getPadState and
 * quitComboHeld only decode it, so a caller that needs the present state has to read first.
 */
#include "runtime/input/input_device.h"

#include <cstdio>

#include "platform/seam/buttons.h"
#include "runtime/core/end_path.h"
#include "runtime/core/runtime_state.h"
#include "runtime/input/key_codes.h"

namespace korvane {

InputValues& inputValues() {
    static InputValues values;
    return values;
}

InputDevice* inputDevice() {
    return runtimeState().input;
}

void createInputDevice() {
    RuntimeState& state = runtimeState();
    if (state.input == nullptr) state.input = new InputDevice();
}

void destroyInputDevice() {
    RuntimeState& state = runtimeState();
    if (state.input == nullptr) return;
    state.input->close();
    delete state.input;
    state.input = nullptr;
}

void InputDevice::open() {
    padCount = 1;
    fd = seam::openButtons();
    if (fd < 0) {
        std::puts("GPIO OPEN FAIL");
        std::fflush(stdout);
    }
    buttonWord = 0;
}

void InputDevice::close() {
    showPointer = 1;
    // An fd of 0 stands for closed, so a second close releases nothing.
    if (fd != 0) seam::closeButtons(fd);
    fd = 0;
}

void InputDevice::readButtons() {
    buttonWord = 0;
    // A complete word is 4 bytes; after any other result the word is cleared, so a failed read
    // looks like no button held.
    if (seam::readButtonWord(fd, buttonWord) != 4) {
        buttonWord = 0;
        std::puts("GPIO READ ERROR");
    }
}

PadState InputDevice::getPadState(int pad) const {
    (void)pad;
    return padStateFromWord(buttonWord);
}

RString InputDevice::padName(int index) const {
    if (index >= 0 && index < padCount) return RString("GP2X");
    return RString();
}

uint8_t InputDevice::typedChar() {
    readButtons();
    uint8_t character = 0;
    for (int code = 0; code <= 254; ++code) {
        if (!keyDown(code, buttonWord)) continue;
        character = characterOfCode(code);
        // The lowest held code that has a character wins; held codes without one are passed over.
        if (character != 0) break;
    }
    // L or R acts as shift, turning 'a' into 'A'.
    if (character >= 'a' && character <= 'z' && (buttonWord & (kButtonL | kButtonR)) != 0) {
        character = static_cast<uint8_t>(character - 'a' + 'A');
    }
    uint8_t& latch = inputValues().typedCharLatch;
    if (character == latch) return 0;
    // The latch also takes the 0 of a release, so pressing the same key again counts as new.
    latch = character;
    return character;
}

bool InputDevice::quitComboHeld() const {
    const PadState pad = getPadState(0);
    return pad.buttons[kPadVolumeDown] != 0 && pad.buttons[kPadVolumeUp] != 0;
}

void pollFrameButtons() {
    InputDevice* device = inputDevice();
    if (device == nullptr) return;
    // This read has to come first, as quitComboHeld decodes the stored word.
    device->readButtons();
    device->pointerIdle = 1;
    if (seam::quitRequested()) ENDPROGRAM();
    if (inputValues().quitComboEnabled && device->quitComboHeld()) ENDPROGRAM();
}

}  // namespace korvane
