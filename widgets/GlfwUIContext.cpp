// Translation of the window layer's input for the widget context.
#include "GlfwUIContext.h"

#include "GLUIPainter.h"
#include "framework_glfw.h"
#include "qm_assert.h"

namespace gui {

namespace {

// The last window-layer F key and keypad digit with a widget code.
const int WinKeyF12 = qmw::KeyF1 + 11;
const int WinKeyKp9 = qmw::KeyKp0 + 9;

// The character a key gives with Shift on a US keyboard; characters that no
// key delivers (the shifted symbols themselves) stay as they are.
struct ShiftMap {
    unsigned char shifted[128];

    constexpr ShiftMap() : shifted()
    {
        for (int c = 0; c < 128; ++c) shifted[c] = (unsigned char)c;
        for (int c = 'a'; c <= 'z'; ++c) {
            shifted[c] = (unsigned char)(c - 'a' + 'A');
            shifted[c - 'a' + 'A'] = (unsigned char)c;
        }
        char const* plain = "1234567890`-=[]\\;',./";
        char const* withShift = "!@#$%^&*()~_+{}|:\"<>?";
        for (int i = 0; plain[i]; ++i) shifted[(int)plain[i]] = (unsigned char)withShift[i];
    }
};

constexpr ShiftMap kShiftMap;

int modifierOf(int key)
{
    switch (key) {
    case qmw::KeyLeftShift:
    case qmw::KeyRightShift:
        return GlfwUIContext::ModShift;
    case qmw::KeyLeftCtrl:
    case qmw::KeyRightCtrl:
        return GlfwUIContext::ModCtrl;
    case qmw::KeyLeftAlt:
    case qmw::KeyRightAlt:
        return GlfwUIContext::ModAlt;
    case qmw::KeyLeftSuper:
    case qmw::KeyRightSuper:
        return GlfwUIContext::ModSuper;
    default:
        return 0;
    }
}

}  // namespace

GlfwUIContext::GlfwUIContext() : GlfwUIContext(new GLUIPainter, true) {}

GlfwUIContext::GlfwUIContext(UIPainter* painter, bool ownsPainter)
    : UIContext((QM_ASSERT(painter != nullptr), *painter)), m_ownsPainter(ownsPainter)
{
}

GlfwUIContext::~GlfwUIContext()
{
    if (m_ownsPainter) delete &m_painter;
}

bool GlfwUIContext::init()
{
    return glewInit() == GLEW_OK &&
           glewIsSupported("GL_VERSION_2_0 GL_ARB_vertex_program GL_ARB_fragment_program ");
}

void GlfwUIContext::mousebutton(int button, int action)
{
    // The layer numbers right 1 and middle 2; the context the other way round.
    if (button == 1)
        button = ButtonRight;
    else if (button == 2)
        button = ButtonMiddle;
    mouse(button, action == qmw::Press ? 1 : 0, m_modifiers, m_lastX, m_lastY);
}

void GlfwUIContext::mousepos(int x, int y)
{
    m_lastX = x;
    m_lastY = y;
    mouseMotion(x, y);
}

void GlfwUIContext::mousewheel(int pos) { (void)pos; }

void GlfwUIContext::key(int key, int action)
{
    if (int bit = modifierOf(key)) {
        if (action == qmw::Press)
            m_modifiers |= bit;
        else
            m_modifiers &= ~bit;
        return;
    }
    if (action != qmw::Press) return;
    if (unsigned char code = translateKey(key)) keyboard(code, m_lastX, m_lastY);
}

unsigned char GlfwUIContext::translateKey(int key) const
{
    if (key < 0) return 0;
    if (key <= 255) {
        if ((m_modifiers & ModShift) && key <= 127) return kShiftMap.shifted[key];
        return (unsigned char)key;
    }
    if (key >= qmw::KeyF1 && key <= WinKeyF12) return (unsigned char)(KeyF1 + key - qmw::KeyF1);
    if (key >= qmw::KeyKp0 && key <= WinKeyKp9) return (unsigned char)('0' + key - qmw::KeyKp0);
    switch (key) {
    case qmw::KeyUp: return KeyUp;
    case qmw::KeyDown: return KeyDown;
    case qmw::KeyLeft: return KeyLeft;
    case qmw::KeyRight: return KeyRight;
    case qmw::KeyTab: return KeyTab;
    case qmw::KeyEnter:
    case qmw::KeyKpEnter: return KeyEnter;
    case qmw::KeyBackspace: return KeyBackspace;
    case qmw::KeyInsert: return KeyInsert;
    case qmw::KeyDelete: return KeyDelete;
    case qmw::KeyPageUp: return KeyPageUp;
    case qmw::KeyPageDown: return KeyPageDown;
    case qmw::KeyHome: return KeyHome;
    case qmw::KeyEnd: return KeyEnd;
    default: return 0;  // keys without a widget code (Escape, F13 and above, lock keys ...)
    }
}

}  // namespace gui
