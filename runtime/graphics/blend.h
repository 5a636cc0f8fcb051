// The pixel blend functions of the screen surface: plain copy (level 0), mix
// (negative levels) and add (positive levels), on RGB 5:6:5 pixels.
#pragma once

#include <algorithm>
#include <cstdint>

#include "runtime/graphics/screen_surface.h"

namespace korvane {

// One 5:6:5 channel (mask m) of a mix: (s k >> 8) + (d (256 - k) >> 8), kept inside m.
constexpr uint32_t mixChannel(uint32_t s, uint32_t d, uint32_t k, uint32_t m) {
    return ((((s & m) * k) >> 8) + (((d & m) * (256 - k)) >> 8)) & m;
}

// One 5:6:5 channel (mask m) of an add: d + (s k >> 8), saturating at m.
constexpr uint32_t addChannel(uint32_t s, uint32_t d, uint32_t k, uint32_t m) {
    const uint32_t c = (d & m) + (((s & m) * k) >> 8);
    return (c < m ? c : m) & m;
}

// One 5:6:5 pixel: source s mixed over destination d with weight k (1..255) of 256.
constexpr uint16_t mix565(uint16_t s, uint16_t d, uint32_t k) {
    return static_cast<uint16_t>(mixChannel(s, d, k, 0xF800) | mixChannel(s, d, k, 0x07E0) |
                                 mixChannel(s, d, k, 0x001F));
}

// One 5:6:5 pixel: source s times k (1..255) / 256 added to destination d, each
// channel saturating.
constexpr uint16_t add565(uint16_t s, uint16_t d, uint32_t k) {
    return static_cast<uint16_t>(addChannel(s, d, k, 0xF800) | addChannel(s, d, k, 0x07E0) |
                                 addChannel(s, d, k, 0x001F));
}

// The weight k (1..255) of a level: a mix for negative levels, an add for positive ones.
constexpr uint32_t mixWeight(int32_t level) {
    return static_cast<uint32_t>(-std::clamp<int32_t>(level, -255, -1));
}
constexpr uint32_t addWeight(int32_t level) {
    return static_cast<uint32_t>(std::clamp<int32_t>(level, 1, 255));
}

// The blend functions for the surface's current level (blendCopy is in screen_surface.h).
void blendMix(uint16_t* pixel, uint16_t colour);
void blendAdd(uint16_t* pixel, uint16_t colour);

// Calls body(blend) once, blend(pixel, colour) doing the surface's current blend.
// For the mix and the add the weight is read once and the arithmetic is inlined
// into the body's loop, instead of a call and a surface lookup for every pixel.
template <typename Body>
inline void withSurfaceBlend(const ScreenSurface& s, Body&& body) {
    if (s.blendPixel == blendMix) {
        const uint32_t k = mixWeight(s.blendLevel);
        body([k](uint16_t* pixel, uint16_t colour) { *pixel = mix565(colour, *pixel, k); });
    } else if (s.blendPixel == blendAdd) {
        const uint32_t k = addWeight(s.blendLevel);
        body([k](uint16_t* pixel, uint16_t colour) { *pixel = add565(colour, *pixel, k); });
    } else {
        body(s.blendPixel);
    }
}

// Sets the surface's blend level, clamped to -255..255, and its blend function:
// blendCopy for 0, blendMix below, blendAdd above.
void setBlendLevel(int32_t level);

}  // namespace korvane
