// Editing operations on whole libraries: copy, append, stroke removal,
// rotation statistics and repairs, unit conversion, resampling, trajectory
// perturbation, tilt style and moving strokes.
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine_fixtures.h"

namespace {

// Tests the editing operations of stylusStrokeLibrary by building small libraries, running one
// operation and checking the resulting sample values and console text. Strokes come from the local
// helpers strokeThrough and rotationStroke or from makeTimedStroke, and the helpers expectValues
// and inputValues read the results back. Most tests call deriveRelatedAttributes, and often
// calculateAttributeMeanStdVar, before the operation, because the operation reads the derived
// attributes and means. Tests that use std::rand reseed with the same seed after drawing their
// expected values, so the library sees the same sequence. Global settings are changed through
// scopedValue so that each case gets its old value back.
constexpr double kPi = 3.14159265358979323846;

// A stroke of constant pose whose samples lie at the given positions, 0.01 s apart.
stylusStroke* strokeThrough(const std::vector<std::pair<double, double>>& points,
                            double rotation = 40)
{
    // Each sample lists time, x, y, pressure, rotation, x tilt and y tilt in that order, so every
    // sample here has pressure 0.5, XTilt 0.1 and YTilt 0.2, and sample i lies at time 0.01*i.
    std::vector<recordedSample> samples;
    for (size_t i = 0; i < points.size(); ++i)
        samples.push_back({0.01 * i, points[i].first, points[i].second, 0.5, rotation, 0.1, 0.2});
    return makeStroke(samples);
}

// A stroke whose samples have the given rotations.
stylusStroke* rotationStroke(const std::vector<double>& rotations)
{
    // Pressure rises by 0.1 and XTilt by 0.05 per sample, which the unit-conversion and
    // calligraphic tests use in their expected numbers.
    std::vector<recordedSample> samples;
    for (size_t i = 0; i < rotations.size(); ++i)
        samples.push_back(
            {0.01 * i, 0.1 + 0.01 * i, 0.5, 0.3 + 0.1 * i, rotations[i], 0.05 * i, 0.2});
    return makeStroke(samples);
}

// With true the call yields the input values; the rotation-update test reads the same attribute
// with false to get the results instead.
std::vector<double> inputValues(const stylusStroke* st, int attribute)
{
    std::vector<double> values;
    st->getAttributeValues(values, attribute, true, 0, -1);
    return values;
}

void expectValues(const stylusStroke* st, int attribute, const std::vector<double>& expected,
                  bool resultToo = true)
{
    // Checking the count first keeps expected[i] in range; an ASSERT failure ends only this
    // helper, not the calling test.
    ASSERT_EQ(st->numSamples(), static_cast<int>(expected.size()));
    for (int i = 0; i < st->numSamples(); ++i) {
        EXPECT_NEAR(st->sample(i)->_input[attribute], expected[i], 1e-9)
            << attributeNames[attribute] << i;
        // Pass false for operations that change only the input values and must leave the results
        // as they were.
        if (resultToo) {
            EXPECT_NEAR(st->sample(i)->_result[attribute], expected[i], 1e-9)
                << attributeNames[attribute] << i;
        }
    }
}

TEST(LibraryEditing, CopyIsDeepAndNamelessWithoutOriginals)
{
    stylusStrokeLibrary source(3);
    source.addStylusStroke(makeTimedStroke({0, 0.01, 0.02}));
    source.addStylusStroke(makeTimedStroke({0, 0.02}));
    source._name = "English1";
    source._numOriginalStrokes = 2;
    source._cynElement.headerTexts = {"pre", "head"};
    source._cynElement.labelWords = {"a", "b"};
    source._enriched = true;
    source._numScales = 6;
    source.deriveRelatedAttributes();
    source.calculateAttributeMeanStdVar(0);

    // A copy keeps kind, totals, statistics, flags and header lists, but its name is empty and its
    // original-stroke count is zero.
    stylusStrokeLibrary copy(source);
    EXPECT_EQ(copy._name, "");
    EXPECT_EQ(copy._numOriginalStrokes, 0);
    EXPECT_EQ(copy._kind, 3);
    EXPECT_EQ(copy._totalNumSamples, 5);
    EXPECT_EQ(copy._meanTimeInterval, source._meanTimeInterval);
    EXPECT_TRUE(copy._enriched);
    EXPECT_EQ(copy._numScales, 6);
    EXPECT_EQ(copy._mean, source._mean);
    EXPECT_EQ(copy._std, source._std);
    EXPECT_EQ(copy._variance, source._variance);
    EXPECT_EQ(copy._cynElement.headerTexts, source._cynElement.headerTexts);
    EXPECT_EQ(copy._cynElement.labelWords, source._cynElement.labelWords);
    ASSERT_EQ(copy.numStrokes(), 2);
    for (int s = 0; s < 2; ++s) {
        EXPECT_NE(copy.stroke(s), source.stroke(s));
        EXPECT_NE(copy.stroke(s)->sample(0), source.stroke(s)->sample(0));
        EXPECT_EQ(inputValues(copy.stroke(s), attr::Time),
                  inputValues(source.stroke(s), attr::Time));
    }
    // The source's first sample must still be at x 0.1 afterwards, which shows that the copy owns
    // its own samples.
    copy.stroke(0)->sample(0)->setBoth(attr::XCoord, 0.9);
    EXPECT_EQ(source.stroke(0)->sample(0)->_input[attr::XCoord], 0.1);
}

TEST(LibraryEditing, AppendLibraryAddsCopiesHeadersAndSamples)
{
    stylusStrokeLibrary library(0), other(0);
    library.addStylusStroke(makeTimedStroke({0, 0.01, 0.02}));
    library.addStylusStroke(makeTimedStroke({0, 0.01}));
    library._cynElement.headerTexts = {"own"};
    other.addStylusStroke(makeTimedStroke({0, 0.01, 0.02}, 0.02));
    other._cynElement.headerTexts = {"pre", "head"};
    other._cynElement.labelWords = {"word"};
    library.deriveRelatedAttributes();
    other.deriveRelatedAttributes();

    // The total is 3 + 2 + 3 = 8. Headers and label words from the other library come after this
    // library's own, and the other library keeps its stroke.
    library.appendLibrary(&other);
    EXPECT_EQ(library._totalNumSamples, 8);
    ASSERT_EQ(library.numStrokes(), 3);
    EXPECT_NE(library.stroke(2), other.stroke(0));
    // The other stroke's x step is 0.02, so sample 2 lies at 0.1 + 2 * 0.02 = 0.14.
    EXPECT_DOUBLE_EQ(library.stroke(2)->sample(2)->_input[attr::XCoord], 0.14);
    EXPECT_EQ(library._cynElement.headerTexts, (std::vector<sharedText>{"own", "pre", "head"}));
    EXPECT_EQ(library._cynElement.labelWords, std::vector<sharedText>{"word"});
    EXPECT_EQ(other.numStrokes(), 1);
}

TEST(LibraryEditing, AppendLibraryToItselfDoublesItOnce)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(makeTimedStroke({0, 0.01, 0.02}));
    library.addStylusStroke(makeTimedStroke({0, 0.01}));
    library._cynElement.headerTexts = {"pre", "head"};
    library._cynElement.labelWords = {"w"};
    library.deriveRelatedAttributes();

