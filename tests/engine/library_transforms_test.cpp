// Library transformations: pose and position changes, removing and merging
// strokes, locating strokes relative to points, and the list statistics.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "helpers.h"

namespace {

// Every transform below goes through this one shared helper instance.
const synthesisHelper& helper = synthesisHelper::_instance;

// A stroke of one sample per position, 0.01 s apart.
stylusStroke* strokeAt(const std::vector<std::pair<double, double>>& points)
{
    // Every sample gets the same pose (pressure 0.5, rotation 40, tilts 0.1 and 0.2), so only
    // position and time differ between samples.
    std::vector<recordedSample> samples;
    for (size_t i = 0; i < points.size(); ++i)
        samples.push_back({0.01 * i, points[i].first, points[i].second, 0.5, 40, 0.1, 0.2});
    return makeStroke(samples);
}

// Each stroke in these tests starts at its own x, so this list shows which strokes remain and in
// what order; every stroke must hold at least one sample.
std::vector<double> firstXOfEveryStroke(const stylusStrokeLibrary& library)
{
    std::vector<double> xs;
    for (int s = 0; s < library.numStrokes(); ++s)
        xs.push_back(library.stroke(s)->sample(0)->_input[attr::XCoord]);
    return xs;
}

TEST(LibraryTransforms, AttributeChangesReadResultValuesAndWriteBoth)
{
    using transform = std::function<void(stylusStrokeLibrary*)>;
    const transform vertical = [](auto* l) { helper.makeVerticalTilt(l, attr::XTilt); };
    const transform invert = [](auto* l) { helper.invertTilt(l); };
    const transform shift = [](auto* l) { helper.shiftRotation(l, 30); };
    const transform contrast = [](auto* l) { helper.increaseHandPoseContrast(l, 2); };
    const transform lighter = [](auto* l) { helper.tuneDownPressure(l, -0.5); };
    const transform heavier = [](auto* l) { helper.tuneDownPressure(l, 0.2); };
    const transform scale = [](auto* l) { helper.scaleTrajectory(l, 2, false); };
    const struct {
        const char* name;
        // Bound to the named transforms above, which outlive the table.
        const transform& apply;
        int attribute;
        double result, mean, expected;
    } cases[] = {
        {"vertical", vertical, attr::XTilt, 0.5, 0.2, 0.3},
        {"invert x", invert, attr::XTilt, 0.4, 0, -0.4},
        {"invert y", invert, attr::YTilt, 0.5, 0, -0.15},
        {"shift past 360", shift, attr::Rotation, 350, 0, 20},
        {"shift to 360", shift, attr::Rotation, 330, 0, 360},
        {"shift below 0", shift, attr::Rotation, -50, 0, -20},
        {"contrast tilt", contrast, attr::YTilt, 0.3, 0.2, 0.4},
        {"contrast above 1", contrast, attr::Pressure, 0.8, 0.5, 1.0},
        {"contrast below 0", contrast, attr::Pressure, 0.2, 0.5, 0.0},
        {"pressure floor", lighter, attr::Pressure, 0.3, 0, 0.05},
        {"pressure up", heavier, attr::Pressure, 0.5, 0, 0.7},
        {"pressure full", heavier, attr::Pressure, 0.9, 0, 1.0},
        {"scale result", scale, attr::YCoord, 0.3, 0.2, 0.4},
    };
    for (const auto& c : cases) {
        stylusStrokeLibrary library(0);
        library.addStylusStroke(strokeAt({{0.6, 0.7}}));
        stylusStroke* st = library.stroke(0);
        st->sample(0)->_input[c.attribute] = 99;  // only the result value counts
        st->sample(0)->_result[c.attribute] = c.result;
        st->_mean[c.attribute] = c.mean;
        c.apply(&library);
        EXPECT_NEAR(st->sample(0)->_input[c.attribute], c.expected, 1e-12) << c.name;
        EXPECT_NEAR(st->sample(0)->_result[c.attribute], c.expected, 1e-12) << c.name;
    }
}

// With true, scaling reads input values and ignores the result of 5: x becomes 0.7 + 3 x (0.6 -
// 0.7) = 0.4, and y of sample 1 becomes 0.5 + 3 x (0.3 - 0.5) = -0.1, written to both values.
TEST(LibraryTransforms, PositionChangesFromInputValues)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(strokeAt({{0.6, 0.7}, {0.8, 0.3}}));
    stylusStroke* st = library.stroke(0);
    st->sample(0)->_result[attr::XCoord] = 5;
    st->_mean[attr::XCoord] = 0.7;
    st->_mean[attr::YCoord] = 0.5;

