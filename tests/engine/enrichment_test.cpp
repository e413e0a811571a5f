// Library enrichment: scaled copies in their own cells, arc-length
// resampling and the removal of tiny strokes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileLoader.h"
#include "engine_fixtures.h"
#include "helpers.h"

namespace {

// A straight horizontal stroke from x0 to x1 at height y, `n` samples evenly
// spaced in position and 0.01 s apart, with a pose that changes along it.
stylusStroke* straightStroke(double x0, double x1, double y, int n)
{
    std::vector<recordedSample> samples;
    for (int i = 0; i < n; ++i) {
        const double f = static_cast<double>(i) / (n - 1);
        samples.push_back({0.01 * i, x0 + (x1 - x0) * f, y, 0.2 + 0.5 * f, 30 + 20 * f, 0.1 * f, -0.1 * f});
    }
    return makeStroke(samples);
}

// Enriches quietly and returns what it printed.
std::string enrich(stylusStrokeLibrary& library)
{
    ::testing::internal::CaptureStdout();
    library.enrichLibrary();
    return ::testing::internal::GetCapturedStdout();
}

TEST(Enrichment, StraightStrokeGetsSixCopiesInTheirCells)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(straightStroke(0.2, 0.3, 0.5, 21));
    library._numOriginalStrokes = 1;

    EXPECT_EQ(enrich(library), "The library size after enriching : 7\n");
    ASSERT_EQ(library.numStrokes(), 7);
    EXPECT_TRUE(library._enriched);
    EXPECT_EQ(library._numScales, 6);
    EXPECT_EQ(library._numRotations, 0);
    EXPECT_EQ(library._numOriginalStrokes, 1);
    // The stroke as read is untouched.
    EXPECT_EQ(library.stroke(0)->numSamples(), 21);
    EXPECT_DOUBLE_EQ(library.stroke(0)->sample(0)->_input[attr::XCoord], 0.2);

    // Copies in k order -3, -2, -1, 1, 2, 3: first and last x, and y.
    const struct {
        double firstX, lastX, y;
    } cells[] = {{1.2225, 1.2775, 1.5}, {0.215, 0.285, 1.5}, {-0.7925, -0.7075, 1.5},
                 {-0.8075, -0.6925, 2.5}, {0.185, 0.315, 2.5}, {1.1775, 1.3225, 2.5}};
    for (int c = 0; c < 6; ++c) {
        const stylusStroke* copy = library.stroke(c + 1);
        SCOPED_TRACE(c);
        EXPECT_NEAR(copy->sample(0)->_input[attr::XCoord], cells[c].firstX, 1e-12);
        EXPECT_NEAR(copy->lastSample()->_input[attr::XCoord], cells[c].lastX, 1e-12);
        for (const stylusStrokeSample* s : copy->_strokeSamples) {
            EXPECT_NEAR(s->_input[attr::YCoord], cells[c].y, 1e-12);
            EXPECT_EQ(s->_input, s->_result);
        }
    }

    // The k = 3 copy, length 0.145, has 48 steps of 0.003 and its old end.
    const stylusStroke* big = library.stroke(6);
    ASSERT_EQ(big->numSamples(), 49);
    for (int i = 0; i < 49; ++i) {
        EXPECT_NEAR(big->sample(i)->_input[attr::Time], 0.007 * i, 1e-12) << i;
        EXPECT_NEAR(big->sample(i)->_input[attr::Arclength], 0.003 * i, 1e-12) << i;
    }
    for (int i = 0; i < 48; ++i)
        EXPECT_NEAR(big->sample(i)->_input[attr::XCoord], 1.1775 + 0.003 * i, 1e-12) << i;
    // Pose is interpolated along the path: pressure grows linearly with x.
    EXPECT_NEAR(big->sample(24)->_input[attr::Pressure], 0.2 + 0.5 * (0.072 / 0.145), 1e-9);
}