    // Only the two strokes present before the call are copied: 4 strokes and 10 samples, not an
    // endless loop over the newly added ones.
    library.appendLibrary(&library);
    EXPECT_EQ(library._totalNumSamples, 10);
    ASSERT_EQ(library.numStrokes(), 4);
    EXPECT_EQ(library.stroke(2)->numSamples(), 3);
    EXPECT_EQ(library.stroke(3)->numSamples(), 2);
    EXPECT_EQ(library._cynElement.headerTexts,
              (std::vector<sharedText>{"pre", "head", "pre", "head"}));
    EXPECT_EQ(library._cynElement.labelWords, (std::vector<sharedText>{"w", "w"}));
}

TEST(LibraryEditing, AppendLibraryRefusesOtherSampleAttributes)
{
    stylusStrokeLibrary library(0), other(0);
    other.addStylusStroke(makeTimedStroke({0, 0.01}));
    // A different number of sample attributes makes the append stop with a message, and the
    // library stays empty.
    other._numSampleAttributes = 20;
    const std::string err = stderrOf([&] { library.appendLibrary(&other); });
    EXPECT_NE(err.find("nothing appended"), std::string::npos) << err;
    EXPECT_EQ(library.numStrokes(), 0);
}

TEST(LibraryEditing, DeleteStrokeHandsTheStrokeBack)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(makeTimedStroke({0, 0.01}));
    library.addStylusStroke(makeTimedStroke({0, 0.01, 0.02}));
    library.deriveRelatedAttributes();
    // deleteStroke removes the pointer without freeing it, so unique_ptr takes ownership. The
    // second call returns false because the stroke is no longer listed.
    std::unique_ptr<stylusStroke> taken(library.stroke(0));
    EXPECT_TRUE(library.deleteStroke(taken.get()));
    EXPECT_FALSE(library.deleteStroke(taken.get()));
    ASSERT_EQ(library.numStrokes(), 1);
    EXPECT_EQ(library.stroke(0)->numSamples(), 3);
    EXPECT_EQ(library._totalNumSamples, 5);
    EXPECT_EQ(taken->numSamples(), 2);  // still whole: the caller owns it now
}

