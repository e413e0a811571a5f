// Widget context: input state, frame protocol, focus and layout groups.
#include "ui_harness.h"

#include <gtest/gtest.h>

namespace {

using gui::Rect;
using gui::UIContext;
using test::UiHarness;

// Rect(10, 20, 30, 50) holds x from 10 to 39 and y from 20 to 69, so the points at x 40 or y 70
// fall outside, as do those one pixel left of or below the corner; Rect::null holds no point, not
// even the origin.
TEST(UIContextTest, RectsAreHalfOpen)
{
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{10, 20, true}, {39, 69, true}, {40, 20, false}, {10, 70, false}, {9, 20, false}, {10, 19, false}};
    Rect r(10, 20, 30, 50);
    for (Case const& c : cases)
        EXPECT_EQ(UIContext::overlap(r, gui::Point{c.x, c.y}), c.inside) << c.x << "," << c.y;
    EXPECT_FALSE(UIContext::overlap(Rect::null, gui::Point{0, 0}));
}

// mouse takes the button, the state (1 down, 0 up), the modifiers and a cursor measured from the
// panel's top; the context stores y upwards, so 30 from the top becomes Height - 30 = 370.
TEST(UIContextTest, InputIsFlippedAndButtonsAgeAtTheEndOfAFrame)
{
    UiHarness h;
    h.ui.mouse(0, 1, 8 | 64, 12, 30);  // shift and super held
    EXPECT_EQ(h.ui.m_currentCursor.x, 12);
    EXPECT_EQ(h.ui.m_currentCursor.y, UiHarness::Height - 30);
    // Only shift, alt and ctrl are kept beside the state bits.
    EXPECT_EQ(h.ui.m_mouseButton[0].state, 8 | UIContext::ButtonDown | UIContext::ButtonPressed);
    // The end of a frame ages the button: ButtonPressed is cleared while ButtonDown and the kept
    // modifier stay.
    h.frame([] { return 0; });
    EXPECT_EQ(h.ui.m_mouseButton[0].state, 8 | UIContext::ButtonDown);

    h.ui.mouse(0, 0, 0, 50, 60);
    // A release sets ButtonReleased but leaves ButtonDown until the frame ends, and the modifier
    // bit is gone because the release carried none.
    EXPECT_EQ(h.ui.m_mouseButton[0].state, UIContext::ButtonDown | UIContext::ButtonReleased);
    EXPECT_EQ(h.ui.m_mouseButton[0].cursor.x, 12);  // the press cursor stays
    h.frame([] { return 0; });
    EXPECT_EQ(h.ui.m_mouseButton[0].state, 0);
}

// A release that comes before any frame has aged the press replaces ButtonPressed with
// ButtonReleased; the cursor stays the press point (5, 6), which reads back in y-up coordinates
// because the harness flipped it on the way in.
TEST(UIContextTest, PressAndReleaseBetweenFramesLeaveOnlyTheRelease)
{
    UiHarness h;
    h.press(5, 6);
    h.release(40, 50);
    EXPECT_EQ(h.ui.m_mouseButton[0].state, UIContext::ButtonDown | UIContext::ButtonReleased);
    EXPECT_EQ(h.ui.m_mouseButton[0].cursor.x, 5);
    EXPECT_EQ(h.ui.m_mouseButton[0].cursor.y, 6);
}

// Buttons 3 and -1 and state 2 change no button state, yet each call still moves the cursor, so
// the last one, given 10 from the top, leaves y at 10 once flipped.
TEST(UIContextTest, UnknownButtonsAndStatesMoveOnlyTheCursor)
{
    UiHarness h;
    h.ui.mouse(3, 1, 0, 7, UiHarness::Height - 8);
    h.ui.mouse(-1, 1, 0, 7, UiHarness::Height - 8);
    h.ui.mouse(0, 2, 0, 9, UiHarness::Height - 10);
    for (auto const& b : h.ui.m_mouseButton) EXPECT_EQ(b.state, 0);
    EXPECT_EQ(h.ui.m_currentCursor.x, 9);
    EXPECT_EQ(h.ui.m_currentCursor.y, 10);
}

// The buffer holds at most MaxKeys keys and drops the five extra 'a's; key 0 does not change that
// count, and the end of the frame empties the buffer.
TEST(UIContextTest, KeyBufferDropsKeysBeyondItsSizeAndEmptiesAtTheEnd)
{
    UiHarness h;
    for (int i = 0; i < UIContext::MaxKeys + 5; ++i) h.type('a');
    h.type(0);  // "no key"
    EXPECT_EQ(h.ui.m_nbKeys, UIContext::MaxKeys);
    h.frame([] { return 0; });
    EXPECT_EQ(h.ui.m_nbKeys, 0);
}

