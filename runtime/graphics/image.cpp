/*
 * Builds 5:6:5 images in upper memory, from a decoded bitmap or from the back buffer, and draws
 * them back or turns them into GL textures. Both builders free the old content first, then get a
 * pixel block and a block of row flags together. Transparency is carried by a key colour, and the
 * image's keyed flag chooses between the blitter's keyed and plain copies. Drawing clips to the
 * viewport first and leaves the blitter for a CPU loop when a blend level is set.
 */
#include "runtime/graphics/image.h"

#include <algorithm>
#include <cstdio>

#include "runtime/graphics/blend.h"
#include "runtime/graphics/blitter.h"
#include "runtime/graphics/gl_drawing.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/upper_memory.h"

namespace korvane {
namespace {

// Side of a texture in texels; an image of whatever size is stretched or shrunk to this square.
constexpr int32_t kTextureSize = 256;

}  // namespace

// Gets both blocks or neither: if one allocation fails, freeImage() returns the other and zeroes
// the size. On success the width and height are left to the caller.
bool allocateImage(PixelImage& image, int32_t w, int32_t h) {
    const size_t pixelBytes = 2 * static_cast<size_t>(w) * static_cast<size_t>(h);
    image.pixels = static_cast<uint16_t*>(UpperMalloc(pixelBytes));
    image.rowFlags = static_cast<uint8_t*>(UpperMalloc(static_cast<size_t>(h)));
    if (image.pixels && image.rowFlags) return true;
    std::printf("Out of memory\n");
    freeImage(image);
    return false;
}

// Nulls the pointers, so a second call finds nothing to free. The key colour is not reset.
void freeImage(PixelImage& image) {
    if (image.pixels) UpperFree(image.pixels);
    if (image.rowFlags) UpperFree(image.rowFlags);
    image.pixels = nullptr;
    image.rowFlags = nullptr;
    image.width = 0;
    image.height = 0;
    image.textureName = 0;
    image.keyed = 0;
}

void buildImage(PixelImage& image, const RgbaBitmap& bitmap, uint32_t keyRgb) {
    // The ends are inclusive; an empty bitmap gives an end of -1, which the overload below takes
    // as nothing to copy.
    buildImage(image, bitmap, keyRgb, BitmapRect{0, bitmap.width - 1, 0, bitmap.height - 1});
}

void buildImage(PixelImage& image, const RgbaBitmap& bitmap, uint32_t keyRgb, BitmapRect rect) {
    const uint16_t key = rgbTo565(keyRgb);
    freeImage(image);
    image.keyColour = key;
    // The rectangle is cut to the bitmap, so the image can be smaller than asked for: columns
    // -2..5 of a bitmap 4 wide become 0..3, an image 4 wide.
    const int32_t x0 = std::max<int32_t>(rect.x0, 0), y0 = std::max<int32_t>(rect.y0, 0);
    const int32_t x1 = std::min(rect.x1, bitmap.width - 1),
                  y1 = std::min(rect.y1, bitmap.height - 1);
    if (x1 < x0 || y1 < y0) return;  // nothing of the bitmap inside: the image stays empty
    const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (!allocateImage(image, w, h)) return;
    image.width = w;
    image.height = h;
    uint16_t* out = image.pixels;
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t rowKeyed = 0;
        const uint8_t* p = bitmap.pixel(x0, y);
        for (int32_t x = x0; x <= x1; ++x, p += 4) {
            // Only alpha 0 counts as transparent; a partly transparent pixel is stored as opaque.
            // Colours lose their low bits: red 255, green 128, blue 8 pack as 31 << 11 | 32 << 5 |
            // 1, which is 0xFC01.
            if (p[3] == 0) {
                *out++ = key;
                rowKeyed = 1;
            } else {
                *out++ = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
            }
        }
        image.rowFlags[y - y0] = rowKeyed;
        image.keyed |= rowKeyed;
    }
}