TEST(LibraryEditing, RotationStatistics)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(rotationStroke({10, 20}));
    library.addStylusStroke(rotationStroke({60}));
    library.deriveRelatedAttributes();
    // Statistics are taken over all samples, not over stroke means. For samples 10, 20 and 60 the
    // mean is 30 and the variance is (400 + 100 + 900) / 3 = 1400 / 3. Stroke 0 gets mean 15 and
    // variance 25.
    library.calculateRotationMeanStdVar();
    EXPECT_NEAR(library._mean[attr::Rotation], 30, 1e-12);
    EXPECT_NEAR(library._variance[attr::Rotation], 1400.0 / 3, 1e-9);
    EXPECT_NEAR(library._std[attr::Rotation], std::sqrt(1400.0 / 3), 1e-9);
    EXPECT_NEAR(library.stroke(0)->_mean[attr::Rotation], 15, 1e-12);
    EXPECT_NEAR(library.stroke(0)->_variance[attr::Rotation], 25, 1e-12);
    EXPECT_EQ(library._mean[attr::Pressure], 0.0);  // other attributes untouched

    // With no samples the mean stays 0 and the deviation is 1, so a later division by it is
    // defined.
    stylusStrokeLibrary empty(0);
    empty.deriveRelatedAttributes();
    empty.calculateRotationMeanStdVar();
    EXPECT_EQ(empty._mean[attr::Rotation], 0.0);
    EXPECT_EQ(empty._std[attr::Rotation], 1.0);
}

TEST(LibraryEditing, UpdateSynthesizedRotationAngleReadsTheNamedSources)
{
    stylusStrokeLibrary examples(0);
    examples.addStylusStroke(rotationStroke({10, 20}));
    examples.addStylusStroke(rotationStroke({30, 40, 50}));
    stylusStrokeLibrary query(0);
    query.addStylusStroke(rotationStroke({1, 2, 3, 4, 5}));
    // Each pair names an example stroke and a sample in it. (1,2) gives 50 and (0,1) gives 20.
    // (-1,-1), stroke 2 (which does not exist) and sample 2 of the two-sample stroke 0 name
    // nothing.
    const std::pair<int, int> sources[] = {{1, 2}, {-1, -1}, {2, 0}, {0, 2}, {0, 1}};
    for (int j = 0; j < 5; ++j)
        query.stroke(0)->sample(j)->_source = sources[j];

    query.updateSynthesizedRotationAngle(&examples);
    std::vector<double> results;
    query.stroke(0)->getAttributeValues(results, attr::Rotation, false, 0, -1);
    // Sources that name no example sample leave the value as it was.
    EXPECT_EQ(results, (std::vector<double>{50, 2, 3, 4, 20}));
    EXPECT_EQ(inputValues(query.stroke(0), attr::Rotation), (std::vector<double>{1, 2, 3, 4, 5}));
}

