// The renderer against OSMesa: every scene of the table is drawn by both through the same
// GL calls into RGB 5:6:5 buffers, and compared pixel by pixel. Where GL's rules fix the
// result (coverage by the fill rule, nearest texels, colours of 0 and 1, alpha of 0 and 1)
// the pictures must be equal; where they leave rounding open (interpolated colours,
// fractional blending) each 5:6:5 channel may differ by one step, and those pixels are
// counted and printed with the reason.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "softgl/softgl.h"
#include "tests/support/pixel_distance.h"

namespace korvane::softgl {
namespace {

constexpr int kWidth = 96, kHeight = 72;
constexpr int kTextureSide = 256;
using Picture = std::vector<uint16_t>;

// The reference's entry points in the renderer's table.
Functions referenceFunctions() {
    Functions f;
#define KORVANE_REFERENCE_ENTRY(name) f.name = ::gl##name;
    KORVANE_SOFTGL_FUNCTIONS(KORVANE_REFERENCE_ENTRY)
#undef KORVANE_REFERENCE_ENTRY
    f.WindowPos2i = reinterpret_cast<PFNGLWINDOWPOS2IPROC>(OSMesaGetProcAddress("glWindowPos2i"));
    return f;
}

// A vertex as the runtime's polygons give them: position, texture position, colour.
struct Vertex {
    float x, y, u, v, r, g, b, a;
};

// What a scene draws with, on either renderer.
struct Canvas {
    const Functions& gl;
    GLuint texture;
    // A fan (or triangles) in pixels, rows down, as polygons draw them (y negated).
    void draw(GLenum mode, std::vector<Vertex> vertices, bool textured) const {
        for (Vertex& v : vertices) v.y = -v.y;
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.VertexPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
        if (textured) {
            gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            gl.TexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].u);
            gl.BindTexture(GL_TEXTURE_2D, texture);
            gl.Enable(GL_TEXTURE_2D);
        } else {
            gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
            gl.Disable(GL_TEXTURE_2D);
        }
        gl.EnableClientState(GL_COLOR_ARRAY);
        gl.ColorPointer(4, GL_FLOAT, sizeof(Vertex), &vertices[0].r);
        gl.DrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
        gl.DisableClientState(GL_VERTEX_ARRAY);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.DisableClientState(GL_COLOR_ARRAY);
    }
    void fan(std::vector<Vertex> vertices, bool textured = false) const {
        draw(GL_TRIANGLE_FAN, std::move(vertices), textured);
    }
};

// A texture of distinct texels, so that a texel off by one shows.
std::vector<uint16_t> texturePattern() {
    std::vector<uint16_t> t(kTextureSide * kTextureSide);
    for (int i = 0; i < kTextureSide * kTextureSide; ++i)
        t[i] = static_cast<uint16_t>((static_cast<uint32_t>(i) * 2654435761u) >> 16);
    return t;
}

// The state every scene starts from: the runtime's projection (position (x, -y) on
// pixel (x, y)), its blend function, a grey background, a texture of distinct texels.
GLuint prepare(const Functions& gl) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0.0, kWidth, -kHeight, 0.0, -1.0, 1.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.ShadeModel(GL_SMOOTH);
    gl.Disable(GL_DITHER);
    gl.ClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const std::vector<uint16_t> texels = texturePattern();
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kTextureSide, kTextureSide, 0, GL_RGB,
                  GL_UNSIGNED_SHORT_5_6_5, texels.data());
    return name;
}

// A scene draws into the current context; `second` is the other context's buffer when
// the scene uses two (it gets its own picture compared too).
using Draw = std::function<void(const Canvas&)>;

enum class Rule {
    kExact,        // GL fixes every pixel
    kStep,         // rounding is the implementation's: one step per channel at most
    kClippedTies,  // as kExact, but for pixel centres exactly on an edge that GL clips
    kTexelEdges,   // as kExact against the PC's reference; see referenceIsThePCs()
};

struct Scene {
    const char* name;
    Rule rule;
    const char* why;  // why pixels may differ under kStep
    Draw draw;
};

// ---- The two renderers ----

void* allocateBlock(size_t bytes) {
    return std::malloc(bytes);
}

