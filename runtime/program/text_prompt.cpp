/*
 * Runs a line editor that holds the program until line feed: INPUTTEXT captures the screen, then
 * repeats reading a character, redrawing and PRESENTFRAME, editing the caller's string in place.
 * INPUTNUMBER and FILEPROMPT wrap it with their own starting text. The capture replaces whatever
 * screen slot 3 held and is freed at the end.
 */
#include "runtime/program/text_prompt.h"

#include <cmath>

#include "runtime/core/runtime_state.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/text.h"
#include "runtime/input/input_device.h"
#include "runtime/program/frame_presentation.h"

namespace korvane {

namespace {

// The screen slot that holds the screen under the prompt while it runs.
constexpr int kPromptSlot = 3;
// The cursor changes state after this many frames without a typed character.
constexpr int kBlinkFrames = 20;

void drawBackground() {
    if (OpenGLZazorade* e = runtimeState().engine) drawImage(e->screens[kPromptSlot], 0, 0);
}

}  // namespace

void INPUTTEXT(RString& text, double x, double y) {
    OpenGLZazorade* e = runtimeState().engine;
    InputDevice* device = inputDevice();
    if (e == nullptr || device == nullptr) return;

    freeImage(e->screens[kPromptSlot]);
    captureImage(e->screens[kPromptSlot], 0, 0, kSurfaceWidth, kSurfaceHeight, e->spriteKeyColour);
    drawBackground();
    DRAWTEXT(text, static_cast<float>(x), static_cast<float>(y));
    PRESENTFRAME();

    bool blink = false;
    int idleFrames = 0;
    for (;;) {
        const uint8_t c = device->typedChar();
        if (c == 10) break;
        if (c == 8) {
            if (text.length() > 0) text.truncate_at(static_cast<uint32_t>(text.length() - 1));
        } else if (c != 0) {
            const char typed[2] = {static_cast<char>(c), '\0'};
            text += typed;
        } else if (++idleFrames > kBlinkFrames) {
            // The cursor flips on the 21st idle frame, because the count must exceed 20; a frame
            // with a typed character neither advances nor resets it.
            idleFrames = 0;
            blink = !blink;
        }
        // PRESENTFRAME starts the next frame from the backdrop, so the captured screen is drawn
        // again each time; this also wipes erased characters and the old cursor.
        drawBackground();
        // The cursor goes on a copy, so it never ends up in the caller's text.
        RString shown = text;
        if (blink) shown += "_";
        DRAWTEXT(shown, std::trunc(x), std::trunc(y));
        PRESENTFRAME();
    }

    freeImage(e->screens[kPromptSlot]);
}

void INPUTNUMBER(double& number, double x, double y) {
    RString text;
    INPUTTEXT(text, x, y);
    number = text.to_number();
}

RString FILEPROMPT() {
    RString text = "File:";
    INPUTTEXT(text, 0, 100);
    return text;
}

}  // namespace korvane
