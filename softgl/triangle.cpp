// Triangle setup and spans. Each vertex is turned into integers once (positions snapped
// to 1/256 pixel); from there the set-up is integer arithmetic only, as the console has
// no floating-point unit. The edges are walked exactly, row by row, in 64-bit integers.
// Every attribute is a plane over the pixel centres, held modulo 2^32 in 32-bit fixed
// point: a span only adds, and wrapped texture positions stay exact.
#include "softgl/triangle.h"

#include "softgl/fixed_point.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvane::softgl {

namespace {

constexpr int64_t kSub = 256;  // sub-pixel steps per pixel

// An attribute over the buffer: its value at the centre of pixel (0, 0) and its steps
// per pixel to the right and down, all modulo 2^32.
struct Plane {
    uint32_t origin = 0, dx = 0, dy = 0;
    uint32_t at(int32_t column, int32_t row) const {
        return origin + dx * static_cast<uint32_t>(column) + dy * static_cast<uint32_t>(row);
    }
};

// An attribute's difference across a triangle, limited to +-2^37 so that its products
// with position differences stay inside 64 bits. Only texture positions reach it, over
// 2^21 texels apart in one triangle, where every pixel lands on a texel of its own.
int64_t limited(int64_t d) {
    constexpr int64_t kLimit = int64_t{1} << 37;
    return d > kLimit ? kLimit : (d < -kLimit ? -kLimit : d);
}

// floor(n R / 2^(38 + shift)) modulo 2^64, for |n| < 2^61 and R <= 2^62, without a
// 128-bit product: n and R in 32-bit halves.
uint64_t mulShift(int64_t n, uint64_t r, int shift) {
    const int64_t nh = n >> 32;  // n = nh 2^32 + nl
    const auto nl = static_cast<int64_t>(static_cast<uint64_t>(n) & 0xFFFFFFFFu);
    const auto rh = static_cast<int64_t>(r >> 32);
    const auto rl = static_cast<int64_t>(r & 0xFFFFFFFFu);
    const uint64_t low = static_cast<uint64_t>(nl) * static_cast<uint64_t>(rl);
    const int64_t middle = nh * rl + nl * rh + static_cast<int64_t>(low >> 32);
    const int j = 6 + shift;  // the shift left once the low 32 bits are dropped
    return (static_cast<uint64_t>(nh * rh) << (32 - j)) + static_cast<uint64_t>(middle >> j);
}

// The plane through three values at the snapped vertices, in integers. The gradients are
// worked out with 16 bits below the unit through one reciprocal of the area per triangle
// (32 significant bits), and the value at pixel (0, 0) from them; everything past that is
// modulo 2^32, as the spans step it.
struct PlaneMaker {
    int64_t x0, y0, dx1, dy1, dx2, dy2;
    uint64_t reciprocal;  // 2^62 / (area2 >> shift), area2 >> shift below 2^32
    int shift;

    PlaneMaker(const int64_t X[3], const int64_t Y[3], int64_t area2)
        : x0(X[0]),
          y0(Y[0]),
          dx1(X[1] - X[0]),
          dy1(Y[1] - Y[0]),
          dx2(X[2] - X[0]),
          dy2(Y[2] - Y[0]),
          shift(0) {
        while ((area2 >> shift) >= (int64_t{1} << 32)) ++shift;
        reciprocal = (uint64_t{1} << 62) / static_cast<uint64_t>(area2 >> shift);
    }

    Plane make(int64_t a0, int64_t a1, int64_t a2) const {
        if (a0 == a1 && a0 == a2) return {static_cast<uint32_t>(a0), 0, 0};
        const int64_t d1 = limited(a1 - a0), d2 = limited(a2 - a0);
        // The gradients per pixel, times 2^16: (numerator 256 / area2) 2^16.
        const uint64_t gx = mulShift(d1 * dy2 - d2 * dy1, reciprocal, shift);
        const uint64_t gy = mulShift(d2 * dx1 - d1 * dx2, reciprocal, shift);
        // At the centre of pixel (0, 0), in units of 2^-24, rounded.
        const uint64_t origin = (static_cast<uint64_t>(a0) << 24) +
                                gx * static_cast<uint64_t>(kSub / 2 - x0) +
                                gy * static_cast<uint64_t>(kSub / 2 - y0) + (uint64_t{1} << 23);
        return {static_cast<uint32_t>(origin >> 24), static_cast<uint32_t>((gx + 0x8000) >> 16),
                static_cast<uint32_t>((gy + 0x8000) >> 16)};
    }
};

int64_t floorDiv(int64_t n, int64_t d) {  // d > 0
    int64_t q = n / d;
    if (n % d != 0 && n < 0) --q;
    return q;
}

// One edge walked down the rows: the first column inside (a left edge) or the first
// column past the triangle (a right edge) is ceil(N / D), N stepping by a constant a row.
struct Edge {
    enum Kind { kLeft, kRight, kFlat } kind;
    int64_t q = 0, r = 0, d = 1, stepQ = 0, stepR = 0;  // N = q D + r, 0 <= r < D
    int64_t flatValue = 0, flatStep = 0;  // a flat edge: E at the first row, its step a row
    bool flatInclusive = false;

