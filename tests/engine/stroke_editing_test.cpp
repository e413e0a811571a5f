// Editing operations on one stroke: re-timing, repeated samples, the two
// time resamplings, doubling, angle smoothing, sample removal and the repair
// of negative times.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine_fixtures.h"

namespace {

// One attribute across the whole stroke, so whole sequences of times can be compared at once.
std::vector<double> inputValues(const stylusStroke& st, int attribute)
{
    std::vector<double> values;
    st.getAttributeValues(values, attribute, true, 0, -1);
    return values;
}

// Both arrays of every sample hold `expected` for the attribute.
void expectBoth(const stylusStroke& st, int attribute, const std::vector<double>& expected,
                double tolerance = 1e-12)
{
    // The count is asserted first, so the loop never indexes past the stroke when a sample is
    // missing.
    ASSERT_EQ(st.numSamples(), static_cast<int>(expected.size())) << attributeNames[attribute];
    for (int i = 0; i < st.numSamples(); ++i) {
        EXPECT_NEAR(st.sample(i)->_input[attribute], expected[i], tolerance)
            << attributeNames[attribute] << " " << i;
        EXPECT_NEAR(st.sample(i)->_result[attribute], expected[i], tolerance)
            << attributeNames[attribute] << " " << i;
    }
}

// A stroke at `times` whose x grows as 0.1 + 2 t and y as 0.3 + 50 t^2, at
// rotation 30, sample j labelled "s<j>", derived.
stylusStroke* curvedStroke(const std::vector<double>& times)
{
    auto* st = new stylusStroke();
    for (size_t j = 0; j < times.size(); ++j) {
        const double t = times[j];
        // x is linear in time and y quadratic, so the tests below can predict the exact values an
        // interpolation should give.
        st->addStrokeSample(st->numSamples(), t, 0.1 + 2 * t, 0.3 + 50 * t * t, 0.0, 0.2 + t, 30.0,
                            0.1, -0.2, {"s" + std::to_string(j)}, 0.0, true);
    }
    // Derived here, so velocities and the other derived values exist before any resampling.
    st->deriveRelatedAttributes();
    return st;
}

std::vector<double> evenTimes(double step, int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back(step * i);
    return times;
}

TEST(StrokeEditing, RegularizeTimeSetsEvenTimesInBothArrays)
{
    std::unique_ptr<stylusStroke> st(makeTimedStroke({0, 0.3, 0.31, 0.9}));
    st->regularizeTimeAttribute(0.007);
    // The new times are index × 0.007 whatever the old ones were, and both _input and _result hold
    // them.
    expectBoth(*st, attr::Time, {0, 0.007, 0.014, 0.021});
}

TEST(StrokeEditing, DeleteRepeatedSamplesRemovesSamplesThatStandStill)
{
    // Samples 1 and 2 repeat sample 0's position.
    std::unique_ptr<stylusStroke> st(makeStroke({{0.0, 0.1, 0.5, 0.5, 0, 0, 0},
                                                 {0.01, 0.1, 0.5, 0.5, 0, 0, 0},
                                                 {0.02, 0.1, 0.5, 0.5, 0, 0, 0},
                                                 {0.03, 0.2, 0.5, 0.5, 0, 0, 0},
                                                 {0.04, 0.3, 0.5, 0.5, 0, 0, 0}}));
    st->deriveRelatedAttributes();
    EXPECT_TRUE(st->deleteRepeatedSamples());
    // Samples 1 and 2 go, while sample 0 stays as the first at that spot; a second call finds
    // nothing left to remove and returns false, as does an empty stroke.
    EXPECT_EQ(inputValues(*st, attr::Time), (std::vector<double>{0.0, 0.03, 0.04}));
    EXPECT_FALSE(st->deleteRepeatedSamples());

    std::unique_ptr<stylusStroke> empty(new stylusStroke());
    EXPECT_FALSE(empty->deleteRepeatedSamples());
}

TEST(StrokeEditing, DeleteRepeatedSamplesDebugListingKeepsTheStreamPrecision)
{
    scopedValue<bool> debug(gDebugOutput, true);
    std::unique_ptr<stylusStroke> st(makeTimedStroke({0, 0.0123456, 0.02, 0.03}, 0.0));
    st->deriveRelatedAttributes();
    const std::streamsize before = std::cout.precision();
    // Every sample after the first is removed and its time listed; 0.0123456 prints as 0.01235,
    // and the check after it shows cout's precision is put back afterwards.
    const std::string out = stdoutOf([&] { EXPECT_TRUE(st->deleteRepeatedSamples()); });
    EXPECT_EQ(out, " 0.01235     0.02     0.03 \n");
    EXPECT_EQ(std::cout.precision(), before);
    EXPECT_EQ(st->numSamples(), 1);
}

TEST(StrokeEditing, TimestepResamplingInterpolatesAtAnEvenStep)
{
    std::unique_ptr<stylusStroke> st(curvedStroke(evenTimes(0.01, 6)));  // last time 0.05
    const attributeArray first = st->sample(0)->_input;
    st->resampleInputForUniformTimestep(0.0);

    // floor(0.05 / 0.007) = 7 steps of 0.05 / 7: the first sample, 6
    // interpolated ones and the old last sample at 0.05.
    const double step = 0.05 / 7;
    // The step is stretched to 0.05 / 7 ≈ 0.00714 so the last new sample lands exactly on the old
    // end time 0.05.
    ASSERT_EQ(st->numSamples(), 8);
    // The first sample's values stay exactly as they were, and every new sample has _input equal
    // to _result.
    EXPECT_EQ(st->sample(0)->_input, first);
    for (int i = 0; i < 8; ++i) {
        const stylusStrokeSample* s = st->sample(i);
        SCOPED_TRACE(i);
        EXPECT_NEAR(s->_input[attr::Time], i * step, 1e-12);
        EXPECT_NEAR(s->_input[attr::XCoord], 0.1 + 2 * i * step, 1e-12);
        EXPECT_NEAR(s->_input[attr::Rotation], 30.0, 1e-9);
        EXPECT_NEAR(s->_input[attr::YTilt], -0.2, 1e-12);
        EXPECT_EQ(s->_input, s->_result);
    }
    // Labels come from the old sample at or before the new time.
    const char* labels[] = {"s0", "s0", "s1", "s2", "s2", "s3", "s4", "s5"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(st->sample(i)->_labels, std::vector<std::string>{labels[i]}) << i;
}

TEST(StrokeEditing, TimestepResamplingOfShortStrokes)
{
    const struct {
        std::vector<double> times;
        int samples;
    } cases[] = {
        {{}, 0},
        {{0.05}, 1},               // nothing to interpolate with: left as it is
        {{0.0, 0.003, 0.005}, 1},  // shorter than one step: the first sample alone
    };
    for (const auto& c : cases) {
        std::unique_ptr<stylusStroke> st(makeTimedStroke(c.times));
        st->resampleInputForUniformTimestep(0.0);
        EXPECT_EQ(st->numSamples(), c.samples) << c.times.size();
        if (c.samples == 1) {
            EXPECT_EQ(st->sample(0)->_input[attr::Time], c.times[0]);
        }
    }
}

TEST(StrokeEditing, SplineResamplingFollowsTheCurve)
{
    // Last time 0.06: floor(0.06 / 0.007) = 8 new samples after the first.
    std::unique_ptr<stylusStroke> st(curvedStroke(evenTimes(0.01, 7)));
    stylusStrokeSample* first = st->sample(0);
    st->splineResampleInput();
    // Unlike the timestep resampling above, the new times are exact multiples of 0.007, and the
    // last one, 0.056, falls short of the old end 0.06. Only the first sample object is kept.
    ASSERT_EQ(st->numSamples(), 9);
    EXPECT_EQ(st->sample(0), first);
    for (int i = 1; i <= 8; ++i) {
        const double c = i * 0.007;
        const stylusStrokeSample* s = st->sample(i);
        SCOPED_TRACE(i);
        EXPECT_NEAR(s->_input[attr::Time], c, 1e-12);
        // A Catmull-Rom spline through evenly timed samples reproduces a
        // straight line everywhere and a parabola away from the ends.
        EXPECT_NEAR(s->_input[attr::XCoord], 0.1 + 2 * c, 1e-12);
        // Only samples with a full set of neighbours on the curve are held to the parabola; near
        // the ends the spline is allowed to differ.
        if (c > 0.01 && c < 0.05) {
            EXPECT_NEAR(s->_input[attr::YCoord], 0.3 + 50 * c * c, 1e-12);
        }
        EXPECT_NEAR(s->_input[attr::Rotation], 30.0, 1e-9);
        EXPECT_EQ(s->_input, s->_result);
    }
    EXPECT_EQ(st->sample(3)->_labels,
              std::vector<std::string>{"s2"});  // 0.021 lies in [0.02, 0.03)
}

TEST(StrokeEditing, SplineResamplingOfSamplesCloserThanOneStep)
{
    // Samples 0.003 s apart: several old samples lie within one step, so the
    // bracket has to move on by more than one sample at a time.
    std::unique_ptr<stylusStroke> st(curvedStroke(evenTimes(0.003, 21)));  // last 0.06
    st->splineResampleInput();
    ASSERT_EQ(st->numSamples(), 9);
    for (int i = 1; i <= 8; ++i) {
        const double c = i * 0.007;
        EXPECT_NEAR(st->sample(i)->_input[attr::Time], c, 1e-12) << i;
        EXPECT_NEAR(st->sample(i)->_input[attr::XCoord], 0.1 + 2 * c, 1e-12) << i;
        // Here the parabola has to hold at every new time, all of them inside the densely sampled
        // span.
        EXPECT_NEAR(st->sample(i)->_input[attr::YCoord], 0.3 + 50 * c * c, 1e-12) << i;
    }
}

TEST(StrokeEditing, SplineResamplingOfRepeatedAndBackwardTimes)
{
    std::unique_ptr<stylusStroke> st(curvedStroke({0.0, 0.01, 0.01, 0.005, 0.03, 0.03, 0.045}));
    st->splineResampleInput();
    ASSERT_EQ(st->numSamples(), 7);  // floor(0.045 / 0.007) = 6 after the first
    // With repeated and backward times, only finite values are required, not particular ones.
    for (const stylusStrokeSample* s : st->_strokeSamples)
        for (int a : {attr::XCoord, attr::YCoord, attr::Pressure, attr::Rotation})
            EXPECT_TRUE(std::isfinite(s->_input[a])) << attributeNames[a];

    std::unique_ptr<stylusStroke> single(makeTimedStroke({0.05}));
    single->splineResampleInput();
    // A single sample cannot be interpolated and is kept as it is.
    EXPECT_EQ(single->numSamples(), 1);
}

TEST(StrokeEditing, DoubleNumInputInsertsPlainMidpoints)
{
    std::unique_ptr<stylusStroke> st(makeStroke({{0.0, 0.1, 0.2, 0.3, 350, 0.1, 0.2},
                                                 {0.02, 0.3, 0.4, 0.5, 10, 0.3, 0.0},
                                                 {0.04, 0.5, 0.4, 0.5, 20, 0.3, 0.0}}));
    st->sample(0)->_labels = {"a"};
    stylusStrokeSample* middle = st->sample(1);
    st->doubleNumInput();
    ASSERT_EQ(st->numSamples(), 5);
    // New samples go between the old ones, so the old middle sample now sits at index 2.
    EXPECT_EQ(st->sample(2), middle);
    expectBoth(*st, attr::Time, {0.0, 0.01, 0.02, 0.03, 0.04});
    expectBoth(*st, attr::XCoord, {0.1, 0.2, 0.3, 0.4, 0.5});
    // Angles are averaged plainly and not around the circle: halfway between 350 and 10 is 180.
    expectBoth(*st, attr::Rotation, {350, 180, 10, 15, 20});
    expectBoth(*st, attr::XTilt, {0.1, 0.2, 0.3, 0.3, 0.3});
    // An inserted sample takes its labels from the sample before it and is marked with Stage 1.
    EXPECT_EQ(st->sample(1)->_labels, std::vector<std::string>{"a"});
    EXPECT_EQ(st->sample(1)->_input[attr::Stage], 1.0);
}

TEST(StrokeEditing, FilterTiltAngleDataAveragesTheListedAngles)
{
    const struct {
        std::vector<int> unknown;
        bool filtered;
    } cases[] = {
        {{}, false},  // synthesis type 0: nothing is unknown
        {{attr::Pressure, attr::XTilt}, true},
        {{attr::XTilt, attr::XTilt}, true},  // averages come from the unchanged values
    };
    for (const auto& c : cases) {
        scopedValue<std::vector<int>> unknown(gUnknownList, c.unknown);
        std::vector<recordedSample> samples;
        for (int i = 0; i < 20; ++i)
            samples.push_back({0.01 * i, 0.1, 0.5, 0.01 * i, 5, double(i), double(i)});
        std::unique_ptr<stylusStroke> st(makeStroke(samples));
        st->filterTiltAngleData();
        SCOPED_TRACE(c.unknown.size());
        // Window of up to 8 samples on each side: 0..8 at the start, 2..18
        // in the middle, 11..19 at the end.
        const double expected0 = c.filtered ? 4.0 : 0.0;
        const double expected19 = c.filtered ? 15.0 : 19.0;
        EXPECT_DOUBLE_EQ(st->sample(0)->_result[attr::XTilt], expected0);
        EXPECT_DOUBLE_EQ(st->sample(10)->_input[attr::XTilt], 10.0);
        EXPECT_DOUBLE_EQ(st->sample(19)->_input[attr::XTilt], expected19);
        EXPECT_DOUBLE_EQ(st->sample(19)->_input[attr::YTilt], 19.0);
        EXPECT_DOUBLE_EQ(st->sample(19)->_input[attr::Pressure], 0.19);
    }
}

TEST(StrokeEditing, DeleteSamplesTakesEveryListedPositionOnce)
{
    const struct {
        std::vector<int> positions;
        std::vector<double> remaining;  // times of the samples left
        bool reported;
    } cases[] = {
        {{3, 1, 3}, {0.0, 0.02, 0.04}, false},
        {{-1}, {0.0, 0.01, 0.02, 0.03, 0.04}, false},  // the default sample: nothing
        {{1, 7}, {0.0, 0.02, 0.03, 0.04}, true},
        {{}, {0.0, 0.01, 0.02, 0.03, 0.04}, false},
    };
    for (const auto& c : cases) {
        std::unique_ptr<stylusStroke> st(makeTimedStroke({0.0, 0.01, 0.02, 0.03, 0.04}));
        const std::string err = stderrOf([&] { EXPECT_TRUE(st->deleteSamples(c.positions)); });
        EXPECT_EQ(inputValues(*st, attr::Time), c.remaining);
        EXPECT_EQ(err.empty(), !c.reported) << err;
    }
}

TEST(StrokeEditing, DeleteSampleRemovesOnlyItsOwnSamples)
{
    std::unique_ptr<stylusStroke> st(makeTimedStroke({0.0, 0.01, 0.02}));
    stylusStrokeSample foreign;
    // A sample from outside the stroke and the default sample from sample(-1) are both refused,
    // and nothing is removed.
    EXPECT_FALSE(st->deleteSample(&foreign));
    EXPECT_FALSE(st->deleteSample(st->sample(-1)));
    EXPECT_EQ(st->numSamples(), 3);
    EXPECT_TRUE(st->deleteSample(st->sample(1)));
    EXPECT_EQ(inputValues(*st, attr::Time), (std::vector<double>{0.0, 0.02}));
}

TEST(StrokeEditing, CorrectNegativeTimeMovesTheFirstSample)
{
    const struct {
        std::vector<double> times, expected;
    } cases[] = {
        {{0.5, -0.2, -0.1, 0.6}, {-0.2, -0.1, 0.5, 0.6}},
        {{0.5, 0.6, -0.1}, {0.6, -0.1, 0.5}},
        {{-0.1, 0.2}, {-0.1, 0.2}},
        {{0.1, 0.2}, {0.1, 0.2}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<stylusStroke> st(makeTimedStroke(c.times));
        // The return value equals the number of samples in every case, the empty stroke included.
        EXPECT_EQ(st->correctNegativeTime(), static_cast<int>(c.times.size()));
        EXPECT_EQ(inputValues(*st, attr::Time), c.expected);
    }
}

}  // namespace