TEST(LibraryEditing, AverageTransitionErrorPerSample)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(makeTimedStroke({0, 0.01, 0.02}));
    library.addStylusStroke(makeTimedStroke({0}));
    library.stroke(0)->_transitionError = 3;
    library.stroke(1)->_transitionError = 5;
    library.deriveRelatedAttributes();
    // The error is averaged per sample, not per stroke: (3 + 5) / (3 + 1) = 2.
    EXPECT_DOUBLE_EQ(library.calculateAverageTransitionError(), 2.0);

    stylusStrokeLibrary empty(0);
    // With no samples the result is 0 rather than a division by zero.
    EXPECT_EQ(empty.calculateAverageTransitionError(), 0.0);
}

TEST(LibraryEditing, DeleteRepeatedSamplesRetimesEveryStrokeWithSamples)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(strokeThrough({{0.1, 0.5}, {0.1, 0.5}, {0.2, 0.5}, {0.3, 0.5}}));
    library.addStylusStroke(new stylusStroke());
    library.deriveRelatedAttributes();  // mean step 0.01
    // The second sample repeats (0.1, 0.5) and is removed. The remaining times 0, 0.02 and 0.03
    // are rewritten at the mean step: 0, 0.01, 0.02. The empty stroke is skipped.
    const std::string out = stdoutOf([&] { library.deleteRepeatedSamples(); });
    EXPECT_EQ(out, "\nDelete samples that are located at the same location as the previous ones\n");
    expectValues(library.stroke(0), attr::Time, {0, 0.01, 0.02});
    expectValues(library.stroke(0), attr::XCoord, {0.1, 0.2, 0.3});
    EXPECT_EQ(library.stroke(1)->numSamples(), 0);
}

TEST(LibraryEditing, RotationRangeAndHalfTurn)
{
    // normalizeAngleToRange adds or subtracts 360 at most once: -30 goes to 330, 360 to 0, but 800
    // only to 440. shiftRotation adds 180 and takes off 360 once when the sum is above 360, so 200
    // goes to 20 while 180 stays at 360.
    const struct {
        double rotation, normalized, shifted;
    } cases[] = {
        {-30, 330, 150},       {400, 40, 220}, {800, 440, 620}, {360, 0, 180},   {0, 0, 180},
        {359.5, 359.5, 179.5}, {90, 90, 270},  {200, 200, 20},  {180, 180, 360},
    };
    for (const auto& c : cases) {
        stylusStrokeLibrary normalized(0), shifted(0);
        normalized.addStylusStroke(rotationStroke({c.rotation}));
        shifted.addStylusStroke(rotationStroke({c.rotation}));
        normalized.normalizeAngleToRange();
        shifted.shiftRotation();
        SCOPED_TRACE(c.rotation);
        expectValues(normalized.stroke(0), attr::Rotation, {c.normalized});
        expectValues(shifted.stroke(0), attr::Rotation, {c.shifted});
    }
}

