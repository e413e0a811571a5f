// The application's processing through the real synthesis engine and the
// program's default example library: every mode that calls the engine, and
// "Syn And Draw" over the held-out words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app_fakes.h"

namespace {

TEST(RealEngine, EveryModeGivesAPaintableStroke)
{
    AppCore app;
    testing::internal::CaptureStdout();
    app.m_qm = IQuillmate::createQuillmate();
    app.m_qm->loadAnotherLibrary(QM_SOURCE_DIR "/data/English1.cyn");
    testing::internal::GetCapturedStdout();
    ASSERT_GT(app.m_qm->numOriginalLibraryStroke(), 0);

    // A tap, a short hook and a long curve, captured as a mouse would.
    const Stroke strokes[] = {
        {apptest::at(300, 300), apptest::at(301, 300), apptest::at(301, 301), apptest::at(301, 301)},
        apptest::line(300, 320, 300, 6),
        apptest::line(100, 700, 400, 61),
    };
    for (int mode : {1, 2, 3}) {
        app.SetProcessingMode(mode);
        ASSERT_EQ(app.m_processing_mode, mode);
        for (const Stroke& s : strokes) {
            Stroke out;
            testing::internal::CaptureStdout();
            app.ProcessStroke(s, out);
            testing::internal::GetCapturedStdout();
            ASSERT_FALSE(out.empty()) << "mode " << mode << ", " << s.size() << " samples";
            for (const sample_t& x : out) {
                EXPECT_TRUE(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.pressure))
                    << "mode " << mode;
                EXPECT_EQ(x.hasPose, mode != 2);
            }
        }
    }
}

const char* const kHeldOutWords = QM_BINARY_DIR "/tools/heldout-words.cyn";

std::vector<float> allQueryRecords(IQuillmate& qm)
{
    std::vector<float> records;
    for (int s = 0; s < qm.numQuerysStroke(); ++s)
        qm.queryStroke(s, records);
    return records;
}

// The squares painted by one run of "Syn And Draw" from its start to its end.
std::vector<apptest::RecordingCanvas::Mark> synAndDraw(AppCore& app, apptest::RecordingCanvas& canvas)
{
    canvas.marks.clear();
    app.m_ui_syn_and_draw = true;
    app.m_syn_index = 0;
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 1000 && app.m_ui_syn_and_draw; ++frame) {
        app.frameStep();
        app.waitForJob();  // a long stroke is synthesised off the frame loop
    }
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(app.m_ui_syn_and_draw) << "still synthesising after 1000 frames";
    return canvas.marks;
}

// The largest distance from a mark of `a` to the nearest mark of `b`.
float farthest(const std::vector<apptest::RecordingCanvas::Mark>& a,
               const std::vector<apptest::RecordingCanvas::Mark>& b)
{
    float worst = 0;
    for (const auto& p : a) {
        float best = 1e30f;
        for (const auto& q : b)
            best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
        worst = std::max(worst, best);
    }
    return worst;
}

// In mode "pose" the query strokes keep their positions through "Syn And
// Draw" (what "Save Results" writes), and drawing them again paints them
// whole again.
TEST(RealEngine, SynAndDrawKeepsTheQueryStrokesWhereTheyAre)
{
    apptest::RecordingCanvas canvas;
    AppCore app(&canvas);  // no brush: every painted sample is a square
    testing::internal::CaptureStdout();
    app.m_qm = IQuillmate::createQuillmate();
    app.m_qm->loadAnotherLibrary(QM_SOURCE_DIR "/data/English1.cyn");
    app.m_qm->loadQueryLibrary(kHeldOutWords);
    testing::internal::GetCapturedStdout();
    ASSERT_GT(app.m_qm->numQuerysStroke(), 0);
    app.SetProcessingMode(1);
    const std::vector<float> loaded = allQueryRecords(*app.m_qm);

    const auto first = synAndDraw(app, canvas);
    const std::vector<float> after = allQueryRecords(*app.m_qm);
    ASSERT_EQ(after.size(), loaded.size());
    float worst = 0;
    for (std::size_t k = 0; k < loaded.size(); k += 7) {
        worst = std::max(worst, std::hypot(after[k] - loaded[k], after[k + 1] - loaded[k + 1]));
        EXPECT_EQ(after[k + 6], loaded[k + 6]) << "time of sample " << k / 7;
    }
    EXPECT_LE(worst, 0.002f);

    // The same picture: every square of either run lies within 0.002 of
    // the canvas (2 pixels) of one of the other.
    const auto second = synAndDraw(app, canvas);
    ASSERT_FALSE(first.empty());
    EXPECT_LE(farthest(first, second), 2.0f);
    EXPECT_LE(farthest(second, first), 2.0f);
}

}  // namespace