    void start(int64_t n, int64_t step) {
        q = floorDiv(n, d);
        r = n - q * d;
        stepQ = floorDiv(step, d);
        stepR = step - stepQ * d;
    }
    int64_t bound() const { return q + (r != 0 ? 1 : 0); }
    void next() {
        q += stepQ;
        r += stepR;
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
};

// The edge from a to b of a triangle wound so that its inside is where
// E = (y - ya)(xb - xa) - (x - xa)(yb - ya) is positive, started at row `row`.
// A pixel centre on an edge is inside when the edge is a left one (E grows to the
// right) or a top one in GL's window coordinates, whose rows count upward: a flat edge
// with the inside above it on the screen. That is the top-left rule as GL's reference
// renderers apply it.
Edge makeEdge(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int32_t row) {
    Edge e{};
    const int64_t dx = xb - xa, dy = yb - ya;
    const int64_t cy = kSub * row + kSub / 2;
    // E at the centre of column c of this row: k - kSub * dy * c.
    const int64_t k = (cy - ya) * dx - (kSub / 2 - xa) * dy;
    const int64_t kStep = kSub * dx;
    if (dy < 0) {
        e.kind = Edge::kLeft;  // inside from ceil(-k / (kSub |dy|)), inclusive
        e.d = -kSub * dy;
        e.start(-k, -kStep);
    } else if (dy > 0) {
        e.kind = Edge::kRight;  // inside before ceil(k / (kSub dy))
        e.d = kSub * dy;
        e.start(k, kStep);
    } else {
        e.kind = Edge::kFlat;
        e.flatValue = k;
        e.flatStep = kStep;
        e.flatInclusive = dx < 0;
    }
    return e;
}

// A 5:6:5 texel times one colour, channel by channel, as three tables of the result's
// channels in place: a texel then costs three look-ups. Polygons mostly keep one colour,
// so the tables of the last colour are kept.
struct ModulationTables {
    int32_t colour[3] = {-1, -1, -1};
    uint16_t red[32], green[64], blue[32];
};

struct Triangle {
    const DrawSetup* setup;
    Plane colour[4], s, t, z;
    const uint16_t* texels;
    uint32_t widthMask, heightMask, widthShift;
    uint32_t sourceFactor, destinationFactor;  // blend factor kinds
    const ModulationTables* modulation;        // a flat, opaque, textured triangle's
};

enum Factor : uint32_t { kZero, kOne, kAlpha, kOneMinusAlpha };

Factor factorOf(GLenum f) {
    switch (f) {
        case GL_ZERO:
            return kZero;
        case GL_ONE:
            return kOne;
        case GL_SRC_ALPHA:
            return kAlpha;
        default:
            return kOneMinusAlpha;
    }
}

// A blend factor for alpha (both 1.0 = 1 << 16).
inline uint32_t factorValue(uint32_t kind, uint32_t alpha) {
    switch (kind) {
        case kZero:
            return 0;
        case kOne:
            return 1u << 16;
        case kAlpha:
            return alpha;
        default:
            return (1u << 16) - alpha;
    }
}

// Fragment colours are worked out in 8 bits a channel and go to 5:6:5 as every colour of
// the runtime does, by dropping the low bits: the reference renderers do the same.

// A 5:6:5 channel widened to 8 bits (bits repeated, so 31 and 63 give 255).
inline uint32_t widen5(uint32_t v) {
    return v << 3 | v >> 2;
}
inline uint32_t widen6(uint32_t v) {
    return v << 2 | v >> 4;
}

// An 8-bit channel value times a colour channel (1.0 = 1 << 24), rounded.
inline uint32_t scale(int32_t colour, uint32_t value) {
    const int32_t c16 = colour >> 8;
    const int32_t v = (static_cast<int32_t>(value) * c16 + (1 << 15)) >> 16;
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Source s and destination d (8 bits) blended with factors of 1.0 = 1 << 16, rounded.
inline uint32_t blendChannel(uint32_t s, uint32_t d, uint32_t fs, uint32_t fd) {
    const uint32_t v = (s * fs + d * fd + (1u << 15)) >> 16;
    return v > 255 ? 255 : v;
}

inline uint16_t pack8(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

template <bool Textured, bool Smooth, bool WhiteTexels, bool Blend, bool Depth>
void span(const Triangle& tri, int32_t row, int32_t left, int32_t right) {
    const Target& target = tri.setup->target;
    uint16_t* out = target.colour + static_cast<size_t>(row) * target.width;
    uint16_t* depth = Depth ? target.depth + static_cast<size_t>(row) * target.width : nullptr;
    int32_t c[4];
    for (int i = 0; i < 4; ++i) c[i] = static_cast<int32_t>(tri.colour[i].at(left, row));
    uint32_t s = Textured ? tri.s.at(left, row) : 0;
    uint32_t t = Textured ? tri.t.at(left, row) : 0;
    uint32_t z = Depth ? tri.z.at(left, row) : 0;
    // Without texels the fragment colour is the same all along a flat span.
    const uint32_t flatR = scale(c[0], 255), flatG = scale(c[1], 255), flatB = scale(c[2], 255);
    uint32_t texel = 0;
    for (int32_t x = left; x < right; ++x) {
        bool draw = true;
        if constexpr (Depth) {
            const int32_t zi = static_cast<int32_t>(z);
            const auto z16 = static_cast<uint16_t>(zi < 0 ? 0 : static_cast<uint32_t>(zi) >> 15);
            draw = z16 < depth[x];
            if (draw) depth[x] = z16;
            z += tri.z.dx;
        }
        if (draw) {
            if constexpr (Textured) {
                texel = tri.texels[((t >> 16) & tri.heightMask) << tri.widthShift |
                                   ((s >> 16) & tri.widthMask)];
            }
            if constexpr (Textured && WhiteTexels && !Blend) {
                out[x] = static_cast<uint16_t>(texel);  // the texel as it is
            } else {
                uint32_t r, g, b;
                if constexpr (Textured) {
                    r = widen5(texel >> 11);
                    g = widen6(texel >> 5 & 63);
                    b = widen5(texel & 31);
                    if constexpr (!WhiteTexels) {
                        r = scale(c[0], r);
                        g = scale(c[1], g);
                        b = scale(c[2], b);
                    }
                } else if constexpr (Smooth) {
                    r = scale(c[0], 255);
                    g = scale(c[1], 255);
                    b = scale(c[2], 255);
                } else {
                    r = flatR;
                    g = flatG;
                    b = flatB;
                }
                if constexpr (Blend) {
                    const int32_t a16 = c[3] >> 8;
                    const auto a = static_cast<uint32_t>(a16 < 0 ? 0 : (a16 > 65536 ? 65536 : a16));
                    const uint32_t fs = factorValue(tri.sourceFactor, a);
                    const uint32_t fd = factorValue(tri.destinationFactor, a);
                    const uint32_t d = out[x];
                    r = blendChannel(r, widen5(d >> 11), fs, fd);
                    g = blendChannel(g, widen6(d >> 5 & 63), fs, fd);
                    b = blendChannel(b, widen5(d & 31), fs, fd);
                }
                out[x] = pack8(r, g, b);
            }
        }
        if constexpr (Smooth)
            for (int i = 0; i < 4; ++i) c[i] += static_cast<int32_t>(tri.colour[i].dx);
        if constexpr (Textured) {
            s += tri.s.dx;
            t += tri.t.dx;
        }
    }
}

// The common case, a textured triangle of one colour drawn opaque, through the tables.
void modulatedSpan(const Triangle& tri, int32_t row, int32_t left, int32_t right) {
    uint16_t* out = tri.setup->target.colour + static_cast<size_t>(row) * tri.setup->target.width;
    uint32_t s = tri.s.at(left, row), t = tri.t.at(left, row);
    const uint32_t ds = tri.s.dx, dt = tri.t.dx;
    const ModulationTables& m = *tri.modulation;
    const auto modulate = [&m](uint32_t texel) {
        return static_cast<uint16_t>(m.red[texel >> 11] | m.green[texel >> 5 & 63] |
                                     m.blue[texel & 31]);
    };
    if (dt == 0) {  // the span stays on one row of texels
        const uint16_t* texels = tri.texels + (((t >> 16) & tri.heightMask) << tri.widthShift);
        for (int32_t x = left; x < right; ++x, s += ds)
            out[x] = modulate(texels[(s >> 16) & tri.widthMask]);
        return;
    }
    for (int32_t x = left; x < right; ++x, s += ds, t += dt)
        out[x] = modulate(tri.texels[((t >> 16) & tri.heightMask) << tri.widthShift |
                                     ((s >> 16) & tri.widthMask)]);
}

// The tables of a colour, from a few kept by colour: a frame's polygons use a handful.
const ModulationTables* modulationFor(const Plane colour[3]) {
    constexpr int kKept = 64;
    static ModulationTables kept[kKept];
    const int32_t c[3] = {static_cast<int32_t>(colour[0].origin),
                          static_cast<int32_t>(colour[1].origin),
                          static_cast<int32_t>(colour[2].origin)};
    const auto slot = static_cast<uint32_t>(c[0] ^ c[1] * 3 ^ c[2] * 5) * 2654435761u >> 26;
    ModulationTables& tables = kept[slot % kKept];
    if (c[0] == tables.colour[0] && c[1] == tables.colour[1] && c[2] == tables.colour[2])
        return &tables;
    // scale() with each colour clamped once: the products stay in 8 bits.
    uint32_t c16[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t v = c[i] >> 8;
        c16[i] = static_cast<uint32_t>(v < 0 ? 0 : (v > 65536 ? 65536 : v));
    }
    for (uint32_t v = 0; v < 32; ++v) {
        const uint32_t w = widen5(v);
        tables.red[v] = static_cast<uint16_t>(((w * c16[0] + (1u << 15)) >> 19) << 11);
        tables.blue[v] = static_cast<uint16_t>((w * c16[2] + (1u << 15)) >> 19);
    }
    for (uint32_t v = 0; v < 64; ++v)
        tables.green[v] = static_cast<uint16_t>(((widen6(v) * c16[1] + (1u << 15)) >> 18) << 5);
    for (int i = 0; i < 3; ++i) tables.colour[i] = c[i];
    return &tables;
}

using SpanFunction = void (*)(const Triangle&, int32_t, int32_t, int32_t);

template <bool Textured, bool Smooth, bool WhiteTexels>
SpanFunction pickBlendDepth(bool blend, bool depth) {
    if (blend)
        return depth ? span<Textured, Smooth, WhiteTexels, true, true>
                     : span<Textured, Smooth, WhiteTexels, true, false>;
    return depth ? span<Textured, Smooth, WhiteTexels, false, true>
                 : span<Textured, Smooth, WhiteTexels, false, false>;
}

SpanFunction pickSpan(bool textured, bool smooth, bool white, bool blend, bool depth) {
    if (!textured)
        return smooth ? pickBlendDepth<false, true, false>(blend, depth)
                      : pickBlendDepth<false, false, false>(blend, depth);
    if (smooth) return pickBlendDepth<true, true, false>(blend, depth);
    return white ? pickBlendDepth<true, false, true>(blend, depth)
                 : pickBlendDepth<true, false, false>(blend, depth);
}

bool flat(const Plane& p) {
    return p.dx == 0 && p.dy == 0;
}

}  // namespace

void snapPosition(RasterVertex& v) {
    constexpr double kDepthUnit = 65535.0 * 32768.0;  // z = 1 at 65535 << 15
    FixedVertex& f = v.fixed;
    f.x = roundToInteger(v.x * kSub);
    f.y = roundToInteger(v.y * kSub);
    f.z = roundToInteger(v.z * kDepthUnit);
}

void drawTriangle(const DrawSetup& setup, const RasterVertex& va, const RasterVertex& vb,
                  const RasterVertex& vc) {
    const FixedVertex* v[3] = {&va.fixed, &vb.fixed, &vc.fixed};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = v[i]->x;
        Y[i] = v[i]->y;
    }
    int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area2 == 0) return;
    if (area2 < 0) {  // wind it so that the inside is on the positive side of every edge
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area2 = -area2;
    }

    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    int32_t top = static_cast<int32_t>(-floorDiv(-(minY - kSub / 2), kSub));  // ceil
    int32_t bottom = static_cast<int32_t>(floorDiv(maxY - kSub / 2, kSub)) + 1;
    top = std::max(top, setup.clipTop);
    bottom = std::min(bottom, setup.clipBottom);
    if (top >= bottom) return;