namespace {

// The visible w x h part of an image from its corner (sx, sy), written pixel by
// pixel through the blend function at back-buffer corner (dx, dy).
__attribute__((noinline)) void blendImage(const PixelImage& image, int32_t sx, int32_t sy,
                                          int32_t dx, int32_t dy, int32_t w, int32_t h) {
    const ScreenSurface& s = screenSurface();
    if (!s.backPixels) return;
    const uint16_t key = image.keyColour;
    // The generic lambda takes whichever blend function withSurfaceBlend() hands it, so the choice
    // is made outside the pixel loops.
    withSurfaceBlend(s, [&](auto blend) {
        for (int32_t row = 0; row < h; ++row) {
            const uint16_t* src = image.pixels + static_cast<size_t>(sy + row) * image.width + sx;
            uint16_t* dst = s.backPixels + static_cast<size_t>(dy + row) * kSurfaceWidth + dx;
            for (int32_t col = 0; col < w; ++col)
                if (src[col] != key) blend(dst + col, src[col]);
        }
    });
}

}  // namespace

void drawImage(const PixelImage& image, int32_t x, int32_t y) {
    if (!image.pixels) return;
    const ScreenSurface& s = screenSurface();
    // The visible part, in viewport coordinates: columns left..right - 1, rows
    // top..bottom - 1 (64-bit, so that no sum overflows).
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + image.width, s.clipWidth);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + image.height, s.clipHeight);
    if (left >= right || top >= bottom) return;
    // What was clipped at the left and top becomes the offset into the image: 50 columns drawn at
    // x = -10 in a viewport 320 wide give left 0, right 40, so sx is 10 and w is 40.
    const auto sx = static_cast<int32_t>(left - x), sy = static_cast<int32_t>(top - y);
    const auto w = static_cast<int32_t>(right - left), h = static_cast<int32_t>(bottom - top);
    // The clip corner is added only now, turning viewport coordinates into back-buffer
    // coordinates.
    const auto dx = static_cast<int32_t>(left + s.clipX), dy = static_cast<int32_t>(top + s.clipY);

    // The blitter calls below only copy, so a blend level sends the image through the CPU loop.
    if (s.blendLevel != 0) {
        blendImage(image, sx, sy, dx, dy, w, h);
        return;
    }
    const uint32_t source = upperToPhysical(image.pixels);
    const int32_t rowBytes = 2 * image.width;
    if (image.keyed)
        blitCopyKeyed(source, rowBytes, sx, sy, dx, dy, w, h, image.keyColour);
    else
        blitCopy(source, rowBytes, sx, sy, dx, dy, w, h);
}