TEST(Enrichment, StrokeWithAFarOffSampleIsNotResampledWithoutBound)
{
    // One sample 1000 canvas widths away: resampled at 0.003 its copies
    // would take hundreds of thousands of samples each.
    stylusStrokeLibrary library(0);
    library.addStylusStroke(
        makeStroke({{0, 0.1, 0.5, 0.3, 10, 0, 0}, {0.01, 1000, 0.5, 0.3, 10, 0, 0},
                    {0.02, 0.12, 0.5, 0.3, 10, 0, 0}, {0.03, 0.13, 0.5, 0.3, 10, 0, 0}}));
    library.addStylusStroke(straightStroke(0.2, 0.3, 0.5, 21));
    library._numOriginalStrokes = 2;
    const std::string err = stderrOf([&] { EXPECT_EQ(enrich(library), "The library size after enriching : 14\n"); });
    // Said once for its six copies.
    EXPECT_EQ(err.rfind("Cannot resample 6 enriched copies of a stroke at a step of 0.003: ", 0), 0u) << err;
    EXPECT_NE(err.find("the first, of 4 samples and length "), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    // The far-off stroke's copies are left as they are; the other stroke's
    // copies are resampled as usual.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(library.stroke(2 + 2 * k)->numSamples(), 4) << k;
        EXPECT_GT(library.stroke(3 + 2 * k)->numSamples(), 10) << k;
    }

    // A stroke just under the limit is resampled.
    std::unique_ptr<stylusStroke> longest(straightStroke(0, 3.0, 0.5, 2));
    longest->deriveRelatedAttributes();
    EXPECT_EQ(longest->resampleInputForUniformArcLength(0.003, true, true), 1001);
}

// Strokes of two samples from one corner of the widest range a position may
// take to the other: no enriched copy of them can be resampled.
stylusStroke* cornerJump()
{
    return makeStroke({{0, -10, -10, 0.5, 0, 0.1, 0.2}, {0.007, 10, 10, 0.5, 0, 0.1, 0.2}});
}

TEST(Enrichment, EachKindOfStrokeNotResampledIsSaidOnceWithItsCount)
{
    stylusStrokeLibrary library(0);
    for (int s = 0; s < 50; ++s)
        library.addStylusStroke(cornerJump());
    library.addStylusStroke(straightStroke(0.2, 0.3, 0.5, 21));
    library._numOriginalStrokes = 51;
    std::string out;
    const std::string err = stderrOf([&] { out = enrich(library); });
    EXPECT_EQ(out, "The library size after enriching : 7\n");
    EXPECT_EQ(err,
              "Cannot resample 300 enriched copies of 50 strokes at a step of 0.003: each would take more "
              "samples than 64 per sample and 1024 at least; the first, of 2 samples and length 15.5563, "
              "would take 5186 samples, more than 1024; they are left as they are\n");

    // Resampling the strokes of a library: one line for each reason, with
    // the number of strokes it left as they were.
    stylusStrokeLibrary strokes(0);
    for (int s = 0; s < 3; ++s)
        strokes.addStylusStroke(cornerJump());
    strokes.addStylusStroke(straightStroke(0.2, 0.3, 0.5, 21));
    for (int s = 0; s < 2; ++s)
        strokes.addStylusStroke(straightStroke(0.2, 0.3, 0.5, 3));
    strokes.deriveRelatedAttributes();
    for (int s = 4; s < 6; ++s)
        strokes.stroke(s)->lastSample()->_input[attr::Arclength] = std::nan("");
    const std::string lines =
        stderrOf([&] { stdoutOf([&] { strokes.resampleInputForUniformArcLength(0.003, true); }); });
    EXPECT_EQ(lines,
              "Cannot resample 2 strokes at a step of 0.003, their lengths giving no usable number of steps "
              "(the first: length nan); they are left as they are\n"
              "Cannot resample 3 strokes at a step of 0.003: each would take more samples than 64 per "
              "sample and 1024 at least; the first, of 2 samples and length 28.2843, would take 9429 "
              "samples, more than 1024; they are left as they are\n");
    EXPECT_EQ(strokes.stroke(0)->numSamples(), 2);
    EXPECT_EQ(strokes.stroke(4)->numSamples(), 3);
}

