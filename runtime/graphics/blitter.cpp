// The blitter programs that run once a frame or less, written register by
// register (the copy programs and the dummy blit are inline in the header).
#include "runtime/graphics/blitter.h"

namespace korvane {

using namespace blitter_reg;
using blitter_detail::size;
using blitter_detail::start;
using blitter_detail::write;

void blitClearBack() {
    write(kDstAddress, displayHardware().backPhysical);
    write(kDstControl, 0x20);
    write(kDstStride, kSurfaceRowBytes);
    write(kPatControl, 0x30);
    write(kPatForeground, 0);
    write(kPatBackground, 0);
    write(kSize, 0x00F00140);
    write(kOperation, 0x3F0);
    start();
    blitDummy();
}

void blitFill(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
    const uint32_t dst =
        displayHardware().backPhysical + static_cast<uint32_t>(kSurfaceRowBytes * y + 2 * x);
    write(kDstAddress, dst & ~3u);
    write(kDstControl, 0x20u | ((x & 1) != 0 ? 0x10u : 0u));
    write(kDstStride, kSurfaceRowBytes);
    write(kSrcControl, 0);
    write(kPatControl, 0x30);
    write(kPatForeground, colour);
    write(kPatBackground, colour);
    write(kSize, size(w, h));
    write(kOperation, 0x7F0);
    start();
    blitDummy();
}

}  // namespace korvane
