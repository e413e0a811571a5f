// Cost of reading an example library and preparing it (derivation,
// statistics, pose differences) at the size of a typical example library.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

#include "FileLoader.h"
#include "quiet_stdout.h"
#include "stylusStrokeLibrary.h"

namespace {

// With 250 strokes of 100 samples, each iteration counts 25,000 items.
constexpr int kStrokes = 250;
constexpr int kSamplesPerStroke = 100;

// A ".cyn" file of wavy strokes sampled every 0.007 s, seeded.
std::string writeLibrary()
{
    // The process id keeps runs that happen at the same time from writing the same file.
    const std::string path = "/tmp/qm_bench_library_" + std::to_string(::getpid()) + ".cyn";
    std::ofstream out(path);
    // A fixed seed makes every run write the same file.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    out << "bench # synthetic #\nbench 5 0\n" << kStrokes << '\n';
    for (int s = 0; s < kStrokes; ++s) {
        out << "stroke " << s << ' ' << kSamplesPerStroke << '\n';
        const double x0 = 0.1 + 0.6 * u(rng), y0 = 0.1 + 0.6 * u(rng), phase = 6.28 * u(rng);
        for (int j = 0; j < kSamplesPerStroke; ++j) {
            const double t = j * 0.007;
            // Each line holds the index, the time (up to 0.693 s), a position drifting right with
            // a small sine wobble, and then four random values.
            out << j << ' ' << t << ' ' << x0 + 0.3 * t << ' ' << y0 + 0.02 * std::sin(20 * t + phase)
                << ' ' << 0.3 + 0.4 * u(rng) << ' ' << 360 * u(rng) << ' ' << 0.2 * u(rng) << ' '
                << 0.2 * u(rng) << '\n';
        }
    }
    return path;
}

void BM_LoadLibrary(benchmark::State& state)
{
    const std::string path = writeLibrary();
    quietStdout quiet;
    for (auto _ : state) {
        // A fresh library on every pass, so each load starts empty.
        stylusStrokeLibrary library(0);
        FileLoader().loadStylusInputFromCynFile(&library, path);
        benchmark::DoNotOptimize(library.numStrokes());
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kStrokes * kSamplesPerStroke);
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond);

void BM_PrepareLibrary(benchmark::State& state)
{
    const std::string path = writeLibrary();
    quietStdout quiet;
    // The file is read once, outside the loop, so only the three preparation steps are timed, and
    // every iteration repeats them on the same library.
    stylusStrokeLibrary library(0);
    FileLoader().loadStylusInputFromCynFile(&library, path);
    std::remove(path.c_str());
    for (auto _ : state) {
        library.deriveRelatedAttributes();
        library.calculateAttributeMeanStdVar(0);
        library.calculatePoseDiff();
        benchmark::DoNotOptimize(library._std[attr::PoseDiff]);
    }
    state.SetItemsProcessed(state.iterations() * kStrokes * kSamplesPerStroke);
}
BENCHMARK(BM_PrepareLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
