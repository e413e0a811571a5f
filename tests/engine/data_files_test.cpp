// The committed stroke files (the default example library and the real
// handwriting query set) through the engine's own reader and preparation.
#include <cmath>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "FileLoader.h"
#include "globals.h"
#include "stylusStrokeLibrary.h"

namespace {

struct committedFile {
    const char* path;  // relative to the source tree
    const char* name;
    int strokes, samples;
    std::string label;
    double meanTimeInterval;
};

void PrintTo(const committedFile& f, std::ostream* os) { *os << f.path; }

class CommittedStrokeFile : public ::testing::TestWithParam<committedFile> {};

TEST_P(CommittedStrokeFile, ReadsWhollyAndDerivesFiniteValues)
{
    const committedFile& f = GetParam();
    stylusStrokeLibrary library(0);
    ::testing::internal::CaptureStdout();
    FileLoader().loadStylusInputFromCynFile(&library, std::string(QM_SOURCE_DIR "/") + f.path);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "# strokes : " + std::to_string(f.strokes) + "   # samples : " +
                  std::to_string(f.samples) + "\n");
    EXPECT_EQ(library._name, f.name);
    EXPECT_EQ(library._headerNumber, 5);
    ASSERT_EQ(library.getCynElement().labelWords.size(), 1u);
    EXPECT_EQ(library.getCynElement().labelWords[0], f.label);

    library.deriveRelatedAttributes();
    library.calculateAttributeMeanStdVar(0);
    library.calculatePoseDiff();
    EXPECT_EQ(library._totalNumSamples, f.samples);
    EXPECT_NEAR(library._meanTimeInterval, f.meanTimeInterval, 5e-4);
    int saturatedTilt = 0;  // at the tablet's limit of +-1 (64 degrees)
    for (const stylusStroke* st : library._strokes) {
        ASSERT_GE(st->numSamples(), 2);
        for (const stylusStrokeSample* s : st->_strokeSamples) {
            EXPECT_GT(s->_input[attr::TimeInterval], 0.0);
            for (int a = 0; a < kNumAttributes; ++a)
                ASSERT_TRUE(std::isfinite(s->_input[a])) << attributeNames[a];
            saturatedTilt += std::fabs(s->_input[attr::XTilt]) >= 1 || std::fabs(s->_input[attr::YTilt]) >= 1;
        }
    }
    // Pens held as people hold them lean well under 64 degrees.
    EXPECT_EQ(saturatedTilt, 0);
    // The pose varies, so matching has something to copy.
    for (int a : {attr::Pressure, attr::XTilt, attr::YTilt, attr::XVelocity, attr::YVelocity})
        EXPECT_GT(library._std[a], 0.01) << attributeNames[a];
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommittedStrokeFile,
    ::testing::Values(committedFile{"data/English1.cyn", "English1", 258, 25888, "english", 0.007},
                      committedFile{"tests/engine/data/realdata-queries.cyn", "realdata-queries", 8,
                                    1320, "realdata", 0.0075}),
    [](const auto& info) { return info.index == 0 ? "English1" : "RealdataQueries"; });

}  // namespace
