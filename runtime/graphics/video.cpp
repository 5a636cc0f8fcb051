// The display: screen set-up, the buffer flip and the clean-up at exit.
#include "runtime/graphics/video.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/seam/memory.h"
#include "platform/seam/registers.h"
#include "runtime/graphics/blend.h"
#include "runtime/graphics/blitter.h"
#include "runtime/graphics/gl_drawing.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/upper_memory.h"

namespace korvane {

namespace {

using namespace display_reg;

uint16_t readReg(uint32_t offset) {
    return seam::readDisplayRegister(offset);
}
void writeReg(uint32_t offset, uint16_t value) {
    seam::writeDisplayRegister(offset, value);
}

void cleanUpAtExit() {
    cleanUpDisplay();
}

void fail(const char* what) {
    std::fprintf(stderr, "video start-up: %s\n", what);
    std::exit(1);
}

}  // namespace

ScreenSurface& surfaceWithoutSettling() {
    static ScreenSurface surface;
    return surface;
}

ScreenSurface& screenSurface() {
    settleGlDrawing();
    return surfaceWithoutSettling();
}

DisplayHardware& displayHardware() {
    static DisplayHardware hardware;
    return hardware;
}

void pointDisplayAt(uint32_t physical) {
    writeReg(kFrameAddressLow, static_cast<uint16_t>(physical & 0xFFFF));
    writeReg(kFrameAddressLowMirror, readReg(kFrameAddressLow));
    writeReg(kFrameAddressHigh, static_cast<uint16_t>(physical >> 16));
    writeReg(kFrameAddressHighMirror, readReg(kFrameAddressHigh));
}

void registerDisplayCleanUpAtExit() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    std::atexit(cleanUpAtExit);
}

void setUpScreen() {
    ScreenSurface& surface = screenSurface();
    DisplayHardware& hw = displayHardware();
    registerDisplayCleanUpAtExit();

    // 1. Upper memory (needs the MMU module; exits with 42 without it).
    initUpperMemory();

    // 2. Geometry and clip rectangle.
    surface.width = kSurfaceWidth;
    surface.height = kSurfaceHeight;
    surface.clipX = 0;
    surface.clipY = 0;
    surface.clipWidth = kSurfaceWidth;
    surface.clipHeight = kSurfaceHeight;

    // 3. Register windows and the vsync polarity.
    if (seam::mapDisplayRegisters() == nullptr) fail("cannot map the display registers");
    hw.vsyncPolarity = (readReg(kVsyncPolarity) & 0x40) != 0;
    void* blitterWindow = seam::mapBlitterRegisters();
    if (blitterWindow == nullptr) fail("cannot map the blitter registers");
    std::printf("Got blitter at: %p\n", blitterWindow);
    hw.registersMapped = true;

    // 4. Clock enables.
    hw.savedClockEnableA = readReg(kClockEnableA);
    hw.savedClockEnableB = readReg(kClockEnableB);
    hw.clocksSaved = true;
    writeReg(kClockEnableB, 0xFFFF);
    writeReg(kClockEnableA, static_cast<uint16_t>(hw.savedClockEnableA | 0x0400));

    // 5. The frame buffers; the back buffer is mapped once per process.
    surface.frontPixels =
        static_cast<uint16_t*>(seam::mapPhysical(kFrontBufferPhysical, kFrameBufferBytes));
    static uint16_t* backMapping = nullptr;
    if (backMapping == nullptr)
        backMapping =
            static_cast<uint16_t*>(seam::mapPhysical(kBackBufferPhysical, kFrameBufferBytes));
    surface.backPixels = backMapping;
    if (surface.frontPixels == nullptr || surface.backPixels == nullptr)
        fail("cannot map the frame buffers");

    // 6. CPU clock.
    writeReg(kCpuPll, kPllFast);

    // 7, 8. Show the front buffer.
    pointDisplayAt(kFrontBufferPhysical);
    hw.backPhysical = kBackBufferPhysical;
    hw.frontPhysical = kFrontBufferPhysical;

    // 9. A dummy blit at once, without waiting first and without a source address.
    seam::writeBlitterRegister(0x00, 0x60);
    seam::writeBlitterRegister(0x04, hw.frontPhysical);
    seam::writeBlitterRegister(0x0C, 0x100);
    seam::writeBlitterRegister(0x20, 0);
    seam::writeBlitterRegister(0x2C, 0x00010008);
    seam::writeBlitterRegister(0x30, 0x3AA);
    seam::writeBlitterRegister(0x34, 1);
    std::puts("dummy blit");
    waitBlitter();

    // 10. Clear the back buffer.
    std::puts("clear bb");
    blitClearBack();

    // 11.
    std::printf("BackBuffer is %p (virtual)\n", static_cast<void*>(surface.backPixels));

    // 12. The GL renderer's frame context over the back buffer, then the CPU caches
    // flushed (the z-buffer's fill included).
    std::fflush(stdout);
    startGlDrawing();
}

void flipBuffers() {
    ScreenSurface& surface = screenSurface();
    DisplayHardware& hw = displayHardware();

    std::swap(hw.backPhysical, hw.frontPhysical);
    std::swap(surface.backPixels, surface.frontPixels);

    // Vertical sync: with the polarity bit set, the line is high outside blanking.
    if (hw.vsyncPolarity) {
        while ((readReg(kVsync) & 0x10) != 0) {
        }
    } else {
        while ((readReg(kVsync) & 0x10) == 0) {
        }
    }

    pointDisplayAt(hw.frontPhysical);

    // GL drawing follows the back buffer (screenSurface() above landed pending GL
    // drawing in the buffer now shown).
    followBackBuffer();

    setBlendLevel(0);
}

void cleanUpDisplay() {
    ScreenSurface& surface = screenSurface();
    DisplayHardware& hw = displayHardware();
    if (surface.backPixels != nullptr) {
        // The frame context goes while upper memory is still open.
        releaseGlDrawing();
        closeUpperMemory();
        surface.backPixels = nullptr;
    }
    std::fputs("Cleaning up...", stdout);
    std::fflush(stdout);
    if (hw.clocksSaved) {
        writeReg(kClockEnableA, hw.savedClockEnableA);
        writeReg(kClockEnableB, hw.savedClockEnableB);
    }
    if (hw.registersMapped) {
        waitBlitter();
        writeReg(kCpuPll, kPllStock);
    }
    closeUpperMemory();
}

}  // namespace korvane
