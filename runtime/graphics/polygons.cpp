// Textured polygons through the GL renderer.
#include "runtime/graphics/polygons.h"

#include <cstddef>

#include "runtime/core/numeric_convert.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/gl_drawing.h"
#include "runtime/graphics/sprite_textures.h"

namespace korvane {

namespace {

// Used only when a vertex arrives while the list has no storage at all, as before the first
// BEGINPOLYGON; after one, the requests run 8, 136, 264 and so on.
constexpr size_t kFirstCapacity = 512;
constexpr size_t kGrowthStep = 128;
constexpr size_t kSmallestCapacity = 8;

// A vertex colour scaled by the blend strength. The vertices of a polygon mostly share
// one colour, so the last one is kept rather than worked out again.
struct ScaledColour {
    uint32_t rgb = 0;
    float strength = 0;
    float r = 0, g = 0, b = 0;

    // Both inputs must match for the kept result to stand, since the strength can change between
    // vertices. The all-zero start is already right for black at strength 0. Red 255 at strength
    // 0.5 gives r = 0.5.
    void scale(uint32_t newRgb, float newStrength) {
        if (newRgb == rgb && newStrength == strength) return;
        rgb = newRgb;
        strength = newStrength;
        r = static_cast<float>(rgb & 255) / 255.0f * strength;
        g = static_cast<float>((rgb >> 8) & 255) / 255.0f * strength;
        b = static_cast<float>((rgb >> 16) & 255) / 255.0f * strength;
    }
};

struct Polygon {
    std::vector<PolygonVertex> vertices;
    // Outside the table until BEGINPOLYGON sets it, so earlier vertices keep u = v = 0.
    int32_t textureSlot = -1;
    ScaledColour colour;
};

Polygon& polygon() {
    static Polygon p;
    return p;
}

bool textureSlotInTable(int32_t slot) {
    return slot >= 0 && slot < kSpriteSlots;
}

}  // namespace

const std::vector<PolygonVertex>& polygonVertices() {
    return polygon().vertices;
}

void BEGINPOLYGON(double slot) {
    Polygon& p = polygon();
    p.textureSlot = toInt32(slot);
    p.vertices.clear();
    // A list of 8 is kept as it is rather than replaced by another of 8: the renderer
    // then reads every polygon's vertices from the same place.
    if (p.vertices.capacity() < kSmallestCapacity) p.vertices.reserve(kSmallestCapacity);
}

void POLYGONVERTEX(double x, double y, double u, double v, double colour) {
    const OpenGLZazorade* e = engine();
    if (e == nullptr) return;
    Polygon& p = polygon();
    PolygonVertex vertex{};
    vertex.x = static_cast<float>(toInt32(x));
    // Fractions go before the sign changes; y is negated because the renderer's y axis points up.
    vertex.y = -static_cast<float>(toInt32(y));
    if (textureSlotInTable(p.textureSlot)) {
        const int32_t s = p.textureSlot;
        vertex.u = static_cast<float>(u) / static_cast<float>(e->spriteTextureWidth[s]);
        // Rows count from the picture's top but v grows from its bottom, and the picture may fill
        // only part of the texture: with height 100 in a texture of 128, v = 0 gives 0.78 and v =
        // 100 gives 0.
        vertex.v = (static_cast<float>(e->spriteHeight[s]) - static_cast<float>(v)) /
                   static_cast<float>(e->spriteTextureHeight[s]);
    }
    const uint32_t rgb = toUint32(colour);
    p.colour.scale(rgb, e->blendStrength);
    vertex.r = p.colour.r;
    vertex.g = p.colour.g;
    vertex.b = p.colour.b;
    // Compares the unscaled colour, so the blend strength cannot hide or imitate the key.
    vertex.a = rgb == e->spriteKeyColour ? 0.0f : 1.0f;
    if (p.vertices.size() == p.vertices.capacity())
        p.vertices.reserve(p.vertices.capacity() == 0 ? kFirstCapacity
                                                      : p.vertices.capacity() + kGrowthStep);
    p.vertices.push_back(vertex);
}

void ENDPOLYGON() {
    OpenGLZazorade* e = engine();
    const Polygon& p = polygon();
    if (e == nullptr || p.vertices.empty()) return;
    const GlFunctions* gl = beginGlDrawing();
    if (gl == nullptr) return;
    const bool textured = bindSpriteTexture(*e, p.textureSlot);
    const PolygonVertex* first = p.vertices.data();

    gl->Enable(GL_COLOR_MATERIAL);
    gl->Enable(GL_DITHER);
    gl->Enable(GL_BLEND);
    gl->ShadeModel(GL_SMOOTH);
    gl->EnableClientState(GL_VERTEX_ARRAY);
    // GL keeps only pointers into the vector and reads them at DrawArrays, so the list must not
    // grow or move before then.
    gl->VertexPointer(2, GL_FLOAT, sizeof(PolygonVertex), &first->x);
    if (textured) {
        gl->EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl->TexCoordPointer(2, GL_FLOAT, sizeof(PolygonVertex), &first->u);
    }
    gl->EnableClientState(GL_COLOR_ARRAY);
    gl->ColorPointer(4, GL_FLOAT, sizeof(PolygonVertex), &first->r);
    gl->DrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(p.vertices.size()));
    gl->DisableClientState(GL_VERTEX_ARRAY);
    gl->DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl->DisableClientState(GL_COLOR_ARRAY);
    gl->ShadeModel(GL_FLAT);
    gl->Enable(GL_TEXTURE_2D);
    // Drawing with a colour array leaves GL's current colour undefined, so it is set again for
    // later drawing.
    setRendererColour(e->blendStrength);
    gl->Disable(GL_BLEND);
    gl->Disable(GL_DITHER);
    gl->Disable(GL_COLOR_MATERIAL);
    endGlDrawing();
}

}  // namespace korvane
