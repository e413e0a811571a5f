/*
 * Tests the stylusEnhancement steps that cut a synthesised path into segments where its library
 * source jumps and cross-fade attributes over each join. They also run whole-stroke synthesis of
 * pose, velocity or both, from a two-stroke library against an L-shaped query. JoinSmoothing
 * resets the attribute roles before each test. LShape prepares the library and the query and runs
 * buildStrokeLibrary before any synthesize call. switchPoint then checks that the chosen sources
 * form one run from library stroke 0 followed by one from stroke 1.
 */
#include <cmath>
#include <numeric>
#include <sstream>

#include <gtest/gtest.h>

#include "search_fixtures.h"
#include "stylusEnhancement.h"

namespace {

using samplePair = std::pair<int, int>;

class JoinSmoothing : public ::testing::Test {
protected:
    // Runs before every test, those of LShape included.
    void SetUp() override { useDefaultRoles(); }
};

// A stroke of n default samples.
stylusStroke* makeBlankStroke(int n)
{
    auto* stroke = new stylusStroke();
    for (int i = 0; i < n; ++i)
        stroke->addStrokeSample(new stylusStrokeSample());
    return stroke;
}

// The stored form of a path given in query-sample order: last sample first.
std::vector<samplePair> stored(std::vector<samplePair> inOrder)
{
    // Entries are (library stroke, sample) pairs; reversing puts the last query sample first, the
    // order identifyJumpingLocationSegmentLength reads.
    return std::vector<samplePair>(inOrder.rbegin(), inOrder.rend());
}

// Entries stay in one segment while they share a library stroke and their sample indices differ by
// at most 3 either way; a change of stroke or a gap of 4 or more starts a segment. In the first
// case 13 to 17 is a gap of 4 (jump at 3) and stroke 3 to 5 another (jump at 5), so the lengths
// are 3, 2, 3. Without a jump both lists stay empty.
TEST_F(JoinSmoothing, SegmentsOfAPath)
{
    struct segmentCase {
        std::vector<samplePair> path;
        std::vector<int> jumps, lengths, ids;
    } cases[] = {
        {{{3, 10}, {3, 11}, {3, 13}, {3, 17}, {3, 18}, {5, 2}, {5, 3}, {5, 4}},
         {3, 5}, {3, 2, 3}, {0, 0, 0, 1, 1, 2, 2, 2}},
        {{{1, 4}, {1, 5}, {1, 6}}, {}, {}, {0, 0, 0}},
        {{{1, 4}, {1, 7}, {1, 4}}, {}, {}, {0, 0, 0}},        // 3 apart: same segment
        {{{1, 4}, {1, 8}, {1, 9}}, {1}, {1, 2}, {0, 1, 1}},    // 4 apart: a jump
    };
    for (const segmentCase& c : cases) {
        std::unique_ptr<stylusStroke> stroke(makeBlankStroke(static_cast<int>(c.path.size())));
        stylusEnhancement e;
        // Takes the method's text output, which the test does not read.
        std::ostringstream unused;
        std::vector<int> jumps, lengths;
        const int n = e.identifyJumpingLocationSegmentLength(0, stroke.get(), stored(c.path), unused,
                                                             jumps, lengths);
        EXPECT_EQ(n, static_cast<int>(c.jumps.size()));
        EXPECT_EQ(jumps, c.jumps);
        EXPECT_EQ(lengths, c.lengths);
        for (size_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(stroke->sample(static_cast<int>(i))->_segmentID, c.ids[i]) << i;
        EXPECT_EQ(e._sumSegmentLength, std::accumulate(c.lengths.begin(), c.lengths.end(), 0));
    }
}

// A stroke of two segments of `before` and `after` samples, attribute a
// being `from` before the join and `to` after it, smoothed with N = 6.
std::unique_ptr<stylusStroke> smoothedStep(int a, double from, double to, int before, int after)
{
    // The join is at sample `before`; only attribute a is smoothed, over up to 6 samples on each
    // side.
    std::unique_ptr<stylusStroke> stroke(makeBlankStroke(before + after));
    for (int i = 0; i < before + after; ++i)
        stroke->sample(i)->_result[a] = i < before ? from : to;
    stylusEnhancement e;
    e.smoothTransitionBoundary(stroke.get(), {before}, {before, after}, {a}, 6);
    return stroke;
}

TEST_F(JoinSmoothing, PressureStepIsCrossFaded)
{
    // With t counting samples away from the join, the side before it moves by (6 - t)/13 of the
    // 0.6 jump and the side after by 0.45 * (6 - t)/7. So sample 9 is 0.2 + 0.6 * 6/13 = 0.4769
    // and sample 10 is 0.8 - 0.6 * 0.45 * 6/7 = 0.5686.
    const auto stroke = smoothedStep(attr::Pressure, 0.2, 0.8, 10, 10);
    EXPECT_NEAR(stroke->sample(9)->_result[attr::Pressure], 0.4769, 5e-5);
    EXPECT_NEAR(stroke->sample(10)->_result[attr::Pressure], 0.5686, 5e-5);
    const double alphaBefore[6] = {0.4615, 0.3846, 0.3077, 0.2308, 0.1538, 0.0769};
    const double alphaAfter[6] = {0.3857, 0.3214, 0.2571, 0.1929, 0.1286, 0.0643};
    for (int t = 0; t < 6; ++t) {
        EXPECT_NEAR(stroke->sample(9 - t)->_result[attr::Pressure], 0.2 + 0.6 * alphaBefore[t], 5e-5) << t;
        EXPECT_NEAR(stroke->sample(10 + t)->_result[attr::Pressure], 0.8 - 0.6 * alphaAfter[t], 5e-5) << t;
    }
    // Samples six or more away from the join keep their values exactly.
    for (int i : {0, 1, 2, 3, 16, 17, 18, 19})
        EXPECT_EQ(stroke->sample(i)->_result[attr::Pressure], i < 10 ? 0.2 : 0.8) << i;
}

TEST_F(JoinSmoothing, ShortSegmentsBlendLess)
{
    // One sample before the join: not blended. Two after: one blended.
    const auto stroke = smoothedStep(attr::Pressure, 0.2, 0.8, 1, 2);
    EXPECT_EQ(stroke->sample(0)->_result[attr::Pressure], 0.2);
    // This is the after-side weight with the width cut to one sample: 0.45 * 1/2 of the jump.
    EXPECT_NEAR(stroke->sample(1)->_result[attr::Pressure], 0.8 - 0.6 * 0.45 / 2, 1e-12);
    EXPECT_EQ(stroke->sample(2)->_result[attr::Pressure], 0.8);
}

TEST_F(JoinSmoothing, RotationBlendsThroughFullCircle)
{
    // The step from 350 to 10 is blended as +20 degrees, not -340, so every value stays within 20
    // degrees of the join. The weights are those of pressure: 350 + 20 * 6/13 and 10 - 20 * 0.45 *
    // 6/7.
    const auto stroke = smoothedStep(attr::Rotation, 350, 10, 8, 8);
    for (int i = 0; i < 16; ++i) {
        const double r = stroke->sample(i)->_result[attr::Rotation];
        EXPECT_TRUE((r >= 340 && r <= 360) || (r >= 0 && r <= 20)) << i << ": " << r;
    }
    EXPECT_NEAR(stroke->sample(7)->_result[attr::Rotation], 350 + 20 * 6 / 13.0, 1e-9);
    EXPECT_NEAR(stroke->sample(8)->_result[attr::Rotation], 10 - 20 * 2.7 / 7, 1e-9);
}

// Library: a stroke to the right at pressure 0.2 and one downwards at 0.8.
// Query: an L, right then down, drawn faster, at pressure 0.5 and another
// tilt.
class LShape : public JoinSmoothing {
protected:
    void SetUp() override
    {
        JoinSmoothing::SetUp();
        library.addStylusStroke(makeStraightStroke(30, 0.1, 0.2, 0.002, 0, 0.2));
        library.addStylusStroke(makeStraightStroke(30, 0.5, 0.2, 0, 0.002, 0.8));
        prepareLibrary(library);
        std::vector<recordedSample> samples;
        for (int i = 0; i < 60; ++i) {
            // x advances by 0.003 for samples 0 to 29 and y for samples 30 to 59, at 7 ms steps,
            // so the corner is at sample 29.
            const double x = 0.3 + 0.003 * std::min(i, 29), y = 0.6 + 0.003 * std::max(i - 29, 0);
            samples.push_back({i * 0.007, x, y, 0.5, 45.0, -0.3, 0.4});
        }
        query.addStylusStroke(makeStroke(samples));
        prepareLibrary(query);
        // The library is built once here, before any test calls synthesis.
        enhancement.buildStrokeLibrary(&library);
    }

    // The first query sample whose source lies in library stroke 1; every
    // sample before it must come from stroke 0, every one after from 1.
    int switchPoint() const
    {
        const stylusStroke* st = query.stroke(0);
        int b = 0;
        while (b < 60 && st->sample(b)->_source.first == 0)
            ++b;
        for (int i = b; i < 60; ++i)
            EXPECT_EQ(st->sample(i)->_source.first, 1) << i;
        // The switch must fall within 3 samples of the corner.
        EXPECT_NEAR(b, 30, 3);
        return b;
    }

    stylusStrokeLibrary library{0}, query{1};
    stylusEnhancement enhancement;
};

TEST_F(LShape, PoseIsTakenFromTheMatchingStrokeAndBlendedOnlyAtTheJoin)
{
    // Pressure comes from the matching library stroke (0.2 or 0.8) and is blended only within 6
    // samples of the switch. Tilt and Theta equal the library's for every sample, from either
    // stroke, and the velocities stay as drawn.
    enhancement.synthesizePose(&library, &query);
    const stylusStroke* st = query.stroke(0);
    const int b = switchPoint();
    for (int i = 0; i < 60; ++i) {
        const attributeArray& r = st->sample(i)->_result;
        if (i < b - 6)
            EXPECT_EQ(r[attr::Pressure], 0.2) << i;
        else if (i >= b + 6)
            EXPECT_EQ(r[attr::Pressure], 0.8) << i;
        else
            EXPECT_TRUE(r[attr::Pressure] > 0.2 && r[attr::Pressure] < 0.8) << i;
        EXPECT_EQ(r[attr::XTilt], 0.1) << i;
        EXPECT_EQ(r[attr::Theta], library.stroke(0)->sample(0)->_input[attr::Theta]) << i;
        EXPECT_EQ(r[attr::XVelocity], st->sample(i)->_input[attr::XVelocity]) << i;
    }
}

TEST_F(LShape, VelocityIsTakenFromTheMatchingStroke)
{
    // Away from the join the velocity is 0.002/0.007 along x before it and along y after it, and
    // the query's pressure of 0.5 is left alone; sample 0 is not checked.
    enhancement.synthesizeVelocity(&library, &query);
    const stylusStroke* st = query.stroke(0);
    const int b = switchPoint();
    const double speed = 0.002 / 0.007;
    for (int i = 1; i < b - 6; ++i)
        EXPECT_NEAR(st->sample(i)->_result[attr::XVelocity], speed, 1e-9) << i;
    for (int i = b + 6; i < 60; ++i)
        EXPECT_NEAR(st->sample(i)->_result[attr::YVelocity], speed, 1e-9) << i;
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(st->sample(i)->_result[attr::Pressure], 0.5) << i;
}

TEST_F(LShape, JointSynthesisTakesBoth)
{
    // Samples 3 and 57 lie well away from the join, so both pressure and velocity come unblended
    // from the library.
    enhancement.synthesizeStroke(&library, &query);
    const stylusStroke* st = query.stroke(0);
    switchPoint();
    EXPECT_EQ(st->sample(3)->_result[attr::Pressure], 0.2);
    EXPECT_NEAR(st->sample(3)->_result[attr::XVelocity], 0.002 / 0.007, 1e-9);
    EXPECT_EQ(st->sample(57)->_result[attr::Pressure], 0.8);
    EXPECT_NEAR(st->sample(57)->_result[attr::YVelocity], 0.002 / 0.007, 1e-9);
}

// Once the paths are chosen nothing but the debug listing reads the
// neighbour lists: synthesis gives them back unless the listing is on.
TEST_F(LShape, NeighbourListsAreKeptOnlyForTheDebugListing)
{
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug output" : "no debug output");
        // gDebugOutput is set for this pass only, and stdoutOf swallows the listing. Capacity, not
        // size, shows whether the memory was given back.
        scopedValue<bool> listing(gDebugOutput, debug);
        stdoutOf([&] { enhancement.synthesizePose(&library, &query); });
        switchPoint();
        for (const stylusStrokeSample* s : query.stroke(0)->_strokeSamples) {
            EXPECT_EQ(s->_neighbours.capacity() > 0, debug);
            EXPECT_EQ(s->_neighbourDists.capacity() > 0, debug);
        }
    }
}

TEST_F(LShape, EmptyLibraryLeavesTheStrokeAlone)
{
    // With an empty library the query's result array must stay exactly as it was; whatever
    // synthesis prints to stderr is discarded.
    stylusStrokeLibrary empty(0);
    prepareLibrary(empty);
    stylusEnhancement e;
    e.buildStrokeLibrary(&empty);
    const attributeArray before = query.stroke(0)->sample(10)->_result;
    ::testing::internal::CaptureStderr();
    e.synthesizeVelocity(&empty, &query);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(query.stroke(0)->sample(10)->_result, before);
}

}  // namespace