TEST(Enrichment, ShortStrokesLoseTheCopiesThatSpanLessThanTwoSteps)
{
    // Length 0.005 keeps only the 1.3 and 1.45 copies; 0.01 loses the 0.55 one.
    const struct {
        double length;
        int expectedStrokes;
    } cases[] = {{0.005, 3}, {0.01, 6}, {0.02, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        stylusStrokeLibrary library(0);
        library.addStylusStroke(straightStroke(0.4, 0.4 + c.length, 0.3, 11));
        enrich(library);
        EXPECT_EQ(library.numStrokes(), c.expectedStrokes);
        for (int s = 1; s < library.numStrokes(); ++s)
            EXPECT_GE(library.stroke(s)->numSamples(), 3);
    }
}

TEST(Enrichment, TinyAndEmptyStrokesAreDroppedWithTheirCopies)
{
    stylusStrokeLibrary library(0);
    library.addStylusStroke(new stylusStroke());                        // no samples
    library.addStylusStroke(straightStroke(0.1, 0.102, 0.1, 2));        // two samples, short
    library.addStylusStroke(straightStroke(0.5, 0.6, 0.5, 11));         // kept
    library._cynElement.headerTexts = {"h0", "h1"};  // fewer entries than strokes
    library._numOriginalStrokes = 3;

    EXPECT_EQ(enrich(library), "The library size after enriching : 7\n");
    EXPECT_DOUBLE_EQ(library.stroke(0)->sample(0)->_input[attr::XCoord], 0.5);
    EXPECT_EQ(library._numOriginalStrokes, 3);
    // Copy c of stroke s appends entry s as it stands by then (the list
    // grows as it goes); the empty word list stays empty.
    std::vector<sharedText> expected = {"h0", "h1"};
    for (int k = 0; k < 6; ++k)
        expected.insert(expected.end(), {"h0", "h1", "h0"});
    EXPECT_EQ(library._cynElement.headerTexts, expected);
    EXPECT_TRUE(library._cynElement.labelWords.empty());
}

TEST(Enrichment, DeleteTinyStrokesKeepsTheOrderOfTheOthers)
{
    stylusStrokeLibrary library(0);
    for (int n : {3, 1, 4, 0, 2, 5})
        library.addStylusStroke(n == 0 ? new stylusStroke() : straightStroke(0.1, 0.1 + 0.01 * n, 0.2, n + (n == 1)));
    // Sample counts now 3, 2, 4, 0, 2, 5.
    library.deleteTinyStrokes();
    ASSERT_EQ(library.numStrokes(), 3);
    EXPECT_EQ(library.stroke(0)->numSamples(), 3);
    EXPECT_EQ(library.stroke(1)->numSamples(), 4);
    EXPECT_EQ(library.stroke(2)->numSamples(), 5);
}

TEST(Resampling, VelocitiesAreScaledSoTheStepsAddUpToTheLength)
{
    // An unevenly timed curve: the interpolated velocities do not match the
    // new spacing until they are rescaled.
    std::vector<recordedSample> samples;
    for (int i = 0; i < 40; ++i) {
        const double a = 0.05 * i;
        samples.push_back({0.004 * i + 0.0002 * i * i, 0.3 + 0.1 * std::cos(a), 0.4 + 0.1 * std::sin(a),
                           0.5, 10.0 * i, 0.0, 0.0});
    }
    std::unique_ptr<stylusStroke> stroke(makeStroke(samples));
    stroke->deriveRelatedAttributes();
    const double length = stroke->lastSample()->_input[attr::Arclength];

    const int n = stroke->resampleInputForUniformArcLength(0.003, true, true);
    const int count = static_cast<int>(std::floor(length / 0.003 + 1e-5));
    ASSERT_EQ(n, count + 1);
    double sum = 0.0;
    for (int j = 1; j < count; ++j)
        sum += stroke->sample(j)->_input[attr::VelMag];
    EXPECT_NEAR(sum, length, 1e-12);
    // Rotation comes from the normalised interpolated rotation vector.
    for (const stylusStrokeSample* s : stroke->_strokeSamples) {
        EXPECT_NEAR(std::hypot(s->_input[attr::XRotation], s->_input[attr::YRotation]), 1.0, 1e-9);
        double c, sn;
        synthesisHelper::_instance.rotationAngle2Vector(s->_input[attr::Rotation], c, sn);
        EXPECT_NEAR(c, s->_input[attr::XRotation], 1e-9);
        EXPECT_NEAR(sn, s->_input[attr::YRotation], 1e-9);
    }
}

TEST(Resampling, EdgeCasesStayFinite)
{
    // No samples: nothing to resample.
    stylusStroke empty;
    EXPECT_EQ(empty.resampleInputForUniformArcLength(0.003, true, true), 0);
    EXPECT_EQ(empty.numSamples(), 0);

    // A path with no velocity anywhere (all samples at one time) sums to 0:
    // the scale stays 1 instead of dividing by zero.
    std::unique_ptr<stylusStroke> still(makeTimedStroke(std::vector<double>(10, 0.5), 0.002));
    still->deriveRelatedAttributes();
    EXPECT_EQ(still->resampleInputForUniformArcLength(0.003, true, true), 7);
    for (const stylusStrokeSample* s : still->_strokeSamples)
        for (int a = 0; a < kNumAttributes; ++a)
            EXPECT_TRUE(std::isfinite(s->_input[a])) << attributeNames[a];

    // A length that is not a number leaves the stroke as it was.
    std::unique_ptr<stylusStroke> broken(makeTimedStroke({0, 0.01, 0.02}));
    broken->deriveRelatedAttributes();
    broken->lastSample()->_input[attr::Arclength] = std::nan("");
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(broken->resampleInputForUniformArcLength(0.003, true, true), 3); }),
              "Cannot resample a stroke of length nan at a step of 0.003; the stroke is left as it is\n");
    EXPECT_DOUBLE_EQ(broken->sample(1)->_input[attr::XCoord], 0.11);
}