// Even an empty frame calls the painter once in begin and once in end, and leaves only the window
// group open: it covers the whole panel, lays out freely and has a margin of 5.
TEST(UIContextTest, BeginOpensTheWindowGroupAndCallsThePainter)
{
    UiHarness h;
    h.frame([] { return 0; });
    EXPECT_EQ(h.painter.begins, 1);
    EXPECT_EQ(h.painter.ends, 1);
    EXPECT_EQ(h.ui.m_groupIndex, 0);
    EXPECT_EQ(h.ui.m_groupStack[0].bounds, Rect(0, 0, UiHarness::Width, UiHarness::Height));
    EXPECT_EQ(h.ui.m_groupStack[0].flags, gui::LayoutFree);
    EXPECT_EQ(h.ui.m_groupStack[0].margin, 5);
}

// Places widgets of 20 x 10 and 30 x 12 in a group of the given flags
// (opened at the window's origin without margin) and returns both rectangles.
struct Placed {
    Rect a, b, group;
};
// An outer group with keep, free and no margin is opened first, so the group under test is placed
// at (100, 200) as passed; the group's bounds are read before any close, so they show only how the
// two placements grew it.
Placed placeTwo(int flags, Rect const& second = Rect(0, 0, 30, 12))
{
    UiHarness h;
    Placed p;
    h.frame([&] {
        h.ui.beginGroup(gui::LayoutKeep | gui::LayoutFree | gui::LayoutNoMargin, Rect(0, 0, 0, 0));
        h.ui.beginGroup(flags | gui::LayoutNoMargin, Rect(100, 200, 0, 0));
        p.a = h.ui.placeRect(Rect(0, 0, 20, 10));
        p.b = h.ui.placeRect(second);
        p.group = h.ui.m_groupStack[h.ui.m_groupIndex].bounds;
        return 0;
    });
    return p;
}

// Space is 5 and the margin is off. Column upwards: b at 200 + 10 + 5 = 215, group 30 x 27. From
// the top: a at 200 - 10 = 190, b at 190 - 5 - 12 = 173. From the right: a at 100 - 20 = 80, b at
// 100 - 30 = 70. Row: b at 100 + 20 + 5 = 125, width 55; leftwards b at 80 - 5 - 30 = 45. Free, no
// layout and combined bits never grow the group, and only free moves rectangles to the origin.
TEST(UIContextTest, PlaceRectStacksByLayout)
{
    struct Case {
        char const* name;
        int flags;
        Rect a, b, group;
    } cases[] = {
        {"column upwards", gui::LayoutColumn, {100, 200, 20, 10}, {100, 215, 30, 12}, {100, 200, 30, 27}},
        {"column downwards", gui::LayoutColumn | gui::LayoutFromTop, {100, 190, 20, 10}, {100, 173, 30, 12},
         {100, 173, 30, 27}},
        {"column aligned right", gui::LayoutColumn | gui::LayoutFromRight, {80, 200, 20, 10}, {70, 215, 30, 12},
         {70, 200, 30, 27}},
        {"row rightwards", gui::LayoutRow, {100, 200, 20, 10}, {125, 200, 30, 12}, {100, 200, 55, 12}},
        {"row leftwards", gui::LayoutRow | gui::LayoutFromRight, {80, 200, 20, 10}, {45, 200, 30, 12},
         {45, 200, 55, 12}},
        {"row aligned top", gui::LayoutRow | gui::LayoutFromTop, {100, 190, 20, 10}, {125, 188, 30, 12},
         {100, 188, 55, 12}},
        {"free", gui::LayoutFree, {100, 200, 20, 10}, {100, 200, 30, 12}, {100, 200, 0, 0}},
        {"no layout", 0, {0, 0, 20, 10}, {0, 0, 30, 12}, {100, 200, 0, 0}},
        {"combined layout bits", gui::LayoutRow | gui::LayoutColumn, {0, 0, 20, 10}, {0, 0, 30, 12},
         {100, 200, 0, 0}},
    };
    for (Case const& c : cases) {
        Placed p = placeTwo(c.flags);
        EXPECT_EQ(p.a, c.a) << c.name;
        EXPECT_EQ(p.b, c.b) << c.name;
        EXPECT_EQ(p.group, c.group) << c.name;
    }
}

