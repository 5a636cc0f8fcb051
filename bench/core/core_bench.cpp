// Costs of the text type and arrays: number-to-text against plain snprintf,
// appending against std::string, and a bounds-tested element read. Before anything is
// timed, the pairs are compared (the same numbers read back from both texts, the same
// appended text); the program stops on a difference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/rarray.h"
#include "runtime/core/rstring.h"
#include "runtime/program/spine.h"

// The end path lives beside the runtime's main program, which calls the application's
// main program; this benchmark has no application.
void korvane::applicationMain() {}

namespace {

using korvane::NumberArray;
using korvane::RString;

const double kValues[] = {0.5, 1234.5678, 1.0 / 3, 1e10, -12.75, 42, 3.14159265358979, 0.0001};

void BM_NumberToText(benchmark::State& state) {
    RString target;
    size_t i = 0;
    for (auto _ : state) {
        target = kValues[i++ & 7];
        benchmark::DoNotOptimize(target.c_text());
    }
}
BENCHMARK(BM_NumberToText);

void BM_SnprintfG10(benchmark::State& state) {
    char buffer[64];
    size_t i = 0;
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%.10g", kValues[i++ & 7]);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnprintfG10);

// Appending 8-byte pieces until the text holds range(0) bytes; per-byte cost.
void BM_RStringAppend(benchmark::State& state) {
    const int64_t total = state.range(0);
    for (auto _ : state) {
        RString s;
        for (int64_t n = 0; n < total; n += 8) s += "abcdefgh";
        benchmark::DoNotOptimize(s.c_text());
    }
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_RStringAppend)->Arg(4096)->Arg(65536)->Arg(1 << 20);

void BM_StdStringAppend(benchmark::State& state) {
    const int64_t total = state.range(0);
    for (auto _ : state) {
        std::string s;
        for (int64_t n = 0; n < total; n += 8) s.append("abcdefgh");
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_StdStringAppend)->Arg(4096)->Arg(65536)->Arg(1 << 20);

// One bounds-tested read per iteration, as the application reads its key table.
void BM_ElementRead(benchmark::State& state) {
    NumberArray keys;
    keys.dimension(256);
    for (int i = 0; i < 256; ++i) keys(i) = i;
    int32_t i = 0;
    for (auto _ : state) {
        double v = keys.element(i);
        benchmark::DoNotOptimize(v);
        i = (i + 1) & 255;
    }
}
BENCHMARK(BM_ElementRead);

void BM_ElementReadByNumber(benchmark::State& state) {
    korvane::TextArray rows;
    rows.dimension(4, 64);
    double i = 0;
    for (auto _ : state) {
        const RString& v = rows(1, i);
        benchmark::DoNotOptimize(&v);
        i = i >= 63 ? 0 : i + 1;
    }
}
BENCHMARK(BM_ElementReadByNumber);

[[noreturn]] void pairDiffers(const char* what) {
    std::fprintf(stderr, "bench_core: %s\n", what);
    std::exit(1);
}

// Both number texts carry the same ten significant digits (the runtime writes 0.5 as
// ".5", which reads back the same); both appends make the same text.
void checkPairsAgree() {
    for (double v : kValues) {
        RString ours;
        ours = v;
        char theirs[64];
        std::snprintf(theirs, sizeof theirs, "%.10g", v);
        if (std::strtod(ours.c_text(), nullptr) != std::strtod(theirs, nullptr))
            pairDiffers("the number texts read back as different numbers");
    }
    RString ours;
    std::string theirs;
    for (int n = 0; n < 4096; n += 8) ours += "abcdefgh", theirs.append("abcdefgh");
    if (static_cast<size_t>(ours.length()) != theirs.size() ||
        std::memcmp(ours.c_text(), theirs.data(), theirs.size()) != 0)
        pairDiffers("the appended texts differ");
}

}  // namespace

int main(int argc, char** argv) {
    checkPairsAgree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
