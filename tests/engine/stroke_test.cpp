/*
 * Checks the stroke and sample types on their own: how samples are stored and copied, what an
 * out-of-range position returns, and what deriveRelatedAttributes fills in (re-timed steps,
 * velocities, arc length, pose differences and pen direction). Strokes come from the fixture
 * builders makeTimedStroke and makeStroke and are derived. Each attribute is then read back for
 * the whole stroke with inputValues and compared with hand-worked numbers through expectNear. The
 * angle helpers of synthesisHelper and the per-stroke mean and variance are checked in the same
 * way.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "helpers.h"

namespace {

// acos(-1) gives pi to full double precision without the non-standard M_PI.
const double kPi = std::acos(-1.0);

// getAttributeValues appends to v, so v starts empty; true reads the input array, and the tests
// compare the result with one value per sample, so the range 0 to -1 as passed here covers the
// whole stroke.
std::vector<double> inputValues(const stylusStroke& stroke, int attribute)
{
    std::vector<double> v;
    stroke.getAttributeValues(v, attribute, true, 0, -1);
    return v;
}

// The size check is an ASSERT, so a length mismatch returns from this helper before the loop
// indexes past the shorter vector. Each element must lie within 1e-12 of its expected value.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-12) << "at " << i;
}

// addStrokeSample writes every value to both the input and the result array; Stage comes out as
// 1.0 and Arclength as 0 although neither is among the values passed.
TEST(StylusStroke, AddStrokeSampleStoresEveryFieldInBothArrays)
{
    stylusStroke stroke;
    stroke.addStrokeSample(0, 0.25, 0.1, 0.2, 0.3, 0.4, 50.0, 0.6, 0.7, {"a", "b"}, 0.9, false);
    const stylusStrokeSample* s = stroke.sample(0);
    const std::pair<int, double> expected[] = {
        {attr::Time, 0.25},   {attr::XCoord, 0.1},   {attr::YCoord, 0.2},
        {attr::ZCoord, 0.3},  {attr::Pressure, 0.4}, {attr::Rotation, 50.0},
        {attr::XTilt, 0.6},   {attr::YTilt, 0.7},    {attr::Thumbwheel, 0.9},
        {attr::Stage, 1.0},   {attr::Arclength, 0.0}};
    for (auto [a, v] : expected) {
        EXPECT_EQ(s->_input[a], v) << attributeNames[a];
        EXPECT_EQ(s->_result[a], v) << attributeNames[a];
    }
    EXPECT_EQ(s->_labels, (std::vector<std::string>{"a", "b"}));
}

// Positions -1, numSamples() and beyond all return one shared default sample, through sample() and
// operator[] alike, and writing to it must not reach the stored samples.
TEST(StylusStroke, OutOfRangePositionsGiveTheDefaultSample)
{
    std::unique_ptr<stylusStroke> stroke(makeTimedStroke({0, 0.01}));
    stylusStrokeSample* d = stroke->sample(-1);
    EXPECT_EQ(d, stroke->sample(2));
    EXPECT_EQ(d, (*stroke)[7]);
    EXPECT_EQ(d->_input[attr::Stage], 1.0);
    EXPECT_EQ(d->_input[attr::Pressure], 0.0);
    d->_input[attr::Pressure] = 3.0;  // writes only the default sample
    // Sample 1 keeps the 0.5 that makeTimedStroke gave it, so the write above went only to the
    // default sample.
    EXPECT_EQ(stroke->sample(1)->_input[attr::Pressure], 0.5);
    EXPECT_EQ(stroke->lastSample(), stroke->sample(1));

    // With no samples, lastSample() falls back to the default sample that sample(0) also returns.
    stylusStroke empty;
    EXPECT_EQ(empty.lastSample(), empty.sample(0));
}

// A copy duplicates every sample (new pointers, equal contents) and keeps the arc length and
// means. It resets _transitionError to 0 and builds its own default sample, so the 9.0 written
// into a's default sample is not carried over.
TEST(StylusStroke, CopyIsDeepWithFreshDefaultSampleAndNoTransitionError)
{
    std::unique_ptr<stylusStroke> a(makeTimedStroke({0, 0.01, 0.02}));
    a->deriveRelatedAttributes();
    a->_transitionError = 5.0;
    a->_mean[attr::Pressure] = 0.5;
    a->sample(-1)->_input[attr::Pressure] = 9.0;
    stylusStroke b(*a);
    ASSERT_EQ(b.numSamples(), 3);
    EXPECT_NE(b.sample(1), a->sample(1));
    EXPECT_EQ(b.sample(1)->_input, a->sample(1)->_input);
    EXPECT_DOUBLE_EQ(b._arcLength, a->_arcLength);
    EXPECT_EQ(b._mean[attr::Pressure], 0.5);
    EXPECT_EQ(b._transitionError, 0.0);
    EXPECT_EQ(b.sample(-1)->_input[attr::Pressure], 0.0);
    b.sample(1)->_input[attr::XCoord] = 7.0;
    EXPECT_NE(a->sample(1)->_input[attr::XCoord], 7.0);
}

// The copy keeps as many pairs and distances as the shorter list: 3 pairs with 2 distances give 2
// of each, and 3 pairs with 4 distances give 3 of each.
TEST(StylusStrokeSample, CopyKeepsOnlyNeighboursThatHaveDistances)
{
    stylusStrokeSample s;
    s._source = {3, 4};
    s._segmentID = 2;
    s._neighbours = {{1, 2}, {3, 4}, {5, 6}};
    s._neighbourDists = {0.5, 0.25};
    stylusStrokeSample c(s);
    EXPECT_EQ(c._source, std::make_pair(3, 4));
    EXPECT_EQ(c._segmentID, 2);
    EXPECT_EQ(c._neighbours, (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));
    EXPECT_EQ(c._neighbourDists, (std::vector<double>{0.5, 0.25}));

    s._neighbourDists = {0.5, 0.25, 0.125, 0.0625};  // more distances than pairs
    stylusStrokeSample d(s);
    EXPECT_EQ(d._neighbours.size(), 3u);
    EXPECT_EQ(d._neighbourDists.size(), 3u);
}

// A trace label, the recorded times, and the times and per-sample intervals expected after
// derivation.
struct timeCase {
    const char* what;
    std::vector<double> times;
    std::vector<double> expectedTimes, expectedIntervals;
};

TEST(StylusStroke, TimeStepsAndRetiming)
{
    // TimeInterval[i] is the step from sample i-1 to i, and sample 0 takes sample 1's. A repeated
    // or backward time takes the step before it, or the first forward step when it comes first,
    // but a zero first step stays 0. A negative or non-number time re-times the stroke from 0 at
    // the good steps, with 0.007 s when there are none or they are zero. For example {0, 0.01,
    // 0.005, 0.02} keeps its times, sample 2 takes the earlier 0.01 and sample 3 gets 0.02 - 0.005
    // = 0.015.
    const timeCase cases[] = {
        {"repeated time takes the previous step", {0, 0.01, 0.01, 0.03},
         {0, 0.01, 0.01, 0.03}, {0.01, 0.01, 0.01, 0.02}},
        {"zero first step is kept", {0, 0, 0.01, 0.02}, {0, 0, 0.01, 0.02}, {0, 0, 0.01, 0.01}},
        {"negative time re-times with the good steps", {-1, 0, 0.01, 0.02},
         {0, 0.01, 0.02, 0.03}, {0.01, 0.01, 0.01, 0.01}},
        {"no good step falls back to 0.007", {-1, 0.5}, {0, 0.007}, {0.007, 0.007}},
        {"good steps of zero fall back to 0.007", {-1, 0.2, 0.2}, {0, 0.007, 0.014},
         {0.007, 0.007, 0.007}},
        {"time that is not a number re-times", {0, NAN, 0.02}, {0, 0.007, 0.014},
         {0.007, 0.007, 0.007}},
        {"step back takes the step before it", {0, 0.01, 0.005, 0.02}, {0, 0.01, 0.005, 0.02},
         {0.01, 0.01, 0.01, 0.015}},
        {"first step back takes the first forward step", {0.02, 0.01, 0.01, 0.03, 0.04},
         {0.02, 0.01, 0.01, 0.03, 0.04}, {0.02, 0.02, 0.02, 0.02, 0.01}},
        {"times running backwards fall back to 0.007", {0.03, 0.02, 0.02, 0}, {0.03, 0.02, 0.02, 0},
         {0.007, 0.007, 0.007, 0.007}},
    };
    for (const timeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<stylusStroke> stroke(makeTimedStroke(c.times));
        stroke->deriveRelatedAttributes();
        expectNear(inputValues(*stroke, attr::Time), c.expectedTimes);
        expectNear(inputValues(*stroke, attr::TimeInterval), c.expectedIntervals);
        // In every case derivation must leave every attribute finite and the result array equal to
        // the input array.
        for (int a = 0; a < kNumAttributes; ++a)
            for (int i = 0; i < stroke->numSamples(); ++i) {
                ASSERT_TRUE(std::isfinite(stroke->sample(i)->_input[a])) << attributeNames[a];
                ASSERT_EQ(stroke->sample(i)->_input[a], stroke->sample(i)->_result[a]);
            }
    }
}

// Library derivation prints one stderr line counting the strokes whose times go backwards. Stroke
// 1 falls at every step, so it has no forward step and each interval is 0.007 s, which gives an x
// velocity of 0.01/0.007 at samples 1 to 3.
TEST(StylusStrokeLibrary, TimeStampsGoingBackwardsAreReportedAndKeepTheirVelocities)
{
    stylusStrokeLibrary library(0);
    library._name = "backwards";
    library.addStylusStroke(makeTimedStroke({0, 0.01, 0.02, 0.03}));
    library.addStylusStroke(makeTimedStroke({0.3, 0.2, 0.1, 0.0}));
    ::testing::internal::CaptureStderr();
    library.deriveRelatedAttributes();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Time stamps go backwards in 1 of the 2 strokes of backwards; a step back takes the "
              "forward step before it (0.007 s when there is none)\n");
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(library.stroke(1)->sample(i)->_input[attr::XVelocity], 0.01 / 0.007, 1e-9) << i;

    // Forward and repeated times alone say nothing.
    stylusStrokeLibrary quiet(0);
    quiet.addStylusStroke(makeTimedStroke({0, 0.01, 0.01, 0.03}));
    quiet.addStylusStroke(makeTimedStroke({0, 0, 0}));
    ::testing::internal::CaptureStderr();
    quiet.deriveRelatedAttributes();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(StylusStroke, VelocityAndArcLength)
{
    // Rows are time, x, y, pressure, rotation, x tilt, y tilt. The steps are (0.1, 0) over 0.05 s
    // and (0, 0.03) over 0.02 s, so XVelocity at sample 1 is 2 and YVelocity at sample 2 is 1.5.
    // VelMag is the step length, not divided by time, and sample 0 copies it from sample 1 while
    // its x and y velocities stay 0. Arclength sums the steps: 0, 0.1, 0.13.
    std::unique_ptr<stylusStroke> stroke(makeStroke({{0.0, 0.1, 0.2, 0.5, 0, 0, 0},
                                                     {0.05, 0.2, 0.2, 0.5, 0, 0, 0},
                                                     {0.07, 0.2, 0.23, 0.5, 0, 0, 0}}));
    stroke->deriveRelatedAttributes();
    expectNear(inputValues(*stroke, attr::Arclength), {0, 0.1, 0.13});
    expectNear(inputValues(*stroke, attr::VelMag), {0.1, 0.1, 0.03});
    expectNear(inputValues(*stroke, attr::XVelocity), {0, 2, 0});
    expectNear(inputValues(*stroke, attr::YVelocity), {0, 0, 1.5});
    EXPECT_NEAR(stroke->_arcLength, 0.13, 1e-12);

    // A zero first step leaves the velocity of sample 1 at 0, not infinite.
    std::unique_ptr<stylusStroke> still(makeTimedStroke({0, 0, 0.01}));
    still->deriveRelatedAttributes();
    // Sample 2 moves 0.01 in x over 0.01 s, hence 1.
    expectNear(inputValues(*still, attr::XVelocity), {0, 0, 1});
}

TEST(StylusStroke, PoseDifferencesAndPenDirection)
{
    // XRotation and YRotation are the cosine and sine of the rotation in degrees, so 90 gives (0,
    // 1) and 270 gives (0, -1), and RotationDiff is the distance between these vectors.
    // PressureDiff and TiltDiff measure the change from the previous sample, with sample 0 copying
    // sample 1. Theta is atan2 of the tilt tangents, and Phi is atan2(1, their hypot): an upright
    // pen gives pi/2, and an x tilt of pi/4 gives atan2(1, 1) = pi/4.
    std::unique_ptr<stylusStroke> stroke(makeStroke({{0.0, 0.1, 0.1, 0.2, 90, 0, 0},
                                                     {0.01, 0.2, 0.1, 0.5, 270, kPi / 4, 0},
                                                     {0.02, 0.3, 0.1, 0.4, 270, 0.3, 0.4}}));
    stroke->deriveRelatedAttributes();
    expectNear(inputValues(*stroke, attr::XRotation), {0, 0, 0});
    expectNear(inputValues(*stroke, attr::YRotation), {1, -1, -1});
    expectNear(inputValues(*stroke, attr::PressureDiff), {0.3, 0.3, 0.1});
    expectNear(inputValues(*stroke, attr::TiltDiff),
               {kPi / 4, kPi / 4, std::hypot(0.3 - kPi / 4, 0.4)});
    expectNear(inputValues(*stroke, attr::RotationDiff), {2, 2, 0});
    expectNear(inputValues(*stroke, attr::Theta), {0, 0, std::atan2(std::tan(0.4), std::tan(0.3))});
    expectNear(inputValues(*stroke, attr::Phi), {kPi / 2, kPi / 4,
               std::atan2(1.0, std::hypot(std::tan(0.3), std::tan(0.4)))});

    // The result-only form reads the chosen tilts and leaves the input values.
    stroke->sample(0)->_result[attr::XTilt] = kPi / 4;
    // Phi is recomputed in the result array from the result tilts only: the x tilt of pi/4 set
    // above gives pi/4 there, while the input Phi stays pi/2.
    stroke->deriveResultThetaPhi(false);
    EXPECT_NEAR(stroke->sample(0)->_result[attr::Phi], kPi / 4, 1e-12);
    EXPECT_NEAR(stroke->sample(0)->_input[attr::Phi], kPi / 2, 1e-12);
}

// A one-sample stroke leaves derivation unchanged and an empty one stays empty.
TEST(StylusStroke, ShortStrokesAreNotDerived)
{
    std::unique_ptr<stylusStroke> one(makeTimedStroke({0.3}));
    const attributeArray before = one->sample(0)->_input;
    one->deriveRelatedAttributes();
    EXPECT_EQ(one->sample(0)->_input, before);
    stylusStroke empty;
    empty.deriveRelatedAttributes();
    EXPECT_EQ(empty.numSamples(), 0);
}

TEST(SynthesisHelper, RotationAngleAndVector)
{
    const synthesisHelper& h = synthesisHelper::_instance;
    double c, s;
    // The angle is in degrees; 270 gives the unit vector (0, -1).
    h.rotationAngle2Vector(270, c, s);
    EXPECT_NEAR(c, 0, 1e-12);
    EXPECT_NEAR(s, -1, 1e-12);
    // Angles come back in degrees in [0, 360), the lower half-plane included. Components a little
    // past unit length must still give 0 and 180.
    const std::pair<std::pair<double, double>, double> cases[] = {
        {{0, -1}, 270},
        {{std::cos(10 * kPi / 180), std::sin(10 * kPi / 180)}, 10},
        {{std::cos(200 * kPi / 180), std::sin(200 * kPi / 180)}, 200},
        {{std::cos(300 * kPi / 180), std::sin(300 * kPi / 180)}, 300},
        {{1 + 1e-12, 0}, 0},        // rounding past 1 must not give NaN
        {{-1 - 1e-12, 1e-13}, 180},
    };
    for (const auto& [v, angle] : cases)
        EXPECT_NEAR(h.rotationVector2Angle(v.first, v.second), angle, 1e-9)
            << v.first << ", " << v.second;

    // (3, 4) is scaled to unit length, but a vector as short as 1e-6 is left unchanged.
    double x = 3, y = 4;
    h.normalizeVector(x, y);
    EXPECT_DOUBLE_EQ(x, 0.6);
    EXPECT_DOUBLE_EQ(y, 0.8);
    x = 1e-6, y = 0;
    h.normalizeVector(x, y);
    EXPECT_EQ(x, 1e-6);
}

TEST(StylusStroke, PerStrokeStatisticsCoverOnlyAttributesWithARole)
{
    std::unique_ptr<stylusStroke> stroke(makeStroke({{0.0, 0.1, 0.5, 0.2, 10, 0, 0},
                                                     {0.01, 0.2, 0.5, 0.4, 20, 0, 0},
                                                     {0.02, 0.3, 0.5, 0.6, 30, 0, 0}}));
    stroke->_mean[attr::XCoord] = 42;
    stroke->calculateAttributeMeanStdVar(0);
    EXPECT_NEAR(stroke->_mean[attr::Pressure], 0.4, 1e-12);
    EXPECT_NEAR(stroke->_variance[attr::Pressure], 0.08 / 3, 1e-12);
    EXPECT_NEAR(stroke->_mean[attr::Rotation], 20, 1e-12);
    EXPECT_EQ(stroke->_mean[attr::XCoord], 42);

    // An empty stroke gives 0 for both, not a non-number.
    stylusStroke empty;
    empty.calculateAttributeMeanStdVar(0);
    EXPECT_EQ(empty._mean[attr::Pressure], 0.0);
    EXPECT_EQ(empty._variance[attr::Pressure], 0.0);
}

TEST(StylusStroke, AttributeValuesReadThroughTheDefaultSampleOutsideTheStroke)
{
    std::unique_ptr<stylusStroke> stroke(makeTimedStroke({0, 0.01, 0.02}));
    stroke->sample(1)->_result[attr::XCoord] = 9;
    std::vector<double> v{-1};
    // false reads the result array, first to last inclusive, after the -1 already in v: position
    // -1 reads the default sample (0), sample 0 gives 0.1 and sample 1 gives the 9 written above.
    // A first position past the last appends nothing.
    stroke->getAttributeValues(v, attr::XCoord, false, -1, 1);
    expectNear(v, {-1, 0, 0.1, 9});
    stroke->getAttributeValues(v, attr::XCoord, true, 2, 1);
    EXPECT_EQ(v.size(), 4u);
}

}  // namespace
