// 1,000 textured 16 x 16 quads per frame through BEGINPOLYGON, POLYGONVERTEX and
// ENDPOLYGON on the runtime's own renderer, against the strongest hand-written program on
// OSMesa (llvmpipe) over a buffer of its own with the same texture: the polygon state set
// once per frame, each quad's four vertices written into the same array and drawn by one
// glDrawArrays, one glFinish per frame.
//
// Two kinds of frame:
//  - cleared: ours starts with the clear-back program (present without a backdrop),
//    the rival with glClear;
//  - backdrop: ours starts with the backdrop copied into the back buffer by the blitter
//    program, the rival draws the backdrop's pixels with glDrawPixels.
// Both sides draw the same frame (each 5:6:5 channel within one step), checked before
// anything is timed.
//
// Started without arguments, the sides run interleaved in random order, repeated; the
// CPU column is the whole process, the rival's drawing threads included. The Paired
// benchmarks draw a frame of each side in turn, so both meet the same load on a shared
// machine, and report each side's CPU time a frame and their ratio.
// "bench_polygons --frames N" warms every side up and then draws N frames of each side
// in turn without the benchmark library, for instruction counts under callgrind (the
// rival with one thread, so that all of a frame's work is inside the call):
//   LP_NUM_THREADS=0 valgrind --tool=callgrind --toggle-collect='*measured*ourClearedFrame*'
//       bench_polygons --frames 10
//   (rivalClearedFrame, ourBackdropFrame, rivalBackdropFrame for the others)
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/support/interleaved_runs.h"
#include "runtime/core/runtime_state.h"
#include "runtime/graphics/blitter.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/gl_drawing.h"
#include "runtime/graphics/gl_renderer.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/polygons.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/sprite_textures.h"
#include "runtime/graphics/upper_memory.h"
#include "tests/support/pixel_distance.h"

extern "C" void glWindowPos2i(GLint x, GLint y);

namespace korvane {
namespace {

constexpr int kQuads = 1000;
constexpr int kSlot = 7;
constexpr int kSide = 32;  // the sprite picture
// A quad shows the picture's top-left 16 x 16 pixels, one to one: every pixel centre
// samples the middle of a picture pixel (at twice the size, the centres would fall on
// the edges between picture pixels, where each renderer's rounding picks its own side).
constexpr int kQuadSide = 16;

// The engine on the headless virtual console with a 32 x 32 sprite in slot kSlot and
// its texture made, a 320 x 240 backdrop in screen slot 0, blending off (strength 1).
OpenGLZazorade& polygonEngine() {
    static OpenGLZazorade* e = [] {
        setenv("GP2X_HEADLESS", "1", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        auto* engine = new OpenGLZazorade;
        runtimeState().engine = engine;
        engine->initVideo(640, 480, 60);
        RgbaBitmap picture;
        picture.width = picture.height = kSide;
        for (int i = 0; i < kSide * kSide; ++i)
            picture.data.insert(picture.data.end(),
                                {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 3),
                                 static_cast<uint8_t>(i), 255});
        buildImage(engine->sprites[kSlot], picture, 0);
        engine->spriteTextureWidth[kSlot] = engine->spriteWidth[kSlot] = kSide;
        engine->spriteTextureHeight[kSlot] = engine->spriteHeight[kSlot] = kSide;
        RgbaBitmap backdrop;
        backdrop.width = kSurfaceWidth;
        backdrop.height = kSurfaceHeight;
        for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i)
            backdrop.data.insert(backdrop.data.end(),
                                 {static_cast<uint8_t>(i % kSurfaceWidth),
                                  static_cast<uint8_t>(i / kSurfaceWidth), 96, 255});
        buildImage(engine->screens[0], backdrop, 0xFFFFFFFF);
        SETBLENDMODE(0);
        beginGlDrawing();
        bindSpriteTexture(*engine, kSlot);
        endGlDrawing();
        return engine;
    }();
    return *e;
}

// Where quad q of a frame goes: spread over the screen, moving a little every frame.
struct Placement {
    int x, y;
    uint32_t colour;
};
Placement place(int q, int frame) {
    return {(q * 37 + frame) % (kSurfaceWidth - kQuadSide),
            (q * 53 + frame) % (kSurfaceHeight - kQuadSide),
            0x808080u + static_cast<uint32_t>(q % 64)};
}

// ---- Ours: the commands, as a program draws its frame after present ----

void ourQuads(int frame) {
    for (int q = 0; q < kQuads; ++q) {
        const Placement p = place(q, frame);
        BEGINPOLYGON(kSlot);
        POLYGONVERTEX(p.x, p.y, 0, 0, p.colour);
        POLYGONVERTEX(p.x + kQuadSide, p.y, kQuadSide, 0, p.colour);
        POLYGONVERTEX(p.x + kQuadSide, p.y + kQuadSide, kQuadSide, kQuadSide, p.colour);
        POLYGONVERTEX(p.x, p.y + kQuadSide, 0, kQuadSide, p.colour);
        ENDPOLYGON();
    }
    screenSurface();  // 2D code reaching the back buffer: the frame lands there
}

__attribute__((noinline)) void ourClearedFrame(int frame) {
    blitClearBack();
    ourQuads(frame);
}

__attribute__((noinline)) void ourBackdropFrame(int frame) {
    const PixelImage& backdrop = polygonEngine().screens[0];
    blitCopy(upperToPhysical(backdrop.pixels), 2 * backdrop.width, 0, 0, 0, 0, kSurfaceWidth,
             kSurfaceHeight);
    ourQuads(frame);
}

// ---- The rival: OSMesa over a buffer of its own, the state set once per frame ----

struct Rival {
    std::vector<uint16_t> buffer = std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight);
    OSMesaContext context = nullptr;
    GLuint texture = 0;
    PFNGLWINDOWPOS2IPROC windowPos2i = nullptr;
};

