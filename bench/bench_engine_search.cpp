// Cost of matching one stroke against an example library of 20k samples:
// building the library rows and index (once per library load), the exact
// neighbour search and the path search (both inside the pen-release
// handler, against a 16.7 ms frame). --threads=N limits the engine's
// worker threads.
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <random>
#include <sstream>

#include "globals.h"
#include "helpers.h"
#include "stylusEnhancement.h"
#include "stylusStrokeLibrary.h"
#include "threads_flag.h"

namespace {

// A stroke of n samples dt apart whose velocity and pose wander smoothly.
stylusStroke* wanderingStroke(std::mt19937& rng, int n, double dt)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto* stroke = new stylusStroke();
    double x = 0.5, y = 0.5, vx = 0.3 * u(rng), vy = 0.3 * u(rng);
    double pressure = 0.5, tilt = 0.0, rotation = 180.0;
    for (int i = 0; i < n; ++i) {
        stroke->addStrokeSample(i, i * dt, x, y, 0.0, pressure, rotation, tilt, -tilt, {}, 0.0, true);
        vx += 0.08 * u(rng);
        vy += 0.08 * u(rng);
        x += vx * dt;
        y += vy * dt;
        pressure = std::min(1.0, std::max(0.0, pressure + 0.02 * u(rng)));
        tilt += 0.01 * u(rng);
        rotation += 2 * u(rng);
    }
    return stroke;
}

void prepare(stylusStrokeLibrary& strokes)
{
    strokes.deriveRelatedAttributes();
    strokes.calculateAttributeMeanStdVar(0);
    strokes.calculatePoseDiff();
}

// The engine's default roles, without the start-up listing.
void defaultRoles()
{
    std::ostringstream quiet;
    std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
    synthesisHelper::_instance.determineRelatedAttributeIndices(0, gUnknownList, gKnownList,
                                                                gBothList, gSynList);
    std::cout.rdbuf(saved);
}

// 200 strokes of 100 samples, 0.007 s apart.
struct searchSetup {
    searchSetup()
    {
        defaultRoles();
        std::mt19937 rng(42);
        for (int s = 0; s < 200; ++s)
            library.addStylusStroke(wanderingStroke(rng, 100, 0.007));
        prepare(library);
        enhancement.buildStrokeLibrary(&library);
    }
    // One online stroke of n samples, re-timed as the application does.
    void makeQuery(int n)
    {
        query.clearStrokes();
        std::mt19937 rng(n);
        query.addStylusStroke(wanderingStroke(rng, n, 0.0167 / 3));
        prepare(query);
    }
    stylusStrokeLibrary library{0}, query{1};
    stylusEnhancement enhancement;
};

searchSetup& setup()
{
    static searchSetup s;
    return s;
}

void BM_BuildLibrary(benchmark::State& state)
{
    searchSetup& s = setup();
    for (auto _ : state) {
        stylusEnhancement e;
        e.buildStrokeLibrary(&s.library);
        benchmark::DoNotOptimize(e._libraryMatrix.rows);
    }
}
BENCHMARK(BM_BuildLibrary)->Unit(benchmark::kMillisecond);

void BM_KnnSearch(benchmark::State& state)
{
    searchSetup& s = setup();
    s.makeQuery(static_cast<int>(state.range(0)));
    for (auto _ : state)
        s.enhancement.trajectoryKnnSearch(&s.library, &s.query, false, "pose");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KnnSearch)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// Kind 0 (velocity: direction term) and 1 (pose: pose term).
void BM_PathSearch(benchmark::State& state)
{
    searchSetup& s = setup();
    s.makeQuery(static_cast<int>(state.range(0)));
    s.enhancement.trajectoryKnnSearch(&s.library, &s.query, false, "pose");
    const int kind = static_cast<int>(state.range(1));
    const double* costs = kind == 1 ? dynamicParaValuesForPose : dynamicParaValuesForVelocity;
    for (auto _ : state) {
        s.enhancement.dynamicFindingTransitionPath(&s.library, &s.query, costs, kind);
        benchmark::DoNotOptimize(s.query.stroke(0)->_transitionError);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PathSearch)
    ->ArgsProduct({{100, 300, 1000}, {0, 1}})
    ->ArgNames({"samples", "kind"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

QM_BENCHMARK_MAIN_WITH_THREADS()
