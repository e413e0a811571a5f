// The bristle physics: one strand sub-step by vertex count, and a whole
// 100-bristle brush stepped along a stroke. The counters give the time per
// vertex-substep and per bristle-substep.
#include "StrandPhysicsModel.h"
#include "strand.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using tuftix_0000000110000::StrandBristleModel;
using tuftix_0000000110000::StrandBundleModel;
using Vec4 = StrandBundleModel::Vec4;
using Rotation4 = StrandBundleModel::Rotation4;

const float kDt = 1.f / 60.f;

// A strand of n vertices (ghost and root included), 10 mm long, hanging
// from a handle 3 mm above the paper so that its lower part is in contact.
std::unique_ptr<strnd::Strand> hangingStrand(uint64_t n) {
    std::unique_ptr<strnd::Strand> s(new strnd::Strand);
    s->create(n, 0.1f, 1.f);
    const float l = 10.f / float(n - 2);
    for (uint64_t k = 0; k < n; ++k)
        s->positions[k] = strnd::Vec4(0.3f * l * (float(k) - 1.f), 0, -l * (float(k) - 1.f), 1);
    s->right = strnd::Vec4(1, 0, 0, 0);
    s->init();
    s->setPose(strnd::Vec4(0, 0, 3, 1), strnd::Quat());
    s->simulate(strnd::Vec4(1, 0, 3, 1), strnd::Quat(), 3, kDt); // a handle velocity for friction
    return s;
}

void BM_StrandSubstep(benchmark::State& state) {
    const uint64_t n = uint64_t(state.range(0));
    auto s = hangingStrand(n);
    for (auto _ : state) {
        s->step_BDF(1.f, kDt / 3.f);
        benchmark::DoNotOptimize(s->positions.blocks.data());
    }
    state.counters["per_vertex_substep"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StrandSubstep)->Arg(3)->Arg(4)->Arg(5)->Arg(7)->Arg(12)->Arg(17)->Arg(22);

struct Owner : StrandBundleModel::Owner {
    Vec4 target{0, 0, 3, 1};
    Rotation4 rot;
    void physicsTargetPose(Vec4& p, Rotation4& q) const override { p = target, q = rot; }
    int physicsSubsteps() const override { return 3; }
    void setPhysicsStiffness(float) override {}
};

// 100 bristles of 5 segments at 3 sub-steps per step, the handle circling
// over the paper with a slight tilt.
void BM_BundleStep(benchmark::State& state) {
    const int bristles = int(state.range(0));
    Owner owner;
    StrandBundleModel model;
    model.init(&owner);
    std::vector<std::unique_ptr<StrandBristleModel>> list;
    const StrandBundleModel::Matrix4 I = StrandBundleModel::Matrix4::identity();
    for (int i = 0; i < bristles; ++i) {
        const float a = 2.399963f * float(i), r = std::sqrt((i + 0.5f) / float(bristles));
        const Vec4 root(r * std::cos(a), r * std::sin(a), 0, 1), dir(0.2f * r * std::cos(a), 0.2f * r * std::sin(a), -1, 0);
        list.push_back(std::make_unique<StrandBristleModel>());
        StrandBristleModel& b = *list.back();
        b.create({5, 10.f, 0.1f, 1.f}, &model);
        for (int k = 0; k <= 5; ++k) b.setPosition(uint64_t(k), root + dir * (2.f * float(k)), I);
        b.setRight(Vec4(1, 0, 0, 0), I);
        b.positionsUpdated();
        b.setRest();
    }
    model.setPose(owner.target, owner.rot);
    int k = 0;
    for (auto _ : state) {
        const float t = 0.05f * float(++k);
        owner.target = Vec4(20.f * std::cos(t), 20.f * std::sin(t), 3, 1);
        owner.rot = Rotation4(0.2f * std::sin(t), 0, 0, 1) * Rotation4();
        model.step(kDt);
    }
    state.counters["per_bristle_substep"] = benchmark::Counter(
        double(bristles) * 3.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BundleStep)->Arg(100);

} // namespace

BENCHMARK_MAIN();
