// Building, drawing and capturing PixelImages, and textures made from them.
#pragma once

#include <cstdint>

#include "runtime/graphics/image_bitmap.h"
#include "runtime/graphics/pixel_image.h"

namespace korvane {

// An inclusive rectangle of a bitmap: columns x0..x1, rows y0..y1.
struct BitmapRect {
    int32_t x0, x1, y0, y1;
};

// Allocates pixels and row flags of an empty image for w x h pixels (the buffers
// are not filled and the size fields are left alone). On failure prints "Out of
// memory", frees what was allocated and gives false.
bool allocateImage(PixelImage& image, int32_t w, int32_t h);

// The image becomes a copy of the bitmap (or of rect inside it): transparent
// pixels (A = 0) become the 5:6:5 form of keyRgb and set keyed and their row flag;
// the others are converted to 5:6:5. Prints "Out of memory" and leaves the image
// empty when its buffers cannot be allocated.
void buildImage(PixelImage& image, const RgbaBitmap& bitmap, uint32_t keyRgb);
void buildImage(PixelImage& image, const RgbaBitmap& bitmap, uint32_t keyRgb, BitmapRect rect);

// Draws the image with its top-left corner at (x, y) in viewport coordinates,
// clipped to the viewport: by the blitter (keyed when the image has transparent
// pixels) while blending is off, else pixel by pixel through the blend function,
// skipping key-coloured pixels.
void drawImage(const PixelImage& image, int32_t x, int32_t y);

// The image becomes a copy of the back-buffer rectangle from (x0, y0), |x1 - x0|
// by |y1 - y0| pixels, in viewport coordinates. Parts outside the viewport hold the
// key colour (the 5:6:5 form of keyRgb); a rectangle wholly outside leaves an image
// with a size and no pixels.
void captureImage(PixelImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  uint32_t keyRgb);

// Makes a 256 x 256 RGB 5:6:5 GL texture scaled from the image (rows turned upside down),
// loading the renderer when it is not yet. The texture is opaque: a key-coloured pixel
// gives a texel of that colour.
// Replaces the image's previous texture. Returns the texture name, or 0 for an image
// without pixels.
uint32_t makeImageTexture(PixelImage& image);

}  // namespace korvane
