// Screen slots and the backdrop commands.
#include "runtime/graphics/screen_slots.h"

#include "runtime/files/resources.h"
#include "runtime/graphics/blitter.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/image.h"

namespace korvane {

bool OpenGLZazorade::loadScreenSlot(int32_t n, const char* path) {
    if (n < 0 || n >= kScreenSlots) return false;
    // The old picture is freed before the new one is decoded, so a failed load leaves the slot
    // empty instead of keeping the previous picture.
    freeImage(screens[n]);
    RgbaBitmap bitmap;
    if (!decodeImageFile(bitmap, path, kNoColourKey) || bitmap.width == 0 || bitmap.height == 0)
        return false;
    buildImage(screens[n], bitmap, 0);
    return screens[n].pixels != nullptr;
}

void OpenGLZazorade::drawScreenSlot(int32_t n) {
    if (n >= 0 && n < kScreenSlots) drawImage(screens[n], 0, 0);
}

void LOADBACKDROP(const RString& name) {
    OpenGLZazorade* e = engine();
    if (e == nullptr) return;
    RString path;
    if (resolve_resource(name, path) && e->loadScreenSlot(0, path.c_text())) {
        // present copies the backdrop into the next back buffer only after its flip, so without
        // this draw the frame in progress would not show it.
        e->drawScreenSlot(0);
        return;
    }
    CLEARBACKDROP();
}

void CAPTUREBACKDROP() {
    if (OpenGLZazorade* e = engine())
        captureImage(e->screens[0], 0, 0, kSurfaceWidth, kSurfaceHeight, e->spriteKeyColour);
}

void CLEARBACKDROP() {
    OpenGLZazorade* e = engine();
    if (e != nullptr) freeImage(e->screens[0]);
    // The current back buffer may already hold the old backdrop; freeing the slot alone would
    // change only later frames.
    blitClearBack();
}

}  // namespace korvane
