// OpenGLZazorade: the graphics engine. It owns every picture the program can draw
// (sprite slots, screen slots, fonts), the drawing state and the frame timing.
// One instance, made at start-up and reached through runtimeState().engine.
#pragma once

#include <cstdint>

#include "runtime/graphics/font.h"
#include "runtime/graphics/pixel_image.h"

namespace korvane {

inline constexpr int kSpriteSlots = 65536;
inline constexpr int kScreenSlots = 16;
inline constexpr uint32_t kDefaultSpriteKeyColour = 0x8000FF;  // R 255, G 0, B 128

class OpenGLZazorade {
  public:
    OpenGLZazorade();
    virtual ~OpenGLZazorade();
    OpenGLZazorade(const OpenGLZazorade&) = delete;
    OpenGLZazorade& operator=(const OpenGLZazorade&) = delete;

    // Video start-up on the display; always true (failures end the process).
    bool initVideo(int32_t width, int32_t height, int32_t fps);
    // Flips at vertical sync, prepares the next back buffer (backdrop copy or
    // clear) and waits for the frame time. Returns the milliseconds waited plus 1.
    double present();
    // The viewport; a width or height of 0 or less means the whole surface.
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    // Frame period = 1000 / fps, or 2 ms for fps <= 0.
    void setFrameRate(int32_t fps);
    // The screen size change asked for by SCREENMODE: nothing changes on this display.
    void changeScreenSize(int32_t width, int32_t height, int32_t mode);
    void setScreenModeFlag() { screenMode = 1; }
    void clearScreenModeFlag() { screenMode = 0; }

    // Sprite slot s (0..65535): its textures released, its sizes reset, its image freed.
    void freeSpriteSlot(int32_t s);
    // Frees slot s, then loads a BMP or PNG file into it, pixels of colour keyRgb
    // (R + 256 G + 65536 B) transparent. False, with the slot empty, when the file
    // cannot be decoded or holds no pixels.
    bool loadSpriteSlot(int32_t s, const char* path, uint32_t keyRgb);
    // Loads a BMP or PNG file, without a colour key, into screen slot n (0..15).
    // False, with the slot empty, when it cannot be decoded or holds no pixels.
    bool loadScreenSlot(int32_t n, const char* path);
    // Draws screen slot n at the viewport's origin.
    void drawScreenSlot(int32_t n);

    // Sprite slots (see the sprite commands). Texture names are GL's GLuint, an unsigned
    // int (uint32_t is a long on some targets).
    unsigned int spriteTextureNames[kSpriteSlots][2];
    int32_t spriteTextureWidth[kSpriteSlots];
    int32_t spriteTextureHeight[kSpriteSlots];
    int32_t spriteWidth[kSpriteSlots];
    int32_t spriteHeight[kSpriteSlots];
    float blendStrength = 0.0f;
    PixelImage sprites[kSpriteSlots];
    PixelImage screens[kScreenSlots];  // screen slot 0 is the backdrop
    BitmapFont fonts[kFontSlots];
    int32_t requestedWidth = 640;
    int32_t requestedHeight = 480;
    uint8_t screenMode = 0;
    int32_t viewX = 0;
    int32_t viewY = 0;
    int32_t viewWidth = 320;
    int32_t viewHeight = 240;
    uint32_t spriteKeyColour = kDefaultSpriteKeyColour;
    uint32_t fontKeyColour = 0;
    bool videoReady = false;
    // The renderer's optional paths, found in its extension list at video start-up.
    bool multitexture = false;
    bool fragmentProgram = false;
    double nextFrameTime = 0.0;          // engine-clock milliseconds
    double framePeriod = 1000.0 / 60.0;  // milliseconds per frame
};

// The process-wide engine (runtimeState().engine); null before start-up.
OpenGLZazorade* engine();

}  // namespace korvane
