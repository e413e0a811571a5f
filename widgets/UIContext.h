// The immediate-mode widget context: input state, frame protocol, focus and
// layout groups, and the widget operations.
//
// Every frame the caller runs begin(), its groups and widgets in drawing
// order, and end(). Each widget sizes itself through the painter, is placed
// in the current group, draws itself and reports at once whether the user
// changed it; widget values live in the caller's variables. Input calls
// (mouse, mouseMotion, keyboard) arrive between frames, with y pointing down
// from the panel's top edge; they are flipped to y up on entry.
#pragma once

#include "UIPainter.h"
#include "UITypes.h"

namespace gui {

class UIContext {
public:
    // Mouse button indices of the context.
    enum { ButtonLeft = 0, ButtonMiddle = 1, ButtonRight = 2 };
    // Button state bits. Modifier bits held at the press or release share
    // the word: shift 8, alt 16, ctrl 32.
    enum { ButtonDown = 1, ButtonPressed = 2, ButtonReleased = 4 };
    // Limits: group 0 is the window, so at most 63 groups nest inside it;
    // keys beyond the buffer's size within one frame are dropped.
    enum { MaxGroups = 64, MaxKeys = 32 };
    // What LayoutInherit gives under a free parent: a column stacked from the
    // top, anchored at the top, with the inert bits 0x10 and 0x100.
    enum { DefaultColumn = 0x552 };

    explicit UIContext(UIPainter& painter);
    UIContext(UIContext const&) = delete;
    UIContext& operator=(UIContext const&) = delete;

    // The panel is (0, 0, w, h).
    void reshape(int w, int h);

    // Input. button: 0 left, 1 middle, 2 right; state 1 press, 0 release.
    void mouse(int button, int state, int modifier, int x, int y);
    void mouseMotion(int x, int y);
    void setCursor(int x, int y);
    // Appends a widget key code (0 means no key and is not buffered).
    void keyboard(unsigned char key, int x, int y);

    // Frame protocol.
    void begin();
    void end();

    // Layout groups.
    void beginGroup(int flags, Rect const& r);
    void endGroup();
    void beginFrame(int flags, Rect const& r, int style = 0);
    void endFrame();

    // Places a widget's rectangle in the current group.
    Rect placeRect(Rect const& r);

    bool hasFocus(Rect const& r) const;
    bool isHover(Rect const& r) const;
    static bool overlap(Rect const& r, Point const& p);

    // Widgets.
    void doLabel(Rect const& r, char const* text, int style = 0);
    bool doButton(Rect const& r, char const* text, bool* state = nullptr, int style = 0);
    bool doCheckButton(Rect const& r, char const* text, bool* state, int style = 0);
    bool doRadioButton(int reference, Rect const& r, char const* text, int* selected, int style = 0);
    bool doListItem(int index, Rect const& r, char const* text, int* selected, int style = 0);
    bool doListBox(Rect const& r, int count, char const** options, int* selected, int style = 0);
    // A selection outside 0 .. count - 1 shows no text until an item is picked.
    bool doComboBox(Rect const& r, int count, char const** options, int* selected, int style = 0);
    // With max not above min the slider never writes.
    bool doHorizontalSlider(Rect const& r, float min, float max, float* value, int style = 0);
    // text (not null) holds at least maxTextLength + 1 bytes.
    bool doLineEdit(Rect const& r, char* text, int maxTextLength, int* nbCharsReturned, int style = 0);
    void doTextureView(Rect const& rect, unsigned int texID, Rect& zoomRect, int mipLevel, float texelScale,
                       float texelOffset, int r, int g, int b, int a, int style = 0);

    // A title bar that can be dragged and folded, with a content group under
    // it. Returns true when unfolded; the caller then adds the content and
    // calls endPanel().
    bool beginPanel(Rect& r, char const* text, bool* isUnfolded, int layout = LayoutInherit, int style = 0);
    void endPanel();

protected:
    struct Group {
        Rect bounds;  // inner area; the outer box is grown by the margin
        int flags = 0;
        int margin = 0;
        int space = 0;
    };

    struct MouseButton {
        int state = 0;
        Point cursor;  // where the last press happened
    };

    bool leftHas(int bit) const { return (m_mouseButton[ButtonLeft].state & bit) != 0; }
    // Keeps a selection for the painter only when it names an option.
    static int validIndex(int index, int count) { return index >= 0 && index < count ? index : -1; }

    UIPainter& m_painter;

    int m_groupIndex = 0;
    Group m_groupStack[MaxGroups];
    int m_ignoredGroups = 0;  // groups opened beyond the stack, ignored until closed

    Rect m_window;
    Point m_currentCursor;
    MouseButton m_mouseButton[3];

    unsigned char m_keyBuffer[MaxKeys] = {};
    int m_nbKeys = 0;

    int m_focusCaretPos = -1;
    Point m_focusPoint;
    bool m_twoStepFocus = false;
    bool m_uiOnFocus = false;
};

}  // namespace gui