// The rival's context with the runtime's projection and blend function, and the sprite's
// texture as ours holds it.
Rival& rival() {
    static Rival* r = [] {
        auto* made = new Rival;
        made->context = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
        OSMesaMakeCurrent(made->context, made->buffer.data(), GL_UNSIGNED_SHORT_5_6_5,
                          kSurfaceWidth, kSurfaceHeight);
        OSMesaPixelStore(OSMESA_Y_UP, 0);
        made->windowPos2i =
            reinterpret_cast<PFNGLWINDOWPOS2IPROC>(OSMesaGetProcAddress("glWindowPos2i"));
        glMatrixMode(GL_PROJECTION);
        glOrtho(0.0, kSurfaceWidth, -kSurfaceHeight, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        std::vector<uint16_t> texels(256 * 256);
        const GlFunctions* ours = loadedGl();
        ours->BindTexture(GL_TEXTURE_2D, polygonEngine().spriteTextureNames[kSlot][0]);
        ours->GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, texels.data());
        glGenTextures(1, &made->texture);
        glBindTexture(GL_TEXTURE_2D, made->texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                     texels.data());
        return made;
    }();
    return *r;
}

void rivalQuads(int frame) {
    PolygonVertex vertices[4];
    glBindTexture(GL_TEXTURE_2D, rival().texture);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_DITHER);
    glEnable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(PolygonVertex), &vertices[0].x);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(PolygonVertex), &vertices[0].u);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, sizeof(PolygonVertex), &vertices[0].r);
    constexpr float kCorners[4][4] = {{0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}};
    constexpr float kShown = static_cast<float>(kQuadSide) / kSide;  // of the picture's side
    for (int q = 0; q < kQuads; ++q) {
        const Placement p = place(q, frame);
        const float r = static_cast<float>(p.colour & 255) / 255.0f;
        const float g = static_cast<float>(p.colour >> 8 & 255) / 255.0f;
        const float b = static_cast<float>(p.colour >> 16 & 255) / 255.0f;
        for (int i = 0; i < 4; ++i)
            vertices[i] = {static_cast<float>(p.x + kQuadSide * kCorners[i][0]),
                           -static_cast<float>(p.y + kQuadSide * kCorners[i][1]),
                           kCorners[i][2] * kShown,
                           1.0f - kShown + kCorners[i][3] * kShown,
                           r,
                           g,
                           b,
                           1.0f};
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glShadeModel(GL_FLAT);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glDisable(GL_COLOR_MATERIAL);
    glFinish();
}

__attribute__((noinline)) void rivalClearedFrame(int frame) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    rivalQuads(frame);
}

__attribute__((noinline)) void rivalBackdropFrame(int frame) {
    glDisable(GL_TEXTURE_2D);  // the quads leave texturing on
    rival().windowPos2i(0, kSurfaceHeight);
    glPixelZoom(1.0f, -1.0f);
    glDrawPixels(kSurfaceWidth, kSurfaceHeight, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                 polygonEngine().screens[0].pixels);
    rivalQuads(frame);
}

// Each side keeps its own state: nothing to hand over between them.
void beforeRival() {
    rival();
}
void beforeOurs() {}

