// The input gate, the buttons and stroke capture.
#include <gtest/gtest.h>

#include "app_fakes.h"

using apptest::Rig;

namespace {

TEST(Input, PointerRowsFlipToCanvasRows)
{
    Rig rig;
    struct Case {
        int y, penY;
    } cases[] = {{500, 523}, {0, 1023}, {1023, 0}};
    for (const Case& c : cases) {
        rig.app.doMouse(200, c.y, 1024, 0, 0, 0, 0);
        EXPECT_EQ(rig.app.m_pen.x, 200);
        EXPECT_EQ(rig.app.m_pen.y, c.penY) << "pointer row " << c.y;
    }
}

TEST(Input, PenInProximityCarriesItsPoseAndMovesTheSliders)
{
    Rig rig;
    rig.app.doTablet(0, 1);
    rig.app.doMouse(10, 10, 1024, 0.3f, 0.5f, -0.5f, 45);
    EXPECT_TRUE(rig.app.m_pen.hasPose);
    EXPECT_FLOAT_EQ(rig.app.m_ui_pose[0], 0.3f);
    EXPECT_FLOAT_EQ(rig.app.m_ui_pose[3], 45);
    EXPECT_FLOAT_EQ(rig.brush.lastSet[2], 0.7f);  // placed at height 1 - pressure

    rig.app.doTablet(0, 0);
    rig.app.doMouse(20, 10, 1024, 0.9f, 0, 0, 0);
    EXPECT_FALSE(rig.app.m_pen.hasPose);
    EXPECT_FLOAT_EQ(rig.app.m_ui_pose[0], 0.3f);  // sliders keep their pose
    EXPECT_FLOAT_EQ(rig.brush.lastSet[2], 0.7f);  // and the brush is placed with it
}

TEST(Input, GateClosesForLibraryPlaybackAndPendingAnimationOnly)
{
    Rig rig;
    AppCore& app = rig.app;
    EXPECT_TRUE(app.acceptingInput());
    EXPECT_FALSE(app.busy());
    app.m_ui_draw_library = true;
    EXPECT_FALSE(app.acceptingInput());
    app.m_ui_draw_library = false;
    app.m_ui_playback = true;
    EXPECT_FALSE(app.acceptingInput());
    app.m_ui_playback = false;
    app.m_ui_animate = true;
    app.m_output = {apptest::at(1, 1)};
    EXPECT_FALSE(app.acceptingInput());
    // Output painted at once, the brush stroking and the query view leave
    // it open: a stroke finished meanwhile waits instead.
    app.m_ui_animate = false;
    EXPECT_TRUE(app.acceptingInput());
    EXPECT_TRUE(app.busy());
    app.m_output.clear();
    rig.brush.stroking = true;
    app.m_ui_draw_query = true;
    EXPECT_TRUE(app.acceptingInput());
    EXPECT_TRUE(app.busy());
}

TEST(Input, ClosedGateKeepsPositionButNotPen)
{
    Rig rig;
    rig.app.doMouse(10, 10, 1024, 0, 0, 0, 0);
    rig.app.m_ui_draw_library = true;
    rig.app.doMouse(50, 60, 1024, 0, 0, 0, 0);
    EXPECT_EQ(rig.app.m_mouse[0], 50);
    EXPECT_EQ(rig.app.m_mouse_prev[0], 10);
    EXPECT_EQ(rig.app.m_pen.x, 10);
    rig.app.doButton(0, 1);
    EXPECT_EQ(rig.app.m_mouse_buttons[0], AppCore::ButtonPressed);
    EXPECT_FALSE(rig.app.m_stroking);
}

TEST(Input, ButtonsAgeAndButtonsBeyondThreeAreIgnored)
{
    Rig rig;
    rig.app.doButton(1, 1);
    rig.app.doButton(2, 0);
    for (int b = 3; b <= 7; ++b)
        rig.app.doButton(b, 1);  // must not write past the three tracked buttons
    EXPECT_EQ(rig.app.m_mouse_buttons[1], AppCore::ButtonPressed);
    rig.app.ageButtons();
    EXPECT_EQ(rig.app.m_mouse_buttons[1], AppCore::ButtonHeld);
    EXPECT_EQ(rig.app.m_mouse_buttons[2], AppCore::ButtonUp);
    EXPECT_FALSE(rig.app.m_stroking);  // other buttons never start a stroke
}

TEST(Capture, DragGivesSamplesTenMillisecondsApart)
{
    Rig rig;
    rig.app.m_ui_recording = true;
    rig.drag({200, 205, 210, 215, 220}, 500);
    rig.app.waitForJob();
    ASSERT_EQ(rig.app.m_recorded.size(), 1u);
    const Stroke& s = rig.app.m_recorded[0];
    ASSERT_EQ(s.size(), 6u);
    const float times[] = {0, 0.01f, 0.02f, 0.03f, 0.04f, 0.04f};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(s[i].t, times[i]);
    EXPECT_EQ(s[5].x, 220);
    EXPECT_EQ(rig.app.m_recorded_samples, 6);
    EXPECT_FALSE(rig.app.m_output.empty());
    EXPECT_EQ(rig.brush.starts, 1);
}

TEST(Capture, StrokesOfThreeSamplesAreDroppedFourAreProcessed)
{
    Rig rig;
    rig.drag({200, 205}, 500);  // press, one move, release: 3 samples
    EXPECT_TRUE(rig.app.m_input.empty());
    EXPECT_TRUE(rig.app.m_output.empty());
    EXPECT_TRUE(rig.engine.lastIn.empty());
    rig.drag({200, 205, 210}, 500);
    rig.app.waitForJob();
    EXPECT_EQ(rig.app.m_input.size(), 4u);
    EXPECT_FALSE(rig.app.m_output.empty());
}

TEST(Capture, MovesAfterThePressAppendAlsoInItsFrame)
{
    // A frame that worked long hands over the press with the moves made
    // since: they are the start of the stroke.
    Rig rig;
    rig.app.doMouse(200, 500, 1024, 0, 0, 0, 0);
    rig.app.doButton(0, 1);
    rig.app.doMouse(205, 500, 1024, 0, 0, 0, 0);
    rig.app.doMouse(210, 500, 1024, 0, 0, 0, 0);
    ASSERT_EQ(rig.app.m_input.size(), 3u);
    EXPECT_EQ(rig.app.m_input[1].x, 205);
}

TEST(Capture, PressOnAnOpenStrokeFinishesItFirst)
{
    // The release went elsewhere: the next press must not stop the program,
    // and the open stroke ends at its own last sample, not at this press.
    for (bool withBrush : {false, true}) {
        Rig rig(withBrush);
        rig.app.m_ui_recording = true;
        rig.app.doMouse(200, 500, 1024, 0, 0, 0, 0);
        rig.app.doButton(0, 1);
        rig.app.ageButtons();
        for (int x = 205; x <= 220; x += 5)
            rig.app.doMouse(x, 500, 1024, 0, 0, 0, 0);
        rig.app.m_mouse_buttons[0] = AppCore::ButtonUp;  // released, unseen by the stroke
        rig.app.doMouse(400, 300, 1024, 0, 0, 0, 0);
        rig.app.doButton(0, 1);
        ASSERT_EQ(rig.app.m_recorded.size(), 1u);
        EXPECT_EQ(rig.app.m_recorded[0].back().x, 220);
        rig.app.waitForJob();
        EXPECT_FALSE(rig.app.m_output.empty());  // the open stroke was processed
        // The new stroke starts, also while the brush paints the old one.
        EXPECT_TRUE(rig.app.m_stroking);
        ASSERT_EQ(rig.app.m_input.size(), 1u);
        EXPECT_EQ(rig.app.m_input[0].x, 400);
    }
}

TEST(Keys, BackspaceReleaseClearsOnlyWithTheGateOpen)
{
    Rig rig;
    rig.app.doKeyboard(295, 1);
    rig.app.doKeyboard('a', 0);
    EXPECT_EQ(rig.canvas.clears, 0);
    rig.app.doKeyboard(295, 0);
    EXPECT_EQ(rig.canvas.clears, 1);
    rig.app.m_ui_animate = true;
    rig.app.m_output = {apptest::at(1, 1)};
    rig.app.doKeyboard(295, 0);
    EXPECT_EQ(rig.canvas.clears, 1);
}

}  // namespace

