// The frame loop's rectangles and the routing of input between the
// application area and the panel.
#include "Framework.h"
#include "FrameworkInternal.h"
#include "GlfwUIContext.h"
#include "framework_glfw.h"
#include "recording_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// Found by argument lookup: FrameworkInternal lives in the global namespace.
inline bool operator==(FrameworkInternal::Rect const& a, FrameworkInternal::Rect const& b)
{
    // Equality holds only when position and size all agree, so EXPECT_EQ can compare whole
    // rectangles such as the panel and application areas.
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
// gtest looks up PrintTo when an expectation fails, so a mismatched rectangle prints as (x, y, w,
// h) rather than as raw bytes.
inline void PrintTo(FrameworkInternal::Rect const& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

namespace {

using Rect = FrameworkInternal::Rect;

// The application's handlers, recorded as text.
struct RecordingApp : FrameworkApp {
    // Each handler appends one line, so a test checks both which events reached the application
    // and their order.
    std::vector<std::string> calls;
    void doMouse(int zero, int x, int y, float pressure, float tiltX, float, float) override
    {
        // Pressure and tilt are scaled by 100 and rounded, so 0.5 and 0.25 record as 50 and 25;
        // the last two pen values are left out of the text.
        calls.push_back("mouse " + std::to_string(zero) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string((int)std::lround(pressure * 100)) + " " +
                        std::to_string((int)std::lround(tiltX * 100)));
    }
    void doButton(int button, int action) override
    {
        calls.push_back("button " + std::to_string(button) + " " + std::to_string(action));
    }
    void doWheel(int position) override { calls.push_back("wheel " + std::to_string(position)); }
    void doKeyboard(int key, int action) override
    {
        calls.push_back("key " + std::to_string(key) + " " + std::to_string(action));
    }
    void doTablet(int capabilities, int entering) override
    {
        calls.push_back("tablet " + std::to_string(capabilities) + " " + std::to_string(entering));
    }
};

// The panel's side, with its input state open to the tests.
class PanelContext : public gui::GlfwUIContext {
public:
    using gui::GlfwUIContext::GlfwUIContext;
    using gui::GlfwUIContext::m_lastX;
    using gui::GlfwUIContext::m_lastY;
    using gui::GlfwUIContext::m_mouseButton;
    using gui::GlfwUIContext::m_nbKeys;
    using gui::GlfwUIContext::m_keyBuffer;
    using gui::GlfwUIContext::m_window;
};

// A frame loop state with a 1249 x 1024 window and a 225-pixel panel.
struct Routing : ::testing::Test {
    test::RecordingPainter painter;
    PanelContext ui{&painter, false};
    RecordingApp app;
    // Value-initialized, so every field the constructor does not set starts at zero or null.
    FrameworkInternal fi{};

    // resetLayout runs first, and the 225 absolute pixels are set after it, so the final
    // windowsizecb lays out a 1249-wide window: panel from x 1024, application 1249 - 225 = 1024
    // wide.
    Routing()
    {
        fi.app = &app;
        fi.ui = &ui;
        FrameworkInternal::resetLayout(&fi);
        fi.uiSize = 225;
        fi.uiSizeAbsolute = true;
        FrameworkInternal::windowsizecb(1249, 1024, &fi);
    }
    // The two trailing pen values are always passed as zero.
    void move(int x, int y, float pressure = 0, float tiltX = 0)
    {
        FrameworkInternal::mouseposcb(x, y, pressure, tiltX, 0, 0, &fi);
    }
    void button(int b, int action) { FrameworkInternal::mousebuttoncb(b, action, &fi); }
    // Reads the panel's own record of button 0, which shows whether a press was routed to the
    // widget context.
    bool uiPressed() const { return ui.m_mouseButton[0].state & gui::UIContext::ButtonDown; }
};

TEST_F(Routing, PanelHugsTheRightEdge)
{
    // The panel's rectangle is in window coordinates, while the widget context gets a window of
    // the same size at the origin.
    EXPECT_EQ(fi.uiRect, (Rect{1024, 0, 225, 1024}));
    EXPECT_EQ(fi.appRect, (Rect{0, 0, 1024, 1024}));
    EXPECT_EQ(ui.m_window, gui::Rect(0, 0, 225, 1024));

    // A resize keeps the panel's pixel width and reshapes the widget context.
    FrameworkInternal::windowsizecb(800, 600, &fi);
    // The width stays 225 pixels, so 800 - 225 = 575 is left for the application.
    EXPECT_EQ(fi.uiRect, (Rect{575, 0, 225, 600}));
    EXPECT_EQ(fi.appRect, (Rect{0, 0, 575, 600}));
    EXPECT_EQ(ui.m_window, gui::Rect(0, 0, 225, 600));
}

TEST_F(Routing, PanelWidthFromFractionOrPixelsStaysWithinTheWindow)
{
    // Each case gives a panel size as a fraction or in pixels and the width expected after
    // clamping.
    struct Case {
        float size;
        bool absolute;
        int windowWidth;
        int panelWidth;
    } cases[] = {
        {0.4f, false, 512, 204},   {225, true, 1249, 225}, {225.9f, true, 1249, 225},
        {2000, true, 1249, 1249},  {-5, true, 1249, 0},    {1.5f, false, 600, 600},
        {-0.5f, false, 600, 0},    {NAN, true, 600, 0},    {INFINITY, true, 600, 600},
        {30, true, 20, 20},        {30, true, 0, 0},
    };
    // Traced: 0.4 of 512 is 204.8, kept as 204; 225.9 px keeps 225; 2000 px and 1.5 of 600 clamp
    // to the whole window; negatives and NaN give 0, infinity gives the window width.
    for (Case const& c : cases) {
        fi.uiSize = c.size;
        fi.uiSizeAbsolute = c.absolute;
        FrameworkInternal::windowsizecb(c.windowWidth, 300, &fi);
        EXPECT_EQ(fi.uiRect, (Rect{c.windowWidth - c.panelWidth, 0, c.panelWidth, 300}))
            << c.size << (c.absolute ? " px" : "") << " of " << c.windowWidth;
        EXPECT_EQ(fi.appRect, (Rect{0, 0, c.windowWidth - c.panelWidth, 300}));
    }
}

// Without a windowsizecb the layout starts at a 512-pixel window with four tenths for the panel:
// 204 wide at x 308.
TEST(FrameworkLayout, StartsWithFourTenthsOfA512PixelWindow)
{
    test::RecordingPainter painter;
    gui::GlfwUIContext ui(&painter, false);
    FrameworkInternal fi{};
    fi.ui = &ui;
    FrameworkInternal::resetLayout(&fi);
    EXPECT_EQ(fi.uiRect, (Rect{308, 0, 204, 512}));
    EXPECT_EQ(fi.appRect, (Rect{0, 0, 308, 512}));
}

// x 1023 is the application's last column and x 1024 the panel's first, which the panel sees as
// its own x 0.
TEST_F(Routing, PointerGoesToTheSideUnderIt)
{
    move(1023, 10, 0.5f, 0.25f);
    EXPECT_FALSE(fi.uiHasMouse);
    move(1024, 20, 0.5f);
    EXPECT_TRUE(fi.uiHasMouse);
    EXPECT_EQ(ui.m_lastX, 0);
    EXPECT_EQ(ui.m_lastY, 20);
    // The pen values pass to the application unchanged; the panel drops them.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"mouse 0 1023 10 50 25"}));
    EXPECT_EQ(fi.mouseX, 1024);
    EXPECT_EQ(fi.mouseY, 20);

    // With the pointer over the panel, the press, release and wheel all go to the widget context,
    // so the application's record stays at one call.
    button(0, qmw::Press);
    button(0, qmw::Release);
    FrameworkInternal::mousewheelcb(3, &fi);
    EXPECT_EQ(app.calls.size(), 1u);  // all went to the panel

    // Back over the canvas, moves, buttons and the wheel all reach the application.
    move(5, 6);
    button(1, qmw::Press);
    button(1, qmw::Release);
    FrameworkInternal::mousewheelcb(4, &fi);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"mouse 0 1023 10 50 25", "mouse 0 5 6 0 0", "button 1 1",
                                                   "button 1 0", "wheel 4"}));
}

