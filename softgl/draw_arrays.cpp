// DrawArrays: vertices fetched from the client arrays, transformed to the buffer, clipped
// where they leave the depth range or the guard band, and drawn as triangles.
#include <cmath>

#include "softgl/state.h"
#include "softgl/triangle.h"

namespace korvane::softgl {

namespace {

// The modelview and projection matrices as one affine map (the subset's matrices never
// make w other than 1), then the viewport: object (x, y, z) to buffer pixels and depth.
struct Transform {
    double m[16];
    double scaleX, offsetX, scaleY, offsetY;
};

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
    return t;
}

double clampColour(float c) {
    return (c < 0 ? 0.0 : (c > 1 ? 1.0 : static_cast<double>(c))) * kColourOne;
}

RasterVertex fetch(const State& s, const Transform& t, const Texture* texture, GLint i) {
    RasterVertex r{};
    const float* p = s.vertices.at(i);
    const double x = p[0], y = p[1], z = s.vertices.size > 2 ? p[2] : 0.0;
    const double* m = t.m;
    const double nx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const double ny = m[1] * x + m[5] * y + m[9] * z + m[13];
    const double nz = m[2] * x + m[6] * y + m[10] * z + m[14];
    r.x = t.offsetX + nx * t.scaleX;
    r.y = t.offsetY + ny * t.scaleY;
    r.z = (nz + 1) / 2;
    const float* c = s.colours.enabled ? s.colours.at(i) : s.colour;
    const bool alpha = !s.colours.enabled || s.colours.size == 4;
    for (int k = 0; k < 3; ++k) r.colour[k] = clampColour(c[k]);
    r.colour[3] = alpha ? clampColour(c[3]) : kColourOne;
    if (texture != nullptr) {
        const float* tc = s.texCoords.at(i);
        r.s = static_cast<double>(tc[0]) * texture->width * kTexelOne;
        r.t = static_cast<double>(tc[1]) * texture->height * kTexelOne;
    }
    return r;
}

bool finite(const RasterVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.s) &&
           std::isfinite(v.t);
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

RasterVertex lerp(const RasterVertex& a, const RasterVertex& b, double f) {
    RasterVertex r;
    r.x = a.x + (b.x - a.x) * f;
    r.y = a.y + (b.y - a.y) * f;
    r.z = a.z + (b.z - a.z) * f;
    for (int k = 0; k < 4; ++k) r.colour[k] = a.colour[k] + (b.colour[k] - a.colour[k]) * f;
    r.s = a.s + (b.s - a.s) * f;
    r.t = a.t + (b.t - a.t) * f;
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

// Outside some clip plane (the same test as distance() < 0 for each of them).
bool needsClipping(const DrawSetup& d, const RasterVertex& v) {
    return !(v.z >= 0 && v.z <= 1 && v.x >= -kGuardBand && v.x <= d.target.width + kGuardBand &&
             v.y >= -kGuardBand && v.y <= d.target.height + kGuardBand);
}

void triangle(DrawSetup& d, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    if (d.flatColour != nullptr) d.flatColour = c.colour;  // the last vertex gives the colour
    if (!finite(a) || !finite(b) || !finite(c)) return;
    if (needsClipping(d, a) || needsClipping(d, b) || needsClipping(d, c))
        drawClipped(d, a, b, c);
    else
        drawTriangle(d, a, b, c);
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
    static constexpr double kNoColour[4] = {0, 0, 0, 0};
    d.flatColour = s.smooth ? nullptr : kNoColour;

    const Transform t = makeTransform(s);
    if (mode == GL_TRIANGLES) {
        for (GLint i = first; i + 2 < first + count; i += 3)
            triangle(d, fetch(s, t, texture, i), fetch(s, t, texture, i + 1),
                     fetch(s, t, texture, i + 2));
        return;
    }
    const RasterVertex centre = fetch(s, t, texture, first);
    RasterVertex previous = fetch(s, t, texture, first + 1);
    for (GLint i = first + 2; i < first + count; ++i) {
        const RasterVertex next = fetch(s, t, texture, i);
        triangle(d, centre, previous, next);
        previous = next;
    }
}

}  // namespace korvane::softgl
