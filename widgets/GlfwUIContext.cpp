// Translation of the window layer's input for the widget context.
#include "GlfwUIContext.h"

#include "qm_assert.h"

namespace gui {

namespace {

// Window-layer key codes.
enum {
    WinKeyF1 = 258,
    WinKeyF12 = 269,
    WinKeyUp = 283,
    WinKeyDown = 284,
    WinKeyLeft = 285,
    WinKeyRight = 286,
    WinKeyLShift = 287,
    WinKeyRShift = 288,
    WinKeyLCtrl = 289,
    WinKeyRCtrl = 290,
    WinKeyLAlt = 291,
    WinKeyRAlt = 292,
    WinKeyTab = 293,
    WinKeyEnter = 294,
    WinKeyBackspace = 295,
    WinKeyInsert = 296,
    WinKeyDelete = 297,
    WinKeyPageUp = 298,
    WinKeyPageDown = 299,
    WinKeyHome = 300,
    WinKeyEnd = 301,
    WinKeyKP0 = 302,
    WinKeyKP9 = 311,
    WinKeyKPEnter = 318,
    WinKeyLSuper = 323,
    WinKeyRSuper = 324,
};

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
    case WinKeyLShift:
    case WinKeyRShift:
        return GlfwUIContext::ModShift;
    case WinKeyLCtrl:
    case WinKeyRCtrl:
        return GlfwUIContext::ModCtrl;
    case WinKeyLAlt:
    case WinKeyRAlt:
        return GlfwUIContext::ModAlt;
    case WinKeyLSuper:
    case WinKeyRSuper:
        return GlfwUIContext::ModSuper;
    default:
        return 0;
    }
}

}  // namespace

GlfwUIContext::GlfwUIContext(UIPainter* painter, bool ownsPainter)
    : UIContext((QM_ASSERT(painter != nullptr), *painter)), m_ownsPainter(ownsPainter)
{
}

GlfwUIContext::~GlfwUIContext()
{
    if (m_ownsPainter) delete &m_painter;
}

void GlfwUIContext::mousebutton(int button, int action)
{
    // The layer numbers right 1 and middle 2; the context the other way round.
    if (button == 1)
        button = ButtonRight;
    else if (button == 2)
        button = ButtonMiddle;
    mouse(button, action == 1 ? 1 : 0, m_modifiers, m_lastX, m_lastY);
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
        if (action == 1)
            m_modifiers |= bit;
        else
            m_modifiers &= ~bit;
        return;
    }
    if (action != 1) return;
    if (unsigned char code = translateKey(key)) keyboard(code, m_lastX, m_lastY);
}

unsigned char GlfwUIContext::translateKey(int key) const
{
    if (key < 0) return 0;
    if (key <= 255) {
        if ((m_modifiers & ModShift) && key <= 127) return kShiftMap.shifted[key];
        return (unsigned char)key;
    }
    if (key >= WinKeyF1 && key <= WinKeyF12) return (unsigned char)(KeyF1 + key - WinKeyF1);
    if (key >= WinKeyKP0 && key <= WinKeyKP9) return (unsigned char)('0' + key - WinKeyKP0);
    switch (key) {
    case WinKeyUp: return KeyUp;
    case WinKeyDown: return KeyDown;
    case WinKeyLeft: return KeyLeft;
    case WinKeyRight: return KeyRight;
    case WinKeyTab: return KeyTab;
    case WinKeyEnter:
    case WinKeyKPEnter: return KeyEnter;
    case WinKeyBackspace: return KeyBackspace;
    case WinKeyInsert: return KeyInsert;
    case WinKeyDelete: return KeyDelete;
    case WinKeyPageUp: return KeyPageUp;
    case WinKeyPageDown: return KeyPageDown;
    case WinKeyHome: return KeyHome;
    case WinKeyEnd: return KeyEnd;
    default: return 0;  // keys without a widget code (Escape, F13 and above, lock keys ...)
    }
}

}  // namespace gui