TEST_F(Routing, ADragStartedOnTheCanvasEndsThereOverThePanel)
{
    // The press over the canvas gives the drag to the application, so the move over the panel at x
    // 1100 is delivered there too.
    move(1000, 100);
    button(0, qmw::Press);
    move(1100, 110);  // over the panel, still the application's
    button(0, qmw::Release);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"mouse 0 1000 100 0 0", "button 0 1", "mouse 0 1100 110 0 0",
                                                   "button 0 0"}));
    EXPECT_FALSE(uiPressed());
    // Once the buttons are up the panel learns where the pointer is.
    EXPECT_EQ(ui.m_lastX, 76);
    EXPECT_EQ(ui.m_lastY, 110);
    app.calls.clear();
    move(1110, 120);
    EXPECT_TRUE(app.calls.empty());
    EXPECT_EQ(ui.m_lastX, 86);
}

TEST_F(Routing, ADragStartedOnThePanelEndsThereOverTheCanvas)
{
    // A press over the panel keeps the drag there even when the pointer crosses to the canvas, so
    // the panel sees x 900 - 1024 = -124.
    move(1100, 100);
    button(0, qmw::Press);
    EXPECT_TRUE(uiPressed());
    move(900, 100);  // a slider dragged beyond the panel's left edge
    EXPECT_EQ(ui.m_lastX, 900 - 1024);
    button(2, qmw::Press);  // a second button joins the drag
    button(0, qmw::Release);
    move(890, 100);
    button(2, qmw::Release);
    // The first button's release reached the panel even though the pointer was over the canvas
    // then.
    EXPECT_EQ(ui.m_mouseButton[0].state & gui::UIContext::ButtonReleased, gui::UIContext::ButtonReleased);
    // The application hears only of where the pointer is once all are up.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"mouse 0 890 100 0 0"}));
    // With all buttons up the next press over the canvas is the application's again.
    move(880, 100);
    button(0, qmw::Press);
    EXPECT_EQ(app.calls.back(), "button 0 1");
}

