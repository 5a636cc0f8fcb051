// InputDevice: the console's buttons, read as one 32-bit word per read, and the
// desktop-style input served from them (keys, typed characters, a pointer, one pad).
#pragma once

#include <cstdint>

#include "runtime/core/rstring.h"
#include "runtime/input/pad_state.h"

namespace korvane {

class InputDevice {
  public:
    InputDevice() = default;  // no device access until open
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // One pad from now on; opens the button device ("GPIO OPEN FAIL" when it cannot).
    void open();
    // Closes the button device if it is open.
    void close();
    // Clears the button word, then reads it ("GPIO READ ERROR" unless 4 bytes came).
    void readButtons();

    PadState getPadState(int pad) const;  // from the word read last; the pad is ignored
    PointerState getPointerState() const { return PointerState{}; }
    int32_t padCountValue() const { return padCount; }
    RString padName(int index) const;
    // The next typed character, or 0; a held button types once (see typedCharLatch).
    uint8_t typedChar();
    // Volume Up and Volume Down both down in the word read last.
    bool quitComboHeld() const;

    int32_t pointerX = 100;
    int32_t pointerY = 100;
    uint32_t buttonWord = 0;
    int32_t fd = 0;  // 0 before open and after close; negative when open failed
    uint8_t showPointer = 0;
    int32_t padCount = 0;
    uint8_t pointerIdle = 1;
    int16_t storedMotionX = 0;
    int16_t storedMotionY = 0;
    int16_t storedMotionWheel = 0;
};

// Input values that live outside the device object.
struct InputValues {
    bool quitComboEnabled = true;  // QUITCOMBO
    uint8_t typedCharLatch = 0;    // the last character typedChar gave
    // The pointer as pollAnyInput saw it last.
    double lastPointerX = 0;
    double lastPointerY = 0;
    double lastPointerLeft = 0;
    double lastPointerRight = 0;
};

InputValues& inputValues();

// The input device of the runtime, or null outside start-up and shut-down.
InputDevice* inputDevice();

// Start-up: creates the input device (no device access). Shut-down: closes and
// destroys it; safe to call again.
void createInputDevice();
void destroyInputDevice();

// The frame poll: reads the buttons once and ends the program through ENDPROGRAM
// when the quit combination is held and switched on.
void pollFrameButtons();

// Waits up to 8 x 5 ms for any input; ends the program on the quit combination.
void pollAnyInput();

}  // namespace korvane
