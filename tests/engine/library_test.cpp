/*
 * Tests stylusStrokeLibrary's sample numbering, library-wide and per-stroke statistics, the
 * standardised pose difference and the neutral values left when nothing can be measured, then
 * init, insertion and mean subtraction. Each test builds a library from fixture strokes and runs
 * prepare before it reads any statistics.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "helpers.h"

namespace {

// Prepares a library the way the engine does before using it.
void prepare(stylusStrokeLibrary& library)
{
    // Deriving comes first so that derived attributes such as velocity exist when the statistics
    // are taken; the pose difference follows them.
    library.deriveRelatedAttributes();
    library.calculateAttributeMeanStdVar(0);
    library.calculatePoseDiff();
}

// Mean 0, variance 1 and deviation 1 for every attribute are the values that leave a standardised
// value unchanged.
void expectNeutralStatistics(const stylusStrokeLibrary& library)
{
    for (int a = 0; a < kNumAttributes; ++a) {
        EXPECT_EQ(library._mean[a], 0.0) << attributeNames[a];
        EXPECT_EQ(library._variance[a], 1.0) << attributeNames[a];
        EXPECT_EQ(library._std[a], 1.0) << attributeNames[a];
    }
}

// The empty first stroke gets no running numbers, so id 0 is sample 0 of stroke 1 and the 3 + 2
// samples take ids 0 to 4; strokeSampleID2ID also writes the id to its third argument.
TEST(StylusStrokeLibrary, RunningSampleNumbers)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(new stylusStroke());  // passed over
    library.addStylusStroke(makeTimedStroke({0, 0.01, 0.02}));
    library.addStylusStroke(makeTimedStroke({0, 0.01}));
    library.deriveRelatedAttributes();
    ASSERT_EQ(library._totalNumSamples, 5);
    const std::pair<int, int> expected[] = {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}};
    for (int id = 0; id < 5; ++id) {
        int s = -1, j = -1, back = -1;
        library.id2StrokeSampleID(id, s, j);
        EXPECT_EQ(std::make_pair(s, j), expected[id]) << id;
        EXPECT_EQ(library.strokeSampleID2ID(s, j, back), id);
        EXPECT_EQ(back, id);
    }
}

// These are population statistics: pressure 0.2, 0.4, 0.6 gives variance (0.04 + 0 + 0.04) / 3,
// and rotation 10, 20, 30 gives 200/3. The empty stroke adds neither samples nor time intervals.
TEST(StylusStrokeLibrary, StatisticsOverAllSamples)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(makeStroke({{0.0, 0.1, 0.5, 0.2, 10, 0.1, 0.2},
                                        {0.01, 0.2, 0.5, 0.4, 20, 0.1, 0.2},
                                        {0.02, 0.3, 0.5, 0.6, 30, 0.1, 0.2}}));
    library.addStylusStroke(new stylusStroke());
    prepare(library);
    EXPECT_EQ(library._totalNumSamples, 3);
    EXPECT_NEAR(library._meanTimeInterval, 0.01, 1e-12);
    EXPECT_NEAR(library._mean[attr::Pressure], 0.4, 1e-12);
    EXPECT_NEAR(library._variance[attr::Pressure], 0.08 / 3, 1e-12);
    EXPECT_NEAR(library._std[attr::Pressure], 0.163299, 1e-6);
    // x rises 0.1 per 0.01 s, a velocity of 10; a mean of 20/3 means the three samples' velocities
    // add up to 20.
    EXPECT_NEAR(library._mean[attr::XVelocity], 20.0 / 3, 1e-9);
    // Constant tilt: zero deviation, no floor.
    EXPECT_LT(library._std[attr::XTilt], 1e-15);
    // Per-stroke statistics; the empty stroke gets 0, not 0/0.
    EXPECT_NEAR(library.stroke(0)->_mean[attr::Rotation], 20, 1e-12);
    EXPECT_NEAR(library.stroke(0)->_variance[attr::Rotation], 200.0 / 3, 1e-9);
    EXPECT_EQ(library.stroke(1)->_mean[attr::Pressure], 0.0);
    EXPECT_EQ(library.stroke(1)->_variance[attr::Pressure], 0.0);
}

// Tilt and rotation have zero deviation, so only pressure moves the pose difference and no term
// divides by zero.
TEST(StylusStrokeLibrary, PoseDifferenceIsStandardisedAndSkipsConstantTerms)
{
    stylusStrokeLibrary library(0);
    // Pressure steps 0.1, 0.2, 0.3; tilt and rotation constant.
    library.addStylusStroke(makeStroke({{0.0, 0.1, 0.5, 0.0, 40, 0.2, 0.1},
                                        {0.01, 0.2, 0.5, 0.1, 40, 0.2, 0.1},
                                        {0.02, 0.3, 0.5, 0.3, 40, 0.2, 0.1},
                                        {0.03, 0.4, 0.5, 0.6, 40, 0.2, 0.1}}));
    prepare(library);
    // PressureDiff per sample .1 .1 .2 .3: mean .175, std sqrt(.006875).
    const double sd = std::sqrt(0.006875);
    // Each value is the sample's distance from the mean in deviations: |0.1 - 0.175| = 0.075, |0.2
    // - 0.175| = 0.025, |0.3 - 0.175| = 0.125.
    const double expected[] = {0.075 / sd, 0.075 / sd, 0.025 / sd, 0.125 / sd};
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(library.stroke(0)->sample(i)->_input[attr::PoseDiff], expected[i], 1e-9) << i;
        EXPECT_EQ(library.stroke(0)->sample(i)->_result[attr::PoseDiff],
                  library.stroke(0)->sample(i)->_input[attr::PoseDiff]);
        sum += expected[i];
    }
    EXPECT_NEAR(library._mean[attr::PoseDiff], sum / 4, 1e-9);
    EXPECT_GT(library._std[attr::PoseDiff], 0.0);
}

// One sample has no time step, so the interval falls back to the default, and its pose-difference
// variance is 0 rather than the neutral 1.
TEST(StylusStrokeLibrary, OneSampleLibraryKeepsAUsableTimeStep)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(makeTimedStroke({0.5}));
    prepare(library);
    EXPECT_EQ(library._totalNumSamples, 1);
    EXPECT_EQ(library._meanTimeInterval, stylusStrokeLibrary::kDefaultTimeInterval);
    EXPECT_EQ(library.stroke(0)->sample(0)->_input[attr::PoseDiff], 0.0);
    EXPECT_EQ(library._mean[attr::PoseDiff], 0.0);
    EXPECT_EQ(library._variance[attr::PoseDiff], 0.0);
}

// Libraries with no samples keep the neutral statistics; three samples at one time give only zero
// intervals, which must not become a zero time step or a non-finite deviation.
TEST(StylusStrokeLibrary, LibrariesWithoutSamplesOrTimeStepsStayNeutral)
{
    stylusStrokeLibrary empty(0);
    prepare(empty);
    EXPECT_EQ(empty._totalNumSamples, 0);
    EXPECT_EQ(empty._meanTimeInterval, stylusStrokeLibrary::kDefaultTimeInterval);
    expectNeutralStatistics(empty);

    stylusStrokeLibrary emptyStrokes(0);
    emptyStrokes.addStylusStroke(new stylusStroke());
    emptyStrokes.addStylusStroke(new stylusStroke());
    prepare(emptyStrokes);
    EXPECT_EQ(emptyStrokes._totalNumSamples, 0);
    expectNeutralStatistics(emptyStrokes);

    stylusStrokeLibrary equalTimes(0);
    equalTimes.addStylusStroke(makeTimedStroke({0.2, 0.2, 0.2}));
    prepare(equalTimes);
    EXPECT_EQ(equalTimes._meanTimeInterval, stylusStrokeLibrary::kDefaultTimeInterval);
    for (int a = 0; a < kNumAttributes; ++a)
        EXPECT_TRUE(std::isfinite(equalTimes._std[a])) << attributeNames[a];
}

// List statistics read result values and touch only the listed attributes: XVelocity results 1, 2,
// 6 give mean 3 and variance (4 + 1 + 9) / 3, while the pressure results of 7 leave the pressure
// mean as prepare set it.
TEST(StylusStrokeLibrary, ListFormReadsResultValuesOfTheListedAttributesOnly)
{
    stylusStrokeLibrary library(1);
    library.addStylusStroke(makeTimedStroke({0, 0.01, 0.02}));
    prepare(library);
    const double pressureMean = library._mean[attr::Pressure];
    const double velocityMean = library._mean[attr::XVelocity];
    const double values[] = {1, 2, 6};
    for (int i = 0; i < 3; ++i) {
        library.stroke(0)->sample(i)->_result[attr::XVelocity] = values[i];
        library.stroke(0)->sample(i)->_result[attr::Pressure] = 7;
    }
    library.calculateAttributeMeanStdVar(std::vector<int>{attr::XVelocity, attr::YVelocity});
    EXPECT_DOUBLE_EQ(library._mean[attr::XVelocity], 3);
    EXPECT_DOUBLE_EQ(library._variance[attr::XVelocity], 14.0 / 3);
    EXPECT_DOUBLE_EQ(library._std[attr::XVelocity], std::sqrt(14.0 / 3));
    EXPECT_DOUBLE_EQ(library.stroke(0)->_mean[attr::XVelocity], 3);
    EXPECT_EQ(library._mean[attr::Pressure], pressureMean);
    EXPECT_NE(velocityMean, 3);
}

// init resets the kind, the statistics and the defaults and empties the header texts and label
// words, but keeps the strokes and the name.
TEST(StylusStrokeLibrary, InitResetsStatisticsButKeepsStrokesAndName)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(makeTimedStroke({0, 0.01, 0.02}));
    library._name = "words";
    library._cynElement.headerTexts = {"a", "b"};
    library._cynElement.labelWords = {"w"};
    prepare(library);
    library.init(3);
    EXPECT_EQ(library.numStrokes(), 1);
    EXPECT_EQ(library._name, "words");
    EXPECT_EQ(library._kind, 3);
    EXPECT_EQ(library._headerNumber, 5);
    EXPECT_EQ(library._totalNumSamples, 0);
    EXPECT_EQ(library._meanTimeInterval, 0.007);
    EXPECT_EQ(library._arcLengthStep, 0.003);
    EXPECT_EQ(library.numSampleAttributes(), 21);
    EXPECT_TRUE(library.getCynElement().headerTexts.empty());
    EXPECT_TRUE(library.getCynElement().labelWords.empty());
    expectNeutralStatistics(library);
}

// Positions count before the insertion: 0 puts b first, and 2, the stroke count at that point,
// appends c.
TEST(StylusStrokeLibrary, InsertPlacesTheStrokeBeforeThePosition)
{
    stylusStrokeLibrary library(0);
    stylusStroke* a = makeTimedStroke({0});
    stylusStroke* b = makeTimedStroke({0});
    stylusStroke* c = makeTimedStroke({0});
    library.addStylusStroke(a);
    library.insertStylusStroke(b, 0);
    library.insertStylusStroke(c, 2);
    EXPECT_EQ(library._strokes, (std::vector<stylusStroke*>{b, a, c}));
    library.clearStrokes();
    EXPECT_EQ(library.numStrokes(), 0);
}

// gBothList is global, so it is saved here and restored at the end. Pressure 0.6 minus the mean
// 0.4 gives 0.2, and adding the mean back restores 0.6; XVelocity, though listed, is untouched.
TEST(StylusStrokeLibrary, MeanSubtractionRoundTripsListedAttributesExceptVelocity)
{
    const std::vector<int> savedBoth = gBothList;
    gBothList = {attr::Pressure, attr::XVelocity};
    stylusStrokeLibrary library(0);
    library.addStylusStroke(makeStroke({{0.0, 0.1, 0.5, 0.2, 10, 0, 0},
                                        {0.01, 0.2, 0.5, 0.6, 20, 0, 0}}));
    prepare(library);
    stylusStrokeSample* s = library.stroke(0)->sample(1);
    const double velocity = s->_result[attr::XVelocity];
    library.subtractMeanFromAttribute();
    EXPECT_NEAR(s->_result[attr::Pressure], 0.2, 1e-12);
    EXPECT_EQ(s->_result[attr::XVelocity], velocity);
    library.addBackMeanToAttribute();
    EXPECT_NEAR(s->_result[attr::Pressure], 0.6, 1e-12);
    gBothList = savedBoth;
}

}  // namespace
