// Real tablet handwriting through the reader and the library preparation.
#include <cmath>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "FileLoader.h"
#include "engine_fixtures.h"

namespace {

const double kPi = std::acos(-1.0);

// Turns a recording (x, y in mm, time in s, pen status, azimuth and altitude
// in tenths of a degree, pressure 0..1) into ".cyn" text: one stroke per run
// of pen-down rows, positions scaled into the unit square, times from the
// stroke's start, tilt from the pen's azimuth and altitude.
std::string svcToCyn(const std::string& svcPath, int& strokes, int& samples)
{
    std::ifstream in(svcPath);
    int rows = 0;
    in >> rows;
    std::vector<std::vector<std::array<double, 7>>> runs;
    bool penWasDown = false;
    for (int r = 0; r < rows; ++r) {
        double x, y, t, status, azimuth, altitude, pressure;
        if (!(in >> x >> y >> t >> status >> azimuth >> altitude >> pressure))
            break;
        if (status != 1) {
            penWasDown = false;
            continue;
        }
        if (!penWasDown)
            runs.emplace_back();
        penWasDown = true;
        const double az = azimuth / 10 * kPi / 180, lean = (90 - altitude / 10) * kPi / 180;
        runs.back().push_back({t, x / 250, y / 250, pressure, azimuth / 10, lean * std::cos(az),
                               lean * std::sin(az)});
    }
    std::ostringstream out;
    out << "recorded # handwriting-2 #\nsvc 5 0\n" << runs.size() << '\n';
    strokes = static_cast<int>(runs.size());
    samples = 0;
    for (size_t s = 0; s < runs.size(); ++s) {
        out << "stroke " << s << ' ' << runs[s].size() << '\n';
        for (size_t j = 0; j < runs[s].size(); ++j) {
            std::array<double, 7> v = runs[s][j];
            v[0] -= runs[s][0][0];
            out << j;
            for (double value : v)
                out << ' ' << value;
            out << '\n';
            ++samples;
        }
    }
    return out.str();
}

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
