// The display hardware's costs on the virtual console, each against a baseline
// measured in the same run, each first checked to leave the screen as its baseline does:
//  - a full-screen copy program through the emulated blitter vs memcpy of the
//    same 153,600 bytes (goal: within 1.5 times);
//  - a full-screen FILLRECT (blitter fill) vs the same fill by a CPU loop;
//  - an idle 60 fps present loop: the share of a core it costs (goal: under 5%).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "platform/seam/memory.h"
#include "platform/seam/registers.h"
#include "runtime/core/runtime_state.h"
#include "runtime/graphics/blitter.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/upper_memory.h"
#include "runtime/graphics/video.h"

namespace korvane {
namespace {

// The engine with its video started once for the whole run (headless).
OpenGLZazorade& videoEngine() {
    static OpenGLZazorade* e = [] {
        setenv("GP2X_HEADLESS", "1", 1);
        auto* engine = new OpenGLZazorade;
        runtimeState().engine = engine;
        engine->initVideo(640, 480, 60);
        return engine;
    }();
    return *e;
}

uint16_t* fullScreenImage() {
    static uint16_t* image = [] {
        videoEngine();
        auto* p = static_cast<uint16_t*>(UpperMalloc(kFrameBufferBytes));
        for (uint32_t i = 0; i < kFrameBufferBytes / 2; ++i)
            p[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
        return p;
    }();
    return image;
}

// Whether the back buffer holds, pixel for pixel, what expected(i) gives.
template <class Expected>
bool backBufferIs(Expected expected) {
    const uint16_t* back = screenSurface().backPixels;
    for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i)
        if (back[i] != expected(i)) return false;
    return true;
}

void fillBackBuffer(uint16_t colour) {
    uint16_t* back = screenSurface().backPixels;
    for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i) back[i] = colour;
}

void BM_MemcpyFullScreen(benchmark::State& state) {
    uint16_t* image = fullScreenImage();
    uint16_t* back = screenSurface().backPixels;
    for (auto _ : state) {
        std::memcpy(back, image, kFrameBufferBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBufferBytes);
}
BENCHMARK(BM_MemcpyFullScreen);

void BM_BlitterCopyFullScreen(benchmark::State& state) {
    uint16_t* image = fullScreenImage();
    const uint32_t physical = upperToPhysical(image);
    fillBackBuffer(0x1234);
    blitCopy(physical, 640, 0, 0, 0, 0, 320, 240);
    if (!backBufferIs([image](int i) { return image[i]; }))
        state.SkipWithError("the blitter's copy differs from memcpy's");
    for (auto _ : state) {
        blitCopy(physical, 640, 0, 0, 0, 0, 320, 240);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBufferBytes);
}
BENCHMARK(BM_BlitterCopyFullScreen);

void BM_BlitterKeyedCopyFullScreen(benchmark::State& state) {
    uint16_t* image = fullScreenImage();
    const uint32_t physical = upperToPhysical(image);
    fillBackBuffer(0x1234);
    blitCopyKeyed(physical, 640, 0, 0, 0, 0, 320, 240, 0x0000);
    if (!backBufferIs([image](int i) { return image[i] == 0 ? uint16_t{0x1234} : image[i]; }))
        state.SkipWithError("the keyed copy does not keep exactly the key's pixels");
    for (auto _ : state) {
        blitCopyKeyed(physical, 640, 0, 0, 0, 0, 320, 240, 0x0000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBufferBytes);
}
BENCHMARK(BM_BlitterKeyedCopyFullScreen);

void BM_CpuFillFullScreen(benchmark::State& state) {
    videoEngine();
    for (auto _ : state) {
        fillBackBuffer(0x07E0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CpuFillFullScreen);

void BM_FillRectFullScreen(benchmark::State& state) {
    videoEngine();
    fillBackBuffer(0x1234);
    FILLRECT(0, 0, 319, 239, 0x00FF00);
    if (!backBufferIs([](int) { return uint16_t{0x07E0}; }))
        state.SkipWithError("FILLRECT's screen differs from the CPU loop's");
    for (auto _ : state) {
        FILLRECT(0, 0, 319, 239, 0x00FF00);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillRectFullScreen);

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wallSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// 120 frames of an idle loop at 60 fps (2 s): the CPU share is the counter.
void BM_IdlePresentLoop60(benchmark::State& state) {
    OpenGLZazorade& e = videoEngine();
    e.setFrameRate(60);
    for (auto _ : state) {
        e.present();  // joins the schedule
        const double cpu0 = cpuSeconds(), wall0 = wallSeconds();
        for (int i = 0; i < 120; ++i) e.present();
        const double cpu = cpuSeconds() - cpu0, wall = wallSeconds() - wall0;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["fps"] = 120.0 / wall;
    }
}
BENCHMARK(BM_IdlePresentLoop60)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
