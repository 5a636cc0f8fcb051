// The blitter's registers as its programs see them: the offsets of the registers in
// the window (as word indexes), the fields of the control and operation registers, and
// the halves of the size register. blitter.h says what each one does.
#pragma once

#include <cstdint>

namespace korvane::vconsole::blitter {

enum : uint32_t {
    kDstControl = 0x00 / 4,
    kDstAddress = 0x04 / 4,
    kDstStride = 0x08 / 4,
    kSrcControl = 0x0C / 4,
    kSrcAddress = 0x10 / 4,
    kSrcStride = 0x14 / 4,
    kPatControl = 0x20 / 4,
    kPatForeground = 0x24 / 4,
    kPatBackground = 0x28 / 4,
    kSize = 0x2C / 4,
    kOperation = 0x30 / 4,
    kRun = 0x34 / 4,
};

constexpr uint32_t kCtrl16Bit = 0x20;
constexpr uint32_t kCtrlOffsetMask = 0x1F;
constexpr uint32_t kSrcEnable = 0x80;
constexpr uint32_t kSrcFromMemory = 0x100;
constexpr uint32_t kPatEnable = 0x20;
constexpr uint32_t kOpLeftToRight = 0x100;
constexpr uint32_t kOpTopToBottom = 0x200;
constexpr uint32_t kOpTransparent = 0x800;

inline uint32_t widthOf(uint32_t size) {
    return size & 0xFFFF;
}
inline uint32_t heightOf(uint32_t size) {
    return size >> 16;
}
inline uint16_t keyOf(uint32_t op) {
    return static_cast<uint16_t>(op >> 16);
}

// The register window, and the emulated memory the engine reads and writes (null until
// the window is first mapped).
extern uint32_t registers[0x100 / 4];
extern uint8_t* memory;

}  // namespace korvane::vconsole::blitter
