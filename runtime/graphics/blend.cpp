#include "runtime/graphics/blend.h"

#include <algorithm>

namespace korvane {

void blendMix(uint16_t* pixel, uint16_t colour) {
    const int32_t level = std::clamp(screenSurface().blendLevel, -255, -1);
    *pixel = mix565(colour, *pixel, static_cast<uint32_t>(-level));
}

void blendAdd(uint16_t* pixel, uint16_t colour) {
    const int32_t level = std::clamp(screenSurface().blendLevel, 1, 255);
    *pixel = add565(colour, *pixel, static_cast<uint32_t>(level));
}

void setBlendLevel(int32_t level) {
    ScreenSurface& s = screenSurface();
    s.blendLevel = std::clamp(level, -255, 255);
    s.blendPixel = s.blendLevel == 0 ? blendCopy : s.blendLevel < 0 ? blendMix : blendAdd;
}

}  // namespace korvane