long long sampleCount(const stylusStrokeLibrary& library)
{
    long long n = 0;
    for (const stylusStroke* st : library._strokes)
        n += st->numSamples();
    return n;
}

// The size of the enriched library is known before enrichment: the copies'
// lengths, the resampling limit and the removal of tiny strokes included.
TEST(Enrichment, SizeIsKnownBeforehand)
{
    auto farOff = [] {
        return makeStroke({{0, 0.1, 0.5, 0.3, 10, 0, 0}, {0.01, 1000, 0.5, 0.3, 10, 0, 0},
                           {0.02, 0.12, 0.5, 0.3, 10, 0, 0}});
    };
    const std::vector<std::function<stylusStroke*()>> strokes = {
        [] { return straightStroke(0.2, 0.3, 0.5, 21); },
        [] { return straightStroke(0.4, 0.405, 0.3, 11); },   // loses four copies
        [] { return straightStroke(0.4, 0.41, 0.3, 11); },    // loses one
        [] { return straightStroke(0.1, 0.102, 0.1, 2); },    // dropped with its copies
        [] { return straightStroke(0.6, 0.9, 0.1, 2); },      // two samples far apart: kept
        [] { return new stylusStroke(); },
        farOff,                                                // not resampled
        [] { return makeTimedStroke({0, 0.01, 0.02, 0.03, 0.05, 0.08}, 0.0123); },
    };
    for (size_t i = 0; i < strokes.size(); ++i) {
        SCOPED_TRACE(i);
        stylusStrokeLibrary library(0);
        library.addStylusStroke(strokes[i]());
        library.addStylusStroke(straightStroke(0.5, 0.6, 0.5, 101));
        const long long predicted = library.enrichedSampleCount();
        stderrOf([&] { enrich(library); });
        ASSERT_TRUE(library._enriched);
        EXPECT_EQ(predicted, sampleCount(library));
    }
}

