// The blitter programs. Each writes its registers, waits for the previous
// operation, starts, and (all but the dummy blit) is followed by a dummy blit.
// Registers a program does not set keep the previous program's values. Nothing
// waits for the operation just started: CPU drawing does not wait either.
#pragma once

#include <cstdint>

namespace korvane {

// Polls the run register until the blitter is idle.
void waitBlitter();

// An 8 x 1 operation on the front buffer that leaves memory as it is.
void blitDummy();

// Clears the whole back buffer to black.
void blitClearBack();

// Copies w x h pixels from a source at physical address sourcePhysical with rows
// of sourceRowBytes bytes, from source corner (sx, sy) to back-buffer corner (dx, dy).
void blitCopy(uint32_t sourcePhysical, int32_t sourceRowBytes, int32_t sx, int32_t sy, int32_t dx,
              int32_t dy, int32_t w, int32_t h);

// As blitCopy, but source pixels equal to key (RGB 5:6:5) are not written.
void blitCopyKeyed(uint32_t sourcePhysical, int32_t sourceRowBytes, int32_t sx, int32_t sy,
                   int32_t dx, int32_t dy, int32_t w, int32_t h, uint16_t key);

// Fills the back-buffer rectangle (x, y, w, h) with an RGB 5:6:5 colour.
void blitFill(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour);

}  // namespace korvane
