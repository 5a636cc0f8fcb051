// DrawArrays: vertices fetched from the client arrays, transformed to the buffer, clipped
// where they leave the depth range or the guard band, and drawn as triangles.
#include <cmath>
#include <cstring>

#include "softgl/fixed_point.h"
#include "softgl/state.h"
#include "softgl/triangle.h"

namespace korvane::softgl {

namespace {

// The modelview and projection matrices as one affine map (the subset's matrices never
// make w other than 1), then the viewport: object (x, y, z) to buffer pixels and depth.
struct Transform {
    double m[16];
    double scaleX, offsetX, scaleY, offsetY;
    // The usual 2D case in integers: buffer x in 1/256 pixel = x A + E, y likewise, and
    // one depth for every vertex (2 coordinates a vertex, no rotation, whole 1/256 steps).
    bool integer;
    int64_t scaleX256, offsetX256, scaleY256, offsetY256;
    int64_t fixedZ;
    double z;
};

// v as an integer below 2^bits in magnitude, when it is one.
bool wholeNumber(double v, int bits, int64_t& out) {
    const double limit = std::ldexp(1.0, bits);
    if (!(v > -limit && v < limit) || v != std::floor(v)) return false;
    out = static_cast<int64_t>(v);
    return true;
}

Transform makeTransform(const State& s) {
    Transform t{};
    const double* p = s.projection.m;
    const double* v = s.modelview.m;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += p[k * 4 + row] * v[col * 4 + k];
            t.m[col * 4 + row] = sum;
        }
    // Window x = vx + (ndc + 1) w / 2; buffer y = height - window y.
    t.scaleX = s.viewport[2] / 2.0;
    t.offsetX = s.viewport[0] + s.viewport[2] / 2.0;
    t.scaleY = -s.viewport[3] / 2.0;
    t.offsetY = s.target.height - (s.viewport[1] + s.viewport[3] / 2.0);
    const double* m = t.m;
    t.z = (m[14] + 1) / 2;
    t.integer = s.vertices.size == 2 && m[4] == 0 && m[1] == 0 && m[2] == 0 && m[6] == 0 &&
                t.z >= 0 && t.z <= 1 && wholeNumber(256 * m[0] * t.scaleX, 31, t.scaleX256) &&
                wholeNumber(256 * m[5] * t.scaleY, 31, t.scaleY256) &&
                wholeNumber(256 * (t.offsetX + m[12] * t.scaleX), 40, t.offsetX256) &&
                wholeNumber(256 * (t.offsetY + m[13] * t.scaleY), 40, t.offsetY256);
    if (t.integer) {
        RasterVertex depth{};
        depth.z = t.z;
        snapPosition(depth);
        t.fixedZ = depth.fixed.z;
    }
    return t;
}

// The transform of the last draw, made again only when what it is made of changed:
// programs draw many polygons under one projection, and making it is dozens of
// floating-point operations (software ones on the console).
const Transform& currentTransform(const State& s) {
    struct Inputs {
        Matrix projection, modelview;
        int32_t viewport[4];
        int32_t height;
        GLint size;
    };
    static Inputs last{};
    static Transform kept{};
    static bool made = false;
    Inputs now{};
    now.projection = s.projection;
    now.modelview = s.modelview;
    std::memcpy(now.viewport, s.viewport, sizeof now.viewport);
    now.height = s.target.height;
    now.size = s.vertices.size;
    if (!made || std::memcmp(&now, &last, sizeof now) != 0) {
        kept = makeTransform(s);
        last = now;
        made = true;
    }
    return kept;
}

// A colour channel in 0..1 (1.0 = 1 << 24).
int64_t colourChannel(float c) {
    const int64_t v = fixedFromFloat(c, kColourShift);
    return v < 0 ? 0 : (v > (int64_t{1} << kColourShift) ? int64_t{1} << kColourShift : v);
}

int sideShift(int32_t side) {  // side is a power of two
    int shift = 0;
    while ((1 << shift) < side) ++shift;
    return shift;
}

// Where clipping needs it, the position of a vertex made in integers as a double.
void positionInDoubles(RasterVertex& v, const Transform& t) {
    if (v.hasDoubles) return;
    v.x = static_cast<double>(v.fixed.x) / 256;
    v.y = static_cast<double>(v.fixed.y) / 256;
    v.z = t.z;
    v.hasDoubles = true;
}

RasterVertex fetch(const State& s, const Transform& t, const Texture* texture, GLint i) {
    RasterVertex r{};
    const float* p = s.vertices.at(i);
    if (t.integer) {
        r.fixed.x = scaledFloat(p[0], t.scaleX256) + t.offsetX256;
        r.fixed.y = scaledFloat(p[1], t.scaleY256) + t.offsetY256;
        r.fixed.z = t.fixedZ;
        r.finitePosition = finiteFloat(p[0]) && finiteFloat(p[1]);
        constexpr int64_t kBand = static_cast<int64_t>(kGuardBand) * 256;
        r.inside = r.fixed.x >= -kBand && r.fixed.x <= (s.target.width + kBand / 256) * 256 &&
                   r.fixed.y >= -kBand && r.fixed.y <= (s.target.height + kBand / 256) * 256;
    } else {
        const double x = p[0], y = p[1], z = s.vertices.size > 2 ? p[2] : 0.0;
        const double* m = t.m;
        const double nx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const double ny = m[1] * x + m[5] * y + m[9] * z + m[13];
        const double nz = m[2] * x + m[6] * y + m[10] * z + m[14];
        r.x = t.offsetX + nx * t.scaleX;
        r.y = t.offsetY + ny * t.scaleY;
        r.z = (nz + 1) / 2;
        r.hasDoubles = true;
        r.finitePosition = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z);
        // Outside some clip plane: the same test as distance() < 0 for each of them.
        r.inside = r.z >= 0 && r.z <= 1 && r.x >= -kGuardBand &&
                   r.x <= s.target.width + kGuardBand && r.y >= -kGuardBand &&
                   r.y <= s.target.height + kGuardBand;
        snapPosition(r);
    }
    const float* c = s.colours.enabled ? s.colours.at(i) : s.colour;
    const bool alpha = !s.colours.enabled || s.colours.size == 4;
    for (int k = 0; k < 3; ++k) r.fixed.colour[k] = colourChannel(c[k]);
    r.fixed.colour[3] = alpha ? colourChannel(c[3]) : int64_t{1} << kColourShift;
    r.finiteAttributes = true;
    if (texture != nullptr) {
        const float* tc = s.texCoords.at(i);
        r.fixed.s = fixedFromFloat(tc[0], texture->widthShift + kTexelShift);
        r.fixed.t = fixedFromFloat(tc[1], sideShift(texture->height) + kTexelShift);
        r.finiteAttributes = finiteFloat(tc[0]) && finiteFloat(tc[1]);
    }
    return r;
}

