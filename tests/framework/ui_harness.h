// Drives a widget context frame by frame with input given in panel
// coordinates (y up), as a person would use it: input arrives between frames.
#pragma once

#include "UIContext.h"
#include "recording_painter.h"

namespace test {

// Opens the context's state to the tests.
class OpenContext : public gui::UIContext {
public:
    using gui::UIContext::UIContext;
    using gui::UIContext::m_focusCaretPos;
    using gui::UIContext::m_groupIndex;
    using gui::UIContext::m_groupStack;
    using gui::UIContext::m_mouseButton;
    using gui::UIContext::m_nbKeys;
    using gui::UIContext::m_twoStepFocus;
    using gui::UIContext::m_uiOnFocus;
    using gui::UIContext::m_currentCursor;
};

struct UiHarness {
    static const int Width = 300;
    static const int Height = 400;

    RecordingPainter painter;
    OpenContext ui{painter};

    UiHarness() { ui.reshape(Width, Height); }

    // Input, with y up; the context receives y down from the panel's top.
    void move(int x, int y) { ui.mouseMotion(x, Height - y); }
    void press(int x, int y) { ui.mouse(0, 1, 0, x, Height - y); }
    void release(int x, int y) { ui.mouse(0, 0, 0, x, Height - y); }
    void click(int x, int y)
    {
        press(x, y);
        release(x, y);
    }
    void type(unsigned char key) { ui.keyboard(key, ui.m_currentCursor.x, Height - ui.m_currentCursor.y); }

    // Runs one frame of widgets; returns what the frame's body returned.
    template <class Body>
    auto frame(Body body) -> decltype(body())
    {
        ui.begin();
        auto result = body();
        ui.end();
        return result;
    }
};

inline Point centre(Rect const& r) { return Point{r.x + r.w / 2, r.y + r.h / 2}; }

// Centre of list item i (0 the top one) of a list drawn at `list` with items of `item`.
inline Point itemCentre(Rect const& list, Rect const& item, int count, int i)
{
    return Point{list.x + item.x + item.w / 2, list.y + item.y + (count - 1 - i) * item.h + item.h / 2};
}

}  // namespace test