    Triangle tri{};
    tri.setup = &setup;
    const PlaneMaker planes(X, Y, area2);
    for (int i = 0; i < 4; ++i)
        tri.colour[i] = setup.flatColour != nullptr
                            ? Plane{static_cast<uint32_t>(setup.flatColour[i]), 0, 0}
                            : planes.make(v[0]->colour[i], v[1]->colour[i], v[2]->colour[i]);
    const bool textured = setup.texture != nullptr;
    if (textured) {
        tri.s = planes.make(v[0]->s, v[1]->s, v[2]->s);
        tri.t = planes.make(v[0]->t, v[1]->t, v[2]->t);
        tri.texels = setup.texture->texels;
        tri.widthMask = static_cast<uint32_t>(setup.texture->width - 1);
        tri.heightMask = static_cast<uint32_t>(setup.texture->height - 1);
        tri.widthShift = static_cast<uint32_t>(setup.texture->widthShift);
    }
    if (setup.depthTest) tri.z = planes.make(v[0]->z, v[1]->z, v[2]->z);

    // Blending that changes nothing is left out, and so is a triangle it would hide.
    bool blend = setup.blending;
    tri.sourceFactor = factorOf(setup.blendSource);
    tri.destinationFactor = factorOf(setup.blendDestination);
    const bool smooth = !(flat(tri.colour[0]) && flat(tri.colour[1]) && flat(tri.colour[2]));
    if (blend && flat(tri.colour[3])) {
        const int32_t alpha = static_cast<int32_t>(tri.colour[3].origin) >> 8;
        const uint32_t a =
            alpha < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(alpha), 1u << 16);
        const uint32_t fs = factorValue(tri.sourceFactor, a);
        const uint32_t fd = factorValue(tri.destinationFactor, a);
        if (fs == 1u << 16 && fd == 0) blend = false;
        if (fs == 0 && fd == 1u << 16 && !setup.depthTest) return;
    }
    const uint32_t one = 1u << 24;
    const bool white = !smooth && tri.colour[0].origin == one && tri.colour[1].origin == one &&
                       tri.colour[2].origin == one;
    const SpanFunction spanOf = pickSpan(textured, smooth || (blend && !flat(tri.colour[3])), white,
                                         blend, setup.depthTest);
    if (textured && !smooth && !white && !blend && !setup.depthTest)
        tri.modulation = modulationFor(tri.colour);