// In a free group a rectangle's own position is an offset from the group's origin: (7, 9) + (100,
// 200) = (107, 209).
TEST(UIContextTest, FreeGroupsPlaceAtOffsets)
{
    Placed p = placeTwo(gui::LayoutFree, Rect(7, 9, 30, 12));
    EXPECT_EQ(p.b, Rect(107, 209, 30, 12));
}

// Each case states the flags the child group actually carries, given its parent's and its own; the
// hex values are used as they stand, and LayoutInherit copies the parent's flags except under a
// free parent, where it yields 0x552.
TEST(UIContextTest, EffectiveGroupFlags)
{
    struct Case {
        char const* name;
        int parent, flags, effective;
    } cases[] = {
        {"row in application column", 0x552, 0x2664, 0x2654},
        {"inherit under column", 0x552, gui::LayoutInherit, 0x552},
        {"inherit under free", gui::LayoutFree, gui::LayoutInherit, 0x552},
        {"keep with free", 0x552, gui::LayoutKeep | gui::LayoutFree | 0x40, gui::LayoutKeep | gui::LayoutFree | 0x40},
        {"free in column as passed", 0x552, gui::LayoutFree | 0x20, gui::LayoutFree | 0x20},
        {"column in free as passed", gui::LayoutFree, 0x2664, 0x2664},
    };
    for (Case const& c : cases) {
        UiHarness h;
        h.frame([&] {
            // A free parent is opened with LayoutKeep as well, which the "keep with free" case
            // shows is kept as passed.
            h.ui.beginGroup(c.parent == gui::LayoutFree ? (gui::LayoutKeep | gui::LayoutFree) : c.parent, Rect::null);
            h.ui.beginGroup(c.flags, Rect::null);
            EXPECT_EQ(h.ui.m_groupStack[h.ui.m_groupIndex].flags, c.effective) << c.name;
            return 0;
        });
    }
}

// With group 0x552 the first widget lies one margin in from the top-left: y = 400 - 5 - 22 = 373,
// and the second sits one space lower at 373 - 5 - 22 = 346.
TEST(UIContextTest, ApplicationColumnStartsOneMarginFromTheTopLeft)
{
    UiHarness h;
    Rect first, second;
    h.frame([&] {
        h.ui.beginGroup(0x552, Rect::null);
        first = h.ui.placeRect(Rect(0, 0, 40, 22));
        second = h.ui.placeRect(Rect(0, 0, 40, 22));
        h.ui.endGroup();
        return 0;
    });
    EXPECT_EQ(first, Rect(5, UiHarness::Height - 5 - 22, 40, 22));
    EXPECT_EQ(second, Rect(5, UiHarness::Height - 5 - 22 - 5 - 22, 40, 22));
}

// An inherited frame in the column is placed below the label like any child, then its own margin
// of 5 indents and lowers the widget inside: x = 5 + 5 = 10 and y = 373 - 5 - 5 - 22 = 341.
TEST(UIContextTest, FrameInColumnSitsBelowThePreviousChild)
{
    UiHarness h;
    Rect label, inFrame;
    h.frame([&] {
        h.ui.beginGroup(0x552, Rect::null);
        label = h.ui.placeRect(Rect(0, 0, 40, 22));
        h.ui.beginFrame(gui::LayoutInherit, Rect::null);
        inFrame = h.ui.placeRect(Rect(0, 0, 40, 22));
        h.ui.endFrame();
        h.ui.endGroup();
        return 0;
    });
    // Space 5 after the label, then the frame's margin of 5.
    EXPECT_EQ(inFrame, Rect(label.x + 5, label.y - 5 - 5 - 22, 40, 22));
    test::Call frame = h.painter.last("drawFrame");
    EXPECT_EQ(frame.rect, inFrame);
    EXPECT_EQ(frame.margin, 5);
}

// With LayoutAtRight and from-right placement, both the widget's right edge and the row's right
// edge land at 300 - 5 = 295.
TEST(UIContextTest, RowAtRightEndsOneMarginInsideTheParent)
{
    UiHarness h;
    Rect widget, row;
    h.frame([&] {
        h.ui.beginGroup(gui::LayoutRow | gui::LayoutFromRight | gui::LayoutAtRight, Rect::null);
        widget = h.ui.placeRect(Rect(0, 0, 30, 10));
        row = h.ui.m_groupStack[h.ui.m_groupIndex].bounds;
        h.ui.endGroup();
        return 0;
    });
    EXPECT_EQ(widget.x + widget.w, UiHarness::Width - 5);
    EXPECT_EQ(row.x + row.w, UiHarness::Width - 5);
}

