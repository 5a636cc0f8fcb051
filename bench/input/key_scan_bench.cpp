// The application's key scan: 256 KEYSTATE calls per frame, each a fresh read of
// the button device. Goal: well under 50 microseconds per scan. Frames are
// presented between scans (outside the measured time), as in the main loop; a
// second case scans without presenting, where the virtual console's reads start
// to sleep now and then so that polling loops do not burn a core.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/input/headless_runtime.h"
#include "runtime/input/input_commands.h"
#include "runtime/program/frame_presentation.h"

namespace {

double scan() {
    double down = 0;
    for (int code = 0; code < 256; ++code) down += korvane::KEYSTATE(code);
    return down;
}

void BM_KeyScanPerFrame(benchmark::State& state) {
    korvane::bench::startHeadlessRuntime();
    korvane::SETFRAMERATE(0);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scan());
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        korvane::PRESENTFRAME();
    }
}
BENCHMARK(BM_KeyScanPerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(240);

void BM_KeyScanWithoutPresenting(benchmark::State& state) {
    korvane::bench::startHeadlessRuntime();
    for (auto _ : state) benchmark::DoNotOptimize(scan());
}
BENCHMARK(BM_KeyScanWithoutPresenting)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvane::bench::leave(0);
}
