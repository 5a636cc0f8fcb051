// 1,000 textured 16 x 16 quads per frame through BEGINPOLYGON, POLYGONVERTEX and
// ENDPOLYGON, against the same GL calls made straight to the renderer library on the
// same context, texture and back buffer: each quad's vertices written into an array,
// the polygon state set, the fan drawn, the state reset; one finish per frame. Every
// frame starts cleared: ours by the clear-back program (as present does without a
// backdrop), the other by glClear. Our frame also pays for keeping GL in step with 2D
// drawing: GL's colour buffer follows the cleared back buffer, and the finish lands the
// frame there.
// Goal: our layer adds at most 10 %. The two run interleaved, repeated (see main); the
// CPU column is the whole process, the renderer's drawing threads included.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/runtime_state.h"
#include "runtime/graphics/blitter.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/gl_drawing.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/polygons.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/sprite_textures.h"

namespace korvane {
namespace {

constexpr int kQuads = 1000;
constexpr int kSlot = 7;
constexpr int kSide = 32;  // the sprite picture

// The engine on the headless virtual console with a 32 x 32 sprite in slot kSlot and
// its texture made, blending off (strength 1).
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
        SETBLENDMODE(0);
        beginGlDrawing();
        bindSpriteTexture(*engine, kSlot);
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
    return {(q * 37 + frame) % (kSurfaceWidth - 16), (q * 53 + frame) % (kSurfaceHeight - 16),
            0x808080u + static_cast<uint32_t>(q % 64)};
}

void BM_PolygonCommands(benchmark::State& state) {
    polygonEngine();
    int frame = 0;
    for (auto _ : state) {
        blitClearBack();
        for (int q = 0; q < kQuads; ++q) {
            const Placement p = place(q, frame);
            BEGINPOLYGON(kSlot);
            POLYGONVERTEX(p.x, p.y, 0, 0, p.colour);
            POLYGONVERTEX(p.x + 16, p.y, kSide, 0, p.colour);
            POLYGONVERTEX(p.x + 16, p.y + 16, kSide, kSide, p.colour);
            POLYGONVERTEX(p.x, p.y + 16, 0, kSide, p.colour);
            ENDPOLYGON();
        }
        benchmark::DoNotOptimize(screenSurface().backPixels);  // the frame lands
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_DirectGl(benchmark::State& state) {
    OpenGLZazorade& e = polygonEngine();
    const GLuint texture = e.spriteTextureNames[kSlot][0];
    std::vector<float> vertices(4 * 8);
    int frame = 0;
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int q = 0; q < kQuads; ++q) {
            const Placement p = place(q, frame);
            const float r = static_cast<float>(p.colour & 255) / 255.0f;
            const float g = static_cast<float>(p.colour >> 8 & 255) / 255.0f;
            const float b = static_cast<float>(p.colour >> 16 & 255) / 255.0f;
            const float corners[4][4] = {
                {0, 0, 0, 1}, {16, 0, 1, 1}, {16, 16, 1, 0}, {0, 16, 0, 0}};
            for (int i = 0; i < 4; ++i) {
                float* v = &vertices[static_cast<size_t>(i) * 8];
                v[0] = static_cast<float>(p.x) + corners[i][0];
                v[1] = -(static_cast<float>(p.y) + corners[i][1]);
                v[2] = corners[i][2];
                v[3] = corners[i][3];
                v[4] = r;
                v[5] = g;
                v[6] = b;
                v[7] = 1.0f;
            }
            glBindTexture(GL_TEXTURE_2D, texture);
            glEnable(GL_TEXTURE_2D);
            glEnable(GL_COLOR_MATERIAL);
            glEnable(GL_DITHER);
            glEnable(GL_BLEND);
            glShadeModel(GL_SMOOTH);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(2, GL_FLOAT, 32, &vertices[0]);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 32, &vertices[2]);
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, 32, &vertices[4]);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
            glShadeModel(GL_FLAT);
            glEnable(GL_TEXTURE_2D);
            glColor4f(1, 1, 1, 1);
            glDisable(GL_BLEND);
            glDisable(GL_DITHER);
            glDisable(GL_COLOR_MATERIAL);
        }
        glFinish();
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

BENCHMARK(BM_PolygonCommands)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MeasureProcessCPUTime();
BENCHMARK(BM_DirectGl)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MeasureProcessCPUTime();

}  // namespace
}  // namespace korvane

// Both sides repeated and run in random interleaved order unless asked otherwise.
int main(int argc, char** argv) {
    std::vector<std::string> words(argv, argv + argc);
    words.emplace_back("--benchmark_repetitions=8");
    words.emplace_back("--benchmark_enable_random_interleaving=true");
    words.emplace_back("--benchmark_report_aggregates_only=true");
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);  // later flags win
    std::vector<char*> pointers;
    for (std::string& w : words) pointers.push_back(w.data());
    int count = static_cast<int>(pointers.size());
    benchmark::Initialize(&count, pointers.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
