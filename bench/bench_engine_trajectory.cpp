// Cost of rebuilding the trajectory of one long stroke: velocity
// integration, the line-fit anchor search (and the plain cubic search it
// replaces), and the least-squares fit; and, for the fit's linear system,
// the dense decomposition it uses against a banded sparse one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

#include <Eigen/Dense>
#include <Eigen/SparseLU>

#include "../tests/engine/anchor_reference.h"
#include "quiet_stdout.h"
#include "stylusStrokeLibrary.h"
#include "trajectoryModification.h"

namespace {

using pointList = trajectoryModification::pointList;
using rowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// A smooth inward spiral of n samples 0.003 apart (the spacing of online
// strokes) inside the canvas, with a slight wobble: no strong turning point,
// so the anchor search sees the whole stroke as one run.
std::unique_ptr<stylusStrokeLibrary> spiralLibrary(int n)
{
    auto library = std::make_unique<stylusStrokeLibrary>(0);
    auto* stroke = new stylusStroke();
    double angle = 0;
    for (int i = 0; i < n; ++i) {
        const double r = 0.45 - 0.4 * i / n;
        const double wobble = 0.002 * std::sin(i / 7.0);
        stroke->addStrokeSample(i, 0.007 * i, 0.5 + (r + wobble) * std::cos(angle),
                                0.5 + (r + wobble) * std::sin(angle), 0.0, 0.5, 0.0, 0.0, 0.0, {},
                                0.0, true);
        angle += 0.003 / r;
    }
    library->addStylusStroke(stroke);
    library->deriveRelatedAttributes();
    // Synthesised velocities: the drawn ones, a little faster and turned.
    for (stylusStrokeSample* s : stroke->_strokeSamples) {
        const double vx = s->_input[attr::XVelocity], vy = s->_input[attr::YVelocity];
        s->_result[attr::XVelocity] = 1.05 * (0.99 * vx - 0.14 * vy);
        s->_result[attr::YVelocity] = 1.05 * (0.14 * vx + 0.99 * vy);
    }
    return library;
}

pointList drawnPositions(const stylusStroke& stroke)
{
    pointList p;
    for (const stylusStrokeSample* s : stroke._strokeSamples)
        p.push_back({s->_input[attr::XCoord], s->_input[attr::YCoord]});
    return p;
}

pointList stepsOf(const pointList& p)
{
    pointList steps(p.size(), {0.0, 0.0});
    for (size_t i = 1; i < p.size(); ++i)
        steps[i] = {p[i].first - p[i - 1].first, p[i].second - p[i - 1].second};
    return steps;
}

void BM_VelocityIntegration(benchmark::State& state)
{
    auto library = spiralLibrary(static_cast<int>(state.range(0)));
    trajectoryModification tm;
    for (auto _ : state) {
        tm.velocityIntegration(library.get(), false);
        benchmark::DoNotOptimize(library->stroke(0)->lastSample()->_result[attr::XCoord]);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VelocityIntegration)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_AnchorPoints(benchmark::State& state)
{
    auto library = spiralLibrary(static_cast<int>(state.range(0)));
    const pointList positions = drawnPositions(*library->stroke(0));
    const pointList steps = stepsOf(positions);
    trajectoryModification tm;
    for (auto _ : state) {
        trajectoryModification::indexList turning, anchors;
        tm.extractAnchorPoints(positions, steps, turning, anchors);
        state.counters["anchors"] = static_cast<double>(anchors.size());
        state.counters["turning"] = static_cast<double>(turning.size());
    }
}
BENCHMARK(BM_AnchorPoints)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// The interval-by-interval search with a line fit over the points themselves.
void BM_AnchorPointsCubicReference(benchmark::State& state)
{
    auto library = spiralLibrary(static_cast<int>(state.range(0)));
    const pointList positions = drawnPositions(*library->stroke(0));
    const double penalty = trajectoryModification()._anchorPenalty;
    for (auto _ : state)
        state.counters["anchors"] =
            static_cast<double>(anchorReference::anchors(positions, penalty).size());
}
BENCHMARK(BM_AnchorPointsCubicReference)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_OptimizeTrajectory(benchmark::State& state)
{
    auto library = spiralLibrary(static_cast<int>(state.range(0)));
    trajectoryModification tm;
    quietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        tm.velocityIntegration(library.get(), false);
        state.ResumeTiming();
        tm.optimizeTrajectory(library.get());
    }
}
BENCHMARK(BM_OptimizeTrajectory)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// The fit's system for one spiral, built as the fit builds it.
struct fitSystem {
    explicit fitSystem(int n)
    {
        auto library = spiralLibrary(n);
        trajectoryModification tm;
        tm.velocityIntegration(library.get(), false);
        const stylusStroke& stroke = *library->stroke(0);
        pointList synthesised;
        for (const stylusStrokeSample* s : stroke._strokeSamples)
            synthesised.push_back({s->_result[attr::XCoord], s->_result[attr::YCoord]});
        {
            quietStdout quiet;
            tm.optimizeTrajectory(library.get());  // finds the ends and anchors
        }
        const pointList drawn = drawnPositions(stroke);
        const pointList drawnSteps = stepsOf(drawn);
        tm.velocityMatchingConstraint(A, b, stepsOf(synthesised));
        tm.endpointPositionConstraint(0, A, b, drawn);
        tm.midpointPositionConstraint(0, A, b, drawn);
        tm.midpointTangentConstraint(0, A, b, drawnSteps);
        this->n = n;
    }
    Eigen::Map<const rowMajorMatrix> matrix() const { return {A.data(), n, n}; }
    Eigen::Map<const Eigen::VectorXd> rhs(int k) const { return {b[k].data(), n}; }
    int n = 0;
    std::vector<double> A;
    std::vector<std::vector<double>> b;
};

void BM_SolveDenseQR(benchmark::State& state)
{
    const fitSystem sys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const Eigen::ColPivHouseholderQR<rowMajorMatrix> qr(sys.matrix());
        Eigen::VectorXd x = qr.solve(sys.rhs(0)), y = qr.solve(sys.rhs(1));
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_SolveDenseQR)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// The same system is banded (at most two entries either side of the
// diagonal): a sparse LU solves it in linear time. Reports the band width
// and the largest difference from the dense solution.
void BM_SolveBandedSparseLU(benchmark::State& state)
{
    const fitSystem sys(static_cast<int>(state.range(0)));
    const auto dense = sys.matrix();
    const Eigen::SparseMatrix<double> sparse = dense.sparseView();
    int band = 0;
    for (int k = 0; k < sparse.outerSize(); ++k)
        for (Eigen::SparseMatrix<double>::InnerIterator it(sparse, k); it; ++it)
            band = std::max(band, static_cast<int>(std::abs(it.row() - it.col())));
    Eigen::VectorXd x;
    for (auto _ : state) {
        Eigen::SparseLU<Eigen::SparseMatrix<double>> lu(sparse);
        x = lu.solve(sys.rhs(0));
        Eigen::VectorXd y = lu.solve(sys.rhs(1));
        benchmark::DoNotOptimize(y.data());
    }
    const Eigen::VectorXd reference =
        Eigen::ColPivHouseholderQR<rowMajorMatrix>(dense).solve(sys.rhs(0));
    state.counters["band"] = band;
    state.counters["maxDiff"] = (x - reference).cwiseAbs().maxCoeff();
}
BENCHMARK(BM_SolveBandedSparseLU)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// What the fit runs: the system assembled as its band and solved by the
// banded LU. Reports the largest difference from the dense solution.
void BM_SolveBandedLU(benchmark::State& state)
{
    const fitSystem sys(static_cast<int>(state.range(0)));
    std::vector<double> x, y;
    for (auto _ : state) {
        trajectoryModification::bandMatrix band;
        band.assign(sys.n);
        for (int r = 0; r < sys.n; ++r)
            for (int c = std::max(0, r - 2); c <= std::min(sys.n - 1, r + 2); ++c)
                band(r, c) = sys.A[static_cast<size_t>(r) * sys.n + c];
        if (!trajectoryModification::solveBanded(band, sys.b, x, y))
            state.SkipWithError("the banded solve refused the system");
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
    }
    const Eigen::VectorXd reference =
        Eigen::ColPivHouseholderQR<rowMajorMatrix>(sys.matrix()).solve(sys.rhs(0));
    double diff = 0;
    for (int r = 0; r < sys.n; ++r)
        diff = std::max(diff, std::fabs(x[r] - reference[r]));
    state.counters["maxDiff"] = diff;
}
BENCHMARK(BM_SolveBandedLU)->Arg(99)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