namespace {

TEST(Capture, OtherButtonsInThePressFrameLeaveTheStrokeAlone)
{
    Rig rig;
    rig.app.doMouse(200, 500, 1024, 0, 0, 0, 0);
    rig.app.doButton(0, 1);
    rig.app.doButton(1, 1);  // the old test on button 0's state would start it again
    rig.app.doButton(1, 0);
    EXPECT_TRUE(rig.app.m_stroking);
    EXPECT_EQ(rig.app.m_input.size(), 1u);
    rig.app.ageButtons();
    rig.app.doMouse(205, 500, 1024, 0, 0, 0, 0);
    EXPECT_EQ(rig.app.m_input.size(), 2u);
}

}  // namespace

// Strokes drawn while the engine's views paint.
namespace {

// A query stroke of `n` samples along window row `row` from x0 to x1, as the
// engine hands it out (x and y fractions of the canvas, y from the top).
std::vector<float> queryAlongRow(float x0, float x1, float row, int n)
{
    std::vector<float> r;
    for (int i = 0; i < n; ++i) {
        const float x = x0 + (x1 - x0) * float(i) / float(n - 1);
        r.insert(r.end(), {x / 1024, row / 1024, 0.5f, 0, 0, 0, 0.01f * float(i)});
    }
    return r;
}

// Everything of the capture lies on canvas row 523 (window row 500), from
// x 200 to 220.
void expectOnTheDraggedRow(const Stroke& s)
{
    for (const sample_t& p : s) {
        EXPECT_EQ(p.y, 523) << "sample at (" << p.x << ", " << p.y << ")";
        EXPECT_GE(p.x, 200);
        EXPECT_LE(p.x, 220);
    }
}

TEST(Garbling, StrokeBeginsAndEndsAtThePointerWhileTheQueryViewPaints)
{
    // The query view paints one stroke per frame and moves the pen sample to
    // its last painted point, far from where the user drags; the gate stays
    // open. Press and release come without a move after the frame.
    Rig rig(false);
    AppCore& app = rig.app;
    app.m_ui_recording = true;
    rig.engine.queries.assign(10, queryAlongRow(800, 900, 100, 5));
    app.m_ui_draw_query = true;
    app.doMouse(200, 500, 1024, 0, 0, 0, 0);
    app.frameStep();
    ASSERT_EQ(app.m_pen.x, 900);  // the view has moved the pen sample
    app.doButton(0, 1);
    for (int x = 205; x <= 220; x += 5) {
        app.frameStep();
        app.doMouse(x, 500, 1024, 0, 0, 0, 0);
    }
    app.frameStep();
    app.doButton(0, 0);
    ASSERT_EQ(app.m_recorded.size(), 1u);
    ASSERT_EQ(app.m_recorded[0].size(), 6u);
    expectOnTheDraggedRow(app.m_recorded[0]);
    expectOnTheDraggedRow(app.m_input);
    const float times[] = {0, 0.01f, 0.02f, 0.03f, 0.04f, 0.04f};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(app.m_recorded[0][i].t, times[i]);
}

TEST(Garbling, GateClosingMidStrokeDropsItAndItsLine)
{
    // "Syn And Draw" with "Animate": the user presses while the view has
    // nothing pending; the next frame it takes a query stroke, whose output
    // shuts input out for several frames, and the release is not taken.
    Rig rig;
    AppCore& app = rig.app;
    app.m_ui_recording = true;
    app.m_ui_animate = true;
    rig.engine.queries.assign(2, queryAlongRow(600, 900, 100, 40));
    app.m_ui_syn_and_draw = true;
    app.m_syn_index = 1;  // the first query stroke is painted; the canvas stays
    app.doMouse(200, 500, 1024, 0, 0, 0, 0);
    app.doButton(0, 1);
    app.ageButtons();
    app.doMouse(205, 500, 1024, 0, 0, 0, 0);
    ASSERT_TRUE(app.m_stroking);
    app.frameStep();
    ASSERT_FALSE(app.acceptingInput());
    EXPECT_FALSE(app.m_stroking);
    EXPECT_TRUE(app.m_input.empty());  // no stale capture line
    app.doMouse(210, 500, 1024, 0, 0, 0, 0);
    app.doButton(0, 0);
    app.ageButtons();
    while (!app.acceptingInput())
        app.frameStep();
    EXPECT_TRUE(app.m_recorded.empty());

    // The next drag is a stroke of its own, not joined to the dropped one.
    app.m_ui_syn_and_draw = false;
    rig.drag({210, 215, 220}, 500);
    ASSERT_EQ(app.m_recorded.size(), 1u);
    EXPECT_EQ(app.m_recorded[0].size(), 4u);
    EXPECT_EQ(app.m_recorded[0].front().x, 210);
    expectOnTheDraggedRow(app.m_recorded[0]);
}

TEST(Garbling, ReleaseWhileTheGateIsClosedDropsTheStroke)
{
    Rig rig;
    AppCore& app = rig.app;
    app.doMouse(200, 500, 1024, 0, 0, 0, 0);
    app.doButton(0, 1);
    app.ageButtons();
    app.doMouse(205, 500, 1024, 0, 0, 0, 0);
    app.m_ui_playback = true;  // with nothing recorded to play
    app.doButton(0, 0);
    EXPECT_FALSE(app.m_stroking);
    EXPECT_TRUE(app.m_input.empty());
    EXPECT_TRUE(app.m_output.empty());
    EXPECT_TRUE(app.keptInput().empty());
}

TEST(Garbling, PaintingPendingOutputKeepsTheStrokeBeingCaptured)
{
    // Without a brush the gate stays open after a release: the next press
    // can come before the finished stroke is painted.
    Rig rig(false);
    AppCore& app = rig.app;
    rig.drag({200, 205, 210, 215}, 500);
    app.waitForJob();
    ASSERT_FALSE(app.m_output.empty());
    app.ageButtons();
    app.doMouse(200, 600, 1024, 0, 0, 0, 0);
    app.doButton(0, 1);
    app.frameStep();  // paints the first stroke
    EXPECT_TRUE(app.m_output.empty());
    ASSERT_EQ(app.m_input.size(), 1u);
    EXPECT_EQ(app.m_input[0].y, 423);
    app.doMouse(205, 600, 1024, 0, 0, 0, 0);
    EXPECT_EQ(app.m_input.size(), 2u);
}

}  // namespace
