// Test helpers: the emulated display hardware brought up without the engine, and
// pixel access to the frame buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/seam/memory.h"
#include "platform/seam/registers.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/upper_memory.h"
#include "runtime/graphics/video.h"

namespace korvane::testing {

// Fresh upper memory (empty page table), both register windows mapped, both frame
// buffers mapped, the back buffer at its start-up physical address.
inline void startHardware() {
    closeUpperMemory();
    initUpperMemory();
    seam::mapDisplayRegisters();
    seam::mapBlitterRegisters();
    ScreenSurface& surface = screenSurface();
    surface.frontPixels =
        static_cast<uint16_t*>(seam::mapPhysical(kFrontBufferPhysical, kFrameBufferBytes));
    surface.backPixels =
        static_cast<uint16_t*>(seam::mapPhysical(kBackBufferPhysical, kFrameBufferBytes));
    DisplayHardware& hw = displayHardware();
    hw.frontPhysical = kFrontBufferPhysical;
    hw.backPhysical = kBackBufferPhysical;
}

inline uint16_t& pixelAt(uint16_t* buffer, int x, int y) {
    return buffer[y * kSurfaceWidth + x];
}

inline std::vector<uint16_t> snapshot(const uint16_t* buffer) {
    return std::vector<uint16_t>(buffer, buffer + kSurfaceWidth * kSurfaceHeight);
}

inline void fillBuffer(uint16_t* buffer, uint16_t value) {
    for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i) buffer[i] = value;
}

}  // namespace korvane::testing