TEST_F(Routing, KeysTravelInLowerCaseAndTrackModifiers)
{
    move(10, 10);
    struct Case {
        int key, action;
        char const* delivered;
        int modifiers;
    } cases[] = {
        {qmw::KeyLeftShift, qmw::Press, "key 287 1", FrameworkInternal::ModShift},
        {'A', qmw::Press, "key 97 1", FrameworkInternal::ModShift},
        {'A', qmw::Release, "key 97 0", FrameworkInternal::ModShift},
        {qmw::KeyRightCtrl, qmw::Press, "key 290 1", FrameworkInternal::ModShift | FrameworkInternal::ModCtrl},
        {qmw::KeyLeftShift, qmw::Release, "key 287 0", FrameworkInternal::ModCtrl},
        {qmw::KeyLeftAlt, qmw::Press, "key 291 1", FrameworkInternal::ModCtrl | FrameworkInternal::ModAlt},
        {qmw::KeyRightCtrl, qmw::Release, "key 290 0", FrameworkInternal::ModAlt},
        {'Z', qmw::Press, "key 122 1", FrameworkInternal::ModAlt},
        {'1', qmw::Press, "key 49 1", FrameworkInternal::ModAlt},
        {qmw::KeyBackspace, qmw::Release, "key 295 0", FrameworkInternal::ModAlt},
    };
    // Letters travel in lower case ('A' as 97, 'Z' as 122); modifier keys are delivered too and
    // set or clear their bit in fi.modifiers on press and release.
    for (Case const& c : cases) {
        app.calls.clear();
        FrameworkInternal::keycb(c.key, c.action, &fi);
        EXPECT_EQ(app.calls, (std::vector<std::string>{c.delivered})) << c.key;
        EXPECT_EQ(fi.modifiers, c.modifiers) << c.key;
    }
    // Over the panel keys go to the widget context, letters in lower case.
    move(1100, 10);
    app.calls.clear();
    FrameworkInternal::keycb('Q', qmw::Press, &fi);
    EXPECT_TRUE(app.calls.empty());
    // Over the panel the key lands in the widget context's buffer as 'q' and the application hears
    // nothing.
    ASSERT_EQ(ui.m_nbKeys, 1);
    EXPECT_EQ(ui.m_keyBuffer[0], 'q');
}

// Tablet proximity reaches the application even with the pointer over the panel, unlike buttons
// and the wheel.
TEST_F(Routing, ProximityAlwaysReachesTheApplication)
{
    move(1100, 10);
    FrameworkInternal::tabletcb(1, 1, &fi);
    move(10, 10);
    FrameworkInternal::tabletcb(0, 0, &fi);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"tablet 1 1", "mouse 0 10 10 0 0", "tablet 0 0"}));
}

// Unsetting DISPLAY inside the death statement affects only the process the statement runs in; the
// pattern expects the initialization message followed by an assertion line.
TEST(FrameworkDeathTest, StopsWhenTheWindowCannotOpen)
{
    // No window, no OpenGL context: the entry points cannot load, and the
    // set-up stops with the message.
    EXPECT_DEATH(
        {
            unsetenv("DISPLAY");
            RecordingApp app;
            Framework framework;
            framework.init(&app);
            framework.window(1249, 1024, "no display");
        },
        "GLEW initialization failed\n.*assertion failed: false");
}

}  // namespace
