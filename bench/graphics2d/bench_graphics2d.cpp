// The application's busiest screen is 1,100 colour-keyed 6 x 8 glyphs per frame.
// DRAWTEXT draws them through the emulated blitter. The baselines draw the same
// glyphs into a 320 x 240 RGB 5:6:5 surface:
//  - MaskLoop: the floor, a plain loop over each glyph's ink as one bit a pixel,
//    writing the ink pixels straight into the surface;
//  - SdlRleGlyphSurfaces: SDL 1.2's SDL_BlitSurface, one surface per glyph with
//    SDL_SRCCOLORKEY | SDL_RLEACCEL (the key's runs are found once, as our fonts
//    find their ink once);
//  - SdlColourKeyedBlit: one font sheet with SDL_SRCCOLORKEY, the glyph cut out by
//    the source rectangle.
// Before anything is timed, one frame of each side is drawn over the same background
// and the screens are compared pixel for pixel (the program stops if they differ).
// Benchmarks run interleaved and repeated by default (see main), so the sides share
// the machine's state. "bench_graphics2d --frames N" draws N frames of each side in
// turn without the benchmark library, for instruction counts under callgrind:
//   valgrind --tool=callgrind --toggle-collect='korvane::*drawTextFrame*' ...
//   (maskLoopFrame, sdlRleFrame, sdlSheetFrame for the baselines); the count of
//   N = 20 less that of N = 10, / (10 x 1,100), is the warm instructions a glyph.
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/count_markers.h"
#include "bench/support/interleaved_runs.h"
#include "runtime/core/runtime_state.h"
#include "runtime/graphics/builtin_font.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/font_loading.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/text.h"

namespace korvane {
namespace {

constexpr int kCellW = 6, kCellH = 8;
constexpr int kColumns = 44, kLines = 25;  // 1,100 glyphs
constexpr int kGlyphsPerFrame = kColumns * kLines;

// A 96 x 64 font picture of 6 x 8 cells: the built-in glyph shapes in white,
// transparent elsewhere.
RgbaBitmap glyphSheet() {
    RgbaBitmap b;
    b.width = 16 * kCellW;
    b.height = 8 * kCellH;
    b.data.assign(static_cast<size_t>(b.width) * b.height * 4, 0);
    for (int code = 32; code < 128; ++code) {
        const uint32_t mask = builtinGlyphMask(code);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 5; ++x)
                if (mask >> (x + 5 * y) & 1u) {
                    uint8_t* p = b.pixel((code % 16) * kCellW + x, (code / 16) * kCellH + y + 1);
                    p[0] = p[1] = p[2] = p[3] = 255;
                }
    }
    return b;
}

// The text of one frame: 25 lines of 44 printable characters.
struct Screen {
    char lines[kLines][kColumns + 1];
    Screen() {
        for (int l = 0; l < kLines; ++l) {
            for (int c = 0; c < kColumns; ++c)
                lines[l][c] = static_cast<char>(33 + (l * 7 + c * 3) % 94);
            lines[l][kColumns] = 0;
        }
    }
};
const Screen& screenText() {
    static const Screen s;
    return s;
}

// ---- Our side: the engine on the headless virtual console ----
void startDisplay() {
    if (runtimeState().engine) return;
    static char folder[] = "/tmp/bench-graphics2d-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    std::atexit([] { std::filesystem::remove_all(folder); });  // after the display clean-up
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("GP2X_ROOT", (std::string(folder) + "/gp2x").c_str(), 1);
    auto* e = new OpenGLZazorade;
    runtimeState().engine = e;
    e->initVideo(640, 480, 60);
    splitFontImage(e->fonts[1], glyphSheet());
    SELECTFONT(1);
}

__attribute__((noinline)) void drawTextFrame() {
    const Screen& s = screenText();
    for (int l = 0; l < kLines; ++l) DRAWTEXT(s.lines[l], 8, 20 + l * kCellH, 0);
}

// ---- SDL's side ----
SDL_Surface* rgb565Surface(int w, int h) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

// Copies the w x h block at (x0, y0) of the glyph sheet into a surface: white ink, black key.
void paintGlyphs(SDL_Surface* surface, const RgbaBitmap& b, int x0, int y0, int w, int h) {
    SDL_LockSurface(surface);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                y * surface->pitch);
        for (int x = 0; x < w; ++x) row[x] = b.pixel(x0 + x, y0 + y)[3] ? 0xFFFF : 0x0000;
    }
    SDL_UnlockSurface(surface);
}