TEST(LibraryEditing, CorrectAngleSingularityWithinAStroke)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(rotationStroke({350, 355, 5, 10, 352}));
    // Each high angle drops by 360, giving a new stroke mean of (-10 - 5 + 5 + 10 - 8) / 5 = -1.6.
    // The report line is printed once per corrected sample.
    const std::string out = stdoutOf([&] { library.correctAngleSingularity(); });
    // Mean 214.4: three angles lie more than 100 above it, two below, so the
    // high ones come down.
    EXPECT_EQ(out,
              "!!!!angle singularity detected at stroke 0\n"
              "mean, max, min : 214.4 355 5 : \n"
              "count1, count2 : 3 2\ncorrected Angle : -10\n"
              "count1, count2 : 3 2\ncorrected Angle : -5\n"
              "count1, count2 : 3 2\ncorrected Angle : -8\n");
    expectValues(library.stroke(0), attr::Rotation, {-10, -5, 5, 10, -8});
    EXPECT_NEAR(library.stroke(0)->_mean[attr::Rotation], -1.6, 1e-12);

    // Five low angles against three high ones: the low ones go up.
    stylusStrokeLibrary up(0);
    // The mean is (3 * 350 + 5 * 10) / 8 = 137.5. The five low angles gain 360, so the new mean is
    // (3 * 350 + 5 * 370) / 8 = 362.5.
    up.addStylusStroke(rotationStroke({350, 10, 10, 350, 10, 10, 350, 10}));
    stdoutOf([&] { up.correctAngleSingularity(); });
    expectValues(up.stroke(0), attr::Rotation, {350, 370, 370, 350, 370, 370, 350, 370});
    EXPECT_NEAR(up.stroke(0)->_mean[attr::Rotation], 362.5, 1e-12);
}

TEST(LibraryEditing, CorrectAngleSingularityBetweenStrokes)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(rotationStroke({10, 10}));
    library.addStylusStroke(rotationStroke({350, 350}));
    library.addStylusStroke(new stylusStroke());  // no angles, no mean
    library.addStylusStroke(rotationStroke({340, 340}));
    // Here the stroke means are compared: (10 + 350 + 340) / 3 = 233.333. Two lie above and one
    // below, so strokes 1 and 3 lose 360 and their indices are printed. The empty stroke has no
    // mean and is left out of the count.
    const std::string out = stdoutOf([&] { library.correctAngleSingularity(); });
    EXPECT_EQ(out,
              "!!!!angle mean singularity detected \n"
              "mean, max, min : 233.333 350 10 : \n"
              "irregular larger than mean count : 2\n"
              "irregular smaller than mean count : 1\n"
              "angles corrected down\n"
              "1 3 \n");
    expectValues(library.stroke(0), attr::Rotation, {10, 10});
    expectValues(library.stroke(1), attr::Rotation, {-10, -10});
    expectValues(library.stroke(3), attr::Rotation, {-20, -20});
    // Only sample values move; the stroke means are not recomputed after the correction.
    EXPECT_EQ(library.stroke(1)->_mean[attr::Rotation], 350);  // means stay as computed
}

TEST(LibraryEditing, RotationUnitConversionRoundTrip)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(rotationStroke({30, 60, 90}));
    library.deriveRelatedAttributes();
    library.calculateAttributeMeanStdVar(0);

    // Each angle becomes (angle - 30) / 10, so 30, 60 and 90 map to 0, 1 and 2. PoseDiff is then
    // derived again from the new values.
    library.omegaAngle2Unit(30, 10);
    expectValues(library.stroke(0), attr::Rotation, {0, 1, 2});
    // Pose difference over pressure (0.1), tilts (0.05, 0) and the new unit (1).
    const double step = std::sqrt(0.01 + 0.0025 + 1);
    EXPECT_NEAR(library.stroke(0)->sample(1)->_input[attr::PoseDiff], step, 1e-12);
    EXPECT_NEAR(library.stroke(0)->sample(2)->_result[attr::PoseDiff], step, 1e-12);

    // Going back multiplies by 10 and adds 30. The library statistics are recomputed: mean 60 and
    // variance (900 + 0 + 900) / 3 = 600.
    library.omegaUnit2Angle(30, 10);
    expectValues(library.stroke(0), attr::Rotation, {30, 60, 90});
    EXPECT_NEAR(library._mean[attr::Rotation], 60, 1e-12);
    EXPECT_NEAR(library._variance[attr::Rotation], 600, 1e-9);
}