    Edge edges[3] = {makeEdge(X[0], Y[0], X[1], Y[1], top), makeEdge(X[1], Y[1], X[2], Y[2], top),
                     makeEdge(X[2], Y[2], X[0], Y[0], top)};
    // A flat edge lets in a run of rows, worked out once; the sloped ones bound each row.
    Edge* lefts[3];
    Edge* rights[3];
    int leftCount = 0, rightCount = 0;
    int64_t firstRow = top, endRow = bottom;
    // So does a vertical edge, whose bound is the same in every row.
    int64_t fixedLeft = setup.clipLeft, fixedRight = setup.clipRight;
    for (Edge& e : edges) {
        const bool vertical = e.kind != Edge::kFlat && e.stepQ == 0 && e.stepR == 0;
        if (e.kind == Edge::kLeft) {
            if (vertical)
                fixedLeft = std::max(fixedLeft, e.bound());
            else
                lefts[leftCount++] = &e;
        } else if (e.kind == Edge::kRight) {
            if (vertical)
                fixedRight = std::min(fixedRight, e.bound());
            else
                rights[rightCount++] = &e;
        } else if (e.flatStep > 0) {  // E grows down the rows: inside from some row on
            const int64_t n = -e.flatValue;
            const int64_t first =
                e.flatInclusive ? -floorDiv(-n, e.flatStep) : floorDiv(n, e.flatStep) + 1;
            firstRow = std::max(firstRow, top + first);
        } else {  // E falls down the rows: inside up to some row
            const int64_t d = -e.flatStep;
            const int64_t last =
                e.flatInclusive ? floorDiv(e.flatValue, d) : -floorDiv(-e.flatValue, d) - 1;
            endRow = std::min(endRow, top + last + 1);
        }
    }
    const auto walk = [&](auto drawSpan) {
        for (int32_t row = top; row < bottom; ++row) {
            int64_t left = fixedLeft, right = fixedRight;
            for (int i = 0; i < leftCount; ++i) {
                left = std::max(left, lefts[i]->bound());
                lefts[i]->next();
            }
            for (int i = 0; i < rightCount; ++i) {
                right = std::min(right, rights[i]->bound());
                rights[i]->next();
            }
            if (left < right && row >= firstRow && row < endRow)
                drawSpan(tri, row, static_cast<int32_t>(left), static_cast<int32_t>(right));
        }
    };
    if (tri.modulation != nullptr)  // the common case, its spans inline in the row walk
        walk([](const Triangle& t, int32_t row, int32_t left, int32_t right) {
            modulatedSpan(t, row, left, right);
        });
    else
        walk(spanOf);
}

}  // namespace korvane::softgl