Picture drawOurs(const Scene& scene) {
    Host host;
    host.allocate = allocateBlock;
    host.release = std::free;
    host.report = [](const char* line) { std::fputs(line, stderr); };
    setHost(host);
    Picture picture(kWidth * kHeight, 0);
    void* buffers[1] = {picture.data()};
    FrameContext* context = createFrameContext(kWidth, kHeight, 16, buffers, 1);
    EXPECT_NE(context, nullptr);
    makeFrameContextCurrent(context, 0);
    const Functions& gl = functions();
    const Canvas canvas{gl, prepare(gl)};
    scene.draw(canvas);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR)) << scene.name;
    deleteFrameContext(context);
    return picture;
}

// The reference's name, as it gives it (on the PC: "llvmpipe (LLVM …, 256 bits)").
std::string referenceName() {
    static const std::string name = [] {
        Picture picture(kWidth * kHeight, 0);
        OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
        if (!context) return std::string();
        OSMesaMakeCurrent(context, picture.data(), GL_UNSIGNED_SHORT_5_6_5, kWidth, kHeight);
        using GetString = const GLubyte* (*)(GLenum);
        const auto getString = reinterpret_cast<GetString>(OSMesaGetProcAddress("glGetString"));
        const auto* text =
            getString ? reinterpret_cast<const char*>(getString(GL_RENDERER)) : nullptr;
        std::string found = text ? text : "";
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(context);
        return found;
    }();
    return name;
}

// The reference on the PC works texture positions out in 256-bit vectors and agrees with
// our renderer on every texel. Built for narrower vectors (32-bit ARM: 128 bits) it
// rounds a texture position a hair differently, so at a stretched and turned texture a
// few samples that lie next to a texel's edge land on the neighbouring texel.
bool referenceIsThePCs() {
    return referenceName().find("256 bits") != std::string::npos;
}

Picture drawReference(const Scene& scene) {
    Picture picture(kWidth * kHeight, 0);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
    EXPECT_NE(context, nullptr);
    OSMesaMakeCurrent(context, picture.data(), GL_UNSIGNED_SHORT_5_6_5, kWidth, kHeight);
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    static const Functions gl = referenceFunctions();
    const Canvas canvas{gl, prepare(gl)};
    scene.draw(canvas);
    gl.Finish();
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR)) << scene.name;
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context);
    return picture;
}

// ---- Comparison ----

struct Difference {
    int pixels = 0;      // differ at all
    int beyondStep = 0;  // by more than one step in some channel
    int firstBeyond = -1;
};

Difference compare(const Picture& ours, const Picture& reference) {
    Difference d;
    for (size_t i = 0; i < ours.size(); ++i) {
        const int distance = korvane::testing::channelDistance(ours[i], reference[i]);
        if (distance == 0) continue;
        ++d.pixels;
        if (std::getenv("SCENE_DEBUG") && distance > 1)
            std::printf("  (%d, %d) ours %04x reference %04x\n", static_cast<int>(i) % kWidth,
                        static_cast<int>(i) / kWidth, ours[i], reference[i]);
        if (distance > 1) {
            if (d.beyondStep++ == 0) d.firstBeyond = static_cast<int>(i);
        }
    }
    return d;
}

// ---- The scenes ----

Vertex at(float x, float y, float u = 0, float v = 0, float r = 1, float g = 1, float b = 1,
          float a = 1) {
    return {x, y, u, v, r, g, b, a};
}

// A regular polygon of n corners around (cx, cy), texture positions following it.
std::vector<Vertex> ring(int n, float cx, float cy, float radius, float phase = 0.3f) {
    std::vector<Vertex> v;
    for (int i = 0; i < n; ++i) {
        const float a = phase + 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        v.push_back(at(cx + radius * std::cos(a), cy + radius * std::sin(a),
                       0.5f + 0.4f * std::cos(a), 0.5f + 0.4f * std::sin(a)));
    }
    return v;
}

// Blend strength s as polygons apply it: colours scaled, alpha 1.
std::vector<Vertex> scaled(std::vector<Vertex> v, float strength) {
    for (Vertex& x : v) x.r *= strength, x.g *= strength, x.b *= strength;
    return v;
}

