// The graphics engine object: construction, video start-up, viewport, frame rate
// and destruction.
#include "runtime/graphics/engine.h"

#include <cstdio>

#include "platform/seam/run_clock.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/screen_mode_flag.h"
#include "runtime/graphics/engine_clock.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/sprite_textures.h"
#include "runtime/graphics/video.h"

namespace korvane {

OpenGLZazorade::OpenGLZazorade() {
    for (int s = 0; s < kSpriteSlots; ++s) {
        spriteTextureNames[s][0] = 0;
        spriteTextureNames[s][1] = 0;
        spriteTextureWidth[s] = -1;
        spriteTextureHeight[s] = -1;
        spriteWidth[s] = 0;
        spriteHeight[s] = 0;
    }
}

OpenGLZazorade::~OpenGLZazorade() {
    releaseAllSpriteTextures(*this);
    for (PixelImage& sprite : sprites) freeImage(sprite);
    for (PixelImage& screen : screens) freeImage(screen);
    for (BitmapFont& font : fonts) freeFont(font);
}

bool OpenGLZazorade::initVideo(int32_t width, int32_t height, int32_t fps) {
    setFrameRate(fps);
    requestedWidth = width;
    requestedHeight = height;
    screenMode = 0;

    setUpScreen();

    nextFrameTime = pacingClock();

    // The GL renderer is loaded when a program first draws through it, not here. The
    // console's own renderer lists no extensions, so both optional paths stay off.
    std::puts("Extensions");
    multitexture = false;
    fragmentProgram = false;

    setViewport(0, 0, 0, 0);  // the whole surface

    videoReady = true;
    std::fflush(stdout);
    return true;
}

void OpenGLZazorade::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    ScreenSurface& surface = screenSurface();
    const bool whole = width <= 0 || height <= 0;
    viewX = x;
    viewY = y;
    viewWidth = whole ? surface.width : width;
    viewHeight = whole ? surface.height : height;
    if (!whole) {
        surface.clipX = x > 0 ? x : 0;
        surface.clipY = y > 0 ? y : 0;
        surface.clipWidth = width;
        surface.clipHeight = height;
    } else {
        surface.clipX = 0;
        surface.clipY = 0;
        surface.clipWidth = kSurfaceWidth;
        surface.clipHeight = kSurfaceHeight;
    }
    // Summed in 64 bits: a corner and a size near the 32-bit limits must not overflow.
    if (int64_t{surface.clipX} + surface.clipWidth > kSurfaceWidth)
        surface.clipWidth = kSurfaceWidth - surface.clipX;
    if (int64_t{surface.clipY} + surface.clipHeight > kSurfaceHeight)
        surface.clipHeight = kSurfaceHeight - surface.clipY;
}

void OpenGLZazorade::setFrameRate(int32_t fps) {
    framePeriod = fps > 0 ? 1000.0 / fps : 2.0;
    seam::framePeriodHint(framePeriod);
}

void OpenGLZazorade::changeScreenSize(int32_t width, int32_t height, int32_t mode) {
    // The display has one size: the values only matter to a later start-up.
    (void)width;
    (void)height;
    (void)mode;
}

OpenGLZazorade* engine() {
    return runtimeState().engine;
}

bool engineScreenModeFlag() {
    const OpenGLZazorade* e = engine();
    return e != nullptr && e->screenMode != 0;
}

void setEngineScreenModeFlag(bool set) {
    OpenGLZazorade* e = engine();
    if (e == nullptr) return;
    if (set) {
        e->setScreenModeFlag();
    } else {
        e->clearScreenModeFlag();
    }
}

}  // namespace korvane
