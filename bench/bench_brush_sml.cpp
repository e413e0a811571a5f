// The strand solver's building blocks: 4 x 4 inverses and products in both
// gml layouts, and block pentadiagonal solves of bristle-sized systems.
#include "sml.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Each of the 16 entries is drawn from [-1, 1] and then 3 is added to the four diagonal ones, so a
// diagonal entry lies in [2, 4] while the other three entries of its row add up to at most 3 in
// size.
template <typename M>
M randomMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    M m;
    for (int i = 0; i < 16; ++i) m[i] = u(rng);
    for (int i = 0; i < 4; ++i) m(i, i) += 3.f;
    return m;
}

// Passing a to DoNotOptimize on every pass keeps the compiler from treating the input as constant
// and lifting the inverse out of the timed loop.
template <int S>
void BM_Invert(benchmark::State& state) {
    using M = gml::Matrix<4, float, S>;
    std::mt19937 rng(1);
    M a = randomMatrix<M>(rng), inv;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        inv.invert(a, 1e-5f);
        benchmark::DoNotOptimize(inv);
    }
}
BENCHMARK_TEMPLATE(BM_Invert, gml::STRATEGY_PLAIN);
BENCHMARK_TEMPLATE(BM_Invert, gml::STRATEGY_SIMD);

template <int S>
void BM_MatrixProduct(benchmark::State& state) {
    using M = gml::Matrix<4, float, S>;
    std::mt19937 rng(2);
    M a = randomMatrix<M>(rng), b = randomMatrix<M>(rng);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        M c = a * b;
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK_TEMPLATE(BM_MatrixProduct, gml::STRATEGY_PLAIN);
BENCHMARK_TEMPLATE(BM_MatrixProduct, gml::STRATEGY_SIMD);

// S is block diagonal: identity, except its first two blocks are diag(0, 0, 0, 1).
struct Strand {
    sml::BandMatrix4f A, S;
    sml::BlockVector4f b, x;
};

Strand strandSystem(uint64_t n) {
    std::mt19937 rng(3);
    Strand s;
    // Two bands below and two above the diagonal make the matrix pentadiagonal. The off-diagonal
    // blocks are scaled by 0.1 so the diagonal blocks outweigh them.
    s.A.setup(n, 2, 2);
    for (uint64_t i = 0; i < n; ++i)
        for (uint64_t j = s.A.firstColumn(i); j < s.A.endColumn(i); ++j) {
            s.A(i, j) = randomMatrix<sml::Block4f>(rng) * (i == j ? 1.f : 0.1f);
        }
    s.S.setup(n, 0, 0);
    s.S.setDiagonal(1.f);
    s.S(0, 0) = s.S(1, 1) = sml::Block4f::diagonal(0, 0, 0, 1);
    s.b.setup(n);
    s.x.setup(n);
    for (uint64_t i = 0; i < n; ++i) s.b[i] = sml::Block4fVector(1, -2, 3, 0);
    return s;
}

// A solve overwrites A and b, so every iteration starts from a copy; the
// copy alone is measured below for comparison.
void reset(Strand& s, const Strand& pristine) {
    // Only A and b are restored, because the solve leaves S untouched and x is fully written.
    s.A.blocks = pristine.A.blocks;
    s.b.blocks = pristine.b.blocks;
}

void BM_SolvePentadiagonal(benchmark::State& state) {
    const Strand pristine = strandSystem(uint64_t(state.range(0)));
    Strand s = pristine;
    for (auto _ : state) {
        reset(s, pristine);
        Solve_BlockPentadiagonal(s.A, s.S, s.b, s.x);
        benchmark::DoNotOptimize(s.x.blocks.data());
    }
    // The rate divides iterations times rows by elapsed time, so 1000 solves of 22 rows in 0.01 s
    // give 2.2 million rows/s.
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations() * state.range(0)),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SolvePentadiagonal)->Arg(3)->Arg(7)->Arg(22);

// Subtract this time from the matching BM_SolvePentadiagonal run to get the cost of the solve
// alone.
void BM_CopySystem(benchmark::State& state) {
    const Strand pristine = strandSystem(uint64_t(state.range(0)));
    Strand s = pristine;
    for (auto _ : state) {
        reset(s, pristine);
        benchmark::DoNotOptimize(s.A.blocks.data());
    }
}
BENCHMARK(BM_CopySystem)->Arg(3)->Arg(7)->Arg(22);

} // namespace

BENCHMARK_MAIN();