// The clip planes: a vertex is inside plane i when distance(i, v) >= 0.
constexpr int kPlanes = 6;
double distance(int plane, const RasterVertex& v, const DrawSetup& d) {
    switch (plane) {
        case 0:
            return v.z;
        case 1:
            return 1 - v.z;
        case 2:
            return v.x + kGuardBand;
        case 3:
            return d.target.width + kGuardBand - v.x;
        case 4:
            return v.y + kGuardBand;
        default:
            return d.target.height + kGuardBand - v.y;
    }
}

// The point a fraction f of the way from a to b (clipping only: a rare, double path).
int64_t lerp(int64_t a, int64_t b, double f) {
    return roundToInteger(static_cast<double>(a) + static_cast<double>(b - a) * f);
}

RasterVertex lerp(const RasterVertex& a, const RasterVertex& b, double f) {
    RasterVertex r{};
    r.x = a.x + (b.x - a.x) * f;
    r.y = a.y + (b.y - a.y) * f;
    r.z = a.z + (b.z - a.z) * f;
    snapPosition(r);
    for (int k = 0; k < 4; ++k) r.fixed.colour[k] = lerp(a.fixed.colour[k], b.fixed.colour[k], f);
    r.fixed.s = lerp(a.fixed.s, b.fixed.s, f);
    r.fixed.t = lerp(a.fixed.t, b.fixed.t, f);
    r.finitePosition = r.finiteAttributes = r.hasDoubles = true;
    return r;
}

