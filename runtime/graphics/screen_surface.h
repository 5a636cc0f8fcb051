// The ScreenSurface: the two 320 x 240 RGB 5:6:5 frame buffers, the clip
// rectangle (the viewport) and the pixel blend function. All 2D drawing goes into
// the back pixels, by the blitter or by the CPU.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr int32_t kSurfaceWidth = 320;
inline constexpr int32_t kSurfaceHeight = 240;
inline constexpr int32_t kSurfaceRowBytes = 640;
inline constexpr uint32_t kFrameBufferBytes = 153600;

// Writes one pixel (address in the back buffer) with a 5:6:5 colour.
using BlendPixelFunction = void (*)(uint16_t* pixel, uint16_t colour);

// The plain copy: every frame starts with it.
inline void blendCopy(uint16_t* pixel, uint16_t colour) {
    *pixel = colour;
}

struct ScreenSurface {
    int32_t blendLevel = 0;           // -255..255; 0 = plain copy
    uint16_t* frontPixels = nullptr;  // the buffer being shown
    int32_t width = kSurfaceWidth;
    int32_t height = kSurfaceHeight;
    int32_t clipX = 0;  // drawing origin and visible rectangle
    int32_t clipY = 0;
    int32_t clipWidth = kSurfaceWidth;
    int32_t clipHeight = kSurfaceHeight;
    uint16_t* backPixels = nullptr;  // the buffer being drawn; null before video start-up
    BlendPixelFunction blendPixel = blendCopy;
};

// The process-wide surface. Every 2D drawing path reaches the back buffer through it,
// so it first lands pending GL drawing there (settleGlDrawing, gl_drawing.h).
ScreenSurface& screenSurface();
// The same surface without that step: for the GL drawing code itself.
ScreenSurface& surfaceWithoutSettling();

// Swaps the buffers at vertical sync, points the display at the new front
// buffer and switches blending off.
void flipBuffers();

}  // namespace korvane