struct SdlSide {
    SDL_Surface* target = nullptr;
    SDL_Surface* sheet = nullptr;
    SDL_Surface* glyphs[128] = {};
    SdlSide() {
        target = rgb565Surface(320, 240);
        const RgbaBitmap b = glyphSheet();
        sheet = rgb565Surface(b.width, b.height);
        paintGlyphs(sheet, b, 0, 0, b.width, b.height);
        SDL_SetColorKey(sheet, SDL_SRCCOLORKEY, 0);
        for (int code = 0; code < 128; ++code) {
            glyphs[code] = rgb565Surface(kCellW, kCellH);
            paintGlyphs(glyphs[code], b, (code % 16) * kCellW, (code / 16) * kCellH, kCellW,
                        kCellH);
            SDL_SetColorKey(glyphs[code], SDL_SRCCOLORKEY | SDL_RLEACCEL, 0);
        }
    }
};
SdlSide& sdl() {
    static SdlSide s;
    return s;
}

__attribute__((noinline)) void sdlRleFrame() {
    SdlSide& side = sdl();
    const Screen& s = screenText();
    for (int l = 0; l < kLines; ++l) {
        Sint16 x = 8;
        for (const char* p = s.lines[l]; *p; ++p, x = static_cast<Sint16>(x + kCellW)) {
            SDL_Rect dst{x, static_cast<Sint16>(20 + l * kCellH), 0, 0};
            SDL_BlitSurface(side.glyphs[static_cast<unsigned char>(*p) % 128], nullptr, side.target,
                            &dst);
        }
    }
}

__attribute__((noinline)) void sdlSheetFrame() {
    SdlSide& side = sdl();
    const Screen& s = screenText();
    for (int l = 0; l < kLines; ++l) {
        Sint16 x = 8;
        for (const char* p = s.lines[l]; *p; ++p, x = static_cast<Sint16>(x + kCellW)) {
            const int code = static_cast<unsigned char>(*p) % 128;
            SDL_Rect src{static_cast<Sint16>((code % 16) * kCellW),
                         static_cast<Sint16>((code / 16) * kCellH), kCellW, kCellH};
            SDL_Rect dst{x, static_cast<Sint16>(20 + l * kCellH), 0, 0};
            SDL_BlitSurface(side.sheet, &src, side.target, &dst);
        }
    }
}

// ---- The mask loop: each glyph's ink as one bit a pixel, written straight into a surface ----
struct MaskSide {
    uint8_t rows[128][kCellH] = {};  // bit x of rows[c][y]: pixel (x, y) of glyph c is ink
    uint16_t target[240][320] = {};
    MaskSide() {
        const RgbaBitmap b = glyphSheet();
        for (int code = 0; code < 128; ++code)
            for (int y = 0; y < kCellH; ++y)
                for (int x = 0; x < kCellW; ++x)
                    if (b.pixel((code % 16) * kCellW + x, (code / 16) * kCellH + y)[3] != 0)
                        rows[code][y] = static_cast<uint8_t>(rows[code][y] | 1u << x);
    }
};
MaskSide& mask() {
    static MaskSide* m = new MaskSide;
    return *m;
}

__attribute__((noinline)) void maskLoopFrame() {
    MaskSide& m = mask();
    const Screen& s = screenText();
    for (int l = 0; l < kLines; ++l) {
        uint16_t* cell = &m.target[20 + l * kCellH][8];
        for (const char* p = s.lines[l]; *p; ++p, cell += kCellW) {
            const uint8_t* rows = m.rows[static_cast<unsigned char>(*p) % 128];
            for (int y = 0; y < kCellH; ++y) {
                uint16_t* row = cell + y * 320;
                for (unsigned bits = rows[y]; bits != 0; bits &= bits - 1)
                    row[__builtin_ctz(bits)] = 0xFFFF;
            }
        }
    }
}

// Draws one frame of each side over the same background and compares the screens
// pixel for pixel; a benchmark of sides that draw different pictures measures nothing.
void checkSidesAgree() {
    constexpr uint16_t kBackground = 0x2104;
    uint16_t* ours = screenSurface().backPixels;
    std::fill_n(ours, 320 * 240, kBackground);
    drawTextFrame();
    MaskSide& m = mask();
    std::fill_n(&m.target[0][0], 320 * 240, kBackground);
    maskLoopFrame();
    SdlSide& side = sdl();
    auto sdlScreen = [&side](void (*frame)()) {
        SDL_FillRect(side.target, nullptr, kBackground);
        frame();
        std::vector<uint16_t> pixels(320 * 240);
        for (int y = 0; y < 240; ++y)
            std::memcpy(&pixels[y * 320],
                        static_cast<uint8_t*>(side.target->pixels) + y * side.target->pitch, 640);
        return pixels;
    };
    const struct {
        const char* name;
        std::vector<uint16_t> pixels;
    } rivals[] = {
        {"mask loop", std::vector<uint16_t>(&m.target[0][0], &m.target[0][0] + 320 * 240)},
        {"SDL RLE glyphs", sdlScreen(sdlRleFrame)},
        {"SDL font sheet", sdlScreen(sdlSheetFrame)}};
    for (const auto& rival : rivals)
        if (!std::equal(rival.pixels.begin(), rival.pixels.end(), ours)) {
            std::fprintf(stderr, "DRAWTEXT and the %s draw different pixels\n", rival.name);
            std::exit(1);
        }
}