// A triangle that leaves the depth range or the guard band, cut to them and drawn as a fan.
void drawClipped(const DrawSetup& d, const RasterVertex& a, const RasterVertex& b,
                 const RasterVertex& c) {
    RasterVertex polygon[3 + kPlanes], cut[3 + kPlanes];
    int n = 3;
    polygon[0] = a;
    polygon[1] = b;
    polygon[2] = c;
    for (int plane = 0; plane < kPlanes && n >= 3; ++plane) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const RasterVertex& p = polygon[i];
            const RasterVertex& q = polygon[(i + 1) % n];
            const double dp = distance(plane, p, d), dq = distance(plane, q, d);
            if (dp >= 0) cut[m++] = p;
            if ((dp >= 0) != (dq >= 0)) cut[m++] = lerp(p, q, dp / (dp - dq));
        }
        n = m;
        for (int i = 0; i < n; ++i) polygon[i] = cut[i];
    }
    for (int i = 1; i + 1 < n; ++i) drawTriangle(d, polygon[0], polygon[i], polygon[i + 1]);
}

void triangle(DrawSetup& d, const Transform& t, const RasterVertex& a, const RasterVertex& b,
              const RasterVertex& c) {
    if (d.flatColour != nullptr) d.flatColour = c.fixed.colour;  // the last vertex gives the colour
    const RasterVertex* corners[3] = {&a, &b, &c};
    for (const RasterVertex* v : corners)
        if (!v->finitePosition || !v->finiteAttributes) return;
    if (a.inside && b.inside && c.inside) return drawTriangle(d, a, b, c);
    RasterVertex clipped[3] = {a, b, c};
    for (RasterVertex& v : clipped) positionInDoubles(v, t);
    drawClipped(d, clipped[0], clipped[1], clipped[2]);
}

}  // namespace

void DrawArrays(GLenum mode, GLint first, GLsizei count) {
    const char* call = "glDrawArrays";
    if (mode != GL_TRIANGLE_FAN && mode != GL_TRIANGLES) return fail(GL_INVALID_ENUM, call, mode);
    if (first < 0 || count < 0) return fail(GL_INVALID_VALUE, call, 0);
    State& s = state();
    if (s.target.colour == nullptr || !s.vertices.enabled || count < 3) return;
    const Texture* texture = s.texturing ? boundImage() : nullptr;
    if (texture != nullptr && !s.texCoords.enabled) {
        // Every vertex would take the current texture position, which the subset lacks.
        return fail(GL_INVALID_OPERATION, call, GL_TEXTURE_COORD_ARRAY);
    }

    DrawSetup d{};
    d.target = s.target;
    const int32_t* v = s.viewport;
    d.clipLeft = std::max<int32_t>(0, v[0]);
    d.clipRight = std::min(s.target.width, v[0] + v[2]);
    d.clipTop = std::max<int32_t>(0, s.target.height - (v[1] + v[3]));
    d.clipBottom = std::min(s.target.height, s.target.height - v[1]);
    if (d.clipLeft >= d.clipRight || d.clipTop >= d.clipBottom) return;
    d.texture = texture;
    d.blending = s.blending;
    d.depthTest = s.depthTest;
    d.blendSource = s.blendSource;
    d.blendDestination = s.blendDestination;
    static constexpr int64_t kNoColour[4] = {0, 0, 0, 0};
    d.flatColour = s.smooth ? nullptr : kNoColour;

    const Transform& t = currentTransform(s);
    if (mode == GL_TRIANGLES) {
        for (GLint i = first; i + 2 < first + count; i += 3)
            triangle(d, t, fetch(s, t, texture, i), fetch(s, t, texture, i + 1),
                     fetch(s, t, texture, i + 2));
        return;
    }
    const RasterVertex centre = fetch(s, t, texture, first);
    RasterVertex previous = fetch(s, t, texture, first + 1);
    for (GLint i = first + 2; i < first + count; ++i) {
        const RasterVertex next = fetch(s, t, texture, i);
        triangle(d, t, centre, previous, next);
        previous = next;
    }
}

}  // namespace korvane::softgl