TEST(LibraryEditing, RotationUnitConversionThatDoesNothing)
{
    const struct {
        double offset, scale;
        double rotation;  // of every sample
        bool reported;
    } cases[] = {
        {0, 0, 30, false},  // no conversion asked for
        {5, 0, 30, true},   // division by a zero scale
        {1, 2, 0, false},   // rotation mean and deviation both unset
    };
    // Offset and scale 0 and 0 mean no conversion. A zero scale with a nonzero offset is refused
    // with a message. Constant rotation 0 gives zero mean and zero deviation, and the library is
    // left alone without a message.
    for (const auto& c : cases) {
        stylusStrokeLibrary library(0);
        library.addStylusStroke(rotationStroke({c.rotation, c.rotation}));
        library.deriveRelatedAttributes();
        library.calculateAttributeMeanStdVar(0);
        const std::string err = stderrOf([&] { library.omegaAngle2Unit(c.offset, c.scale); });
        SCOPED_TRACE(c.offset);
        expectValues(library.stroke(0), attr::Rotation, {c.rotation, c.rotation});
        EXPECT_EQ(err.empty(), !c.reported) << err;
    }
}

TEST(LibraryEditing, ResamplingEveryStroke)
{
    // 6 samples 0.01 s and 0.002 apart: length 0.01, duration 0.05.
    const struct {
        int type;
        int samples;
    } cases[] = {{1, 4}, {0, 8}, {2, 6}};
    // gResampleType chooses the method. Type 0 gives the same 8 samples as
    // resampleInputForUniformTimestep below. scopedValue restores the global after each case.
    for (const auto& c : cases) {
        stylusStrokeLibrary library(0);
        library.addStylusStroke(makeTimedStroke({0, 0.01, 0.02, 0.03, 0.04, 0.05}, 0.002));
        library.deriveRelatedAttributes();
        scopedValue<int> type(gResampleType, c.type);
        const std::string out = stdoutOf([&] { library.resampleInput(); });
        EXPECT_EQ(out, "\nResample the library stroke\n");
        EXPECT_EQ(library.stroke(0)->numSamples(), c.samples) << c.type;
    }

    stylusStrokeLibrary library(0);
    library.addStylusStroke(makeTimedStroke({0, 0.01, 0.02, 0.03, 0.04, 0.05}, 0.002));
    EXPECT_EQ(stdoutOf([&] { library.resampleInputForUniformTimestep(); }),
              "\nresampleInputForUniformTimestep\n");
    EXPECT_EQ(library.stroke(0)->numSamples(), 8);
}

TEST(LibraryEditing, ArcLengthResamplingRecountsTheSamples)
{
    // Lengths 0.01 and 0.0205: 3 and 6 steps of 0.003 plus their ends, or 1
    // and 2 steps of 0.01.
    const struct {
        double step;
        int total;
    } cases[] = {{0.0, 4 + 7}, {-1.0, 4 + 7}, {0.01, 2 + 3}};
    // A step of zero or below falls back to the same spacing as 0.003. A partial last step is
    // dropped: 0.01 / 0.003 = 3.33 gives 3 steps. The empty stroke adds nothing.
    for (const auto& c : cases) {
        stylusStrokeLibrary library(0);
        library.addStylusStroke(makeTimedStroke({0, 0.01, 0.02, 0.03, 0.04, 0.05}, 0.002));
        library.addStylusStroke(strokeThrough({{0.1, 0.5}, {0.11, 0.5}, {0.1205, 0.5}}));
        library.addStylusStroke(new stylusStroke());
        library.deriveRelatedAttributes();
        const std::string out =
            stdoutOf([&] { library.resampleInputForUniformArcLength(c.step, true); });
        EXPECT_EQ(out, "\nresampleInputForUniformArcLength\n");
        EXPECT_EQ(library._totalNumSamples, c.total) << c.step;
    }
}

