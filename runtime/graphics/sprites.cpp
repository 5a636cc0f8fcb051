/*
 * Turns slot numbers and coordinates given as doubles into work on the engine's sprite images:
 * loading, drawing, overlap tests, captures and BMP saving. Slot numbers go through spriteSlot
 * first, and without a valid slot and an engine a command does nothing or reports 0. A slot's
 * state is spread over its image, its recorded sizes and its texture names, so a load or capture
 * has to drop the textures and renew the sizes along with the pixels. Scaling and rotation centre
 * on the recorded sizes, not on the image's own.
 */
#include "runtime/graphics/sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/core/numeric_convert.h"
#include "runtime/files/resources.h"
#include "runtime/graphics/bmp_writer.h"
#include "runtime/graphics/coordinates.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/image_transform.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/sprite_textures.h"

namespace korvane {
namespace {

// Longest path a sprite file may be loaded from.
constexpr int32_t kMaxSpritePath = 255;

// The engine and the slot number, when the engine exists and the number is a slot.
struct Slot {
    OpenGLZazorade* engine = nullptr;
    int32_t index = 0;
    explicit operator bool() const { return engine != nullptr; }
    PixelImage& image() const { return engine->sprites[index]; }
};

// The number is truncated toward zero, so -0.5 and 0.9 both mean slot 0. The empty Slot returned
// on failure tests false; callers must check it before image(), which dereferences the engine.
Slot spriteSlot(double slot) {
    const int32_t s = toInt32(slot);
    OpenGLZazorade* e = engine();
    if (e == nullptr || s < 0 || s >= kSpriteSlots) return {};
    return {e, s};
}

// A sum of two coordinates, kept inside the 32-bit range.
int32_t addClamped(int64_t a, int64_t b) {
    // The 64-bit sum cannot wrap for 32-bit inputs: 2147483600 + 100 is held at 2147483647 instead
    // of becoming a negative edge.
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

bool loadSprite(const RString& name, double slot, uint32_t keyRgb, bool quiet) {
    const Slot s = spriteSlot(slot);
    if (!s) return false;
    // Emptied before the lookup, so a name that is not found also leaves the slot empty.
    s.engine->freeSpriteSlot(s.index);
    RString path;
    if (!resolve_resource(name, path) || path.length() > kMaxSpritePath) {
        if (!quiet) std::printf("LOADSPRITE: failed to open file: %s\n", name.c_text());
        return false;
    }
    return s.engine->loadSpriteSlot(s.index, path.c_text(), keyRgb);
}

}  // namespace

void OpenGLZazorade::freeSpriteSlot(int32_t s) {
    releaseSpriteTextures(*this, s);
    spriteTextureWidth[s] = -1;
    spriteTextureHeight[s] = -1;
    // Scaling and rotation read these sizes rather than the image, so they are reset together with
    // it.
    spriteWidth[s] = 0;
    spriteHeight[s] = 0;
    freeImage(sprites[s]);
}

bool OpenGLZazorade::loadSpriteSlot(int32_t s, const char* path, uint32_t keyRgb) {
    freeSpriteSlot(s);
    RgbaBitmap bitmap;
    if (!decodeImageFile(bitmap, path, keyRgb) || bitmap.width == 0 || bitmap.height == 0)
        return false;
    buildImage(sprites[s], bitmap, 0);
    if (!sprites[s].pixels) return false;  // out of memory: the slot stays empty
    // Recorded only once the image is built; after a failed load the 0 and -1 set by
    // freeSpriteSlot remain.
    spriteTextureWidth[s] = spriteWidth[s] = bitmap.width;
    spriteTextureHeight[s] = spriteHeight[s] = bitmap.height;
    return true;
}

void LOADSPRITE(const RString& name, double slot) {
    if (OpenGLZazorade* e = engine()) loadSprite(name, slot, e->spriteKeyColour, false);
}

double TRYLOADSPRITE(const RString& name, double slot) {
    return loadSprite(name, slot, kDefaultSpriteKeyColour, true) ? 1 : 0;
}

void BLITSPRITE(double slot, double x, double y) {
    if (const Slot s = spriteSlot(slot)) drawImage(s.image(), singleTrunc(x), singleTrunc(y));
}

void BLITSPRITESIZED(double slot, double x, double y, double width, double height) {
    const Slot s = spriteSlot(slot);
    if (!s) return;
    // The far corner is truncated after the sum, not the width by itself: x 0.5 and width 1.5 give
    // edges 0 and 2, where truncating the width first would give 0 and 1.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    stretchImage(s.image(), singleTrunc(fx), singleTrunc(fy),
                 singleTrunc(fx + static_cast<float>(width)),
                 singleTrunc(fy + static_cast<float>(height)));
}

void BLITSPRITESCALED(double slot, double x, double y, double scaleX, double scaleY) {
    const Slot s = spriteSlot(slot);
    if (!s) return;
    const double w = s.engine->spriteWidth[s.index], h = s.engine->spriteHeight[s.index];
    // Half of the growth goes to the left and above. With w 32, scaleX 2 and x 100, left is 100 -
    // (64 - 32) / 2 = 84 and right is 148, centred on 116 like the unscaled picture.
    const auto left = static_cast<float>(x - (w * scaleX - w) / 2);
    const auto top = static_cast<float>(y - (h * scaleY - h) / 2);
    stretchImage(s.image(), singleTrunc(left), singleTrunc(top),
                 singleTrunc(left + static_cast<float>(w * scaleX)),
                 singleTrunc(top + static_cast<float>(h * scaleY)));
}

void BLITSPRITEROT(double slot, double x, double y, double angle) {
    BLITSPRITEROTZOOM(slot, x, y, angle, 1);
}

void BLITSPRITEROTZOOM(double slot, double x, double y, double angle, double zoom) {
    const Slot s = spriteSlot(slot);
    if (!s) return;
    const int32_t w = s.engine->spriteWidth[s.index], h = s.engine->spriteHeight[s.index];
    PixelImage turned;
    rotateImage(s.image(), angle, turned);
    // The turned copy is a square, so one side serves both axes. It is a temporary that both
    // branches below must leave to the freeImage at the end.
    const int32_t side = turned.width;
    if (zoom == 1) {
        // Without zoom the copy is drawn unstretched, moved by a whole number of pixels: side 45
        // and w 32 give an offset of -(13 / 2) = -6.
        drawImage(turned, addClamped(singleTrunc(x), -((int64_t{side} - w) / 2)),
                  addClamped(singleTrunc(y), -((int64_t{side} - h) / 2)));
    } else {
        // Only the size of the zoom counts, so a negative one does not mirror. Side 45, zoom 2, w
        // 32 and x 100 give z 90, x0 = 100 - 29 = 71 and a right edge of 161.
        const float z = std::fabs(static_cast<float>(zoom)) * static_cast<float>(side);
        const int32_t x0 = singleTrunc(static_cast<float>(x) - (z - static_cast<float>(w)) / 2);
        const int32_t y0 = singleTrunc(static_cast<float>(y) - (z - static_cast<float>(h)) / 2);
        const int32_t length = singleTrunc(z);
        stretchImage(turned, x0, y0, addClamped(x0, length), addClamped(y0, length));
    }
    freeImage(turned);
}

double SPRITESOVERLAP(double slot1, double x1, double y1, double slot2, double x2, double y2) {
    const Slot s1 = spriteSlot(slot1), s2 = spriteSlot(slot2);
    if (!s1 || !s2) return 0;
    const PixelImage& a = s1.image();
    const PixelImage& b = s2.image();
    if (!a.pixels || !b.pixels) return 0;
    const int64_t ax = singleTrunc(x1), ay = singleTrunc(y1);
    const int64_t bx = singleTrunc(x2), by = singleTrunc(y2);
    // The right and bottom bounds are exclusive, so pictures that only touch do not overlap: a 16
    // wide at 0 and b at 16 give left 16 and right 16. The 64-bit positions keep the sums from
    // overflowing.
    const int64_t left = std::max(ax, bx), right = std::min(ax + a.width, bx + b.width);
    const int64_t top = std::max(ay, by), bottom = std::min(ay + a.height, by + b.height);
    if (left >= right || top >= bottom) return 0;
    // Whether any shared position is opaque in both does not depend on the order
    // of the search: row by row follows the pixels in memory.
    for (int64_t y = top; y < bottom; ++y) {
        // Maps the shared position back into each picture, whose rows follow each other without
        // padding. Each picture is tested against its own key colour, as the two may have been
        // loaded with different ones.
        const uint16_t* pa = a.pixels + (y - ay) * a.width + (left - ax);
        const uint16_t* pb = b.pixels + (y - by) * b.width + (left - bx);
        for (int64_t i = 0; i < right - left; ++i)
            if (pa[i] != a.keyColour && pb[i] != b.keyColour) return 1;
    }
    return 0;
}

void CAPTURESPRITE(double slot, double x, double y, double width, double height) {
    const Slot s = spriteSlot(slot);
    if (!s) return;
    const int32_t x0 = toInt32(x), y0 = toInt32(y), w = toInt32(width), h = toInt32(height);
    releaseSpriteTextures(*s.engine, s.index);  // the slot's texture showed the old picture
    // captureImage takes the far corner rather than a size, hence the clamped sums.
    captureImage(s.image(), x0, y0, addClamped(x0, w), addClamped(y0, h),
                 s.engine->spriteKeyColour);
    s.engine->spriteTextureWidth[s.index] = s.engine->spriteWidth[s.index] = w;
    s.engine->spriteTextureHeight[s.index] = s.engine->spriteHeight[s.index] = h;
}

void SPRITEDIMS(double slot, double& width, double& height) {
    const Slot s = spriteSlot(slot);
    // Reports the image's own size, not the recorded one that scaling uses.
    width = s ? s.image().width : 0;
    height = s ? s.image().height : 0;
}

double SAVESPRITEFILE(double slot, const RString& name) {
    const Slot s = spriteSlot(slot);
    // The slot test must come first, since image() would dereference a null engine.
    return s && saveImageBmp(s.image(), name.c_text()) ? 1 : 0;
}

double SAVESCREENFILE(const RString& name) {
    OpenGLZazorade* e = engine();
    if (e == nullptr) return 0;
    PixelImage screen;
    captureImage(screen, 0, 0, kSurfaceWidth, kSurfaceHeight, e->spriteKeyColour);
    // The result is kept so that the temporary image is freed whether or not the write succeeded.
    const bool saved = saveImageBmp(screen, name.c_text());
    freeImage(screen);
    return saved ? 1 : 0;
}

void SETKEYCOLOUR(double colour) {
    if (OpenGLZazorade* e = engine()) {
        e->spriteKeyColour = toUint32(colour);
        // Fonts follow the same key colour. TRYLOADSPRITE does not, as it passes a fixed one.
        e->fontKeyColour = e->spriteKeyColour;
    }
}

}  // namespace korvane
