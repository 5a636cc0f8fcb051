// Sprite drawing on the headless virtual console against the SDL libraries doing
// the same work on the same pictures and positions, into a 320 x 240 RGB 5:6:5
// surface:
//   BLITSPRITE (32 x 32, colour-keyed)   SDL_BlitSurface, colour key with RLE acceleration
//   BLITSPRITEROTZOOM (64 x 64, 30, 1.5) plain C following the runtime's rotation rule
//                                        (plain_rotozoom.c); for information only,
//                                        SDL_gfx's rotozoomSurface, unsmoothed, and its
//                                        blit, which turns by a rule of its own
//   BLITSPRITESIZED (64 x 64 to 128 x 96) SDL_SoftStretch
//   SPRITESOVERLAP (64 x 64, half over)  no rival: the figure alone
// Each pair alternates batches of the two sides inside one benchmark run, so both
// are warm and see the same machine; "ratio" is our time over the rival's. Before
// anything is timed, the keyed blit, the stretch and the turn are drawn by both sides
// over the same background and compared pixel for pixel (the program stops if they
// differ); "--calls N" runs N calls of each side for callgrind (see main).
#include <SDL/SDL.h>
#include <SDL/SDL_rotozoom.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/input/headless_runtime.h"
#include "bench/sprites/plain_rotozoom.h"
#include "bench/support/count_markers.h"
#include "runtime/core/runtime_state.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/sprites.h"

namespace korvane {
namespace {

constexpr int kBatch = 64;
constexpr int kKeyedSlot = 1, kOpaqueSlot = 2, kRotSlot = 3, kOverlapA = 4, kOverlapB = 5;
constexpr uint8_t kKey[3] = {255, 0, 128};  // the sprite key colour

// A w x h picture: colour bands, with a transparent (key-coloured) outside of an
// ellipse when keyed.
RgbaBitmap picture(int w, int h, bool keyed) {
    RgbaBitmap b;
    b.width = w;
    b.height = h;
    b.data.assign(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.pixel(x, y);
            const double dx = (x + 0.5) / w * 2 - 1, dy = (y + 0.5) / h * 2 - 1;
            if (keyed && dx * dx + dy * dy > 1) {
                p[0] = kKey[0], p[1] = kKey[1], p[2] = kKey[2], p[3] = 0;
            } else {
                p[0] = static_cast<uint8_t>(x * 4 + 3);
                p[1] = static_cast<uint8_t>(y * 4 + 3);
                p[2] = static_cast<uint8_t>((x + y) * 2 + 3);
            }
        }
    return b;
}

// A checkerboard: opaque on squares of one parity only, so that two of them, one
// of each parity, share no opaque pixel and SPRITESOVERLAP searches the whole overlap.
RgbaBitmap checkerboard(int size, int parity) {
    RgbaBitmap b = picture(size, size, false);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x + y) % 2 != parity) b.pixel(x, y)[3] = 0;
    return b;
}

void putSprite(int slot, const RgbaBitmap& b) {
    OpenGLZazorade& e = *engine();
    e.freeSpriteSlot(slot);
    buildImage(e.sprites[slot], b, 0);
    e.spriteWidth[slot] = e.spriteTextureWidth[slot] = b.width;
    e.spriteHeight[slot] = e.spriteTextureHeight[slot] = b.height;
}

// The same picture as an SDL surface of the given depth (16: RGB 5:6:5; 32: XRGB),
// transparent pixels in the key colour.
SDL_Surface* sdlSurface(const RgbaBitmap& b, int depth) {
    SDL_Surface* s =
        depth == 16
            ? SDL_CreateRGBSurface(SDL_SWSURFACE, b.width, b.height, 16, 0xF800, 0x07E0, 0x001F, 0)
            : SDL_CreateRGBSurface(SDL_SWSURFACE, b.width, b.height, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_LockSurface(s);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* p = b.pixel(x, y);
            const Uint32 v = SDL_MapRGB(s->format, p[0], p[1], p[2]);
            auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
            if (depth == 16)
                reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v);
            else
                reinterpret_cast<uint32_t*>(row)[x] = v;
        }
    SDL_UnlockSurface(s);
    return s;
}

struct Rivals {
    SDL_Surface* target =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
    SDL_Surface* keyed32x32 = nullptr;
    SDL_Surface* rot64 = nullptr;
    SDL_Surface* opaque64 = nullptr;
};

