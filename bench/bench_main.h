// The run of the benchmarks for an executable with a main of its own, one
// that takes something down after them: as BENCHMARK_MAIN runs them.
#pragma once

#include <benchmark/benchmark.h>

// 1 when an argument is not the benchmark library's; else 0 once all ran.
inline int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
