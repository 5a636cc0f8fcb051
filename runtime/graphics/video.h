// The display hardware state beside the ScreenSurface: buffer physical addresses,
// the register windows, and the start-up and clean-up of the display.
#pragma once

#include <cstdint>

namespace korvane {

namespace softgl {
struct FrameContext;
}

inline constexpr uint32_t kFrontBufferPhysical = 0x3101000u;
inline constexpr uint32_t kBackBufferPhysical = 0x3381000u;

// Display registers used by the video start-up and the flip.
namespace display_reg {
inline constexpr uint32_t kClockEnableA = 0x0904;
inline constexpr uint32_t kClockEnableB = 0x090A;
inline constexpr uint32_t kCpuPll = 0x0910;
inline constexpr uint32_t kVsync = 0x1182;  // bit 4: the LCD's vsync line
inline constexpr uint32_t kFrameAddressLow = 0x2912;
inline constexpr uint32_t kFrameAddressHigh = 0x2914;
inline constexpr uint32_t kFrameAddressLowMirror = 0x290E;
inline constexpr uint32_t kFrameAddressHighMirror = 0x2910;
inline constexpr uint32_t kVsyncPolarity = 0x2920;  // bit 6
}  // namespace display_reg

inline constexpr uint16_t kPllFast = 0x5904;   // 240 MHz, while the program runs
inline constexpr uint16_t kPllStock = 0x4904;  // 200 MHz, restored at clean-up

struct DisplayHardware {
    uint32_t backPhysical = kBackBufferPhysical;
    uint32_t frontPhysical = kFrontBufferPhysical;
    bool vsyncPolarity = false;
    bool registersMapped = false;
    bool clocksSaved = false;
    uint16_t savedClockEnableA = 0;
    uint16_t savedClockEnableB = 0;
    softgl::FrameContext* frameContext = nullptr;  // the GL context over the back buffer
};

DisplayHardware& displayHardware();

// Screen set-up of the video start-up: upper memory, registers, buffers, clocks,
// the first blits and the GL frame context over the back buffer. Registers the display clean-up at
// exit.
void setUpScreen();

// Points the display at physical address F (frame-address registers and mirrors).
void pointDisplayAt(uint32_t physical);

// The display clean-up run at process exit ("Cleaning up...").
void cleanUpDisplay();

// Registers cleanUpDisplay to run at process exit, once. Start-up registers it
// before the end path, so that at exit the end path (which destroys the engine and
// its images) runs first and the display and upper memory are closed after it.
void registerDisplayCleanUpAtExit();

}  // namespace korvane
