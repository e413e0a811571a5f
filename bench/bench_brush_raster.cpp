// Throughput of the stamp rasterisers on a 256 x 256 stamp: bristle-sized
// anti-aliased lines, and the two triangles of bristle-ribbon quads.
#include "rasterizers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tuftix_0000000110000;

namespace {

const int kSize = 256;
const int kShapes = 4096;

// Random segments of 2 to `maxLength` pixels inside [2, kSize - 3], as the
// stamp geometry hands them over: n shapes of `corners` vertices each, where
// corners 2 is a line and 4 a quad of the given width around it.
std::vector<raster_vertex_t> makeShapes(int corners, float maxLength, float width) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> pos(10, kSize - 11), len(2, maxLength), ang(0, 6.2831853f);
    std::vector<raster_vertex_t> v;
    for (int i = 0; i < kShapes; ++i) {
        const float x = pos(rng), y = pos(rng), l = len(rng), a = ang(rng);
        const float dx = std::cos(a) * l, dy = std::sin(a) * l;
        if (corners == 2) {
            v.push_back({x, y, 0, 1});
            v.push_back({x + dx, y + dy, 0, 1});
        } else {
            const float nx = -std::sin(a) * width / 2, ny = std::cos(a) * width / 2;
            v.push_back({x + nx, y + ny, 0, 1});
            v.push_back({x - nx, y - ny, 0, 1});
            v.push_back({x + dx - nx, y + dy - ny, 0, 1});
            v.push_back({x + dx + nx, y + dy + ny, 0, 1});
        }
    }
    return v;
}

// Points a rasteriser at the whole stamp.
template <class Rasterizer>
void aim(Rasterizer& r, std::vector<u8>& stamp) {
    stamp.assign(kSize * kSize, 0);
    r.buffer = stamp.data();
    r.width = r.height = r.rowStride = kSize;
}

void BM_AALines(benchmark::State& state) {
    std::vector<u8> stamp;
    AALineRasterizer<AALStampShader> r;
    aim(r, stamp);
    const std::vector<raster_vertex_t> v = makeShapes(2, float(state.range(0)), 0);
    size_t i = 0;
    for (auto _ : state) {
        r.drawLine(&v[i].x, &v[i + 1].x);
        i = (i + 2) % v.size();
    }
    benchmark::DoNotOptimize(stamp.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AALines)->Arg(4)->Arg(16)->Arg(64);

// One quad = two triangles, split as the stamp geometry splits them.
void BM_TriangleQuads(benchmark::State& state) {
    std::vector<u8> stamp;
    FastRasterizer<FRStampShader> r;
    aim(r, stamp);
    const std::vector<raster_vertex_t> v = makeShapes(4, float(state.range(0)), 3);
    size_t i = 0;
    for (auto _ : state) {
        r.triangle4f(&v[i].x, &v[i + 3].x, &v[i + 2].x);
        r.triangle4f(&v[i + 2].x, &v[i + 1].x, &v[i].x);
        i = (i + 4) % v.size();
    }
    benchmark::DoNotOptimize(stamp.data());
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_TriangleQuads)->Arg(4)->Arg(16)->Arg(64);

// A large triangle filled mostly by whole 8 x 8 blocks.
void BM_LargeTriangle(benchmark::State& state) {
    std::vector<u8> stamp;
    FastRasterizer<FRStampShader> r;
    aim(r, stamp);
    const float a[4] = {2, 2, 0, 1}, b[4] = {2, 253, 0, 1}, c[4] = {253, 2, 0, 1};
    for (auto _ : state) r.triangle4f(a, b, c);
    benchmark::DoNotOptimize(stamp.data());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 252 * 251 / 2);
}
BENCHMARK(BM_LargeTriangle);

} // namespace

BENCHMARK_MAIN();
