// Writing a PixelImage as a 24-bit BMP file.
#pragma once

#include "runtime/graphics/pixel_image.h"

namespace korvane {

// Writes the image to path as an uncompressed 24-bit BMP (rows bottom-up, each
// 5:6:5 channel widened with zero low bits, rows padded to 4 bytes). The file is
// written under a temporary name in the same folder and renamed over path only
// when complete, so a failed save leaves whatever was at path untouched. False
// for a null path, an image without pixels, or any failure to create, write or
// rename the file ("can't write to file: PATH", and "can't open out file PATH"
// when the file cannot be created).
bool saveImageBmp(const PixelImage& image, const char* path);

}  // namespace korvane