// A quad of whole pixels showing texels 1:1 from texel (u0, v0): texel centres land on
// pixel centres, so nearest sampling has one answer.
std::vector<Vertex> texelQuad(int x, int y, int w, int h, int u0, int v0) {
    const float s = 1.0f / kTextureSide;
    const auto u = [&](int px) { return static_cast<float>(u0 + px) * s; };
    const auto v = [&](int py) { return static_cast<float>(v0 + py) * s; };
    return {at(x, y, u(0), v(0)), at(x + w, y, u(w), v(0)), at(x + w, y + h, u(w), v(h)),
            at(x, y + h, u(0), v(h))};
}

const char* kInterpolated =
    "colours interpolated across the triangle are rounded to 5:6:5 by each renderer its own way";
const char* kScaledTexels =
    "texels times a colour between 0 and 1 are rounded to 5:6:5 by each renderer its own way";
const char* kFractionalBlend = "blending with alpha between 0 and 1 rounds its own way";
const char* kTexelEdgesWhy =
    "a reference built for narrower vectors rounds texture positions its own way (texel edges)";

std::vector<Scene> scenes() {
    std::vector<Scene> s;
    s.push_back({"one triangle", Rule::kExact, "", [](const Canvas& c) {
                     c.fan({at(10, 5), at(60, 20), at(25, 50)});
                 }});
    for (int n : {3, 4, 5, 8, 16, 33, 64}) {
        static std::string names[65];
        names[n] = "fan of " + std::to_string(n) + " vertices";
        s.push_back({names[n].c_str(), Rule::kExact, "",
                     [n](const Canvas& c) { c.fan(ring(n, 48, 36, 30)); }});
    }
    // Every edge orientation: a fan around a centre whose triangles have edges in all
    // directions, wound both ways, with corners on pixel centres and on pixel corners.
    s.push_back({"every edge orientation, both windings", Rule::kExact, "", [](const Canvas& c) {
                     std::vector<Vertex> cw = ring(12, 30, 36, 25, 0.0f);
                     std::vector<Vertex> ccw(cw.rbegin(), cw.rend());
                     for (Vertex& v : ccw) v.x += 36;
                     c.fan(cw);
                     c.fan(ccw);
                     c.draw(GL_TRIANGLES,
                            {at(2, 2), at(12, 2), at(2, 12), at(12.5f, 2.5f), at(22.5f, 12.5f),
                             at(12.5f, 12.5f), at(80, 60), at(90, 70), at(94, 50)},
                            false);
                 }});
    s.push_back(
        {"sub-pixel positions", Rule::kExact, "", [](const Canvas& c) {
             for (int i = 0; i < 8; ++i) {
                 const float f = static_cast<float>(i) / 8.0f + 0.0625f;
                 c.fan({at(4 + 11 * i + f, 3 + f), at(13 + 11 * i + f * 0.5f, 9 - f),
                        at(6 + 11 * i - f, 30 + f * 3)});
             }
             c.fan({at(10.25f, 40.75f), at(80.6f, 44.1f), at(70.3f, 69.9f), at(15.5f, 66.5f)});
         }});
    s.push_back({"crossing every screen edge", Rule::kExact, "", [](const Canvas& c) {
                     c.fan({at(-20, -10), at(40, -15), at(30, 20)});
                     c.fan({at(80, -5), at(121, 30), at(70, 40)});
                     c.fan({at(90, 60), at(60, 90), at(40, 55)});
                     c.fan({at(-15, 50), at(20, 45), at(5, 95)});
                 }});
    // Pixel centres lie exactly on the edge from (120, 30) to (70, 40), which leaves the
    // view volume: the reference clips it in floating point, which moves the edge by a
    // rounding error and takes in the centres on it; ours keeps the edge where it is.
    s.push_back({"centres on an edge that leaves the screen", Rule::kClippedTies,
                 "pixel centres exactly on an edge the reference clips", [](const Canvas& c) {
                     c.fan({at(80, -5), at(120, 30), at(70, 40)});
                 }});
    s.push_back({"a smaller viewport", Rule::kExact, "", [](const Canvas& c) {
                     c.gl.Viewport(16, 8, 48, 40);
                     c.fan({at(-30, -20), at(120, 10), at(40, 90)});
                     c.gl.Viewport(0, 0, kWidth, kHeight);
                 }});
    s.push_back({"huge polygons", Rule::kExact, "", [](const Canvas& c) {
                     c.fan({at(-1e6f, -1e6f), at(2e6f, -1e6f), at(40, 1e6f)});
                     c.fan({at(-5e4f, 30), at(5e4f, 31), at(48, 50)});
                 }});
    s.push_back({"degenerate ones", Rule::kExact, "", [](const Canvas& c) {
                     c.fan({at(10, 10), at(50, 10), at(90, 10)});  // a line
                     c.fan({at(20, 20), at(20, 20), at(20, 20)});  // a point
                     c.fan({at(5, 5), at(60, 30), at(60.001f, 30.001f), at(70, 70)});
                     c.fan({at(30, 40), at(31, 40.01f), at(90, 41)});  // a sliver
                 }});
    s.push_back({"textured, texels 1:1", Rule::kExact, "", [](const Canvas& c) {
                     c.fan(texelQuad(4, 4, 40, 30, 0, 0), true);
                     c.fan(texelQuad(50, 10, 40, 60, 200, 230), true);  // wraps round
                 }});
    s.push_back(
        {"textured, stretched and turned", Rule::kTexelEdges, kTexelEdgesWhy, [](const Canvas& c) {
             c.fan({at(48, 2, 0, 0), at(94, 36, 0.25f, 0), at(48, 70, 0.25f, 0.25f),
                    at(2, 36, 0, 0.25f)},
                   true);
         }});
    s.push_back(
        {"plain colours of 0 and 1", Rule::kExact, "", [](const Canvas& c) {
             c.fan({at(5, 5, 0, 0, 1, 0, 0), at(50, 5, 0, 0, 1, 0, 0), at(30, 40, 0, 0, 1, 0, 0)});
             c.fan(
                 {at(40, 30, 0, 0, 0, 1, 1), at(90, 35, 0, 0, 0, 1, 1), at(60, 70, 0, 0, 0, 1, 1)});
         }});
    s.push_back({"smooth colours", Rule::kStep, kInterpolated, [](const Canvas& c) {
                     c.fan({at(5, 5, 0, 0, 1, 0, 0), at(90, 10, 0, 0, 0, 1, 0),
                            at(50, 70, 0, 0, 0, 0, 1), at(3, 60, 0, 0, 0.5f, 0.5f, 0.5f)});
                 }});
    s.push_back({"flat shading takes the last vertex", Rule::kExact, "", [](const Canvas& c) {
                     c.gl.ShadeModel(GL_FLAT);
                     c.fan({at(5, 5, 0, 0, 1, 0, 0), at(90, 10, 0, 0, 0, 1, 0),
                            at(50, 70, 0, 0, 0.3f, 0.6f, 0.9f), at(3, 60, 0, 0, 1, 1, 0)});
                     c.gl.ShadeModel(GL_SMOOTH);
                 }});
    s.push_back({"textured with smooth colours", Rule::kStep, kScaledTexels, [](const Canvas& c) {
                     std::vector<Vertex> q = texelQuad(8, 8, 80, 56, 10, 20);
                     q[1].r = 0.2f, q[2].g = 0.4f, q[3].b = 0.1f;
                     c.fan(q, true);
                 }});
    s.push_back({"key-coloured vertices", Rule::kStep, kFractionalBlend, [](const Canvas& c) {
                     c.gl.Enable(GL_BLEND);
                     std::vector<Vertex> q = texelQuad(8, 8, 80, 56, 0, 0);
                     q[0].a = 0;  // the corner in the key colour lets the background through
                     c.fan(q, true);
                     c.fan({at(10, 60, 0, 0, 1, 1, 1, 0), at(40, 60, 0, 0, 1, 1, 1, 0),
                            at(25, 70, 0, 0, 1, 1, 1, 0)});  // wholly transparent
                     c.gl.Disable(GL_BLEND);
                 }});
    s.push_back({"blend strength 1", Rule::kExact, "", [](const Canvas& c) {
                     c.gl.Enable(GL_BLEND);
                     c.fan(scaled(texelQuad(8, 8, 60, 50, 3, 4), 1.0f), true);
                     c.gl.Disable(GL_BLEND);
                 }});
    s.push_back({"blend strength 0.5", Rule::kExact, "", [](const Canvas& c) {
                     c.gl.Enable(GL_BLEND);
                     c.fan(scaled(texelQuad(8, 8, 60, 50, 3, 4), 0.5f), true);
                     c.fan(scaled({at(50, 30), at(90, 40), at(70, 70)}, 0.5f));
                     c.gl.Disable(GL_BLEND);
                 }});
    s.push_back({"blend strength 0", Rule::kExact, "", [](const Canvas& c) {
                     c.gl.Enable(GL_BLEND);
                     c.fan(scaled(texelQuad(8, 8, 60, 50, 3, 4), 0.0f), true);
                     c.gl.Disable(GL_BLEND);
                 }});
    s.push_back({"over a backdrop", Rule::kExact, "", [](const Canvas& c) {
                     Picture backdrop(kWidth * kHeight);
                     for (int i = 0; i < kWidth * kHeight; ++i)
                         backdrop[i] = static_cast<uint16_t>(i * 37);
                     c.gl.Disable(GL_TEXTURE_2D);
                     c.gl.WindowPos2i(0, kHeight);
                     c.gl.PixelZoom(1.0f, -1.0f);
                     c.gl.DrawPixels(kWidth, kHeight, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                                     backdrop.data());
                     c.gl.WindowPos2i(50, 30);  // and a zoomed corner of it
                     c.gl.PixelZoom(2.0f, -2.0f);
                     c.gl.DrawPixels(10, 8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, backdrop.data());
                     c.gl.PixelZoom(1.0f, 1.0f);
                     c.gl.Enable(GL_BLEND);
                     c.fan(texelQuad(20, 10, 30, 30, 5, 5), true);
                     c.fan({at(60, 40, 0, 0, 1, 1, 1), at(90, 50, 0, 0, 1, 1, 1),
                            at(70, 70, 0, 0, 1, 1, 1)});
                     c.gl.Disable(GL_BLEND);
                 }});
    s.push_back({"a texture deleted while bound", Rule::kExact, "", [](const Canvas& c) {
                     c.fan(texelQuad(4, 4, 40, 30, 0, 0), true);
                     c.gl.DeleteTextures(1, &c.texture);  // the default texture: no image
                     std::vector<Vertex> q = texelQuad(50, 20, 40, 40, 0, 0);
                     for (Vertex& v : q) v.g = 0;
                     c.gl.EnableClientState(GL_VERTEX_ARRAY);
                     for (Vertex& v : q) v.y = -v.y;
                     c.gl.VertexPointer(2, GL_FLOAT, sizeof(Vertex), &q[0].x);
                     c.gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
                     c.gl.TexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &q[0].u);
                     c.gl.EnableClientState(GL_COLOR_ARRAY);
                     c.gl.ColorPointer(4, GL_FLOAT, sizeof(Vertex), &q[0].r);
                     c.gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
                     c.gl.DisableClientState(GL_VERTEX_ARRAY);
                     c.gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
                     c.gl.DisableClientState(GL_COLOR_ARRAY);
                 }});
    s.push_back({"depth test", Rule::kExact, "", [](const Canvas& c) {
                     c.gl.Clear(GL_DEPTH_BUFFER_BIT);
                     c.gl.Enable(GL_DEPTH_TEST);
                     c.fan({at(10, 10, 0, 0, 1, 0, 0), at(80, 10, 0, 0, 1, 0, 0),
                            at(40, 60, 0, 0, 1, 0, 0)});
                     c.fan({at(20, 20, 0, 0, 0, 0, 1), at(90, 30, 0, 0, 0, 0, 1),
                            at(50, 70, 0, 0, 0, 0, 1)});  // the same depth: GL_LESS hides it
                     c.gl.Disable(GL_DEPTH_TEST);
                 }});
    return s;
}