// The picture a side drew for frame 7, over a buffer of noise.
template <typename Frame>
std::vector<uint16_t> framePicture(Frame frame, bool ours) {
    uint16_t* buffer = ours ? screenSurface().backPixels : rival().buffer.data();
    for (uint32_t i = 0; i < kFrameBufferBytes / 2; ++i)
        buffer[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    const std::vector<uint16_t> noise(buffer, buffer + kFrameBufferBytes / 2);
    ours ? beforeOurs() : beforeRival();
    frame(7);
    if (ours) buffer = screenSurface().backPixels;  // the 2D side settles GL drawing
    std::vector<uint16_t> picture(buffer, buffer + kFrameBufferBytes / 2);
    if (picture == noise) picture.clear();  // drew nothing
    return picture;
}

// Both sides of each pair draw the same frame (within a step per channel), and it is not
// the noise it started from.
void checkSidesAgree() {
    polygonEngine();
    const struct {
        const char* name;
        void (*ours)(int);
        void (*rival)(int);
    } pairs[] = {{"cleared", ourClearedFrame, rivalClearedFrame},
                 {"backdrop", ourBackdropFrame, rivalBackdropFrame}};
    for (const auto& pair : pairs) {
        const std::vector<uint16_t> ours = framePicture(pair.ours, true);
        const std::vector<uint16_t> rival = framePicture(pair.rival, false);
        int differ = 0, beyond = 0;
        for (size_t i = 0; i < ours.size() && ours.size() == rival.size(); ++i) {
            const int d = testing::channelDistance(ours[i], rival[i]);
            differ += d > 0;
            if (d > 1 && beyond++ == 0)
                std::fprintf(stderr, "first at (%d, %d): ours %04x, rival %04x\n",
                             static_cast<int>(i % kSurfaceWidth),
                             static_cast<int>(i / kSurfaceWidth), ours[i], rival[i]);
        }
        if (std::getenv("BENCH_DUMP")) {
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 8; ++x)
                    std::fprintf(stderr, "%04x/%04x ", ours[y * 320 + x], rival[y * 320 + x]);
                std::fprintf(stderr, "\n");
            }
        }
        std::fprintf(stderr, "%s frame: %d pixels differ, %d by more than a step\n", pair.name,
                     differ, beyond);
        if (ours.empty() || ours.size() != rival.size() || beyond > 0) {
            std::fprintf(stderr, "%s frame: the sides do not draw the same picture\n", pair.name);
            std::exit(1);
        }
    }
}

template <void (*Frame)(int), bool Ours>
void frames(benchmark::State& state) {
    polygonEngine();
    Ours ? beforeOurs() : beforeRival();
    int frame = 0;
    for (auto _ : state) Frame(frame++);
    state.SetItemsProcessed(state.iterations() * kQuads);
}

double processCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Both sides frame by frame, the first side alternating, so that they share whatever
// the machine is doing: each side's process CPU time a frame, and ours over the rival's.
template <void (*Ours)(int), void (*Rival)(int)>
void pairedFrames(benchmark::State& state) {
    polygonEngine();
    double spent[2] = {0, 0};  // ours, the rival's
    int frame = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours = (frame + turn) % 2 == 0;
            ours ? beforeOurs() : beforeRival();
            const double start = processCpuMilliseconds();
            ours ? Ours(frame) : Rival(frame);
            spent[ours ? 0 : 1] += processCpuMilliseconds() - start;
        }
        ++frame;
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = spent[0] / frames;
    state.counters["rival_ms"] = spent[1] / frames;
    state.counters["ratio"] = spent[0] / spent[1];
}

void BM_OursCleared(benchmark::State& state) {
    frames<ourClearedFrame, true>(state);
}
void BM_RivalCleared(benchmark::State& state) {
    frames<rivalClearedFrame, false>(state);
}
void BM_OursBackdrop(benchmark::State& state) {
    frames<ourBackdropFrame, true>(state);
}
void BM_RivalBackdrop(benchmark::State& state) {
    frames<rivalBackdropFrame, false>(state);
}
void BM_PairedCleared(benchmark::State& state) {
    pairedFrames<ourClearedFrame, rivalClearedFrame>(state);
}
void BM_PairedBackdrop(benchmark::State& state) {
    pairedFrames<ourBackdropFrame, rivalBackdropFrame>(state);
}

BENCHMARK(BM_OursCleared)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MeasureProcessCPUTime();
BENCHMARK(BM_RivalCleared)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MeasureProcessCPUTime();
BENCHMARK(BM_OursBackdrop)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MeasureProcessCPUTime();
BENCHMARK(BM_RivalBackdrop)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MeasureProcessCPUTime();
BENCHMARK(BM_PairedCleared)->Unit(benchmark::kMillisecond)->MinTime(1)->MeasureProcessCPUTime();
BENCHMARK(BM_PairedBackdrop)->Unit(benchmark::kMillisecond)->MinTime(1)->MeasureProcessCPUTime();

// "--frames N": the sides warmed for 2 N frames each (the renderer compiles what it
// draws with on first use), then N frames of each side inside one call of measured().
template <void (*Frame)(int)>
__attribute__((noinline)) void measured(int first, int n) {
    for (int f = first; f < first + n; ++f) Frame(f);
}

void callgrindRun(int n) {
    const int warm = 2 * n;
    for (int f = 0; f < warm; ++f) {
        beforeOurs();
        ourClearedFrame(f);
        beforeRival();
        rivalClearedFrame(f);
        beforeOurs();
        ourBackdropFrame(f);
        beforeRival();
        rivalBackdropFrame(f);
    }
    beforeOurs();
    measured<ourClearedFrame>(warm, n);
    beforeRival();
    measured<rivalClearedFrame>(warm, n);
    beforeOurs();
    measured<ourBackdropFrame>(warm, n);
    beforeRival();
    measured<rivalBackdropFrame>(warm, n);
    std::printf("%d frames of %d quads, each side\n", n, kQuads);
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    korvane::checkSidesAgree();
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0) {
        korvane::callgrindRun(std::atoi(argv[2]));
        return 0;
    }
    return korvane::bench::runInterleaved(argc, argv);
}