TEST(LibraryEditing, SineDisplacesAcrossThePathWithOnePhasePerStroke)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(strokeThrough({{0.1, 0.1}, {0.2, 0.2}}));  // too short, still draws
    library.addStylusStroke(strokeThrough({{0.1, 0.5}, {0.2, 0.52}, {0.3, 0.6}}));
    // The first draw after seeding goes to stroke 0 and the second to stroke 1, so the phase is
    // one per stroke. Stroke 0 has no interior sample to move, yet still uses up its draw.
    std::srand(7);
    std::rand();
    const double phase = 2 * kPi * std::rand() / RAND_MAX;
    std::srand(7);
    library.addSineToTrajectory(0.5, 2, false);

    // The middle sample (index 1) moves by sin(1 / 2 + phase) * 0.5. The direction is across the
    // chord between its neighbours, (0.5 - 0.6, 0.3 - 0.1), and is not normalised. End samples
    // stay put.
    const double s = std::sin(1 / 2.0 + phase) * 0.5;
    const double x1 = 0.2 + (0.5 - 0.6) * s, y1 = 0.52 + (0.3 - 0.1) * s;
    const stylusStroke* st = library.stroke(1);
    expectValues(st, attr::XCoord, {0.1, x1, 0.3});
    expectValues(st, attr::YCoord, {0.5, y1, 0.6});
    expectValues(library.stroke(0), attr::XCoord, {0.1, 0.2});
    // Derived again from the new path.
    EXPECT_NEAR(st->sample(1)->_input[attr::XVelocity], (x1 - 0.1) / 0.01, 1e-9);

    // A zero second argument is reported and nothing moves.
    const std::string err = stderrOf([&] { library.addSineToTrajectory(0.5, 0, false); });
    EXPECT_FALSE(err.empty());
    expectValues(st, attr::XCoord, {0.1, x1, 0.3});
}

TEST(LibraryEditing, RandomNoiseDrawsXThenY)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(strokeThrough({{0.1, 0.5}, {0.2, 0.52}, {0.3, 0.6}}));
    std::srand(11);
    // Each sample takes x and then y from rand, mapped into [-0.5, 0.5], and scales them by the
    // across-chord vector and the 0.4 factor. The true flag limits the change to input values.
    const double dx = static_cast<double>(std::rand()) / RAND_MAX - 0.5;
    const double dy = static_cast<double>(std::rand()) / RAND_MAX - 0.5;
    std::srand(11);
    library.addRandomNoiseToTrajectory(0.4, true);

    const stylusStroke* st = library.stroke(0);
    expectValues(st, attr::XCoord, {0.1, 0.2 + dx * (0.5 - 0.6) * 0.4, 0.3}, false);
    expectValues(st, attr::YCoord, {0.5, 0.52 + dy * (0.3 - 0.1) * 0.4, 0.6}, false);
    EXPECT_EQ(st->sample(1)->_result[attr::XCoord], 0.2);  // input only
}

TEST(LibraryEditing, CalligraphicStyleSpreadsTiltAboutTheStrokeMean)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(rotationStroke({10, 20, 30}));  // XTilt 0, 0.05, 0.1; YTilt 0.2
    library.deriveRelatedAttributes();
    library.calculateAttributeMeanStdVar(0);
    // Each tilt becomes 2 * (value - stroke mean): XTilt with mean 0.05 gives -0.1, 0, 0.1, and
    // the constant YTilt 0.2 collapses to 0.
    library.makeCalligraphicStyle(2);
    expectValues(library.stroke(0), attr::XTilt, {-0.1, 0, 0.1});
    expectValues(library.stroke(0), attr::YTilt, {0, 0, 0});
}

