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

// A vertex ready for rasterising: its position on the buffer (pixels, rows top-down) and
// its depth (0..1), kept for clipping, and the vertex in integers. Colours and texture
// positions go straight from the client's floats into integers; the position and depth,
// which the transform makes, are rounded by snapPosition.
struct RasterVertex {
    double x, y, z;         // set when hasDoubles
    bool hasDoubles;        // a vertex made in integers has its doubles only for clipping
    bool finitePosition;    // neither infinite nor NaN
    bool finiteAttributes;  // the texture position is neither infinite nor NaN
    bool inside;            // within the depth range and the guard band: drawn unclipped
    FixedVertex fixed;
};

// Fills v.fixed's position and depth from v.x, v.y and v.z.
void snapPosition(RasterVertex& v);

inline constexpr int kColourShift = 24;  // colour 1.0
inline constexpr int kTexelShift = 16;   // one texel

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
