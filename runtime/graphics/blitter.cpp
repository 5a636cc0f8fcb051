// The blitter programs, written register by register.
#include "runtime/graphics/blitter.h"

#include "platform/seam/registers.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/video.h"

namespace korvane {

namespace {

namespace reg {
constexpr uint32_t kDstControl = 0x00;
constexpr uint32_t kDstAddress = 0x04;
constexpr uint32_t kDstStride = 0x08;
constexpr uint32_t kSrcControl = 0x0C;
constexpr uint32_t kSrcAddress = 0x10;
constexpr uint32_t kSrcStride = 0x14;
constexpr uint32_t kPatControl = 0x20;
constexpr uint32_t kPatForeground = 0x24;
constexpr uint32_t kPatBackground = 0x28;
constexpr uint32_t kSize = 0x2C;
constexpr uint32_t kOperation = 0x30;
constexpr uint32_t kRun = 0x34;
}  // namespace reg

inline void write(uint32_t offset, uint32_t value) {
    seam::writeBlitterRegister(offset, value);
}

inline uint32_t size(int32_t w, int32_t h) {
    return static_cast<uint32_t>(h) << 16 | (static_cast<uint32_t>(w) & 0xFFFF);
}

void start() {
    waitBlitter();
    write(reg::kRun, 1);
}

__attribute__((always_inline)) inline void copyProgram(uint32_t sourcePhysical,
                                                       int32_t sourceRowBytes, int32_t sx,
                                                       int32_t sy, int32_t dx, int32_t dy,
                                                       int32_t w, int32_t h, uint32_t operation) {
    const uint32_t back = displayHardware().backPhysical;
    const uint32_t dst = back + static_cast<uint32_t>(kSurfaceRowBytes * dy + 2 * dx);
    const uint32_t src = sourcePhysical + static_cast<uint32_t>(sourceRowBytes * sy + 2 * sx);
    write(reg::kDstAddress, dst & ~3u);
    write(reg::kDstControl, 0x20u | ((dx & 1) != 0 ? 0x10u : 0u));
    write(reg::kDstStride, kSurfaceRowBytes);
    write(reg::kSrcAddress, src & ~3u);
    write(reg::kSrcStride, static_cast<uint32_t>(sourceRowBytes));
    write(reg::kPatControl, 0);
    // The half-word of the first source pixel follows from its address: with an
    // odd image width, odd rows start in the upper half-word even at sx = 0.
    write(reg::kSrcControl, 0x1A0u | ((src & 2u) != 0 ? 0x10u : 0u));
    write(reg::kOperation, operation);
    write(reg::kSize, size(w, h));
    start();
    blitDummy();
}

}  // namespace

void waitBlitter() {
    while ((seam::readBlitterRegister(reg::kRun) & 1) != 0) {
        __asm__ __volatile__("nop\n\tnop\n\tnop\n\tnop");
    }
}

void blitDummy() {
    const uint32_t front = displayHardware().frontPhysical;
    write(reg::kSrcAddress, front);
    write(reg::kDstControl, 0x60);
    write(reg::kDstAddress, front);
    write(reg::kSrcControl, 0x100);
    write(reg::kPatControl, 0);
    write(reg::kSize, 0x00010008);
    write(reg::kOperation, 0x3AA);
    start();
}

void blitClearBack() {
    write(reg::kDstAddress, displayHardware().backPhysical);
    write(reg::kDstControl, 0x20);
    write(reg::kDstStride, kSurfaceRowBytes);
    write(reg::kPatControl, 0x30);
    write(reg::kPatForeground, 0);
    write(reg::kPatBackground, 0);
    write(reg::kSize, 0x00F00140);
    write(reg::kOperation, 0x3F0);
    start();
    blitDummy();
}

void blitCopy(uint32_t sourcePhysical, int32_t sourceRowBytes, int32_t sx, int32_t sy, int32_t dx,
              int32_t dy, int32_t w, int32_t h) {
    copyProgram(sourcePhysical, sourceRowBytes, sx, sy, dx, dy, w, h, 0x7CC);
}

void blitCopyKeyed(uint32_t sourcePhysical, int32_t sourceRowBytes, int32_t sx, int32_t sy,
                   int32_t dx, int32_t dy, int32_t w, int32_t h, uint16_t key) {
    copyProgram(sourcePhysical, sourceRowBytes, sx, sy, dx, dy, w, h,
                0xFCCu | static_cast<uint32_t>(key) << 16);
}

void blitFill(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
    const uint32_t dst =
        displayHardware().backPhysical + static_cast<uint32_t>(kSurfaceRowBytes * y + 2 * x);
    write(reg::kDstAddress, dst & ~3u);
    write(reg::kDstControl, 0x20u | ((x & 1) != 0 ? 0x10u : 0u));
    write(reg::kDstStride, kSurfaceRowBytes);
    write(reg::kSrcControl, 0);
    write(reg::kPatControl, 0x30);
    write(reg::kPatForeground, colour);
    write(reg::kPatBackground, colour);
    write(reg::kSize, size(w, h));
    write(reg::kOperation, 0x7F0);
    start();
    blitDummy();
}

}  // namespace korvane
