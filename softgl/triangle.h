// Triangle rasterisation in fixed point: setup from three vertices, then spans.
#pragma once

#include <cstdint>

#include "softgl/state.h"

namespace korvane::softgl {

// A vertex as the set-up takes it, in integers: its position in 1/256 pixel, its depth
// (1.0 = 65535 << 15), its colour (1.0 = 1 << 24 per channel, alpha included) and its
// texture position (texels << 16).
struct FixedVertex {
    int64_t x, y, z;
    int64_t colour[4];
    int64_t s, t;
};

// A vertex ready for rasterising: its position on the buffer (pixels, rows top-down),
// its depth (0..1) and, in the renderer's fixed-point units, its colour (1.0 = 1 << 24
// per channel, alpha included) and texture position (texels << 16); then the same in
// integers (snapVertex), made once a vertex.
struct RasterVertex {
    double x, y, z;
    double colour[4];
    double s, t;
    FixedVertex fixed;
};

// Fills v.fixed from the rest of v, each value rounded to nearest.
void snapVertex(RasterVertex& v);

inline constexpr double kColourOne = 16777216.0;  // 1 << 24
inline constexpr double kTexelOne = 65536.0;

// What every triangle of one draw shares.
struct DrawSetup {
    Target target;
    int32_t clipLeft, clipTop, clipRight,
        clipBottom;          // the pixels drawn: [left, right) x [top, bottom)
    const Texture* texture;  // null: untextured
    bool blending, depthTest;
    GLenum blendSource, blendDestination;
    const int64_t* flatColour;  // flat shading: the colour of each triangle, else null
};

// Draws the triangle (any winding; a degenerate one draws nothing). The vertices must
// lie within kGuardBand pixels of the buffer and have depths in 0..1.
void drawTriangle(const DrawSetup& setup, const RasterVertex& a, const RasterVertex& b,
                  const RasterVertex& c);

inline constexpr double kGuardBand = 8192.0;

}  // namespace korvane::softgl
