// --threads=N on a benchmark's command line: the engine's worker threads,
// the caller included (default: one per processor the process may use).
// The flag is taken out of argv before Google Benchmark reads the rest.
#pragma once

#include <cstdlib>
#include <string>

#include "workerPool.h"

inline void takeThreadsFlag(int& argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--threads=", 0) == 0) {
            workerPool::setThreads(std::atoi(arg.c_str() + 10));
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
}

// BENCHMARK_MAIN with the --threads flag.
#define QM_BENCHMARK_MAIN_WITH_THREADS()                          \
    int main(int argc, char** argv)                               \
    {                                                             \
        takeThreadsFlag(argc, argv);                              \
        benchmark::Initialize(&argc, argv);                       \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))   \
            return 1;                                             \
        benchmark::RunSpecifiedBenchmarks();                      \
        benchmark::Shutdown();                                    \
        return 0;                                                 \
    }
