// Google Benchmark's main for benchmarks that measure a side against its baseline: started
// without arguments, the sides run interleaved in random order, five times, and only the
// aggregates are reported; any argument leaves the choice to the command line.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace korvane::bench {

inline int runInterleaved(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char repetitions[] = "--benchmark_repetitions=5";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (argc == 1) args.insert(args.end(), {interleave, repetitions, aggregates});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace korvane::bench