    helper.scaleTrajectory(&library, 3, true);
    EXPECT_NEAR(st->sample(0)->_result[attr::XCoord], 0.4, 1e-12);
    EXPECT_NEAR(st->sample(1)->_input[attr::YCoord], -0.1, 1e-12);

    helper.moveToCenter(&library, 123);
    EXPECT_NEAR(st->sample(0)->_result[attr::XCoord], 0.2, 1e-12);
    EXPECT_NEAR(st->sample(1)->_input[attr::YCoord], 0.2, 1e-12);

    // An attribute index that names nothing changes nothing.
    const std::string err = stderrOf([&] { helper.makeVerticalTilt(&library, kNumAttributes); });
    EXPECT_FALSE(err.empty());
    EXPECT_NEAR(st->sample(0)->_input[attr::XCoord], 0.2, 1e-12);
}

// The bounds are inclusive: stroke 1 touches all four and stays, while stroke 2 reaches x 0.95 and
// stroke 3 reaches y 0.19, so both go. The removed indices are printed highest first.
TEST(LibraryTransforms, RemoveStrokeOutsideRangeKeepsStrokesOnTheBounds)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(strokeAt({{0.5, 0.5}}));
    library.addStylusStroke(strokeAt({{0.1, 0.2}, {0.9, 0.8}}));  // on the bounds
    library.addStylusStroke(strokeAt({{0.5, 0.5}, {0.95, 0.5}}));
    library.addStylusStroke(strokeAt({{0.3, 0.19}}));
    const std::string out =
        stdoutOf([&] { helper.removeStrokeOutsideRange(&library, 0.1, 0.9, 0.2, 0.8); });
    EXPECT_EQ(out, "deleteStrokeFromLibrary 3 2 \n");
    EXPECT_EQ(firstXOfEveryStroke(library), (std::vector<double>{0.5, 0.1}));
}

// The duplicate 2 is removed only once, and the indices print in descending order, leaving the
// strokes at x 0.2 and 0.4. The second call runs on the two strokes left, where index 2 fails the
// assertion and ends the child process.
TEST(LibraryTransforms, DeleteStrokeFromLibraryTakesEveryIndexOnce)
{
    stylusStrokeLibrary library(0);
    for (double x : {0.1, 0.2, 0.3, 0.4})
        library.addStylusStroke(strokeAt({{x, 0.5}}));
    const std::string out = stdoutOf([&] { helper.deleteStrokeFromLibrary(&library, {2, 0, 2}); });
    EXPECT_EQ(out, "deleteStrokeFromLibrary 2 0 \n");
    EXPECT_EQ(firstXOfEveryStroke(library), (std::vector<double>{0.2, 0.4}));

    // The child's standard output is dropped: a capture would leave its
    // file in the temporary folder when the child stops.
    EXPECT_DEATH(
        {
            if (!std::freopen("/dev/null", "w", stdout))
                std::_Exit(1);
            helper.deleteStrokeFromLibrary(&library, {0, 2});
        },
        "index < strokeLibrary->numStrokes\\(\\)");
}

// A last index of -1 runs to the stroke's end, and out-of-range ends are clamped to the stroke.
// When first is greater than last, nothing is removed. None of these prints a message. Only a
// stroke index outside the library is reported, and then nothing is removed.
TEST(LibraryTransforms, DeleteSamplesFromStroke)
{
    const struct {
        int stroke, first, last;
        std::vector<double> remaining;  // times
        bool reported;
    } cases[] = {
        {0, 1, -1, {0.0}, false},  // to the end
        {0, 1, 2, {0.0, 0.03, 0.04}, false},
        {0, 3, 99, {0.0, 0.01, 0.02}, false},  // clamped to the stroke
        {0, -3, 0, {0.01, 0.02, 0.03, 0.04}, false},
        {0, 3, 1, {0.0, 0.01, 0.02, 0.03, 0.04}, false},
        {1, 0, 1, {0.0, 0.01, 0.02, 0.03, 0.04}, true},
        {-1, 0, 1, {0.0, 0.01, 0.02, 0.03, 0.04}, true},
    };
    for (const auto& c : cases) {
        stylusStrokeLibrary library(0);
        library.addStylusStroke(makeTimedStroke({0.0, 0.01, 0.02, 0.03, 0.04}));
        const std::string err =
            stderrOf([&] { helper.deleteSamplesFromStroke(&library, c.stroke, c.first, c.last); });
        std::vector<double> times;
        library.stroke(0)->getAttributeValues(times, attr::Time, true, 0, -1);
        EXPECT_EQ(times, c.remaining) << c.stroke << " " << c.first << " " << c.last;
        EXPECT_EQ(err.empty(), !c.reported) << err;
    }
}

