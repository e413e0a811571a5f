// The X input 2 pen backend. GLFW 3 reports no pressure, tilt, rotation or
// proximity, so when a tablet is present this backend reads the pointer from
// X input 2 on a connection of its own.
//
// It must take ALL pointer input, not only the motion: once a client selects
// X input 2 button events on a window, the server stops sending that
// window's core pointer events to GLFW, and motion alone would lose drags to
// the implicit grab. It takes the keys as well: events of one connection
// arrive in the order they happened, while those of two connections cannot
// be put back in order. Size and close stay with GLFW.
#pragma once

#include "pen_values.h"

#include <map>
#include <memory>
#include <vector>

namespace qmw {

// One pointer or key event decoded for the window layer.
struct InputEvent {
    enum Type { Move, Button, Wheel, Proximity, Key };
    Type type = Move;
    int x = 0, y = 0;   // Move: window pixels from the top-left corner
    PenValues pen;      // Move: zero for devices that are not pens
    int button = 0;     // Button: 0 to 7
    int action = 0;     // Button: 1 press, 0 release
    int wheelDelta = 0; // Wheel: +1 up, -1 down
    int capabilities = 0, entering = 0;  // Proximity
    int keycode = 0;    // Key: the X key code; action as for Button
    int character = 0;  // Key: the character a press types, or 0
};

// The layer's button (0 left, 1 right, 2 middle, X buttons 8 to 12 as 3 to 7,
// as GLFW numbers them) for an X button number, or -1 (scroll buttons 4 to 7
// and buttons above 12).
int buttonFromX(int xButton);

// The wheel step of an X button: +1 for 4 (up), -1 for 5 (down), else 0.
// Horizontal scrolling (6, 7) is ignored.
int wheelFromX(int xButton);

// A pointer event as X input 2 delivers it, without X types.
struct RawPointerEvent {
    enum Type { Motion, ButtonDown, ButtonUp };
    Type type = Motion;
    int sourceDevice = 0;  // the physical device that sent it
    int xButton = 0;       // button events: the X button number
    double x = 0.0, y = 0.0;  // window coordinates
    const unsigned char* valuatorMask = nullptr;
    int valuatorMaskBytes = 0;
    const double* valuatorValues = nullptr;  // one per set mask bit
};

// Turns raw pointer events into the layer's events: pen values from the
// valuators of pen devices, proximity from which device sends (see
// PenProximity), X buttons numbered as GLFW does, buttons 4 and 5 as wheel.
class PointerDecoder {
public:
    // Registers a physical pointer device and its pen axes.
    void addPointer(int device, const PenAxes& axes) { pointers_[device] = axes; }
    bool anyPen() const;
    // Treats every pointer event as coming from the pen (test harnesses).
    void setEveryPointerIsPen(bool on) { everyPointerIsPen_ = on; }

    void decode(const RawPointerEvent& e, std::vector<InputEvent>& out);

private:
    std::map<int, PenAxes> pointers_;
    bool everyPointerIsPen_ = false;
    PenValues pen_;  // last values read from a pen
    PenProximity proximity_;
};

class Xi2Pen {
public:
    Xi2Pen();
    ~Xi2Pen();
    Xi2Pen(const Xi2Pen&) = delete;
    Xi2Pen& operator=(const Xi2Pen&) = delete;

    // Looks for pen devices (pointers with a pressure valuator); when there
    // is one, or `everyPointerIsPen` is set, takes all pointer and key input
    // of the X window `window` and returns true. Otherwise returns false and
    // leaves the input to GLFW.
    bool start(unsigned long window, bool everyPointerIsPen);
    void stop();
    bool running() const;

    // The connection's file descriptor, readable when events arrive; -1 when
    // not running.
    int fd() const;
    // Whether events have arrived (read from the connection or queued).
    bool pending();

    // Appends the events that have arrived, in order. With `roundTrip` it
    // first waits until the server has sent every event it generated before
    // this call, so that they all come with this poll.
    void poll(std::vector<InputEvent>& out, bool roundTrip);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace qmw