// A library whose enrichment would pass its bounds is refused before
// anything grows, and stays as it was.
TEST(Enrichment, LibraryPastTheBoundsIsNotEnriched)
{
    // Zig-zags of steps of `step` canvas widths: the copies resample to about
    // 6 * step / 0.003 samples per sample between them.
    auto zigzags = [](stylusStrokeLibrary& library, int strokes, int n, double step) {
        for (int s = 0; s < strokes; ++s) {
            std::vector<recordedSample> samples;
            for (int i = 0; i < n; ++i)
                samples.push_back({0.007 * i, 0.4 + (i % 2 ? step : -step) / 2, 0.1 + 0.0005 * i + 0.001 * s,
                                   0.5, 10, 0, 0});
            library.addStylusStroke(makeStroke(samples));
        }
    };
    const struct {
        const char* what;
        int strokes, samples;
        double step;
        long long enriched;
        std::string why;
    } cases[] = {
        {"past 32 times its samples", 4, 100, 0.13, 103376, ", more than 32 times its 400 samples"},
        {"past the most a library may hold", 200, 200, 0.013, 1076200,
         " in 1400 strokes, more than the 1000000 samples and strokes a library may hold"},
        // Each stroke costs about as much as a sample.
        {"past it in samples and strokes", 45000, 3, 0.004, 810000,
         " in 225000 strokes, more than the 1000000 samples and strokes a library may hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stylusStrokeLibrary library(0);
        zigzags(library, c.strokes, c.samples, c.step);
        const std::string refusal = "enriched it would hold " + std::to_string(c.enriched) + " samples" + c.why;
        EXPECT_EQ(library.enrichmentRefusal(), refusal);
        std::string out;
        const std::string err = stderrOf([&] { out = stdoutOf([&] { EXPECT_FALSE(library.enrichLibrary()); }); });
        EXPECT_EQ(err, "The library is not enriched: " + refusal + "\n");
        EXPECT_EQ(out, "");
        EXPECT_FALSE(library._enriched);
        EXPECT_EQ(library.numStrokes(), c.strokes);
        EXPECT_EQ(sampleCount(library), static_cast<long long>(c.strokes) * c.samples);
    }
}

// FNV-1a over the bytes of every input and result value of every sample.
uint64_t valueHash(const stylusStrokeLibrary& library)
{
    uint64_t h = 1469598103934665603ull;
    for (const stylusStroke* st : library._strokes)
        for (const stylusStrokeSample* s : st->_strokeSamples)
            for (const attributeArray* values : {&s->_input, &s->_result})
                for (double v : *values) {
                    unsigned char bytes[sizeof v];
                    std::memcpy(bytes, &v, sizeof v);
                    for (unsigned char b : bytes)
                        h = (h ^ b) * 1099511628211ull;
                }
    return h;
}

// The default library enriched holds what it held before enrichment had
// bounds: these figures were recorded from the unbounded code.
TEST(Enrichment, English1EnrichedIsUnchanged)
{
    stylusStrokeLibrary library(0);
    stdoutOf([&] { FileLoader().loadStylusInputFromCynFile(&library, QM_SOURCE_DIR "/data/English1.cyn"); });
    ASSERT_EQ(library.numStrokes(), 258);
    EXPECT_EQ(library.enrichmentRefusal(), "");
    EXPECT_EQ(library.enrichedSampleCount(), 218149);
    EXPECT_EQ(enrich(library), "The library size after enriching : 1806\n");
    long samples = 0;
    for (const stylusStroke* st : library._strokes)
        samples += st->numSamples();
    EXPECT_EQ(samples, 218149);
    EXPECT_EQ(valueHash(library), 0xb64a85267dbab4afull);
}

}  // namespace
