// Reading a collection file from disk, as the program reads its collection:
// six brushes whose mask and length map are N x N pixels (N = 4096 makes a
// 201 MB file), and N of the smallest records (103 bytes each), where the
// cost of making each shape shows. Besides the time, `heap_per_file_byte` is
// the most heap the read held at once over the file's size: the shapes it
// makes hold about the file's size, so a read that keeps no copy of the file
// stays near 1. Last, the program's own collection. (The heap is counted by
// replacing the global allocation functions, so this program measures
// nothing else.)
#include "BrushLibrary.h"

#include "../tests/brush/collection_file.h"
#include "../tests/brush/counting_allocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using namespace tuftix_0000000110000;

constexpr int kBrushes = 6;

template <typename Write>
void readCollection(benchmark::State& state, const std::string& name, Write write)
{
    // A name of its own: another run may read its files at the same time.
    std::string path =
        (std::filesystem::temp_directory_path() / ("bench_brush_collection_" + name + "_XXXXXX")).string();
    const int fd = mkstemp(&path[0]);
    if (fd < 0) {
        state.SkipWithError("cannot make a file in the temporary folder");
        return;
    }
    close(fd);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        write(out);
    }
    const double fileBytes = double(std::filesystem::file_size(path));
    long long peak = 0;
    for (auto _ : state) {
        const long long before = liveBytes;
        peakBytes = before;
        {
            BrushLibrary lib;
            std::ifstream in(path, std::ios::binary);
            std::string err;
            if (!lib.parseBrushLibrary_bin(in, err))
                state.SkipWithError(err.c_str());
        }
        peak = std::max(peak, peakBytes - before);
    }
    std::remove(path.c_str());
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["heap_per_file_byte"] = double(peak) / fileBytes;
    state.counters["file_bytes_per_s"] =
        benchmark::Counter(fileBytes * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadCollection(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    readCollection(state, std::to_string(side), [&](std::ostream& out) { collection_file::write(out, kBrushes, side); });
}
BENCHMARK(BM_ReadCollection)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ReadSmallRecords(benchmark::State& state)
{
    const uint32_t records = uint32_t(state.range(0));
    readCollection(state, "small_" + std::to_string(records),
                   [&](std::ostream& out) { collection_file::writeSmall(out, records); });
}
BENCHMARK(BM_ReadSmallRecords)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The program's own collection, as it reads it at start-up.
void BM_ReadShippedCollection(benchmark::State& state)
{
    const std::string path = QM_SOURCE_DIR "/data/BristleBrushCollection_QR7.tfxset";
    for (auto _ : state) {
        BrushLibrary lib;
        std::ifstream in(path, std::ios::binary);
        std::string err;
        if (!lib.parseBrushLibrary_bin(in, err))
            state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(lib.getNumBrushIDs());
    }
}
BENCHMARK(BM_ReadShippedCollection)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
