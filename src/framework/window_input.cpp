/*
 * Turns GLFW input into the window layer's terms and filters it. keyFromGlfw maps key codes.
 * KeyFilter and CharFilter suppress auto-repeat and out-of-range input by remembering what is down
 * or was last typed. WheelAccumulator turns fractional scroll deltas into an integer position. The
 * filters expect every release to be passed on as well: KeyFilter to clear a key's state, and
 * CharFilter through keyReleased to let the same character through again.
 */
#include "window_input.h"

#include <GLFW/glfw3.h>

#include <cmath>

namespace qmw {

int keyFromGlfw(int k)
{
    // Printable keys share their ASCII codes with the layer; World 1 and 2
    // (161, 162, the extra keys of non-US layouts) have no code.
    if (k >= GLFW_KEY_SPACE && k <= GLFW_KEY_GRAVE_ACCENT)
        return k;
    // The arithmetic assumes the layer's F keys and keypad digits are consecutive in GLFW's order.
    // For example, GLFW_KEY_F3 maps to KeyF1 + 2.
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F25)
        return KeyF1 + (k - GLFW_KEY_F1);
    if (k >= GLFW_KEY_KP_0 && k <= GLFW_KEY_KP_9)
        return KeyKp0 + (k - GLFW_KEY_KP_0);
    // Every key not listed here, and not in the ranges above, falls to -1.
    switch (k) {
    case GLFW_KEY_ESCAPE: return KeyEsc;
    case GLFW_KEY_ENTER: return KeyEnter;
    case GLFW_KEY_TAB: return KeyTab;
    case GLFW_KEY_BACKSPACE: return KeyBackspace;
    case GLFW_KEY_INSERT: return KeyInsert;
    case GLFW_KEY_DELETE: return KeyDelete;
    case GLFW_KEY_RIGHT: return KeyRight;
    case GLFW_KEY_LEFT: return KeyLeft;
    case GLFW_KEY_DOWN: return KeyDown;
    case GLFW_KEY_UP: return KeyUp;
    case GLFW_KEY_PAGE_UP: return KeyPageUp;
    case GLFW_KEY_PAGE_DOWN: return KeyPageDown;
    case GLFW_KEY_HOME: return KeyHome;
    case GLFW_KEY_END: return KeyEnd;
    case GLFW_KEY_CAPS_LOCK: return KeyCapsLock;
    case GLFW_KEY_SCROLL_LOCK: return KeyScrollLock;
    case GLFW_KEY_NUM_LOCK: return KeyNumLock;
    case GLFW_KEY_PAUSE: return KeyPause;
    case GLFW_KEY_KP_DECIMAL: return KeyKpDecimal;
    case GLFW_KEY_KP_DIVIDE: return KeyKpDivide;
    case GLFW_KEY_KP_MULTIPLY: return KeyKpMultiply;
    case GLFW_KEY_KP_SUBTRACT: return KeyKpSubtract;
    case GLFW_KEY_KP_ADD: return KeyKpAdd;
    case GLFW_KEY_KP_ENTER: return KeyKpEnter;
    case GLFW_KEY_KP_EQUAL: return KeyKpEqual;
    case GLFW_KEY_LEFT_SHIFT: return KeyLeftShift;
    case GLFW_KEY_LEFT_CONTROL: return KeyLeftCtrl;
    case GLFW_KEY_LEFT_ALT: return KeyLeftAlt;
    case GLFW_KEY_LEFT_SUPER: return KeyLeftSuper;
    case GLFW_KEY_RIGHT_SHIFT: return KeyRightShift;
    case GLFW_KEY_RIGHT_CONTROL: return KeyRightCtrl;
    case GLFW_KEY_RIGHT_ALT: return KeyRightAlt;
    case GLFW_KEY_RIGHT_SUPER: return KeyRightSuper;
    case GLFW_KEY_MENU: return KeyMenu;
    default: return -1;
    }
}

bool KeyFilter::accept(int key, int action)
{
    if (key < 0 || key > KeyLast)
        return false;
    // Only Press counts as down, and every other action value is treated as a release. For
    // example, pressing A is reported, a second press while it is down is dropped, and the release
    // is reported.
    bool press = action == Press;
    if (press == down_[key])
        return false;
    down_[key] = press;
    return true;
}

void KeyFilter::reset()
{
    // Clears every key without reporting releases, so the next press of any key is reported.
    for (bool& d : down_)
        d = false;
}

bool CharFilter::accept(int c)
{
    // Rejects control characters, DEL and 127–159, and a repeat of the last accepted character.
    // Zero is rejected by the first test, so the reset value of last_ never matches a real
    // character.
    if (c < 32 || (c > 126 && c < 160) || c == last_)
        return false;
    last_ = c;
    return true;
}

int WheelAccumulator::scroll(double deltaY)
{
    // Non-finite deltas are skipped so they cannot poison the sum, but the position is still
    // recomputed from the sum. Example: 0.3 then 0.3 gives 0.6, position 1; then -0.1 gives 0.5,
    // position 0. After resetPosition, the next scroll returns to the rounded sum.
    if (std::isfinite(deltaY))
        accumulated_ += deltaY;
    // nearbyint rounds in the current mode, which is to-nearest-even.
    position_ = static_cast<int>(std::nearbyint(accumulated_));
    return position_;
}

}  // namespace qmw
