// Shape layout and collection reading: the work done on every shape change
// on the control panel and once at start-up.
#include "BrushLibrary.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <sstream>

using namespace tuftix_0000000110000;

// Layout of the default round shape with Arg() bristles at density 1.
static void BM_ComputeShape(benchmark::State& state)
{
    Modeler m;
    m.setMaxBristleCount(unsigned(state.range(0)));
    for (auto _ : state) {
        m.setDirty();
        benchmark::DoNotOptimize(m.getBristleAbsoluteCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeShape)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Layout of a shape whose length map passes on one pixel only (the fuzz
// corpus' almost_empty_length_map) with Arg() bristles: the worst a file can
// ask, bounded by the layout's draw budget. Each layout says on standard
// error that the footprint is too small.
static void BM_ComputeShapeSpeckFootprint(benchmark::State& state)
{
    std::ifstream file(QM_SOURCE_DIR "/tests/fuzz/corpus/tfxset/almost_empty_length_map", std::ios::binary);
    BrushLibrary lib;
    std::string err;
    if (!lib.parseBrushLibrary_bin(file, err) || lib.getNumBrushIDs() != 1) {
        state.SkipWithError(err.c_str());
        return;
    }
    IModeler* m = lib.getBrushModeler(lib.getBrushID(0), err);
    m->setMaxBristleCount(unsigned(state.range(0)));
    for (auto _ : state) {
        m->setDirty();
        benchmark::DoNotOptimize(m->getBristleAbsoluteCount());
    }
}
BENCHMARK(BM_ComputeShapeSpeckFootprint)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Reading the shipped collection from memory.
static void BM_ParseCollection(benchmark::State& state)
{
    std::ifstream file(QM_SOURCE_DIR "/data/BristleBrushCollection_QR7.tfxset", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (auto _ : state) {
        BrushLibrary lib;
        std::istringstream in(bytes);
        std::string err;
        if (!lib.parseBrushLibrary_bin(in, err))
            state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(lib.getNumBrushIDs());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_ParseCollection)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