TEST(LibraryTransforms, MergeStrokeJoinsTwoStrokesInPlaceOfTheFirst)
{
    auto library = [] {
        auto lib = std::make_unique<stylusStrokeLibrary>(0);
        lib->addStylusStroke(strokeAt({{0.1, 0.5}, {0.11, 0.5}}));
        lib->addStylusStroke(strokeAt({{0.2, 0.5}}));
        lib->addStylusStroke(strokeAt({{0.3, 0.5}, {0.31, 0.5}}));
        return lib;
    };
    auto forward = library();
    stylusStrokeSample* moved = forward->stroke(2)->sample(1);
    helper.mergeStroke(forward.get(), 0, 2);
    ASSERT_EQ(forward->numStrokes(), 2);
    std::vector<double> xs;
    forward->stroke(0)->getAttributeValues(xs, attr::XCoord, true, 0, -1);
    EXPECT_EQ(xs, (std::vector<double>{0.1, 0.11, 0.3, 0.31}));
    EXPECT_EQ(forward->stroke(0)->sample(3), moved);  // taken over, not copied
    EXPECT_EQ(forward->stroke(1)->sample(0)->_input[attr::XCoord], 0.2);

    // Position 2 is past the one remaining stroke: the merged stroke goes last.
    auto backward = library();
    // The merged stroke holds stroke 2's samples first, so it starts at x 0.3 and has 2 + 2
    // samples.
    helper.mergeStroke(backward.get(), 2, 0);
    ASSERT_EQ(backward->numStrokes(), 2);
    EXPECT_EQ(firstXOfEveryStroke(*backward), (std::vector<double>{0.2, 0.3}));
    EXPECT_EQ(backward->stroke(1)->numSamples(), 4);

    // Merging a stroke with itself or naming an index outside 0 to 2 is refused with a message,
    // and all three strokes are left in place.
    const std::vector<std::pair<int, int>> refusals = {{1, 1}, {0, 3}, {-1, 0}};
    for (const auto& refused : refusals) {
        auto lib = library();
        const std::string err =
            stderrOf([&] { helper.mergeStroke(lib.get(), refused.first, refused.second); });
        EXPECT_FALSE(err.empty()) << refused.first << " " << refused.second;
        EXPECT_EQ(firstXOfEveryStroke(*lib), (std::vector<double>{0.1, 0.2, 0.3}));
    }
}

// The helper returns (stroke, sample) of the nearest sample by position, with no distance limit.
// The empty stroke 0 is skipped, and a library with no samples gives (-1, -1). From (0.68, 0.5),
// sample 1 of stroke 2 at (0.7, 0.5) lies 0.02 away.
TEST(LibraryTransforms, FindNearestStroke)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(new stylusStroke());
    library.addStylusStroke(strokeAt({{0.1, 0.1}, {0.5, 0.4}}));
    library.addStylusStroke(strokeAt({{0.5, 0.6}, {0.7, 0.5}}));
    // (0.5, 0.4) and (0.5, 0.6) are equally near: the first in running order wins.
    EXPECT_EQ(helper.findNearestStroke(&library, 0.5, 0.5), std::make_pair(1, 1));
    EXPECT_EQ(helper.findNearestStroke(&library, 0.68, 0.5), std::make_pair(2, 1));
    // Far up and to the right, the sample with the largest x + y, (0.7, 0.5), is the nearest.
    EXPECT_EQ(helper.findNearestStroke(&library, 1e5, 1e5), std::make_pair(2, 1));  // however far

    stylusStrokeLibrary empty(0);
    empty.addStylusStroke(new stylusStroke());
    EXPECT_EQ(helper.findNearestStroke(&empty, 0.5, 0.5), std::make_pair(-1, -1));
}