TEST(LibraryEditing, RotateAndResizeAboutTheStrokeMean)
{
    auto library = [] {
        auto lib = std::make_unique<stylusStrokeLibrary>(0);
        lib->addStylusStroke(strokeThrough({{0.1, 0.5}, {0.3, 0.5}}));
        lib->deriveRelatedAttributes();
        lib->calculateAttributeMeanStdVar(0);  // centre (0.2, 0.5)
        return lib;
    };
    auto turned = library();
    // A quarter turn about (0.2, 0.5) takes (0.1, 0.5) to (0.2, 0.4) and (0.3, 0.5) to (0.2, 0.6).
    // Velocities are derived again: 0.2 / 0.01 = 20.
    turned->rotateEveryStroke(kPi / 2, false);
    expectValues(turned->stroke(0), attr::XCoord, {0.2, 0.2});
    expectValues(turned->stroke(0), attr::YCoord, {0.4, 0.6});
    EXPECT_NEAR(turned->stroke(0)->sample(1)->_input[attr::YVelocity], 20, 1e-9);

    auto resized = library();
    // Doubling about x = 0.2 gives 0.0 and 0.4. With true only the input changes, so the result
    // keeps 0.1.
    resized->resizeEveryStroke(2, true);
    expectValues(resized->stroke(0), attr::XCoord, {0.0, 0.4}, false);
    EXPECT_EQ(resized->stroke(0)->sample(0)->_result[attr::XCoord], 0.1);
}

TEST(LibraryEditing, CleanQueryUnknownAttributesKeepsThePoseOfBothSynthesisTypes)
{
    for (int type : {0, 1}) {
        // Under both synthesis types, pressure and rotation must survive in both the input and the
        // result values.
        scopedValue<int> synthesisType(intParaValues[ipara::synthesisType], type);
        stylusStrokeLibrary library(0);
        library.addStylusStroke(rotationStroke({10, 20}));
        library.cleanQueryUnknownAttributes();
        expectValues(library.stroke(0), attr::Pressure, {0.3, 0.4});
        expectValues(library.stroke(0), attr::Rotation, {10, 20});
    }
}

TEST(LibraryEditing, MoveCenterOfSetOfStrokes)
{
    auto library = [] {
        auto lib = std::make_unique<stylusStrokeLibrary>(0);
        lib->addStylusStroke(strokeThrough({{0.0, 0.0}, {0.2, 0.0}}));
        lib->addStylusStroke(strokeThrough({{1.0, 1.0}}));
        lib->addStylusStroke(new stylusStroke());
        return lib;
    };
    auto both = library();
    // The centre is the mean of all listed samples: ((0 + 0.2 + 1) / 3, (0 + 0 + 1) / 3) = (0.4,
    // 0.333). Every listed stroke then shifts by (0.1, 0.1667) to reach (0.5, 0.5).
    const std::string out = stdoutOf([&] { both->moveCenterOfSetOfStrokes({0, 1}, 0.5, 0.5); });
    EXPECT_EQ(out, "0.4 0.333333\n");
    expectValues(both->stroke(0), attr::XCoord, {0.1, 0.3});
    expectValues(both->stroke(1), attr::YCoord, {1.0 + 0.5 - 1.0 / 3});

    // Listed twice: counts twice, moves twice.
    auto twice = library();
    // Listing stroke 0 twice counts its samples twice, so the centre is (0.1, 0). The shift of
    // (0.1, 0.1) is also applied twice.
    stdoutOf([&] { twice->moveCenterOfSetOfStrokes({0, 0}, 0.2, 0.1); });
    expectValues(twice->stroke(0), attr::XCoord, {0.2, 0.4});
    expectValues(twice->stroke(0), attr::YCoord, {0.2, 0.2});

    auto bad = library();
    // Stroke 3 does not exist, so the error is reported and even the valid stroke 0 stays where it
    // was.
    const std::string err = stderrOf([&] { bad->moveCenterOfSetOfStrokes({0, 3}, 0.5, 0.5); });
    EXPECT_FALSE(err.empty());
    expectValues(bad->stroke(0), attr::XCoord, {0.0, 0.2});

    auto empty = library();
    // A set with no samples has no centre: nothing is printed and nothing moves.
    EXPECT_EQ(stdoutOf([&] { empty->moveCenterOfSetOfStrokes({2}, 0.5, 0.5); }), "");
}

}  // namespace
