// The register seam of the virtual console: the display controller and the
// blitter, each emulated in its own file (the blitter's run register,
// startBlitter, is defined with the engine in blitter.cpp).
#include "platform/seam/registers.h"

#include "platform/vconsole/blitter.h"
#include "platform/vconsole/display.h"

namespace korvane::seam {

namespace {
bool displayMapped = false;
}  // namespace

void* mapDisplayRegisters() {
    displayMapped = true;
    return vconsole::displayWindow();
}

void* mapBlitterRegisters() {
    uint32_t* window = vconsole::blitterWindow();
    detail::blitterWindow = window;
    return window;
}

uint16_t readDisplayRegister(uint32_t offset) {
    return displayMapped && offset < kDisplayRegistersSize ? vconsole::displayRead(offset) : 0;
}

void writeDisplayRegister(uint32_t offset, uint16_t value) {
    if (displayMapped && offset < kDisplayRegistersSize) vconsole::displayWrite(offset, value);
}

}  // namespace korvane::seam
