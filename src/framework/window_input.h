// Platform-independent pieces of the window layer's input handling: the key
// table from GLFW 3 key codes to the layer's codes, the key and character
// filters, and the wheel accumulator.
#pragma once

#include "framework_glfw.h"

namespace qmw {

// The layer's code for a GLFW 3 key code, or -1 for keys without one
// (unknown keys, Print Screen, the non-US keys beside the left Shift).
int keyFromGlfw(int glfwKey);

// Per-key pressed states. accept() records a press or release and says
// whether it is reported: codes outside 0 to KeyLast, a release of a key that
// is not down and a press of a key already down (auto-repeat) are not.
class KeyFilter {
public:
    bool accept(int key, int action);
    bool isDown(int key) const { return key >= 0 && key <= KeyLast && down_[key]; }
    void reset();

private:
    bool down_[KeyLast + 1] = {};
};

// Characters: only presses of 32-126 and 160 and above are reported, and a
// press of the same character as the last is dropped (auto-repeat) until a
// key is released.
class CharFilter {
public:
    bool accept(int character);
    void keyReleased() { last_ = 0; }

private:
    int last_ = 0;
};

// The wheel position: scroll deltas accumulate in a double, and the position
// is that sum rounded to the nearest integer, ties to even (0.5 -> 0,
// 1.5 -> 2). The sum is never reset.
class WheelAccumulator {
public:
    int scroll(double deltaY);
    int position() const { return position_; }
    void resetPosition() { position_ = 0; }

private:
    double accumulated_ = 0.0;
    int position_ = 0;
};

}  // namespace qmw