class SceneTable : public ::testing::Test {};

TEST_F(SceneTable, EverySceneMatchesTheReference) {
    std::printf("reference: %s\n", referenceName().c_str());
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        const Picture ours = drawOurs(scene);
        const Picture reference = drawReference(scene);
        const Difference d = compare(ours, reference);
        // A scene must draw something over the background, or it shows nothing.
        const Picture background =
            drawReference({"background", Rule::kExact, "", [](const Canvas&) {}});
        EXPECT_NE(reference, background) << "the scene draws nothing";
        std::printf("%-40s %5d pixels differ, %d by more than a step%s%s\n", scene.name, d.pixels,
                    d.beyondStep, d.pixels > 0 ? ": " : "", d.pixels > 0 ? scene.why : "");
        if (scene.rule == Rule::kExact) {
            EXPECT_EQ(d.pixels, 0);
        }
        if (scene.rule == Rule::kTexelEdges) {
            if (referenceIsThePCs())
                EXPECT_EQ(d.pixels, 0);
            else
                EXPECT_LE(d.pixels, 5);  // samples a hair from a texel's edge
            continue;
        }
        if (scene.rule == Rule::kClippedTies) {
            EXPECT_LE(d.pixels, 5);  // the centres on that edge inside the screen
            continue;
        }
        EXPECT_EQ(d.beyondStep, 0)
            << "first at x " << d.firstBeyond % kWidth << ", y " << d.firstBeyond / kWidth
            << ": ours " << (d.firstBeyond >= 0 ? ours[d.firstBeyond] : 0) << ", reference "
            << (d.firstBeyond >= 0 ? reference[d.firstBeyond] : 0);
    }
}

