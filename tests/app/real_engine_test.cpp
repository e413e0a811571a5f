// The application's processing through the real synthesis engine and the
// program's default example library, in every mode that calls the engine.
#include <gtest/gtest.h>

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

}  // namespace
