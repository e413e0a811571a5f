// Synthesis of one drawn stroke with the default example library, as the
// application runs it inside the pen-release handler: the whole call through
// the engine's interface in modes 1 (pose), 2 (trajectory) and 3 (both), with
// the library as read and enriched, the cost of each phase, and the cost of
// loading the library.
//
// The strokes are real tablet handwriting (the test recordings), chained into
// one long path and resampled as the application does before synthesis:
// every 3 px of path (1024 px canvas), 0.0167 / 3 s apart.
//
// Run: build/bench/bench_engine_synthesis [--benchmark_filter=...]
// The "frames" counter is the time per stroke in 60 Hz frames (16.7 ms);
// where the engine has a goal, "goal" is that goal in frames beside it.
// Run with --threads=N to set the engine's worker threads (default: one per
// processor the process may use).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FileLoader.h"
#include "globals.h"
#include "IQuillmate.h"
#include "quiet_stdout.h"
#include "threads_flag.h"
#include "stylusEnhancement.h"
#include "stylusStrokeLibrary.h"
#include "trajectoryModification.h"

namespace {

const std::string kEnglish1 = QM_SOURCE_DIR "/data/English1.cyn";
const std::string kRealData = QM_SOURCE_DIR "/tests/engine/data/realdata-queries.cyn";
constexpr double kFrame = 1.0 / 60.0;
constexpr double kSpacing = 3.0 / 1024.0;
constexpr double kTimeStep = 0.0167 / 3.0;

// The recorded strokes chained end to start into one path, resampled at the
// application's spacing; the first n records of it.
std::vector<float> drawnStroke(int n)
{
    stylusStrokeLibrary real(1);
    {
        quietStdout quiet;
        FileLoader().loadStylusInputFromCynFile(&real, kRealData);
    }
    // One polyline of (x, y, pressure, xtilt, ytilt, rotation).
    std::vector<std::array<double, 6>> path;
    for (const stylusStroke* st : real._strokes) {
        const double dx = path.empty() ? 0 : path.back()[0] - st->sample(0)->_input[attr::XCoord];
        const double dy = path.empty() ? 0 : path.back()[1] - st->sample(0)->_input[attr::YCoord];
        for (const stylusStrokeSample* s : st->_strokeSamples) {
            const attributeArray& v = s->_input;
            path.push_back({v[attr::XCoord] + dx, v[attr::YCoord] + dy, v[attr::Pressure],
                            v[attr::XTilt], v[attr::YTilt], v[attr::Rotation]});
        }
    }
    // Long strokes go over the recordings again, moved on from where the
    // last pass ended.
    const size_t onePass = path.size();
    for (int pass = 1; pass < 12 && onePass > 1; ++pass) {
        const double dx = path.back()[0] - path[0][0], dy = path.back()[1] - path[0][1];
        for (size_t i = 0; i < onePass; ++i) {
            std::array<double, 6> v = path[i];
            v[0] += pass * dx;
            v[1] += pass * dy;
            path.push_back(v);
        }
    }
    std::vector<float> records;
    double travelled = 0, next = 0;
    for (size_t i = 1; i < path.size() && static_cast<int>(records.size()) < n * kFloatsPerRecord; ++i) {
        const double step = std::hypot(path[i][0] - path[i - 1][0], path[i][1] - path[i - 1][1]);
        while (next <= travelled + step && static_cast<int>(records.size()) < n * kFloatsPerRecord) {
            const double t = step > 0 ? (next - travelled) / step : 0;
            std::array<double, 6> v;
            for (int a = 0; a < 6; ++a)
                v[a] = (1 - t) * path[i - 1][a] + t * path[i][a];
            const int k = static_cast<int>(records.size()) / kFloatsPerRecord;
            for (double f : {v[0], v[1], v[2], v[3], v[4], v[5], k * kTimeStep})
                records.push_back(static_cast<float>(f));
            next += kSpacing;
        }
        travelled += step;
    }
    if (static_cast<int>(records.size()) != n * kFloatsPerRecord)
        std::cerr << "the recordings give only " << records.size() / kFloatsPerRecord
                  << " samples\n";
    return records;
}

// The default library loaded through the interface once per variant.
IQuillmate* engineWithLibrary(bool enriched)
{
    static IQuillmate* engines[2] = {nullptr, nullptr};
    IQuillmate*& qm = engines[enriched ? 1 : 0];
    if (!qm) {
        quietStdout quiet;
        qm = IQuillmate::createQuillmate();
        gEnrichLibrary = enriched;
        qm->loadAnotherLibrary(kEnglish1.c_str());
        gEnrichLibrary = false;
    }
    return qm;
}

void setFrames(benchmark::State& state, double seconds)
{
    state.counters["frames"] = benchmark::Counter(seconds / kFrame, benchmark::Counter::kAvgIterations);
}

// Loading the default library through the interface: reading, (enriching,)
// deriving, statistics, feature rows and the search index. Argument:
// enriched (0 or 1).
void BM_LoadLibrary(benchmark::State& state)
{
    quietStdout quiet;
    IQuillmate* qm = IQuillmate::createQuillmate();
    gEnrichLibrary = state.range(0) != 0;
    for (auto _ : state)
        qm->loadAnotherLibrary(kEnglish1.c_str());
    gEnrichLibrary = false;
    state.counters["strokes"] = qm->numLibraryStroke();
    IQuillmate::destroyQuillmate(qm);
}
BENCHMARK(BM_LoadLibrary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The goals per stroke, in frames: mode 1 at 300 samples within one frame,
// mode 3 within three, mode 3 at 3000 samples under half a second, mode 1
// with the enriched library under six frames. 0: no goal.
double goalFrames(int samples, int mode, bool enriched)
{
    if (samples == 300 && mode == 1)
        return enriched ? 6 : 1;
    if (samples == 300 && mode == 3 && !enriched)
        return 3;
    if (samples == 3000 && mode == 3 && !enriched)
        return 0.5 / kFrame;
    return 0;
}

// Arguments: samples, mode, enriched (0 or 1).
void BM_ProcessStroke(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    IQuillmate* qm = engineWithLibrary(state.range(2) != 0);
    qm->setMode(static_cast<int>(state.range(1)));
    const std::vector<float> in = drawnStroke(n);
    std::vector<float> out(in.size());
    quietStdout quiet;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qm->processStroke(in.data(), out.data(), n);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out.data());
    }
    setFrames(state, seconds);
    const double goal = goalFrames(n, static_cast<int>(state.range(1)), state.range(2) != 0);
    std::string label = std::string("mode ") + std::to_string(state.range(1)) +
                        (state.range(2) ? " enriched" : "");
    if (goal > 0) {
        state.counters["goal"] = goal;
        const double frames = seconds / state.iterations() / kFrame;
        label += frames <= goal ? ", goal met" : ", goal missed";
    }
    state.SetLabel(label);
}
// 99 and 100 samples: the trajectory solve has no cliff between them.
BENCHMARK(BM_ProcessStroke)
    ->ArgsProduct({{30, 99, 100, 300, 1000, 3000}, {1, 2, 3}, {0}})
    ->Args({300, 1, 1})
    ->Args({300, 3, 1})
    ->Unit(benchmark::kMillisecond);