// Two contexts, each over its own buffer, drawn in turn: each buffer gets only its own
// polygons (the contexts share the GL state, so the scene sets what it needs in each).
TEST_F(SceneTable, TwoContextsDrawIntoTheirOwnBuffers) {
    const auto second = [](const Canvas& c) { c.fan({at(50, 10), at(90, 20), at(60, 60)}); };
    const auto first = [](const Canvas& c) { c.fan(texelQuad(4, 4, 40, 30, 0, 0), true); };
    Host host;
    host.allocate = allocateBlock;
    host.release = std::free;
    setHost(host);
    Picture ours[2] = {Picture(kWidth * kHeight, 0), Picture(kWidth * kHeight, 0)};
    void* a[1] = {ours[0].data()};
    void* b[1] = {ours[1].data()};
    FrameContext* contextA = createFrameContext(kWidth, kHeight, 16, a, 1);
    FrameContext* contextB = createFrameContext(kWidth, kHeight, 16, b, 1);
    ASSERT_NE(contextA, nullptr);
    ASSERT_NE(contextB, nullptr);
    makeFrameContextCurrent(contextA, 0);
    const Canvas canvasA{functions(), prepare(functions())};
    makeFrameContextCurrent(contextB, 0);
    const Canvas canvasB{functions(), prepare(functions())};
    second(canvasB);
    makeFrameContextCurrent(contextA, 0);
    first(canvasA);
    deleteFrameContext(contextA);
    deleteFrameContext(contextB);
    EXPECT_EQ(ours[0], drawReference({"first", Rule::kExact, "", first}));
    EXPECT_EQ(ours[1], drawReference({"second", Rule::kExact, "", second}));
    EXPECT_NE(ours[0], ours[1]);
}

