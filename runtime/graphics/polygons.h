// Textured polygons: a list of vertices gathered between BEGINPOLYGON and ENDPOLYGON and
// drawn by the GL renderer as one triangle fan. Each vertex has a position, a position
// inside a sprite slot's picture and a colour scaled by the blend strength. Unless
// something else has set a projection, the vertex (x, y) lands on back-buffer pixel (x, y).
#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

// Starts a new polygon textured from sprite slot `slot` (negative: untextured).
void BEGINPOLYGON(double slot);
// Adds a vertex: position (x, y) in whole pixels, (u, v) in pixels of the slot's picture,
// an RGB colour R + 256 G + 65536 B (the sprite key colour gives alpha 0).
void POLYGONVERTEX(double x, double y, double u, double v, double colour);
// Draws the vertices; they stay until the next BEGINPOLYGON.
void ENDPOLYGON();

// One vertex as the renderer reads it: 32 bytes.
struct PolygonVertex {
    float x, y;        // (x, -y)
    float u, v;        // texture position, 0..1 across the slot's texture
    float r, g, b, a;  // colour times blend strength; alpha 0 or 1
};
static_assert(sizeof(PolygonVertex) == 32);

// The vertex list of the polygon being gathered or last drawn.
const std::vector<PolygonVertex>& polygonVertices();

}  // namespace korvane
