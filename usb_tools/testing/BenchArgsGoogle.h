#pragma once

// BenchArgs for the Google Benchmark programs: their own arguments and
// Google Benchmark's --benchmark_ flags, nothing else.

#include <benchmark/benchmark.h>

#include "usb_tools/testing/BenchArgs.h"

namespace vnbench {

inline void readGoogleBenchmarkArgs(int& argc, char** argv, const Usage& usage)
{
    readArgsKeepingBenchmarkFlags(argc, argv, usage, &benchmark::PrintDefaultHelp);
    benchmark::Initialize(&argc, argv);
    refuseLeftovers(usage, argc, argv);
    runInScratchFolder(usage.name);
}

}  // namespace vnbench
