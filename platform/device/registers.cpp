// The display and blitter registers, mapped from /dev/mem and reached through
// volatile accesses so that every read and write happens, in order. The run
// register is a store like the others: the engine starts itself.
#include "platform/seam/registers.h"
#include "platform/seam/memory.h"

namespace korvane::seam {

namespace {
volatile uint16_t* display = nullptr;
}  // namespace

void* mapDisplayRegisters() {
    void* p = mapPhysical(kDisplayRegistersPhysical, kDisplayRegistersSize);
    display = static_cast<volatile uint16_t*>(p);
    return p;
}

void* mapBlitterRegisters() {
    void* p = mapPhysical(kBlitterRegistersPhysical, kBlitterRegistersSize);
    detail::blitterWindow = static_cast<volatile uint32_t*>(p);
    return p;
}

uint16_t readDisplayRegister(uint32_t offset) {
    return display != nullptr && offset < kDisplayRegistersSize ? display[offset >> 1] : 0;
}

void writeDisplayRegister(uint32_t offset, uint16_t value) {
    if (display != nullptr && offset < kDisplayRegistersSize) display[offset >> 1] = value;
}

void startBlitter(uint32_t value) {
    volatile uint32_t* window = detail::blitterWindow;
    if (window != nullptr) window[kBlitterRunRegister >> 2] = value;
}

}  // namespace korvane::seam