// The phases of a synthesis, each timed on its own over a query stroke made
// ready by the phases before it.
struct phaseSetup {
    explicit phaseSetup(int n) : library(0), query(1)
    {
        quietStdout quiet;
        engineWithLibrary(false);  // fills the attribute role lists
        FileLoader().loadStylusInputFromCynFile(&library, kEnglish1);
        prepare(library);
        enhancement.buildStrokeLibrary(&library);
        const std::vector<float> r = drawnStroke(n);
        auto* stroke = new stylusStroke();
        for (int k = 0; k < n; ++k) {
            const float* v = &r[k * kFloatsPerRecord];
            stroke->addStrokeSample(k, v[6], v[0], v[1], 0.0, v[2], v[5], v[3], v[4], {}, 0.0, true);
        }
        query.addStylusStroke(stroke);
        prepare(query);
    }
    static void prepare(stylusStrokeLibrary& l)
    {
        l.deriveRelatedAttributes();
        l.calculateAttributeMeanStdVar(intParaValues[ipara::synthesisType]);
        l.calculatePoseDiff();
    }
    stylusStrokeLibrary library, query;
    stylusEnhancement enhancement;
    trajectoryModification trajectory;
};

enum phase { Features, Search, PathSearch, Transfer, Integration, Optimisation };
const char* const kPhaseNames[] = {"features", "features + kNN search", "path search",
                                   "transfer (cross-fade)", "velocity integration",
                                   "trajectory optimisation"};

// Arguments: samples, phase.
void BM_Phase(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const phase p = static_cast<phase>(state.range(1));
    phaseSetup s(n);
    quietStdout quiet;
    stylusEnhancement& e = s.enhancement;
    // Velocity synthesis makes the query ready for integration and
    // optimisation; the pose search for the path and the transfer.
    if (p == Integration || p == Optimisation) {
        e.synthesizeVelocity(&s.library, &s.query);
        s.trajectory.velocityIntegration(&s.query, false);
    } else if (p == PathSearch || p == Transfer) {
        e.trajectoryKnnSearch(&s.library, &s.query, false, gType[1]);
        e.findTransitionPath(&s.library, &s.query, 1, gSynList, dynamicParaValuesForPose);
    }
    featureMatrix rows;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        switch (p) {
        case Features: e.constructFeatureVectorMatrix(&s.query, false, rows); break;
        case Search: e.trajectoryKnnSearch(&s.library, &s.query, false, gType[1]); break;
        case PathSearch:
            e.findTransitionPath(&s.library, &s.query, 1, gSynList, dynamicParaValuesForPose);
            break;
        case Transfer: e.postProcessing(&s.library, &s.query, false, gSynList, gType[1]); break;
        case Integration: s.trajectory.velocityIntegration(&s.query, false); break;
        case Optimisation: s.trajectory.optimizeTrajectory(&s.query); break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    setFrames(state, seconds);
    state.SetLabel(kPhaseNames[p]);
}
BENCHMARK(BM_Phase)
    ->ArgsProduct({{30, 100, 300, 1000, 3000}, {Features, Search, PathSearch, Transfer, Integration, Optimisation}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

QM_BENCHMARK_MAIN_WITH_THREADS()
