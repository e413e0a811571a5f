#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "FileLoader.h"
#include "helpers.h"
#include "search_fixtures.h"
#include "stylusEnhancement.h"
#include "workerPool.h"

namespace {

using samplePair = std::pair<int, int>;
using pathList = std::vector<samplePair>;

// A library stroke of n samples whose input velocity is (vx, vy) throughout.
stylusStroke* makeVelocityStroke(int n, double vx, double vy)
{
    auto* stroke = new stylusStroke();
    for (int i = 0; i < n; ++i) {
        auto* s = new stylusStrokeSample();
        s->setBoth(attr::XVelocity, vx);
        s->setBoth(attr::YVelocity, vy);
        stroke->addStrokeSample(s);
    }
    return stroke;
}

// Two strokes of 20 samples moving along x and along y.
void makeCrossLibrary(stylusStrokeLibrary& library)
{
    library.addStylusStroke(makeVelocityStroke(20, 1, 0));
    library.addStylusStroke(makeVelocityStroke(20, 0, 1));
}

class TransitionPath : public ::testing::Test {
protected:
    void SetUp() override { useDefaultRoles(); }
};

TEST_F(TransitionPath, WorkedExample)
{
    stylusStrokeLibrary library(0), query(1);
    makeCrossLibrary(library);
    query.addStylusStroke(makeQueryStroke({{{{0, 5}, 1.0}, {{1, 0}, 2.0}},
                                           {{{0, 6}, 1.0}, {{1, 1}, 0.5}},
                                           {{{0, 7}, 1.0}, {{1, 2}, 0.6}}}));
    stylusEnhancement e;
    e.dynamicFindingTransitionPath(&library, &query, dynamicParaValuesForVelocity, 0);
    ASSERT_EQ(e._bestTransitionPaths.size(), 1u);
    EXPECT_EQ(e._bestTransitionPaths[0], (pathList{{0, 7}, {0, 6}, {0, 5}}));
    EXPECT_EQ(query.stroke(0)->_transitionError, 232.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(query.stroke(0)->sample(i)->_source, samplePair(0, 5 + i));
}

TEST_F(TransitionPath, CostOfEachKindOfStep)
{
    // Two query samples with one candidate each, at distance 0, velocity
    // costs (repeat 6, skip 6, jump 20, diffPenalty 80, startend 5, short 3):
    // the first pays 5 x 5 for starting at sample 5; the second pays for the
    // rest of its library stroke, for ending on a short run ((12 - L) + 3)^2,
    // and for the step.
    struct stepCase {
        const char* name;
        samplePair to;
        double expected;
    } cases[] = {
        {"continuation", {0, 6}, 25 + 13 * 5 + 169.0},
        {"first repeat", {0, 5}, 25 + 14 * 5 + 169 + 6.0},
        {"skip", {0, 7}, 25 + 12 * 5 + 169 + 6.0},
        // A step back is a jump (20 + 196 for leaving a run of 1) yet
        // lengthens the run; same direction, so no direction term.
        {"step back", {0, 4}, 25 + 15 * 5 + 169 + 216.0},
        {"far ahead", {0, 9}, 25 + 10 * 5 + 196 + 216.0},
        // Perpendicular directions: diffPenalty x 0.5.
        {"other stroke", {1, 3}, 25 + 16 * 5 + 196 + 216 + 40.0},
    };
    for (const stepCase& c : cases) {
        stylusStrokeLibrary library(0), query(1);
        makeCrossLibrary(library);
        query.addStylusStroke(makeQueryStroke({{{{0, 5}, 0.0}}, {{c.to, 0.0}}}));
        stylusEnhancement e;
        e.dynamicFindingTransitionPath(&library, &query, dynamicParaValuesForVelocity, 0);
        EXPECT_EQ(query.stroke(0)->_transitionError, c.expected) << c.name;
    }
}

TEST_F(TransitionPath, RepeatingTwiceIsAJump)
{
    stylusStrokeLibrary library(0), query(1);
    makeCrossLibrary(library);
    query.addStylusStroke(makeQueryStroke({{{{0, 5}, 0.0}}, {{{0, 5}, 0.0}}, {{{0, 5}, 0.0}}}));
    stylusEnhancement e;
    e.dynamicFindingTransitionPath(&library, &query, dynamicParaValuesForVelocity, 0);
    // 25, then a repeat (6), then a jump out of a run of 2: 20 + (10 + 3)^2,
    // plus the end: 14 x 5 and a final run of 3: (9 + 3)^2.
    EXPECT_EQ(query.stroke(0)->_transitionError, 25 + 6 + 20 + 169 + 70 + 144.0);
}

TEST_F(TransitionPath, OneSampleStrokeTakesTheCheapestStart)
{
    stylusStrokeLibrary library(0), query(1);
    makeCrossLibrary(library);
    query.addStylusStroke(makeQueryStroke({{{{0, 5}, 1.0}, {{1, 0}, 20.0}, {{0, 1}, 4.5}}}));
    query.addStylusStroke(makeQueryStroke({{{{0, 2}, 0.0}, {{1, 1}, 5.0}, {{0, 0}, 10.0}}}));
    stylusEnhancement e;
    e.dynamicFindingTransitionPath(&library, &query, dynamicParaValuesForVelocity, 0);
    EXPECT_EQ(e._bestTransitionPaths[0], (pathList{{0, 1}}));
    EXPECT_EQ(query.stroke(0)->_transitionError, 9.5);
    // Three equal totals of 10: the lowest candidate wins.
    EXPECT_EQ(e._bestTransitionPaths[1], (pathList{{0, 2}}));
}

TEST_F(TransitionPath, LongCostlyStrokesAndBadInputStillGetPaths)
{
    stylusStrokeLibrary library(0), query(1);
    makeCrossLibrary(library);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::vector<std::pair<samplePair, double>>> costly, broken;
    for (int i = 0; i < 15; ++i) {
        costly.push_back({{{1, i}, 2e7}, {{0, i}, 1e7}});
        broken.push_back({{{0, i}, nan}, {{1, i}, nan}});
    }
    query.addStylusStroke(new stylusStroke());
    query.addStylusStroke(makeQueryStroke(costly));
    query.addStylusStroke(makeQueryStroke(broken));
    stylusEnhancement e;
    e.dynamicFindingTransitionPath(&library, &query, dynamicParaValuesForVelocity, 0);
    ASSERT_EQ(e._bestTransitionPaths.size(), 3u);
    EXPECT_TRUE(e._bestTransitionPaths[0].empty());
    // Totals far above 1e8: the cheaper path along stroke 0, candidate 1,
    // still wins.
    ASSERT_EQ(e._bestTransitionPaths[1].size(), 15u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(query.stroke(1)->sample(i)->_source, samplePair(0, i));
    EXPECT_GT(query.stroke(1)->_transitionError, 1e8);
    // Not-a-number distances: candidate 0 throughout.
    ASSERT_EQ(e._bestTransitionPaths[2].size(), 15u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(query.stroke(2)->sample(i)->_source, samplePair(0, i));
}

TEST_F(TransitionPath, StrokeWithoutNeighboursKeepsItsValues)
{
    stylusStrokeLibrary library(0), query(1);
    makeCrossLibrary(library);
    library.stroke(0)->sample(3)->_result[attr::Pressure] = 0.9;
    query.addStylusStroke(makeQueryStroke({{}, {}}));
    query.addStylusStroke(makeQueryStroke({{{{0, 3}, 0.0}}}));
    for (int i = 0; i < 2; ++i)
        query.stroke(0)->sample(i)->_result[attr::Pressure] = 0.25;
    stylusEnhancement e;
    e.findTransitionPath(&library, &query, 1, gSynList, dynamicParaValuesForPose);
    ASSERT_EQ(e._bestTransitionPaths.size(), 2u);
    EXPECT_TRUE(e._bestTransitionPaths[0].empty());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(query.stroke(0)->sample(i)->_result[attr::Pressure], 0.25);
    EXPECT_EQ(query.stroke(1)->sample(0)->_result[attr::Pressure], 0.9);
}

// The programme exactly as stated: every previous candidate of every
// candidate evaluated in index order, each cost summed in the same order.
struct literalResult {
    pathList path;
    double error;
};

literalResult literalProgramme(const stylusStrokeLibrary& library, const stylusStroke& stroke,
                               const double* c, int kind)
{
    synthesisHelper h;
    const int n = stroke.numSamples(), T = 12;
    auto nb = [&](int i, int k) { return stroke.sample(i)->_neighbours[k]; };
    auto lib = [&](samplePair p) { return library.stroke(p.first)->sample(p.second); };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::vector<double>> E(n);
    std::vector<std::vector<int>> path(n), run(n);
    for (int i = 0; i < n; ++i) {
        const size_t K = stroke.sample(i)->_neighbours.size();
        E[i].assign(K, 0.0);
        path[i].assign(K, -1);
        run[i].assign(K, 1);
    }
    for (size_t k = 0; k < E[0].size(); ++k)
        E[0][k] = stroke.sample(0)->_neighbourDists[k] + nb(0, k).second * c[4];
    for (int i = 1; i < n; ++i) {
        for (size_t k = 0; k < E[i].size(); ++k) {
            const auto [sc, jc] = nb(i, k);
            double base = stroke.sample(i)->_neighbourDists[k];
            if (i == n - 1)
                base += (library.stroke(sc)->numSamples() - 1 - jc) * c[4];
            double best = inf;
            int minIndex = -1;
            for (size_t m = 0; m < E[i - 1].size(); ++m) {
                const auto [sp, jp] = nb(i - 1, m);
                double cost = base;
                if (i == n - 1) {
                    const int L = sp == sc && std::abs(jc - jp) < 3 ? run[i - 1][m] + 1 : 1;
                    if (L < T)
                        cost += ((T - L) + c[5]) * ((T - L) + c[5]);
                }
                const samplePair pp = i >= 2 ? nb(i - 2, path[i - 1][m]) : samplePair(sp, jp - 1);
                if (sp == sc && jc == jp + 1) {
                    cost += 0;
                } else if (sp == sc && jc == jp && pp != samplePair(sp, jp)) {
                    cost += c[0];
                } else if (sp == sc && jc == jp + 2) {
                    cost += c[1];
                } else {
                    const int R = run[i - 1][m];
                    const double S = R < T ? ((T - R) + c[5]) * ((T - R) + c[5]) : 0.0;
                    double pose = 0, orient = 0;
                    if (kind == 1 || kind == 2)
                        pose = h.samplePoseDiff(lib({sp, jp}), lib({sc, jc}),
                                                library._mean[attr::PressureDiff], library._std[attr::PressureDiff],
                                                library._mean[attr::TiltDiff], library._std[attr::TiltDiff],
                                                library._mean[attr::RotationDiff], library._std[attr::RotationDiff]);
                    if (kind == 0 || kind == 2) {
                        double hx = lib({sp, jp})->_input[attr::XVelocity];
                        double hy = lib({sp, jp})->_input[attr::YVelocity];
                        const double w[3] = {0.75, 0.5, 0.25};
                        int q = static_cast<int>(m);
                        for (int b = 0; b < 3 && i - 2 - b >= 0; ++b) {
                            q = path[i - 1 - b][q];
                            hx += w[b] * lib(nb(i - 2 - b, q))->_input[attr::XVelocity];
                            hy += w[b] * lib(nb(i - 2 - b, q))->_input[attr::YVelocity];
                        }
                        orient = h.sampleOrientationDiff(hx, hy, lib({sc, jc})->_input[attr::XVelocity],
                                                         lib({sc, jc})->_input[attr::YVelocity]);
                    }
                    cost += c[2] + S + c[3] * (pose + orient);
                }
                cost += E[i - 1][m];
                if (cost < best) {
                    best = cost;
                    minIndex = static_cast<int>(m);
                }
            }
            if (minIndex < 0)
                minIndex = 0;
            E[i][k] = best;
            path[i][k] = minIndex;
            const auto [sb, jb] = nb(i - 1, minIndex);
            run[i][k] = sb == sc && std::abs(jc - jb) < 3 ? run[i - 1][minIndex] + 1 : 1;
        }
    }
    int kb = 0;
    double eb = inf;
    for (size_t k = 0; k < E[n - 1].size(); ++k)
        if (E[n - 1][k] < eb) {
            eb = E[n - 1][k];
            kb = static_cast<int>(k);
        }
    literalResult result{{nb(n - 1, kb)}, eb};
    for (int r = n - 1; r >= 1; --r) {
        kb = path[r][kb];
        result.path.push_back(nb(r - 1, kb));
    }
    return result;
}

TEST_F(TransitionPath, SameResultAsEveryPairInOrder)
{
    std::mt19937 rng(17);
    stylusStrokeLibrary library(0);
    for (int s = 0; s < 4; ++s)
        library.addStylusStroke(makeWanderingStroke(rng, 15));
    prepareLibrary(library);
    std::uniform_int_distribution<int> strokeOf(0, 3), sampleOf(0, 14), coin(0, 3);
    for (int trial = 0; trial < 16; ++trial) {
        const int kind = trial % 3;
        // Without the pose and direction terms every total is a whole number
        // and equal totals abound.
        const double flat[6] = {6, 6, 20, 0, 5, 3};
        const double* costs = trial % 4 == 3 ? flat
                              : kind == 1    ? dynamicParaValuesForPose
                                             : dynamicParaValuesForVelocity;
        // Candidates follow a few runs through the library, with random
        // others in between; small integer distances make equal totals common.
        std::vector<std::vector<std::pair<samplePair, double>>> rows;
        const int n = 6 + trial * 3;
        for (int i = 0; i < n; ++i) {
            std::vector<std::pair<samplePair, double>> row;
            // From 32 candidates on, the path search shares them among threads.
            for (int k = 0; k < (trial < 8 ? 10 : 40); ++k) {
                const samplePair p = k < 3 ? samplePair(k, (i + 2 * k) % 15) : samplePair(strokeOf(rng), sampleOf(rng));
                row.push_back({p, trial % 2 ? double(coin(rng)) : 3.0 * std::generate_canonical<double, 53>(rng)});
            }
            rows.push_back(row);
        }
        stylusStrokeLibrary query(1);
        query.addStylusStroke(makeQueryStroke(rows));
        const literalResult expected = literalProgramme(library, *query.stroke(0), costs, kind);
        for (int threads : {1, 8}) {
            workerPool::setThreads(threads);
            stylusEnhancement e;
            e.dynamicFindingTransitionPath(&library, &query, costs, kind);
            EXPECT_EQ(e._bestTransitionPaths[0], expected.path) << "trial " << trial << " threads " << threads;
            EXPECT_EQ(query.stroke(0)->_transitionError, expected.error) << "trial " << trial;
        }
        workerPool::setThreads(0);
    }
}

// Real handwriting searched against the recordings (a stroke drawn again
// slightly off, and one that is in the library): the neighbours a real
// search gives, with every kind, for teams of 1 and 8 threads.
// A jump's direction term can come out a rounding below 0 (unit vectors
// whose dot product rounds above 1), so a jump may cost a rounding less
// than the jump penalty plus its error. Here such a jump out of stroke 1
// costs 20 - 4e-15 and ties, before the direction term, with the
// continuation in stroke 0, which costs exactly 20: the jump is cheaper
// and must win, as when every pair is weighed.
TEST_F(TransitionPath, AJumpARoundingCheaperThanItsBoundStillWins)
{
    // Every sample moves this way; normalised twice it gives a dot
    // product just above 1.
    const double vx = 0.19981069019808045, vy = 0.28373927493735168;
    stylusStrokeLibrary library(0), query(1);
    library.addStylusStroke(makeVelocityStroke(20, vx, vy));
    library.addStylusStroke(makeVelocityStroke(20, vx, vy));
    // Two runs, one through each stroke; at row 14 the run in stroke 0 has
    // gathered 20, and from row 15 on the run in stroke 1 costs 100 a row.
    std::vector<std::vector<std::pair<samplePair, double>>> rows;
    for (int i = 0; i < 18; ++i)
        rows.push_back({{{0, i}, i == 14 ? 20.0 : 0.0}, {{1, i}, i >= 15 ? 100.0 : 0.0}});
    query.addStylusStroke(makeQueryStroke(rows));
    const literalResult expected =
        literalProgramme(library, *query.stroke(0), dynamicParaValuesForVelocity, 0);
    ASSERT_EQ(expected.path[18 - 1 - 14], samplePair(1, 14)) << "the jump at row 15 wins";
    stylusEnhancement e;
    e.dynamicFindingTransitionPath(&library, &query, dynamicParaValuesForVelocity, 0);
    EXPECT_EQ(e._bestTransitionPaths[0], expected.path);
    EXPECT_EQ(query.stroke(0)->_transitionError, expected.error);
}

TEST_F(TransitionPath, SameResultAsEveryPairInOrderOnRealHandwriting)
{
    stylusStrokeLibrary library(0), query(1);
    ::testing::internal::CaptureStdout();
    FileLoader().loadStylusInputFromCynFile(&library, QM_SOURCE_DIR "/tests/engine/data/realdata-queries.cyn");
    ::testing::internal::GetCapturedStdout();
    ASSERT_GE(library.numStrokes(), 3);
    auto* moved = new stylusStroke(*library.stroke(1));
    for (stylusStrokeSample* sample : moved->_strokeSamples)
        sample->setBoth(attr::XCoord, sample->_input[attr::XCoord] * 1.05);
    query.addStylusStroke(moved);
    query.addStylusStroke(new stylusStroke(*library.stroke(2)));
    prepareLibrary(library);
    prepareLibrary(query);
    stylusEnhancement e;
    e.buildStrokeLibrary(&library);
    e.trajectoryKnnSearch(&library, &query, false, "pose");
    for (int kind = 0; kind < 3; ++kind) {
        const double* costs = kind == 1 ? dynamicParaValuesForPose : dynamicParaValuesForVelocity;
        std::vector<literalResult> expected;
        for (int s = 0; s < query.numStrokes(); ++s)
            expected.push_back(literalProgramme(library, *query.stroke(s), costs, kind));
        for (int threads : {1, 8}) {
            workerPool::setThreads(threads);
            e.dynamicFindingTransitionPath(&library, &query, costs, kind);
            for (int s = 0; s < query.numStrokes(); ++s) {
                EXPECT_EQ(e._bestTransitionPaths[s], expected[s].path) << "kind " << kind << " threads " << threads;
                EXPECT_EQ(query.stroke(s)->_transitionError, expected[s].error) << "kind " << kind;
            }
        }
    }
    workerPool::setThreads(0);
}

TEST_F(TransitionPath, CopiesOnlyFromRealSources)
{
    stylusStrokeLibrary library(0), query(1);
    makeCrossLibrary(library);
    library.stroke(1)->sample(4)->_result[attr::Pressure] = 0.7;
    library.stroke(1)->sample(4)->_result[attr::XTilt] = 0.3;
    query.addStylusStroke(makeQueryStroke({{}, {}, {}}));
    stylusStroke* st = query.stroke(0);
    st->sample(0)->_source = {1, 4};
    st->sample(1)->_source = {-1, -1};
    st->sample(2)->_source = {1, 20};
    for (int i = 0; i < 3; ++i)
        st->sample(i)->_result[attr::Pressure] = 0.1;
    stylusEnhancement e;
    e.assignSynthesisResult(&library, &query, {attr::Pressure, attr::XTilt});
    EXPECT_EQ(st->sample(0)->_result[attr::Pressure], 0.7);
    EXPECT_EQ(st->sample(0)->_result[attr::XTilt], 0.3);
    EXPECT_EQ(st->sample(1)->_result[attr::Pressure], 0.1);
    EXPECT_EQ(st->sample(2)->_result[attr::Pressure], 0.1);
}

}  // namespace