// Texture positions far from the origin wrap exactly: a quad showing texels 1:1 and a
// stretched triangle draw the same pictures whole textures further on, out to 2^39 in
// the set-up's units (texels << 16). The far positions are exact in float.
TEST_F(SceneTable, FarTexturePositionsDrawTheSameTexels) {
    const auto shapes = [](int u0, int v0) {
        return Scene{
            "far", Rule::kExact, "", [u0, v0](const Canvas& c) {
                c.fan(texelQuad(50, 10, 40, 60, u0, v0), true);
                const float u = static_cast<float>(u0) / kTextureSide;
                const float v = static_cast<float>(v0) / kTextureSide;
                c.fan({at(4, 4, u, v), at(40, 10, u + 0.25f, v), at(20, 60, u, v + 0.25f)}, true);
            }};
    };
    const Picture near = drawOurs(shapes(200, 230));
    EXPECT_NE(near, drawOurs({"background", Rule::kExact, "", [](const Canvas&) {}}));
    for (int wholeTextures : {1, 1 << 11, 1 << 15, -(1 << 15)}) {
        SCOPED_TRACE(wholeTextures);
        const int offset = wholeTextures * kTextureSide;
        EXPECT_EQ(drawOurs(shapes(200 + offset, 230 + offset)), near);
    }
}

}  // namespace
}  // namespace korvane::softgl

// OSMesa keeps its framebuffers in a process-wide list that is never emptied, not even
// when the last context goes; the leak checker of sanitizer builds is told so instead of
// reporting them at exit.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\n";
}
#endif
