// The pixel blend functions of the screen surface: plain copy (level 0), mix
// (negative levels) and add (positive levels), on RGB 5:6:5 pixels.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/graphics/screen_surface.h"

namespace korvane {

// One 5:6:5 pixel: source s mixed over destination d with weight k (1..255) of 256.
constexpr uint16_t mix565(uint16_t s, uint16_t d, uint32_t k) {
    uint32_t out = 0;
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
        out |= ((((s & m) * k) >> 8) + (((d & m) * (256 - k)) >> 8)) & m;
    return static_cast<uint16_t>(out);
}

// One 5:6:5 pixel: source s times k (1..255) / 256 added to destination d, each
// channel saturating.
constexpr uint16_t add565(uint16_t s, uint16_t d, uint32_t k) {
    uint32_t out = 0;
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) {
        const uint32_t c = (d & m) + (((s & m) * k) >> 8);
        out |= c > m ? m : c & m;
    }
    return static_cast<uint16_t>(out);
}

// The blend functions for the surface's current level (blendCopy is in screen_surface.h).
void blendMix(uint16_t* pixel, uint16_t colour);
void blendAdd(uint16_t* pixel, uint16_t colour);

// Sets the surface's blend level, clamped to -255..255, and its blend function:
// blendCopy for 0, blendMix below, blendAdd above.
void setBlendLevel(int32_t level);

}  // namespace korvane
