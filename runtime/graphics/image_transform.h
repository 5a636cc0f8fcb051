// Stretched and rotated images, drawn by the CPU with 16.16 fixed-point steps and a
// polynomial sine, so that a picture comes out the same on every machine.
#pragma once

#include <cstdint>

#include "runtime/graphics/pixel_image.h"

namespace korvane {

// Draws the image stretched into the rectangle with corners (x0, y0) and (x1, y1)
// in viewport coordinates (in any order): columns x0..x1 - 1, rows y0..y1 - 1,
// clipped to the viewport. The source pixel of destination column c is
// (c x width x (65536 / W)) >> 16, W the rectangle's width (rows likewise). With
// blending on every pixel but the key colour goes through the blend function;
// with blending off key-coloured pixels are skipped only when the image is keyed.
void stretchImage(const PixelImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The sine of r radians by the runtime's polynomial (good to about 0.001 over
// -pi..pi), single precision.
float polySine(float radians);

// out becomes the image turned by angle degrees about its centre (counter-clockwise
// on the screen for positive angles): a square of side max(width, height) x 142 / 100 in
// the image's key colour, key-coloured pixels marking keyed and their rows. An
// image without pixels, or an allocation failure, leaves out empty.
void rotateImage(const PixelImage& image, double angle, PixelImage& out);

}  // namespace korvane