TEST(LibraryTransforms, FindLastStrokeAboveAndRightOrLeft)
{
    stylusStrokeLibrary library(0);
    const std::vector<std::pair<double, double>> points = {
        {0.6, 0.4}, {0.6, 0.7}, {0.3, 0.8}, {0.1, 0.5}};
    for (const auto& p : points)
        library.addStylusStroke(strokeAt({p}));
    const std::vector<double> xs = {0.5, 0.2}, ys = {0.5, 0.9};

    // Right: stroke 1 lies below point 0, stroke 3 left of point 1.
    std::vector<int> right = {42};
    // Results are appended, so the 42 already in the list stays ahead of them.
    const std::string quiet =
        stderrOf([&] { helper.findLastStrokeAboveAndRight(&library, xs, ys, right); });
    EXPECT_EQ(right, (std::vector<int>{42, 0, 2, 3}));
    EXPECT_EQ(quiet, "");

    // Left: strokes 0 and 1 use up both points; the rest is not examined.
    std::vector<int> left;
    const std::string err =
        stderrOf([&] { helper.findLastStrokeAboveAndLeft(&library, xs, ys, left); });
    EXPECT_EQ(left, (std::vector<int>{-1, 0, 3}));
    EXPECT_FALSE(err.empty());

    stylusStrokeLibrary empty(0);
    std::vector<int> none;
    // With no strokes and no points, a lone -1 is appended.
    helper.findLastStrokeAboveAndRight(&empty, {}, {}, none);
    EXPECT_EQ(none, std::vector<int>{-1});
}

// This is a weighted squared distance with no square root: the sum of w(a - b)^2 is 1x1 + 2x4 +
// 0.5x4 = 11 here. Null weights count each term once, and a length of 0 gives 0.
TEST(LibraryTransforms, WeightedSquaredDistance)
{
    const distanceFunction f;
    const double a[] = {1, 2, 3}, b[] = {0, 0, 1}, w[] = {1, 2, 0.5};
    EXPECT_DOUBLE_EQ(f.weightedL2Distance(a, b, w, 3), 1 + 8 + 2);
    EXPECT_DOUBLE_EQ(f.weightedL2Distance(a, b, nullptr, 3), 1 + 4 + 4);
    EXPECT_DOUBLE_EQ(f.weightedL2Distance(a, b, w, 0), 0.0);
}

// {1,2,3} and {1,3,2} both have mean 2, a covariance sum of 1 and squared-deviation sums of 2
// each, so r = 1 / sqrt(2 x 2) = 0.5. A constant or empty list gives 1e8 instead of a division by
// zero deviation, and lists of different lengths fail the assertion.
TEST(LibraryTransforms, PearsonCorrelation)
{
    const struct {
        std::vector<double> x, y;
        double r;
    } cases[] = {
        {{1, 2, 3, 4}, {2, 4, 6, 8}, 1.0},
        {{1, 2, 3, 4}, {8, 6, 4, 2}, -1.0},
        {{1, 2, 3}, {1, 3, 2}, 0.5},
        {{3, 3, 3}, {1, 5, 2}, 1e8},  // a constant list
        {{}, {}, 1e8},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(helper.PearsonCorrelation(c.x, c.y), c.r, 1e-12) << c.x.size();
    EXPECT_DEATH(helper.PearsonCorrelation({1, 2}, {1}), "x.size\\(\\) == y.size\\(\\)");
}

// The deviation divides by n, not n - 1: the eight values have mean 5 and squared deviations
// summing to 32, so sqrt(32 / 8) = 2. One value, or none, gives 0.
TEST(LibraryTransforms, PopulationStandardDeviation)
{
    EXPECT_DOUBLE_EQ(helper.calculateSTD({2, 4, 4, 4, 5, 5, 7, 9}), 2.0);
    EXPECT_DOUBLE_EQ(helper.calculateSTD({3}), 0.0);
    EXPECT_DOUBLE_EQ(helper.calculateSTD({}), 0.0);
}

}  // namespace
