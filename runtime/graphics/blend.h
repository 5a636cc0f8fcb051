// The pixel blend functions of the screen surface: plain copy (level 0), mix
// (negative levels) and add (positive levels), on RGB 5:6:5 pixels.
#pragma once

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

// The blend functions for the surface's current level (blendCopy is in screen_surface.h).
void blendMix(uint16_t* pixel, uint16_t colour);
void blendAdd(uint16_t* pixel, uint16_t colour);

// Sets the surface's blend level, clamped to -255..255, and its blend function:
// blendCopy for 0, blendMix below, blendAdd above.
void setBlendLevel(int32_t level);

}  // namespace korvane