__attribute__((noinline)) void fillFrame() {
    FILLRECT(0, 0, 319, 239, 0x203040);
}

void BM_DrawText1100Glyphs(benchmark::State& state) {
    startDisplay();
    for (auto _ : state) {
        drawTextFrame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphsPerFrame);
}
BENCHMARK(BM_DrawText1100Glyphs)->Unit(benchmark::kMicrosecond);

// The same text with blending on: every glyph pixel goes through the mix on the CPU.
void BM_DrawText1100GlyphsBlended(benchmark::State& state) {
    startDisplay();
    for (auto _ : state) {
        SETBLENDMODE(-0.5);
        drawTextFrame();
        SETBLENDMODE(0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphsPerFrame);
}
BENCHMARK(BM_DrawText1100GlyphsBlended)->Unit(benchmark::kMicrosecond);

void BM_MaskLoop1100Glyphs(benchmark::State& state) {
    mask();
    for (auto _ : state) {
        maskLoopFrame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphsPerFrame);
}
BENCHMARK(BM_MaskLoop1100Glyphs)->Unit(benchmark::kMicrosecond);

void BM_SdlRleGlyphSurfaces1100Glyphs(benchmark::State& state) {
    sdl();
    for (auto _ : state) {
        sdlRleFrame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphsPerFrame);
}
BENCHMARK(BM_SdlRleGlyphSurfaces1100Glyphs)->Unit(benchmark::kMicrosecond);

void BM_SdlColourKeyedBlit1100Glyphs(benchmark::State& state) {
    sdl();
    for (auto _ : state) {
        sdlSheetFrame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphsPerFrame);
}
BENCHMARK(BM_SdlColourKeyedBlit1100Glyphs)->Unit(benchmark::kMicrosecond);

void BM_FillRectFullScreen(benchmark::State& state) {
    startDisplay();
    for (auto _ : state) {
        fillFrame();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 320 * 240 * 2);
}
BENCHMARK(BM_FillRectFullScreen)->Unit(benchmark::kMicrosecond);

void BM_FillRectFullScreenBlended(benchmark::State& state) {
    startDisplay();
    for (auto _ : state) {
        SETBLENDMODE(-0.5);
        fillFrame();
        SETBLENDMODE(0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 320 * 240 * 2);
}
BENCHMARK(BM_FillRectFullScreenBlended)->Unit(benchmark::kMicrosecond);

// Baseline of the fill: memset-like loop of the same 153,600 bytes.
void BM_FillBaselineLoop(benchmark::State& state) {
    startDisplay();
    for (auto _ : state) {
        uint16_t* p = screenSurface().backPixels;
        for (int i = 0; i < 320 * 240; ++i) p[i] = 0x1234;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 320 * 240 * 2);
}
BENCHMARK(BM_FillBaselineLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    korvane::startDisplay();
    korvane::checkSidesAgree();
    // bench_graphics2d --frames N SIDE: N frames of one side (ours, mask, sdlrle or
    // sdlsheet) between the count markers, for counts on the console's processor.
    if (argc == 4 && std::strcmp(argv[1], "--frames") == 0) {
        const struct {
            const char* name;
            void (*frame)();
        } sides[] = {{"ours", korvane::drawTextFrame},
                     {"mask", korvane::maskLoopFrame},
                     {"sdlrle", korvane::sdlRleFrame},
                     {"sdlsheet", korvane::sdlSheetFrame}};
        const int frames = std::atoi(argv[2]);
        for (const auto& side : sides)
            if (std::strcmp(argv[3], side.name) == 0) {
                korvane::bench::counted([&] {
                    for (int i = 0; i < frames; ++i) side.frame();
                });
                return 0;
            }
        std::fprintf(stderr, "bench_graphics2d: no side %s\n", argv[3]);
        return 2;
    }
    // bench_graphics2d --frames N: N rounds of one frame of each side, for callgrind.
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0) {
        const int frames = std::atoi(argv[2]);
        for (int i = 0; i < frames; ++i) {
            korvane::drawTextFrame();
            korvane::maskLoopFrame();
            korvane::sdlRleFrame();
            korvane::sdlSheetFrame();
        }
        std::printf("%d frames of %d glyphs each side\n", frames, korvane::kGlyphsPerFrame);
        return 0;
    }
    return korvane::bench::runInterleaved(argc, argv);
}