// The row's margin of 5 on each side turns a 50 x 20 widget into a 60 x 30 box, and closing the
// row grows the column at (10, 10) by that outer box.
TEST(UIContextTest, ClosedGroupGrowsItsRowOrColumnParentByItsOuterBox)
{
    UiHarness h;
    Rect column;
    h.frame([&] {
        h.ui.beginGroup(gui::LayoutKeep | gui::LayoutFree | gui::LayoutNoMargin, Rect::null);
        h.ui.beginGroup(gui::LayoutColumn | gui::LayoutNoMargin, Rect(10, 10, 0, 0));
        h.ui.beginGroup(gui::LayoutRow, Rect::null);  // margin 5
        h.ui.placeRect(Rect(0, 0, 50, 20));
        h.ui.endGroup();
        column = h.ui.m_groupStack[h.ui.m_groupIndex].bounds;
        h.ui.endGroup();
        h.ui.endGroup();
        return 0;
    });
    EXPECT_EQ(column, Rect(10, 10, 60, 30));
}

// Index 1 is the group just opened, since the window group holds index 0; with no space and no
// margin, b sits straight on a, 10 higher.
TEST(UIContextTest, NoSpaceAndNoMargin)
{
    UiHarness h;
    h.frame([&] {
        h.ui.beginGroup(gui::LayoutColumn | gui::LayoutNoSpace | gui::LayoutNoMargin, Rect::null);
        EXPECT_EQ(h.ui.m_groupStack[1].margin, 0);
        EXPECT_EQ(h.ui.m_groupStack[1].space, 0);
        Rect a = h.ui.placeRect(Rect(0, 0, 10, 10));
        Rect b = h.ui.placeRect(Rect(0, 0, 10, 10));
        EXPECT_EQ(b.y, a.y + 10);
        return 0;
    });
}

// The stack tops out at index 63: the group at 1 and frames at 2 to 63 are opened, and the other
// seven begins are ignored; each ignored begin absorbs one of the 69 closes, so the index comes
// back to 1, and closes below the window group leave it at 0.
TEST(UIContextTest, GroupsBeyondTheStackAreIgnoredAndCloseBalanced)
{
    UiHarness h;
    Rect deepest, afterClose;
    h.frame([&] {
        h.ui.beginGroup(0x552, Rect::null);
        for (int i = 1; i < 70; ++i) h.ui.beginFrame(gui::LayoutInherit, Rect::null);
        EXPECT_EQ(h.ui.m_groupIndex, UIContext::MaxGroups - 1);
        deepest = h.ui.placeRect(Rect(0, 0, 10, 10));  // goes to group 63
        for (int i = 1; i < 70; ++i) h.ui.endFrame();
        EXPECT_EQ(h.ui.m_groupIndex, 1);
        afterClose = h.ui.placeRect(Rect(0, 0, 10, 10));
        h.ui.endGroup();
        h.ui.endGroup();  // one close too many: the window group stays
        h.ui.endFrame();
        EXPECT_EQ(h.ui.m_groupIndex, 0);
        return 0;
    });
    // One frame drawn per group really opened (62 of them).
    EXPECT_EQ(h.painter.all("drawFrame").size(), 62u);
    EXPECT_LT(afterClose.y, deepest.y);
}

// A press at (10, 10) before the frame gives the focus to a, the widget under it, and not to b.
TEST(UIContextTest, HoverIsHiddenWhileAnotherWidgetHasTheFocus)
{
    UiHarness h;
    Rect a(0, 0, 50, 50), b(100, 0, 50, 50);
    h.press(10, 10);
    h.frame([&] {
        EXPECT_TRUE(h.ui.hasFocus(a));
        EXPECT_FALSE(h.ui.hasFocus(b));
        return 0;
    });
    h.ui.m_uiOnFocus = true;  // as a focused widget sets it
    h.move(110, 10);
    // While m_uiOnFocus is set, isHover is false even with the cursor inside b, and it turns true
    // again once the flag is cleared.
    EXPECT_FALSE(h.ui.isHover(b));
    h.ui.m_uiOnFocus = false;
    EXPECT_TRUE(h.ui.isHover(b));
}

}  // namespace
