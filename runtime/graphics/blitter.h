// The blitter programs. Each writes its registers, waits for the previous
// operation, starts, and (all but the dummy blit) is followed by a dummy blit.
// Registers a program does not set keep the previous program's values. Nothing
// waits for the operation just started: CPU drawing does not wait either.
//
// The copy programs and the dummy blit run for every image drawn (every glyph of
// text), so they are written here, inline: a program is a handful of stores into
// the register window.
#pragma once

#include <cstdint>

#include "platform/seam/registers.h"
#include "runtime/graphics/gl_drawing.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/video.h"

namespace korvane {

// Polls the run register until the blitter is idle.
inline void waitBlitter();

// An 8 x 1 operation on the front buffer that leaves memory as it is.
inline void blitDummy();

// Clears the whole back buffer to black.
void blitClearBack();

// Copies w x h pixels from a source at physical address sourcePhysical with rows
// of sourceRowBytes bytes, from source corner (sx, sy) to back-buffer corner (dx, dy).
inline void blitCopy(uint32_t sourcePhysical, int32_t sourceRowBytes, int32_t sx, int32_t sy,
                     int32_t dx, int32_t dy, int32_t w, int32_t h);

// As blitCopy, but source pixels equal to key (RGB 5:6:5) are not written.
inline void blitCopyKeyed(uint32_t sourcePhysical, int32_t sourceRowBytes, int32_t sx, int32_t sy,
                          int32_t dx, int32_t dy, int32_t w, int32_t h, uint16_t key);

// The operation registers of the copy program and of the keyed copy program.
inline constexpr uint32_t kCopyOperation = 0x7CC;
constexpr uint32_t keyedCopyOperation(uint16_t key) {
    return 0xFCCu | static_cast<uint32_t>(key) << 16;
}

// The copy program with its operation given (one of the two above), for callers
// that run many copies in a row (the glyphs of a line of text) and so look up the
// display hardware once.
inline void blitCopyWith(const DisplayHardware& hardware, uint32_t operation,
                         uint32_t sourcePhysical, int32_t sourceRowBytes, int32_t sx, int32_t sy,
                         int32_t dx, int32_t dy, int32_t w, int32_t h);

// The copy program with its addresses worked out: dst and src are the physical
// addresses of the first destination and source pixels, size is
// height << 16 | width, frontPhysical the front buffer for the dummy blit.
inline void blitCopyAt(uint32_t operation, uint32_t dst, uint32_t src, int32_t sourceRowBytes,
                       uint32_t size, uint32_t frontPhysical);

// The source registers of a copy from physical address src: the word address and the
// control value with the half-word of the first pixel.
constexpr uint32_t copySourceWord(uint32_t src) {
    return src & ~3u;
}
constexpr uint32_t copySourceControl(uint32_t src) {
    return 0x1A0u | (src & 2u) << 3;
}

// A run of copy programs, each with its dummy blit, for callers that draw many images
// in a row (the glyphs of a line of text): the register window is looked up and GL
// drawing settled once, when the run is made. Nothing else may draw while it lives.
class BlitterCopyRun {
  public:
    explicit BlitterCopyRun(uint32_t frontPhysical);
    // Whether there is a blitter to program (a copy does nothing otherwise).
    bool ready() const { return registers_ != nullptr; }
    // The copy program, given the source registers from copySourceWord and
    // copySourceControl; the run must be ready.
    inline void copy(uint32_t operation, uint32_t dst, uint32_t sourceWord, uint32_t sourceControl,
                     int32_t sourceRowBytes, uint32_t size) const;