Rivals& setUp() {
    static Rivals r;
    static bool done = false;
    if (done) return r;
    done = true;
    bench::startHeadlessRuntime();
    putSprite(kKeyedSlot, picture(32, 32, true));
    putSprite(kRotSlot, picture(64, 64, true));
    putSprite(kOpaqueSlot, picture(64, 64, false));
    putSprite(kOverlapA, checkerboard(64, 0));
    putSprite(kOverlapB, checkerboard(64, 1));

    r.keyed32x32 = sdlSurface(picture(32, 32, true), 16);
    SDL_SetColorKey(r.keyed32x32, SDL_SRCCOLORKEY | SDL_RLEACCEL,
                    SDL_MapRGB(r.keyed32x32->format, kKey[0], kKey[1], kKey[2]));
    // rotozoomSurface works on 32-bit pictures (it converts any other depth first):
    // it is given one, so it takes its direct path.
    r.rot64 = sdlSurface(picture(64, 64, true), 32);
    SDL_SetColorKey(r.rot64, SDL_SRCCOLORKEY,
                    SDL_MapRGB(r.rot64->format, kKey[0], kKey[1], kKey[2]));
    r.opaque64 = sdlSurface(picture(64, 64, false), 16);
    return r;
}

// Positions walked through by both sides alike, keeping a w x h picture on screen.
int px(int i, int w) {
    return (i * 37) % (320 - w);
}
int py(int i, int h) {
    return (i * 53) % (240 - h);
}

// Times batches of ours and of theirs alternately; reports both per call and the ratio.
template <typename Ours, typename Theirs>
void interleaved(benchmark::State& state, Ours ours, Theirs theirs) {
    using Clock = std::chrono::steady_clock;
    double oursNs = 0, theirsNs = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) ours(i);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) theirs(i);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        theirsNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        calls += kBatch;
    }
    state.counters["ours_ns"] = oursNs / calls;
    state.counters["rival_ns"] = theirsNs / calls;
    state.counters["ratio"] = oursNs / theirsNs;
}

// One call of each side at the i-th position (noinline: callgrind collects inside them).
__attribute__((noinline)) void oursKeyed(int i) {
    BLITSPRITE(kKeyedSlot, px(i, 32), py(i, 32));
}
__attribute__((noinline)) void sdlKeyed(int i) {
    Rivals& r = setUp();
    SDL_Rect to{static_cast<Sint16>(px(i, 32)), static_cast<Sint16>(py(i, 32)), 0, 0};
    SDL_BlitSurface(r.keyed32x32, nullptr, r.target, &to);
}
__attribute__((noinline)) void oursSized(int i) {
    BLITSPRITESIZED(kOpaqueSlot, px(i, 128), py(i, 96), 128, 96);
}
__attribute__((noinline)) void sdlSized(int i) {
    Rivals& r = setUp();
    SDL_Rect to{static_cast<Sint16>(px(i, 128)), static_cast<Sint16>(py(i, 96)), 128, 96};
    SDL_SoftStretch(r.opaque64, nullptr, r.target, &to);
}

constexpr float kTurnDegrees = 30, kTurnZoom = 1.5f;
__attribute__((noinline)) void oursTurned(int i) {
    BLITSPRITEROTZOOM(kRotSlot, px(i, 140), py(i, 140), kTurnDegrees, kTurnZoom);
}
__attribute__((noinline)) void plainTurned(int i) {
    Rivals& r = setUp();
    const PixelImage& sprite = engine()->sprites[kRotSlot];
    const plain_picture picture{sprite.pixels, sprite.width, sprite.height, sprite.keyColour};
    plain_rotozoom(static_cast<uint16_t*>(r.target->pixels), &picture, px(i, 140), py(i, 140),
                   kTurnDegrees, kTurnZoom);
}

// The screen after one call of a side at position i over a plain background.
std::vector<uint16_t> screenAfter(void (*side)(int), bool ours, int i) {
    Rivals& r = setUp();
    constexpr uint16_t kBackground = 0x39E7;
    uint16_t* back = screenSurface().backPixels;
    std::fill_n(back, 320 * 240, kBackground);
    SDL_FillRect(r.target, nullptr, kBackground);
    side(i);
    if (ours) return std::vector<uint16_t>(back, back + 320 * 240);
    std::vector<uint16_t> pixels(320 * 240);
    for (int y = 0; y < 240; ++y)
        std::memcpy(&pixels[y * 320], static_cast<uint8_t*>(r.target->pixels) + y * r.target->pitch,
                    640);
    return pixels;
}

// The keyed blit and the stretch draw the same pixels as their rivals at a few
// positions, or the program stops: a comparison of different pictures measures nothing.
void checkSidesAgree() {
    const struct {
        const char* name;
        void (*ours)(int);
        void (*theirs)(int);
    } pairs[] = {{"BLITSPRITE", oursKeyed, sdlKeyed},
                 {"BLITSPRITESIZED", oursSized, sdlSized},
                 {"BLITSPRITEROTZOOM", oursTurned, plainTurned}};
    if (setUp().target->pitch != 320 * 2) {
        std::fprintf(stderr, "the rivals' screen has rows of %d bytes\n", setUp().target->pitch);
        std::exit(1);
    }
    // Position 0 puts the turned picture partly off the screen's top-left corner.
    for (const auto& pair : pairs)
        for (int i : {0, 1, 7, 33})
            if (screenAfter(pair.ours, true, i) != screenAfter(pair.theirs, false, i)) {
                std::fprintf(stderr, "%s and its rival draw different pixels at position %d\n",
                             pair.name, i);
                std::exit(1);
            }
}

