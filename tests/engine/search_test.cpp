/*
 * Tests how stylusEnhancement turns prepared strokes into feature rows and finds their nearest
 * library rows, and the synthesisHelper steps behind those rows: time-decay weights,
 * triangle-filter windows, counts of valid windows, window averages and orientation difference.
 * Each search test adds strokes to a library and a query, runs derivation and statistics on both,
 * then calls buildStrokeLibrary, which fills _libraryMatrix and _searchIndex, before
 * trajectoryKnnSearch, which fills each query sample's _neighbours and _neighbourDists. The
 * reported neighbours are checked against a brute-force scan of the same matrices with the same
 * distance function. The role lists and tuning parameters are globals, so the fixture resets the
 * roles and scopedValue puts each changed parameter back.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "helpers.h"
#include "search_fixtures.h"
#include "stylusEnhancement.h"

namespace {

// Hands out the shared static instance, so these tests call the same helper object the enhancement
// code reaches through synthesisHelper::_instance.
const synthesisHelper& helper()
{
    return synthesisHelper::_instance;
}

class FeatureSearch : public ::testing::Test {
protected:
    // The role lists are globals that other tests change, so each test starts from the
    // synthesis-type-0 roles.
    void SetUp() override { useDefaultRoles(); }
};

TEST_F(FeatureSearch, TimeDecayWeightsAverageOne)
{
    double past[8], future[7];
    helper().determineTimeDecayWeight(past, future);
    // The past weights fall by a factor of about 0.913 per window, and future window d - 1 takes
    // past window d's weight, so the own window (past[0]) appears once. The fifteen weights add up
    // to 15.0, an average of one.
    const double expectedPast[8] = {1.3781, 1.2580, 1.1484, 1.0484, 0.9570, 0.8736, 0.7975, 0.7280};
    for (int d = 0; d < 8; ++d)
        EXPECT_NEAR(past[d], expectedPast[d], 5e-5) << d;
    for (int d = 1; d <= 7; ++d)
        EXPECT_NEAR(future[d - 1], expectedPast[d], 5e-5) << d;
}

TEST_F(FeatureSearch, TriangleWindowsAtTenMilliseconds)
{
    std::vector<int> centers;
    std::vector<std::vector<double>> weights;
    helper().determineCentersWeightsOfTriangleFilter(0.01, centers, weights, 0.13, 0.13);
    // Eight past and eight future centres in samples at dt = 0.01, spaced 2 apart up to 10 and 3
    // apart beyond that, so the outer windows are wider.
    EXPECT_EQ(centers, (std::vector<int>{-2, -4, -6, -8, -10, -13, -16, -19, 2, 4, 6, 8, 10, 13, 16, 19}));
    ASSERT_EQ(weights.size(), 15u);
    // The own window is a five-entry triangle centred on the sample; the sixth list is one entry
    // longer and lopsided.
    const std::vector<double> own = {0, 0.25, 0.5, 0.25, 0};
    const std::vector<double> past5 = {0, 0.2, 0.4, 4.0 / 15, 2.0 / 15, 0};
    ASSERT_EQ(weights[0].size(), own.size());
    ASSERT_EQ(weights[5].size(), past5.size());
    for (size_t k = 0; k < own.size(); ++k)
        EXPECT_NEAR(weights[0][k], own[k], 1e-12) << k;
    for (size_t k = 0; k < past5.size(); ++k)
        EXPECT_NEAR(weights[5][k], past5[k], 1e-12) << k;
    // Each window's weights add up to one, so a window average keeps the scale of the values it
    // averages.
    for (const std::vector<double>& list : weights) {
        double sum = 0;
        for (double w : list)
            sum += w;
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST_F(FeatureSearch, FlatDecayAndEvenWindows)
{
    // Base 1: every window weighs the same. Alpha 1: 8 past and 8 future
    // units of 0.13 / 8 s, two samples wide at dt = 0.01.
    scopedValue<double> base(doubleParaValues[dpara::timeDecayBase], 1.0);
    scopedValue<double> alpha(doubleParaValues[dpara::alphaForTriangle], 1.0 + 1e-6);
    double past[8], future[7];
    helper().determineTimeDecayWeight(past, future);
    for (double w : past)
        EXPECT_DOUBLE_EQ(w, 1.0);
    for (double w : future)
        EXPECT_DOUBLE_EQ(w, 1.0);
    std::vector<int> centers;
    std::vector<std::vector<double>> weights;
    helper().determineCentersWeightsOfTriangleFilter(0.01, centers, weights, 0.13, 0.13);
    EXPECT_EQ(centers, (std::vector<int>{-2, -4, -6, -8, -10, -12, -14, -16, 2, 4, 6, 8, 10, 12, 14, 16}));
}

TEST_F(FeatureSearch, ConsecutiveRowsTakeSingleSamples)
{
    // Single-sample windows: entries 2m, 2m + 1 hold the velocity m samples
    // back, then j samples ahead; outside the stroke the default sample's 0.
    scopedValue<int> single(intParaValues[ipara::filterType], 0);
    std::mt19937 rng(8);
    stylusStrokeLibrary library(0);
    library.addStylusStroke(makeWanderingStroke(rng, 12));
    prepareLibrary(library);
    stylusEnhancement e;
    e.buildStrokeLibrary(&library);
    // Thirty factors: an x and a y velocity factor for each of the 15 windows.
    std::vector<double> factors(30);
    helper().determineScalingFactorForPoseTrajectoryVector(30, factors.data(), &library);
    const stylusStroke* st = library.stroke(0);
    const int i = 3;
    for (int w = 0; w < 15; ++w) {
        // Window w < 8 reads the sample w steps back, with w = 0 being the sample itself; window w
        // >= 8 reads w - 7 steps ahead. At i = 3, w = 5 lands on -2 and gives 0, and w = 10 lands
        // on sample 6.
        const int at = w < 8 ? i - w : i + (w - 7);
        for (int c = 0; c < 2; ++c) {
            const double v = at < 0 || at >= 12 ? 0.0 : st->sample(at)->_result[attr::XVelocity + c];
            EXPECT_DOUBLE_EQ(e._libraryMatrix[i][2 * w + c], v * factors[2 * w + c]) << w << ' ' << c;
        }
    }
}

TEST_F(FeatureSearch, ValidWindowCountsOfATenSampleStroke)
{
    std::vector<int> centers;
    std::vector<std::vector<double>> weights;
    helper().determineCentersWeightsOfTriangleFilter(0.01, centers, weights, 0.13, 0.13);
    std::unique_ptr<stylusStroke> stroke(makeTimedStroke({0, .01, .02, .03, .04, .05, .06, .07, .08, .09}));
    // The past and future counts always add up to five, and they shift by one every second sample:
    // sample 3 has (2, 3) and sample 8 has (4, 1). Only five of the eight centres on each side are
    // counted here.
    const std::pair<int, int> expected[10] = {{0, 5}, {1, 4}, {1, 4}, {2, 3}, {2, 3},
                                              {3, 2}, {3, 2}, {4, 1}, {4, 1}, {5, 0}};
    for (int i = 0; i < 10; ++i) {
        int past = -1, future = -1;
        helper().determineNumberValidSamples(i, centers, stroke.get(), past, future);
        EXPECT_EQ(std::make_pair(past, future), expected[i]) << i;
    }
}

TEST_F(FeatureSearch, WindowValueSkipsSamplesOutsideTheStroke)
{
    std::unique_ptr<stylusStroke> stroke(makeTimedStroke({0, .01, .02, .03, .04}));
    // The filter reads _result, so sample i holds pressure i + 1 there.
    for (int i = 0; i < 5; ++i)
        stroke->sample(i)->_result[attr::Pressure] = i + 1;
    const std::vector<double> triangle = {0, 0.25, 0.5, 0.25, 0};
    struct windowCase {
        int start, end;
        std::vector<double> weights;
        int sample;
        double expected;
    } cases[] = {
        {-2, 2, triangle, 2, 3.0},               // whole window inside
        {-2, 2, triangle, 0, 1.0 / 0.75 * 1.0},  // (0.5 x 1 + 0.25 x 2) / 0.75
        {-2, 2, triangle, -10, 0.0},             // nothing in range
        {1, 0, {}, 2, 0.0},                      // empty window
        {0, 1, {0.5, 1e-6}, 4, 5e-6},            // tiny weight: plain sum
    };
    for (const windowCase& c : cases)
        EXPECT_NEAR(helper().applyTriangleFilterToAttributes(c.start, c.end, c.weights, c.sample,
                                                             attr::Pressure, stroke.get()),
                    c.expected, 1e-12)
            << c.start << ".." << c.end << " at " << c.sample;
}

TEST_F(FeatureSearch, RowOfALoneSampleHoldsOnlyItsOwnWindow)
{
    std::mt19937 rng(3);
    stylusStrokeLibrary library(0);
    library.addStylusStroke(makeWanderingStroke(rng, 40));
    library.addStylusStroke(makeTimedStroke({0.0}));
    prepareLibrary(library);
    stylusStrokeSample* lone = library.stroke(1)->sample(0);
    // These velocities are set after preparation, so derivation does not overwrite them, and
    // buildStrokeLibrary then picks them up.
    lone->_result[attr::XVelocity] = 2.0;
    lone->_result[attr::YVelocity] = -1.0;

    stylusEnhancement e;
    e.buildStrokeLibrary(&library);
    ASSERT_EQ(e._featureDim, 32);
    // One row for each library sample: 40 from the long stroke plus the lone one.
    ASSERT_EQ(e._libraryMatrix.rows, 41);
    std::vector<double> factors(30);
    helper().determineScalingFactorForPoseTrajectoryVector(30, factors.data(), &library);
    // The lone sample has no neighbours in time, so only its own window, columns 0 and 1, holds
    // velocity; every other column, columns 30 and 31 included, stays zero.
    const double* row = e._libraryMatrix[40];
    EXPECT_DOUBLE_EQ(row[0], 2.0 * factors[0]);
    EXPECT_DOUBLE_EQ(row[1], -1.0 * factors[1]);
    for (int c = 2; c < 32; ++c)
        EXPECT_EQ(row[c], 0.0) << c;
    // The first sample of the long stroke: no past window is valid, five
    // future windows are, each counting endMatchImportance (0.5).
    EXPECT_EQ(e._libraryMatrix[0][2], 0.0);
    EXPECT_EQ(e._libraryMatrix[0][30], 0.0);
    EXPECT_EQ(e._libraryMatrix[0][31], 3.5);
}

// Brute-force neighbours of query row r: (distance, library row), ordered.
std::vector<std::pair<double, size_t>> scanNeighbours(const stylusEnhancement& e, int r, int k)
{
    // Pairs sort by distance and then by row index, so equal distances come out in row order, the
    // tie rule the search is held to. resize(k) assumes k is no more than the number of library
    // rows.
    std::vector<std::pair<double, size_t>> all;
    // The same distance function on the same rows, which is why the distances below can be
    // compared for exact equality.
    const GenDistFunc distance;
    for (int l = 0; l < e._libraryMatrix.rows; ++l)
        all.emplace_back(distance(e._libraryMatrix[l], e._queryMatrix[r], e._libraryMatrix.cols), l);
    std::sort(all.begin(), all.end());
    all.resize(k);
    return all;
}

// Every query sample's neighbours are exactly the k nearest library rows,
// nearest first, equal distances in row order.
void expectExactNeighbours(const stylusEnhancement& e, const stylusStrokeLibrary& library,
                           const stylusStrokeLibrary& query, int k)
{
    int r = 0;
    for (const stylusStroke* st : query._strokes) {
        for (const stylusStrokeSample* s : st->_strokeSamples) {
            ASSERT_EQ(s->_neighbours.size(), static_cast<size_t>(k));
            ASSERT_EQ(s->_neighbourDists.size(), static_cast<size_t>(k));
            const auto expected = scanNeighbours(e, r, k);
            for (int n = 0; n < k; ++n) {
                int row = -1;
                // Converts the (stroke, sample) pair the search reports into a flat library row,
                // so it can be compared with the scan's row index.
                library.strokeSampleID2ID(s->_neighbours[n].first, s->_neighbours[n].second, row);
                ASSERT_EQ(row, static_cast<int>(expected[n].second)) << "row " << r << " rank " << n;
                ASSERT_EQ(s->_neighbourDists[n], expected[n].first) << "row " << r << " rank " << n;
            }
            // Query rows are counted stroke by stroke and sample by sample, the order the test
            // assumes _queryMatrix uses.
            ++r;
        }
    }
}

// Wandering library and query strokes of the given lengths, prepared; the
// library built and the query searched.
struct searchedStrokes {
    searchedStrokes(unsigned seed, const std::vector<int>& libraryLengths,
                    const std::vector<int>& queryLengths)
    {
        // A single generator serves both lists, so library and query strokes differ from each
        // other while the seed keeps them repeatable.
        std::mt19937 rng(seed);
        for (int n : libraryLengths)
            library.addStylusStroke(makeWanderingStroke(rng, n));
        for (int n : queryLengths)
            query.addStylusStroke(makeWanderingStroke(rng, n));
        prepareLibrary(library);
        // The query is prepared on its own, so its statistics come from its own strokes, as
        // QueryRowsUseTheQuerysOwnDeviations depends on.
        prepareLibrary(query);
        e.buildStrokeLibrary(&library);
        e.trajectoryKnnSearch(&library, &query, false, "pose");
    }
    // The library gets id 0 and the query id 1.
    stylusStrokeLibrary library{0}, query{1};
    stylusEnhancement e;
};

TEST_F(FeatureSearch, SearchIsExact)
{
    const searchedStrokes s(11, {60, 60, 60, 60}, {50, 7});
    EXPECT_EQ(gTypeOfSearchingMethod, "FlannKnn");
    // 50 + 7 query samples, each one a row.
    ASSERT_EQ(s.e._queryMatrix.rows, 57);
    // 240 library rows and k = 100, the neighbour count this test runs with.
    expectExactNeighbours(s.e, s.library, s.query, 100);
}

TEST_F(FeatureSearch, QueryRowsUseTheQuerysOwnDeviations)
{
    // The same path drawn twice as fast: its velocities double, and so do
    // their deviations, so its rows equal the library's (up to the 1e-5
    // added to every deviation); scaled by the library's deviations they
    // would lie far apart.
    stylusStrokeLibrary library(0), query(1);
    std::mt19937 rng(5);
    library.addStylusStroke(makeWanderingStroke(rng, 40));
    prepareLibrary(library);
    // A copy of the prepared stroke; it is prepared again below with every time halved, so its
    // velocities double.
    auto* fast = new stylusStroke(*library.stroke(0));
    for (int i = 0; i < fast->numSamples(); ++i)
        fast->sample(i)->setBoth(attr::Time, i * 0.0035);
    query.addStylusStroke(fast);
    prepareLibrary(query);
    stylusEnhancement e;
    e.buildStrokeLibrary(&library);
    e.trajectoryKnnSearch(&library, &query, false, "pose");
    for (int i = 0; i < 40; ++i) {
        // Sample i of the fast copy has to find sample i of the original first, at a distance
        // under 1e-4.
        EXPECT_EQ(fast->sample(i)->_neighbours[0], std::make_pair(0, i));
        EXPECT_LT(fast->sample(i)->_neighbourDists[0], 1e-4);
    }
}

TEST_F(FeatureSearch, SmallLibraryGivesEveryRowOnce)
{
    // With 30 library rows and k = 30, each query sample must list every row, nearest first.
    const searchedStrokes s(9, {30}, {12});
    expectExactNeighbours(s.e, s.library, s.query, 30);
}

TEST_F(FeatureSearch, EqualDistancesAcrossTheCutAreSettledByRowOrder)
{
    // Five copies of one stroke: every distance occurs five times, and with
    // 98 neighbours a group of equals straddles the cut. Separately built
    // indices must agree with the full scan.
    scopedValue<int> k(intParaValues[ipara::numNearest], 98);
    std::mt19937 rng(21);
    std::unique_ptr<stylusStroke> original(makeWanderingStroke(rng, 40));
    stylusStrokeLibrary library(0), query(1);
    // Five identical strokes make 200 library rows in which every row has four exact duplicates.
    for (int c = 0; c < 5; ++c)
        library.addStylusStroke(new stylusStroke(*original));
    query.addStylusStroke(makeWanderingStroke(rng, 20));
    prepareLibrary(library);
    prepareLibrary(query);
    // Three separately built engines must all give the scan's answer, so the tie-breaking does not
    // depend on how an index happens to be built.
    for (int build = 0; build < 3; ++build) {
        stylusEnhancement e;
        e.buildStrokeLibrary(&library);
        e.buildStrokeLibrary(&library);  // a rebuild replaces index and rows
        e.trajectoryKnnSearch(&library, &query, false, "pose");
        expectExactNeighbours(e, library, query, 98);
    }
}

// Short windows (2 past, 1 future) give rows of few distinct values, where
// a kd-tree's bound went wrong for half the queries; copied strokes add
// exact duplicates, whose ties are taken in row order.
TEST_F(FeatureSearch, ShortWindowsAndCopiedStrokesAreExact)
{
    scopedValue<int> past(intParaValues[ipara::pastNumSample], 2);
    scopedValue<int> future(intParaValues[ipara::futureNumSample], 1);
    std::mt19937 rng(8);
    stylusStrokeLibrary library(0), query(1);
    for (int s = 0; s < 6; ++s)
        library.addStylusStroke(makeWanderingStroke(rng, 50));
    // Two more copies of stroke 2, and a third in the query below, give neighbours at distance
    // zero that appear three times over and have to come back in row order.
    library.addStylusStroke(new stylusStroke(*library.stroke(2)));
    library.addStylusStroke(new stylusStroke(*library.stroke(2)));
    query.addStylusStroke(new stylusStroke(*library.stroke(2)));
    query.addStylusStroke(makeWanderingStroke(rng, 80));
    prepareLibrary(library);
    prepareLibrary(query);
    stylusEnhancement e;
    e.buildStrokeLibrary(&library);
    // Shorter windows shrink each row to eight columns.
    ASSERT_EQ(e._featureDim, 8);
    e.trajectoryKnnSearch(&library, &query, false, "pose");
    expectExactNeighbours(e, library, query, 100);
}

TEST_F(FeatureSearch, LibraryWithoutSamplesHasNoIndex)
{
    stylusStrokeLibrary library(0), query(1);
    // One stroke without samples, so the library has no rows at all.
    library.addStylusStroke(new stylusStroke());
    std::mt19937 rng(1);
    query.addStylusStroke(makeWanderingStroke(rng, 10));
    prepareLibrary(library);
    prepareLibrary(query);
    stylusEnhancement e;
    e.buildStrokeLibrary(&library);
    EXPECT_TRUE(e._libraryMatrix.empty());
    EXPECT_EQ(e._searchIndex, nullptr);
    // A stale neighbour is planted so the test can see that the failed search clears it rather
    // than leaving it there.
    query.stroke(0)->sample(0)->_neighbours.push_back({0, 0});
    ::testing::internal::CaptureStderr();
    e.trajectoryKnnSearch(&library, &query, false, "pose");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("No search index"), std::string::npos);
    EXPECT_TRUE(query.stroke(0)->sample(0)->_neighbours.empty());
}

TEST_F(FeatureSearch, NonFiniteQueryStrokeGetsNoNeighbours)
{
    std::mt19937 rng(4);
    stylusStrokeLibrary library(0), query(1);
    library.addStylusStroke(makeWanderingStroke(rng, 50));
    query.addStylusStroke(makeWanderingStroke(rng, 10));
    // A NaN position in one sample spreads through the derived attributes; the whole stroke is
    // then skipped, not just that sample.
    query.stroke(0)->sample(4)->setBoth(attr::XCoord, std::numeric_limits<double>::quiet_NaN());
    prepareLibrary(library);
    prepareLibrary(query);
    stylusEnhancement e;
    e.buildStrokeLibrary(&library);
    ::testing::internal::CaptureStderr();
    e.trajectoryKnnSearch(&library, &query, false, "pose");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Query stroke 0 has non-finite values"),
              std::string::npos);
    for (const stylusStrokeSample* s : query.stroke(0)->_strokeSamples)
        EXPECT_TRUE(s->_neighbours.empty());
}

TEST_F(FeatureSearch, OrientationDifference)
{
    synthesisHelper h;
    // Lengths do not matter: the same direction gives 0, the opposite direction 1, a right angle
    // 0.5, and a zero vector gives the right-angle value.
    EXPECT_DOUBLE_EQ(h.sampleOrientationDiff(2, 0, 0.5, 0), 0.0);
    EXPECT_DOUBLE_EQ(h.sampleOrientationDiff(1, 0, -3, 0), 1.0);
    EXPECT_NEAR(h.sampleOrientationDiff(1, 0, 0, 4), 0.5, 1e-15);
    EXPECT_DOUBLE_EQ(h.sampleOrientationDiff(0, 0, 0, 1), 0.5);  // a null vector stays null
}

}  // namespace
