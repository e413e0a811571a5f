// The widget context fed by the window input layer.
//
// The framework forwards the panel's input here while the pointer is over
// the panel: positions relative to the panel's top-left corner with y down,
// the window layer's button numbers and key codes. This class turns them into
// the context's buttons, modifier bits and widget key codes.
#pragma once

#include "UIContext.h"

namespace gui {

class GlfwUIContext : public UIContext {
public:
    // Modifier bits, as held in a button state.
    enum { ModShift = 8, ModAlt = 16, ModCtrl = 32, ModSuper = 64 };

    // Draws through its own OpenGL painter (GLUIPainter), which needs a
    // current OpenGL context from the first frame on.
    GlfwUIContext();
    // Draws through painter; deletes it on destruction when ownsPainter.
    explicit GlfwUIContext(UIPainter* painter, bool ownsPainter = true);
    ~GlfwUIContext();

    // True when the OpenGL entry points load and OpenGL 2.0 with vertex and
    // fragment programs is there. Needs a current context.
    bool init();

    // Window-layer buttons 0 (left), 1 (right), 2 (middle); action 1 press, 0 release.
    void mousebutton(int button, int action);
    void mousepos(int x, int y);
    void mousewheel(int pos);
    // Window-layer key code (letters in lower case) and action.
    void key(int key, int action);

    // Widget key code of a window-layer key code; 0 for a key with none.
    unsigned char translateKey(int key) const;

protected:
    bool m_ownsPainter;
    int m_modifiers = 0;
    int m_lastX = 0;
    int m_lastY = 0;
};

}  // namespace gui
