/*
 * Keeps the surface's blend level and blend function in step: setBlendLevel stores both, and the
 * two pixel functions read the level again for each pixel they write.
 */
#include "runtime/graphics/blend.h"

#include <algorithm>

namespace korvane {

void blendMix(uint16_t* pixel, uint16_t colour) {
    *pixel = mix565(colour, *pixel, mixWeight(screenSurface().blendLevel));
}

void blendAdd(uint16_t* pixel, uint16_t colour) {
    *pixel = add565(colour, *pixel, addWeight(screenSurface().blendLevel));
}

void setBlendLevel(int32_t level) {
    ScreenSurface& s = screenSurface();
    s.blendLevel = std::clamp<int32_t>(level, -255, 255);
    s.blendPixel = s.blendLevel == 0 ? blendCopy : s.blendLevel < 0 ? blendMix : blendAdd;
}

}  // namespace korvane