void captureImage(PixelImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  uint32_t keyRgb) {
    freeImage(image);
    flushCpuCaches();
    const ScreenSurface& s = screenSurface();
    // The size is the distance between the corners, without the + 1 of an inclusive range: x from
    // 10 to 20 captures the ten columns 10..19. It is taken in 64 bits because two 32-bit corners
    // can lie further apart than 32 bits hold.
    const int64_t w64 = x1 > x0 ? int64_t{x1} - x0 : int64_t{x0} - x1;
    const int64_t h64 = y1 > y0 ? int64_t{y1} - y0 : int64_t{y0} - y1;
    // Larger than the surface a capture can never be filled; refuse it as memory would.
    if (w64 > INT32_MAX || h64 > INT32_MAX) {
        std::printf("Out of memory\n");
        return;
    }
    const int32_t w = static_cast<int32_t>(w64), h = static_cast<int32_t>(h64);
    // The size is set before the returns below, so a capture wholly outside the viewport keeps its
    // size but has no pixels; drawImage() and makeImageTexture() test the pixel pointer for this.
    image.width = w;
    image.height = h;
    if (x0 + w64 < 0 || x0 >= s.clipWidth || y0 + h64 < 0 || y0 >= s.clipHeight) return;
    if (w == 0 || h == 0) return;  // nothing to hold

    // Rows and columns sx..ex - 1 and sy..ey - 1 of the image lie in the viewport: x0 = -5 with w
    // = 20 gives columns 5..19. Negating x0 cannot overflow, because from INT32_MIN even the
    // widest capture ends at -1 and has returned above; the same holds for y0.
    const int32_t sx = std::max<int32_t>(0, -x0),
                  ex = static_cast<int32_t>(std::min<int64_t>(w, int64_t{s.clipWidth} - x0));
    const int32_t sy = std::max<int32_t>(0, -y0),
                  ey = static_cast<int32_t>(std::min<int64_t>(h, int64_t{s.clipHeight} - y0));
    const bool partial = sx > 0 || ex < w || sy > 0 || ey < h;
    const uint16_t key = rgbTo565(keyRgb);
    image.keyColour = key;
    // A failure also clears the size set above, so the image ends up empty.
    if (!allocateImage(image, w, h)) return;
    image.width = w;
    image.height = h;
    // The part outside the viewport has no pixels to read, so it is filled with the key and draws
    // as transparent; the flags below then mark every row and the image as keyed.
    if (partial) std::fill(image.pixels, image.pixels + static_cast<size_t>(w) * h, key);
    std::fill(image.rowFlags, image.rowFlags + h, static_cast<uint8_t>(partial ? 1 : 0));
    image.keyed = partial ? 1 : 0;
    if (!s.backPixels) return;
    for (int32_t row = sy; row < ey; ++row) {
        const int32_t by = y0 + s.clipY + row;
        for (int32_t col = sx; col < ex; ++col) {
            const int32_t bx = x0 + s.clipX + col;
            // The viewport lies inside the surface, so this holds; it guards odd clip states.
            if (bx < 0 || bx >= kSurfaceWidth || by < 0 || by >= kSurfaceHeight) continue;
            const uint16_t v = s.backPixels[static_cast<size_t>(by) * kSurfaceWidth + bx];
            image.pixels[static_cast<size_t>(row) * w + col] = v;
            // A captured pixel in the key colour cannot be told from a transparent one, so it
            // makes the image keyed and drawImage() leaves it out.
            if (v == key) {
                image.keyed = 1;
                image.rowFlags[row] = 1;
            }
        }
    }
}

uint32_t makeImageTexture(PixelImage& image) {
    const GlFunctions* gl = glDrawing();
    // The old texture goes first, so repeated calls do not pile up textures, and the name stays 0
    // if a later step gives up.
    if (image.textureName) {
        const GLuint name = image.textureName;
        if (gl != nullptr) gl->DeleteTextures(1, &name);
        image.textureName = 0;
    }
    if (gl == nullptr || image.width == 0 || image.height == 0 || !image.pixels) return 0;
    // Texels are the image's own 5:6:5 pixels, key colour included: a texture is opaque,
    // and only a vertex in the key colour lets what is behind show through.
    auto* texels = static_cast<uint16_t*>(upperZeroAlloc(2 * kTextureSize * kTextureSize));
    if (!texels) return 0;
    // GL counts texture rows from the bottom while the image runs top-down, so the rows are read
    // in reverse. For an image 100 high, texture row 0 takes image row 99 and texture row 255
    // takes row 99 - 99 = 0. Nearest pixels are picked without averaging, so an image larger than
    // the texture loses rows or columns.
    for (int32_t i = 0; i < kTextureSize; ++i) {
        const int64_t row =
            image.height - 1 - static_cast<int64_t>(i) * image.height / kTextureSize;
        const uint16_t* src = image.pixels + static_cast<size_t>(row) * image.width;
        for (int32_t j = 0; j < kTextureSize; ++j)
            texels[i * kTextureSize + j] =
                src[static_cast<int64_t>(j) * image.width / kTextureSize];
    }
    GLuint name = 0;
    // The new texture is still bound to GL_TEXTURE_2D when the function returns.
    gl->GenTextures(1, &name);
    gl->BindTexture(GL_TEXTURE_2D, name);
    // Texels are sampled, not filtered, as on the console; and without mipmaps.
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The renderer keeps 5:6:5 texels given as 5:6:5 as they are, and copies them, so the
    // block is returned at once.
    gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kTextureSize, kTextureSize, 0, GL_RGB,
                   GL_UNSIGNED_SHORT_5_6_5, texels);
    UpperFree(texels);
    image.textureName = name;
    return name;
}

}  // namespace korvane
