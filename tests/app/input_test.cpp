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

TEST(Input, GateClosesForLibraryPlaybackPendingAnimationAndAStrokingBrush)
{
    Rig rig;
    AppCore& app = rig.app;
    EXPECT_TRUE(app.acceptingInput());
    app.m_ui_draw_library = true;
    EXPECT_FALSE(app.acceptingInput());
    app.m_ui_draw_library = false;
    app.m_ui_playback = true;
    EXPECT_FALSE(app.acceptingInput());
    app.m_ui_playback = false;
    app.m_ui_animate = true;
    app.m_output = {apptest::at(1, 1)};
    EXPECT_FALSE(app.acceptingInput());
    app.m_ui_animate = false;
    EXPECT_TRUE(app.acceptingInput());
    rig.brush.stroking = true;
    EXPECT_FALSE(app.acceptingInput());
    app.m_ui_draw_query = true;  // the query view does not close it
    rig.brush.stroking = false;
    EXPECT_TRUE(app.acceptingInput());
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
    EXPECT_EQ(rig.app.m_input.size(), 4u);
    EXPECT_FALSE(rig.app.m_output.empty());
}

TEST(Capture, MoveInThePressFrameAppendsNothing)
{
    Rig rig;
    rig.app.doMouse(200, 500, 1024, 0, 0, 0, 0);
    rig.app.doButton(0, 1);
    rig.app.doMouse(205, 500, 1024, 0, 0, 0, 0);
    EXPECT_EQ(rig.app.m_input.size(), 1u);
}

TEST(Capture, PressOnAnOpenStrokeFinishesItFirst)
{
    // The release went to the panel: the next press must not stop the program.
    Rig rig;
    rig.app.doMouse(200, 500, 1024, 0, 0, 0, 0);
    rig.app.doButton(0, 1);
    rig.app.ageButtons();
    for (int x = 205; x <= 220; x += 5)
        rig.app.doMouse(x, 500, 1024, 0, 0, 0, 0);
    rig.app.doButton(0, 1);
    EXPECT_TRUE(rig.app.m_stroking);
    EXPECT_EQ(rig.app.m_input.size(), 1u);
    EXPECT_FALSE(rig.app.m_output.empty());  // the open stroke was processed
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
