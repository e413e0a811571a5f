// Real tablet handwriting through the reader and the library preparation.
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "FileLoader.h"
#include "engine_fixtures.h"

namespace {

TEST(RealHandwriting, LoadsAndPreparesWithFiniteStatistics)
{
    int strokes = 0, samples = 0;
    const std::string text = svcToCyn(QM_SOURCE_DIR "/tests/engine/data/realdata/handwriting-2.svc", strokes, samples);
    if (samples == 0)
        GTEST_SKIP() << "real handwriting recording not found";
    scratchDir dir;
    const std::string path = dir.str() + "handwriting.cyn";
    std::ofstream(path) << text;

    stylusStrokeLibrary library(0);
    ::testing::internal::CaptureStdout();
    FileLoader().loadStylusInputFromCynFile(&library, path);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "# strokes : " + std::to_string(strokes) + "   # samples : " +
                  std::to_string(samples) + "\n");
    library.deriveRelatedAttributes();
    library.calculateAttributeMeanStdVar(0);
    library.calculatePoseDiff();

    EXPECT_EQ(library._totalNumSamples, samples);
    EXPECT_NEAR(library._meanTimeInterval, 0.0075, 0.001);  // the tablet samples at ~133 Hz
    for (int a = 0; a < kNumAttributes; ++a) {
        EXPECT_TRUE(std::isfinite(library._mean[a])) << attributeNames[a];
        EXPECT_TRUE(std::isfinite(library._std[a])) << attributeNames[a];
    }
    for (const stylusStroke* st : library._strokes)
        for (const stylusStrokeSample* s : st->_strokeSamples)
            for (int a = 0; a < kNumAttributes; ++a)
                ASSERT_TRUE(std::isfinite(s->_input[a])) << attributeNames[a];
    EXPECT_GT(library._std[attr::PoseDiff], 0.0);
}

}  // namespace
