// Geometry and layout flags of the immediate-mode widget toolkit.
//
// Widget coordinates are panel pixels with the origin at the bottom-left
// corner of the panel and y pointing up.
#pragma once

namespace gui {

struct Point {
    int x = 0;
    int y = 0;
};

// A rectangle by its bottom-left corner (x, y) and its size. A requested
// rectangle whose w or h is 0 lets the painter choose that size.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    Rect() = default;
    Rect(int x_, int y_, int w_, int h_) : x(x_), y(y_), w(w_), h(h_) {}

    bool operator==(Rect const& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!=(Rect const& o) const { return !(*this == o); }

    static const Rect null;  // (0, 0, 0, 0)
};

inline const Rect Rect::null{0, 0, 0, 0};

// Flags carried by every layout group. Only one of the three layout bits
// (Free, Column, Row) may be set; a group with none of them places its
// children at the rectangles they ask for and does not grow.
enum LayoutFlags {
    LayoutFree = 0x1,        // children at their own offsets; the group does not grow
    LayoutColumn = 0x2,      // children stacked vertically, upwards (downwards with FromTop)
    LayoutRow = 0x4,         // children stacked horizontally, rightwards (leftwards with FromRight)
    LayoutFromRight = 0x20,  // row stacks leftwards; column aligns right; in a free parent extends left
    LayoutFromTop = 0x40,    // column stacks downwards; row aligns top; in a free parent extends down
    LayoutAtRight = 0x200,   // in a free parent: anchored at the parent's right edge
    LayoutAtTop = 0x400,     // in a free parent: anchored at the parent's top edge
    LayoutNoSpace = 0x1000,  // no space between the group's children
    LayoutNoMargin = 0x2000, // no margin around the group
    LayoutInherit = 0x4000,  // the parent's flags (0x552 under a free parent)
    LayoutKeep = 0x8000,     // with LayoutFree: the flags exactly as passed
};

// Widget key codes, as the context receives them: printable characters are
// their ASCII codes, the editing and movement keys these.
enum WidgetKey : unsigned char {
    KeyBackspace = 8,
    KeyTab = 9,
    KeyEnter = 13,
    KeyDelete = 127,
    KeyF1 = 128,  // F1 to F12 are 128 to 139
    KeyLeft = 140,
    KeyUp = 141,
    KeyRight = 142,
    KeyDown = 143,
    KeyPageUp = 144,
    KeyPageDown = 145,
    KeyHome = 146,
    KeyEnd = 147,
    KeyInsert = 148,
};

}  // namespace gui
