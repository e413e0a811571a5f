// Input state, frame protocol, focus and layout groups of the widget context.
#include "UIContext.h"

#include <algorithm>

namespace gui {

namespace {

const int LayoutMask = 0xf;                // the layout bits; only one may be set
const int StackMask = LayoutColumn | LayoutRow;
const int ModifierMask = 0x38;             // shift, alt and ctrl bits of a button state

int layoutOf(int flags) { return flags & LayoutMask; }

// Smallest rectangle holding both; an empty rectangle still counts with its corner.
Rect unite(Rect const& a, Rect const& b)
{
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Along a group's stacking axis (start and extent of its bounds on that
// axis): the child goes after the children placed so far, or before them
// when the group stacks backwards, with the group's space between two
// children. Returns the child's position on the axis.
int stackAlong(int& start, int& extent, int size, int space, bool backwards)
{
    int spaceUsed = extent > 0 ? space : 0;
    int at;
    if (backwards) {
        start -= size + spaceUsed;
        at = start;
    } else {
        at = start + extent + spaceUsed;
    }
    extent += size + spaceUsed;
    return at;
}

// Across a group's stacking axis: the child sits at its own offset from the
// group's near edge, or is aligned to the far edge; the group widens to hold it.
int alignAcross(int& start, int& extent, int offset, int size, bool farEdge)
{
    if (!farEdge) {
        extent = std::max(extent, offset + size);
        return start + offset;
    }
    int at = start + extent - size + offset;
    int end = start + extent;
    start = std::min(start, at);
    extent = end - start;
    return at;
}

}  // namespace

UIContext::UIContext(UIPainter& painter) : m_painter(painter) {}

void UIContext::reshape(int w, int h) { m_window = Rect(0, 0, w, h); }

void UIContext::mouse(int button, int state, int modifier, int x, int y)
{
    setCursor(x, y);
    if (button < 0 || button > 2) return;
    MouseButton& b = m_mouseButton[button];
    if (state == 1) {
        b.state = (modifier & ModifierMask) | ButtonDown | ButtonPressed;
        b.cursor = m_currentCursor;
    } else if (state == 0) {
        b.state = (modifier & ModifierMask) | ButtonDown | ButtonReleased;
    }
}

void UIContext::mouseMotion(int x, int y) { setCursor(x, y); }

void UIContext::setCursor(int x, int y) { m_currentCursor = Point{x, m_window.h - y}; }

void UIContext::keyboard(unsigned char key, int x, int y)
{
    setCursor(x, y);
    if (key == 0 || m_nbKeys >= MaxKeys) return;
    m_keyBuffer[m_nbKeys++] = key;
}

void UIContext::begin()
{
    m_painter.begin(m_window);
    m_groupIndex = 0;
    m_ignoredGroups = 0;
    Group& g = m_groupStack[0];
    g.bounds = m_window;
    g.flags = LayoutFree;
    g.margin = m_painter.getCanvasMargin();
    g.space = m_painter.getCanvasSpace();
}

void UIContext::end()
{
    m_painter.end();
    if (leftHas(ButtonReleased)) m_uiOnFocus = false;
    for (MouseButton& b : m_mouseButton) {
        b.state &= ~ButtonPressed;
        if (b.state & ButtonReleased) b.state = 0;
    }
    m_nbKeys = 0;
}

Rect UIContext::placeRect(Rect const& r)
{
    Group& g = m_groupStack[m_groupIndex];
    Rect& b = g.bounds;
    Rect placed = r;
    switch (layoutOf(g.flags)) {
    case LayoutColumn:
        placed.y = stackAlong(b.y, b.h, r.h, g.space, (g.flags & LayoutFromTop) != 0);
        placed.x = alignAcross(b.x, b.w, r.x, r.w, (g.flags & LayoutFromRight) != 0);
        break;
    case LayoutRow:
        placed.x = stackAlong(b.x, b.w, r.w, g.space, (g.flags & LayoutFromRight) != 0);
        placed.y = alignAcross(b.y, b.h, r.y, r.h, (g.flags & LayoutFromTop) != 0);
        break;
    case LayoutFree:
        placed.x = b.x + r.x;
        placed.y = b.y + r.y;
        break;
    default:
        break;
    }
    return placed;
}

void UIContext::beginGroup(int flags, Rect const& r)
{
    if (m_groupIndex + 1 >= MaxGroups) {
        ++m_ignoredGroups;  // its widgets go to the deepest open group
        return;
    }
    Group const& p = m_groupStack[m_groupIndex];
    Rect const& pb = p.bounds;

    int effective = flags;
    if ((flags & LayoutKeep) && (flags & LayoutFree)) {
        effective = flags;
    } else if (flags & LayoutInherit) {
        effective = (p.flags & LayoutFree) ? DefaultColumn : p.flags;
    } else if ((p.flags & StackMask) && (flags & StackMask)) {
        // A row or column inside a row or column takes the parent's alignment.
        effective = (flags & 0xff0f) | (p.flags & 0x00f0);
    }

    Group& g = m_groupStack[++m_groupIndex];
    g.flags = effective;
    g.margin = (effective & LayoutNoMargin) ? 0 : m_painter.getCanvasMargin();
    g.space = (effective & LayoutNoSpace) ? 0 : m_painter.getCanvasSpace();
    int m = g.margin;

    int x = r.x, y = r.y;
    switch (layoutOf(p.flags)) {
    case LayoutRow: {
        int spaceUsed = pb.w > 0 ? p.space : 0;
        x = r.x + ((p.flags & LayoutFromRight) ? pb.x - r.w - m - spaceUsed : pb.x + pb.w + m + spaceUsed);
        y = r.y + pb.y + m;
        if (p.flags & LayoutFromTop) y += pb.h - (r.h + 2 * m);
        break;
    }
    case LayoutColumn: {
        int spaceUsed = pb.h > 0 ? p.space : 0;
        x = r.x + pb.x + m;
        if (p.flags & LayoutFromRight) x += pb.w - (r.w + 2 * m);
        y = (p.flags & LayoutFromTop) ? r.y - r.h - m + pb.y - spaceUsed : r.y + m + pb.y + pb.h + spaceUsed;
        break;
    }
    case LayoutFree:
        x = r.x + pb.x + m;
        if (effective & LayoutAtRight) x += pb.w;
        if (effective & LayoutFromRight) x -= r.w + 2 * m;
        y = r.y + pb.y + m;
        if (effective & LayoutAtTop) y += pb.h;
        if (effective & LayoutFromTop) y -= r.h + 2 * m;
        break;
    default:
        break;
    }
    g.bounds = Rect(x, y, r.w, r.h);
}

void UIContext::endGroup()
{
    if (m_ignoredGroups > 0) {
        --m_ignoredGroups;
        return;
    }
    if (m_groupIndex == 0) return;  // more groups closed than opened: the window stays
    Group const& child = m_groupStack[m_groupIndex--];
    Group& parent = m_groupStack[m_groupIndex];
    if (parent.flags & StackMask) {
        int m = child.margin;
        Rect outer(child.bounds.x - m, child.bounds.y - m, child.bounds.w + 2 * m, child.bounds.h + 2 * m);
        parent.bounds = unite(parent.bounds, outer);
    }
}

void UIContext::beginFrame(int flags, Rect const& r, int style)
{
    (void)style;
    beginGroup(flags, r);
}

void UIContext::endFrame()
{
    if (m_ignoredGroups > 0 || m_groupIndex == 0) {
        endGroup();  // an ignored or unbalanced close: there is no frame to draw
        return;
    }
    Group const& closed = m_groupStack[m_groupIndex];
    Rect bounds = closed.bounds;
    int margin = closed.margin;
    endGroup();
    m_painter.drawFrame(bounds, margin, 0);
}

bool UIContext::hasFocus(Rect const& r) const
{
    if (m_twoStepFocus) return overlap(r, m_focusPoint);
    if (leftHas(ButtonDown)) return overlap(r, m_mouseButton[ButtonLeft].cursor);
    return false;
}

bool UIContext::isHover(Rect const& r) const
{
    if (m_uiOnFocus && !hasFocus(r)) return false;
    return overlap(r, m_currentCursor);
}

bool UIContext::overlap(Rect const& r, Point const& p)
{
    return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

}  // namespace gui