  private:
    inline void set(uint32_t offset, uint32_t value) const { registers_[offset >> 2] = value; }
    volatile uint32_t* registers_;
    uint32_t front_;
};

// Fills the back-buffer rectangle (x, y, w, h) with an RGB 5:6:5 colour.
void blitFill(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour);

namespace blitter_reg {
inline constexpr uint32_t kDstControl = 0x00;
inline constexpr uint32_t kDstAddress = 0x04;
inline constexpr uint32_t kDstStride = 0x08;
inline constexpr uint32_t kSrcControl = 0x0C;
inline constexpr uint32_t kSrcAddress = 0x10;
inline constexpr uint32_t kSrcStride = 0x14;
inline constexpr uint32_t kPatControl = 0x20;
inline constexpr uint32_t kPatForeground = 0x24;
inline constexpr uint32_t kPatBackground = 0x28;
inline constexpr uint32_t kSize = 0x2C;
inline constexpr uint32_t kOperation = 0x30;
inline constexpr uint32_t kRun = 0x34;
}  // namespace blitter_reg

inline void waitBlitter() {
    while ((seam::readBlitterRegister(blitter_reg::kRun) & 1) != 0) {
        __asm__ __volatile__("nop\n\tnop\n\tnop\n\tnop");
    }
}

namespace blitter_detail {

inline void write(uint32_t offset, uint32_t value) {
    seam::writeBlitterRegister(offset, value);
}

inline uint32_t size(int32_t w, int32_t h) {
    return static_cast<uint32_t>(h) << 16 | (static_cast<uint32_t>(w) & 0xFFFF);
}

// Waits for the previous operation and starts the programmed one.
inline void run() {
    waitBlitter();
    write(blitter_reg::kRun, 1);
}

// run() for a program that writes the back buffer: what GL drew is made visible to the
// blitter first.
inline void start() {
    settleGlDrawing();
    run();
}

// Waits for the previous operation and starts the programmed one, through the window
// of a run of programs.
inline void runIn(volatile uint32_t* window) {
    while ((window[blitter_reg::kRun >> 2] & 1) != 0) {
        __asm__ __volatile__("nop\n\tnop\n\tnop\n\tnop");
    }
    seam::startBlitter(1);
}

// The dummy blit, on the front buffer at physical address front. It follows a program
// that has settled GL drawing and leaves the back buffer alone, so it only runs.
inline void dummyProgram(volatile uint32_t* window, uint32_t front) {
    using namespace blitter_reg;
    window[kSrcAddress >> 2] = front;
    window[kDstControl >> 2] = 0x60;
    window[kDstAddress >> 2] = front;
    window[kSrcControl >> 2] = 0x100;
    window[kPatControl >> 2] = 0;
    window[kSize >> 2] = 0x00010008;
    window[kOperation >> 2] = 0x3AA;
    runIn(window);
}

}  // namespace blitter_detail

inline BlitterCopyRun::BlitterCopyRun(uint32_t frontPhysical)
    : registers_(seam::blitterRegisters()), front_(frontPhysical) {
    settleGlDrawing();
}

inline void BlitterCopyRun::copy(uint32_t operation, uint32_t dst, uint32_t sourceWord,
                                 uint32_t sourceControl, int32_t sourceRowBytes,
                                 uint32_t size) const {
    using namespace blitter_reg;
    set(kDstAddress, dst & ~3u);
    // The half-word of the first pixel follows from its address. The frame buffers
    // start on a word, so for the destination that is an odd column; with an odd
    // image width, odd source rows start in the upper half-word even at column 0.
    set(kDstControl, 0x20u | (dst & 2u) << 3);
    set(kDstStride, kSurfaceRowBytes);
    set(kSrcAddress, sourceWord);
    set(kSrcStride, static_cast<uint32_t>(sourceRowBytes));
    set(kPatControl, 0);
    set(kSrcControl, sourceControl);
    set(kOperation, operation);
    set(kSize, size);
    blitter_detail::runIn(registers_);
    blitter_detail::dummyProgram(registers_, front_);
}

inline void blitCopyAt(uint32_t operation, uint32_t dst, uint32_t src, int32_t sourceRowBytes,
                       uint32_t size, uint32_t frontPhysical) {
    const BlitterCopyRun copies(frontPhysical);
    if (copies.ready())
        copies.copy(operation, dst, copySourceWord(src), copySourceControl(src), sourceRowBytes,
                    size);
}

inline void blitCopyWith(const DisplayHardware& hardware, uint32_t operation,
                         uint32_t sourcePhysical, int32_t sourceRowBytes, int32_t sx, int32_t sy,
                         int32_t dx, int32_t dy, int32_t w, int32_t h) {
    const uint32_t dst =
        hardware.backPhysical + static_cast<uint32_t>(kSurfaceRowBytes * dy + 2 * dx);
    const uint32_t src = sourcePhysical + static_cast<uint32_t>(sourceRowBytes * sy + 2 * sx);
    blitCopyAt(operation, dst, src, sourceRowBytes, blitter_detail::size(w, h),
               hardware.frontPhysical);
}

inline void blitDummy() {
    if (volatile uint32_t* window = seam::blitterRegisters())
        blitter_detail::dummyProgram(window, displayHardware().frontPhysical);
}

inline void blitCopy(uint32_t sourcePhysical, int32_t sourceRowBytes, int32_t sx, int32_t sy,
                     int32_t dx, int32_t dy, int32_t w, int32_t h) {
    blitCopyWith(displayHardware(), kCopyOperation, sourcePhysical, sourceRowBytes, sx, sy, dx, dy,
                 w, h);
}

inline void blitCopyKeyed(uint32_t sourcePhysical, int32_t sourceRowBytes, int32_t sx, int32_t sy,
                          int32_t dx, int32_t dy, int32_t w, int32_t h, uint16_t key) {
    blitCopyWith(displayHardware(), keyedCopyOperation(key), sourcePhysical, sourceRowBytes, sx, sy,
                 dx, dy, w, h);
}

}  // namespace korvane