void BM_BlitSpriteKeyed32_vs_SdlBlitRle(benchmark::State& state) {
    setUp();
    interleaved(state, oursKeyed, sdlKeyed);
}
BENCHMARK(BM_BlitSpriteKeyed32_vs_SdlBlitRle);

void BM_BlitSpriteRotZoom64_vs_PlainC(benchmark::State& state) {
    setUp();
    interleaved(state, oursTurned, plainTurned);
}
BENCHMARK(BM_BlitSpriteRotZoom64_vs_PlainC);

// For information only, not a checked pair: SDL_gfx turns by its own rule, so its
// pixels differ from ours (about a third of the shared ones are equal).
void BM_SdlGfxRotozoom64(benchmark::State& state) {
    Rivals& r = setUp();
    int i = 0;
    for (auto _ : state) {
        SDL_Surface* turned = rotozoomSurface(r.rot64, kTurnDegrees, kTurnZoom, SMOOTHING_OFF);
        SDL_Rect to{static_cast<Sint16>(px(i, 140) - (turned->w - 64) / 2),
                    static_cast<Sint16>(py(i, 140) - (turned->h - 64) / 2), 0, 0};
        SDL_BlitSurface(turned, nullptr, r.target, &to);
        SDL_FreeSurface(turned);
        i = (i + 1) % kBatch;
    }
}
BENCHMARK(BM_SdlGfxRotozoom64);

void BM_BlitSpriteSized64To128x96_vs_SdlSoftStretch(benchmark::State& state) {
    setUp();
    interleaved(state, oursSized, sdlSized);
}
BENCHMARK(BM_BlitSpriteSized64To128x96_vs_SdlSoftStretch);

// Two 64 x 64 sprites overlapping by half (a 32 x 64 overlap) without a shared
// opaque pixel: the whole overlap is searched.
void BM_SpritesOverlap64Half(benchmark::State& state) {
    setUp();
    double hits = 0;
    for (auto _ : state) {
        hits += SPRITESOVERLAP(kOverlapA, 100, 50, kOverlapB, 132, 50);
        benchmark::ClobberMemory();
    }
    if (hits != 0) state.SkipWithError("the checkerboards overlap");
}
BENCHMARK(BM_SpritesOverlap64Half);

// The same two pictures where they do share an opaque pixel: the search stops there.
void BM_SpritesOverlap64HalfHit(benchmark::State& state) {
    setUp();
    double hits = 0;
    for (auto _ : state) {
        hits += SPRITESOVERLAP(kOverlapA, 100, 50, kOverlapA, 132, 50);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SpritesOverlap64HalfHit);

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    korvane::setUp();
    korvane::checkSidesAgree();
    // bench_sprites --calls N: N rounds of one call of each side of the keyed blit, the
    // stretch and the turn, for instruction counts under callgrind
    // (--toggle-collect='*oursKeyed*', '*sdlKeyed*', '*oursSized*', '*sdlSized*',
    // '*oursTurned*' or '*plainTurned*').
    // bench_sprites --calls N SIDE: N calls of one side (oursKeyed, sdlKeyed, oursSized,
    // sdlSized, oursTurned or plainTurned) between the count markers, for counts on the
    // console's processor.
    if (argc == 4 && std::strcmp(argv[1], "--calls") == 0) {
        const struct {
            const char* name;
            void (*call)(int);
        } sides[] = {{"oursKeyed", korvane::oursKeyed},   {"sdlKeyed", korvane::sdlKeyed},
                     {"oursSized", korvane::oursSized},   {"sdlSized", korvane::sdlSized},
                     {"oursTurned", korvane::oursTurned}, {"plainTurned", korvane::plainTurned}};
        const int calls = std::atoi(argv[2]);
        for (const auto& side : sides)
            if (std::strcmp(argv[3], side.name) == 0) {
                korvane::bench::counted([&] {
                    for (int i = 0; i < calls; ++i) side.call(i);
                });
                korvane::bench::leave(0);
            }
        std::fprintf(stderr, "bench_sprites: no side %s\n", argv[3]);
        korvane::bench::leave(2);
    }
    if (argc == 3 && std::strcmp(argv[1], "--calls") == 0) {
        const int calls = std::atoi(argv[2]);
        for (int i = 0; i < calls; ++i) {
            korvane::oursKeyed(i);
            korvane::sdlKeyed(i);
            korvane::oursSized(i);
            korvane::sdlSized(i);
            korvane::oursTurned(i);
            korvane::plainTurned(i);
        }
        std::printf("%d calls of each side\n", calls);
        korvane::bench::leave(0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvane::bench::leave(0);
}
