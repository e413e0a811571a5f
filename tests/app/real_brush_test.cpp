// The application driving the real bristle brush from the program's brush
// collection.
#include <gtest/gtest.h>

#include <chrono>

#include "app_fakes.h"

namespace {

// Loads the brush collection, then sends one stroke through processing mode 0 and flushes it,
// timing both steps together.
TEST(RealBrush, PaintsAStrokeWithCoverageAndFinishesIt)
{
    apptest::RecordingCanvas canvas;
    AppCore app(&canvas);
    testing::internal::CaptureStderr();
    app.initTuftix(QM_SOURCE_DIR "/data/BristleBrushCollection_QR7.tfxset");
    // Whatever loading printed to standard error is kept, so a missing brush reports why.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(app.m_brush, nullptr) << err;
    EXPECT_GE(app.m_tuftix_libIDs.size(), 6u);
    EXPECT_EQ(app.m_ui_tuftix_shape, 5);
    EXPECT_GT(app.m_stamp_size, 0);

    app.m_processing_mode = 0;
    Stroke input;
    for (int x = 200; x <= 300; x += 5)
        input.push_back({float(x), 523, 1, 0, 0, 0, 0.01f * float(x - 200) / 5, true});
    const auto start = std::chrono::steady_clock::now();
    app.ProcessStroke(input, app.m_output);
    // ProcessStroke leaves the brush mid-stroke; only FlushOutput ends the stroke, as the check
    // after it shows.
    EXPECT_TRUE(app.m_brush->isStroking());
    app.FlushOutput();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("paint_ms", std::to_string(ms));
    EXPECT_FALSE(app.m_brush->isStroking());
    EXPECT_TRUE(app.acceptingInput());
    EXPECT_EQ(canvas.marks.size(), 101u);
    EXPECT_GT(canvas.uploads, 10);
    EXPECT_GT(canvas.maxCoverage, 0) << "the bristles never touched the paper";
}

}  // namespace
