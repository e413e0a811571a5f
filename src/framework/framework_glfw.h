// The window and pen input layer: one window with a legacy OpenGL context,
// and the user's input delivered as callbacks while the frame loop polls.
//
// The interface follows the classic GLFW 2 model (key codes, button numbers,
// press/release actions, callbacks registered after the window opens) with
// three additions the rest of the program relies on: pen values (pressure,
// tilt, rotation) with every pointer move, a pen proximity callback, and a
// user pointer handed as the last argument to every callback.
//
// On Linux the layer sits on GLFW 3 (window, context, keys, size, close) and,
// when a tablet is present, on XInput2 for all pointer and key input (see
// xi2_pen.h).
// Its names live in the namespace qmw so that they cannot clash with GLFW 3's
// own exported C functions.
#pragma once

#include "findfile.h"

namespace qmw {

// Actions.
constexpr int Release = 0;
constexpr int Press = 1;

// Window modes of openWindow.
constexpr int Windowed = 0x10001;
constexpr int Fullscreen = 0x10002;

// Token of enable / disable: the mouse cursor (shown and free when enabled,
// hidden and locked to the window when disabled).
constexpr int MouseCursor = 0x30001;

// Key codes. Printable keys use the upper-case ASCII code of their unshifted
// US-layout character (letters 65-90, digits 48-57, space 32, punctuation
// such as 45 '-', 61 '=', 91 '[', 96 '`'); every other key a code above 256.
enum Key : int {
    KeySpecial = 256,
    KeyEsc = 257,
    KeyF1 = 258,  // F1 to F25 are KeyF1 + n - 1
    KeyF25 = 282,
    KeyUp = 283,
    KeyDown = 284,
    KeyLeft = 285,
    KeyRight = 286,
    KeyLeftShift = 287,
    KeyRightShift = 288,
    KeyLeftCtrl = 289,
    KeyRightCtrl = 290,
    KeyLeftAlt = 291,
    KeyRightAlt = 292,
    KeyTab = 293,
    KeyEnter = 294,
    KeyBackspace = 295,
    KeyInsert = 296,
    KeyDelete = 297,
    KeyPageUp = 298,
    KeyPageDown = 299,
    KeyHome = 300,
    KeyEnd = 301,
    KeyKp0 = 302,  // keypad 0 to 9 are KeyKp0 + digit
    KeyKpDivide = 312,
    KeyKpMultiply = 313,
    KeyKpSubtract = 314,
    KeyKpAdd = 315,
    KeyKpDecimal = 316,
    KeyKpEqual = 317,
    KeyKpEnter = 318,
    KeyNumLock = 319,
    KeyCapsLock = 320,
    KeyScrollLock = 321,
    KeyPause = 322,
    KeyLeftSuper = 323,
    KeyRightSuper = 324,
    KeyMenu = 325,
    KeyLast = KeyMenu,
};

// Mouse buttons 0 to 7: 0 left, 1 right, 2 middle.
constexpr int ButtonLast = 7;

// Callbacks. The user pointer set with setUserData is always the last argument.
using WindowSizeFun = void (*)(int width, int height, void* user);
using WindowCloseFun = int (*)(void* user);  // 0 keeps the window open
using MouseButtonFun = void (*)(int button, int action, void* user);
using MousePosFun = void (*)(int x, int y, float pressure, float tiltX, float tiltY,
                             float rotation, void* user);
using MouseWheelFun = void (*)(int position, void* user);
using TabletFun = void (*)(int capabilities, int entering, void* user);
using KeyFun = void (*)(int key, int action, void* user);
using CharFun = void (*)(int character, int action, void* user);

// Initialises the layer: makes standard output line-buffered, turns SIGINT
// and SIGTERM into a close request handled by the next poll, makes the
// resource folder (../share/quillmate beside the executable's folder) the
// working directory when it is readable, and connects to the display.
// Returns 1, or 0 when the display cannot be reached (the layer is still
// initialised; opening the window then fails).
int init();

// Opens the one window with an OpenGL context (legacy, double-buffered,
// current). A width or height <= 0 is derived from the other at 4:3
// (640 x 480 when both are). Colour, alpha, depth and stencil are bit counts;
// mode is Windowed or Fullscreen. Returns 1, or 0 when the layer is not
// initialised, a window is already open, the mode is unknown or the platform
// refuses the window (no display, for one). The OpenGL entry points beyond
// OpenGL 1.1 are the caller's to load (glewInit).
int openWindow(int width, int height, int redBits, int greenBits, int blueBits,
               int alphaBits, int depthBits, int stencilBits, int mode);

void setWindowTitle(const char* title);

// Dispatches every pending event without waiting; the callbacks run inside.
// A pending SIGINT/SIGTERM is handled here as a close request; when the
// close is accepted the window closes and the process exits with code 0.
// A window destroyed by another client (xdotool windowclose), which X
// announces with no close request, only with its DestroyNotify and errors
// on requests for it, is taken as the window's close request (once;
// accepted, it closes the window), and nothing is drawn in it any more.
// However the destruction is found (a request failing in a GL call, a
// poll, or a modal wait), the input that came before it reaches the
// callbacks first.
// Other X errors are reported as Xlib does by default, which ends the
// program.
void pollEvents();

// Waits until input arrives or `seconds` have passed, whichever comes
// first, then polls exactly as pollEvents. Input on either X connection
// (GLFW's and the pen backend's) ends the wait, as does a SIGINT/SIGTERM. A
// time of 0 or less does not wait, nor does a call after closeTaken.
void waitEvents(double seconds);

// Waits while a modal panel of another program has the user's attention:
// until `fd` can be read (or is closed at the other end), or until the user
// asks to end the program (SIGINT, SIGTERM or the window's close request).
// Meanwhile the window's events are taken in, so that its close request is
// seen, but its pointer, wheel and key input is dropped (it was meant for
// the panel), and size and proximity changes reach their callbacks only at
// the next poll, never from inside this wait. So do, in the order they came,
// the releases of keys and buttons that were reported down (held when the
// panel opened), so that none stays held. Returns true when `fd` can be
// read, false on a request to end: the request stays pending and the next
// poll handles it as it would at rest, so the caller should end its panel
// and return to the frame loop. After closeTaken it returns false at once.
bool waitModal(int fd);

// For a close callback that refuses the request (returns 0) because the
// program ends the process itself a little later, once it has handled the
// input that came before the request: no wait (waitModal, waitEvents) holds
// that up any more.
void closeTaken();

// A repeated SIGINT/SIGTERM that comes before the poll has handled the first
// one ends the program at once (for a program that hangs). While held, it
// does not: it is one more close request, for a program that must not be
// cut short (a file being written). The hold is set and read in signal
// handlers and may change on any thread.
void holdForcedQuit(bool hold);

// Counts the events delivered through the callbacks, and the times the
// window's contents were lost and must be drawn again; a frame loop may
// rest while it does not change.
unsigned long eventCount();

// Shows the back buffer, then polls exactly as pollEvents.
void swapBuffers();

// Every setter below does nothing unless the layer is initialised and a
// window is open. A null function unregisters the callback.
void setUserData(void* user);
void setKeyCallback(KeyFun fn);
void setCharCallback(CharFun fn);
void setMouseButtonCallback(MouseButtonFun fn);
void setWindowCloseCallback(WindowCloseFun fn);
// Registers, then calls fn(x, y, 0, 0, 0, 0, user) with the current position.
void setMousePosCallback(MousePosFun fn);
// Registers, then calls fn(current wheel position, user).
void setMouseWheelCallback(MouseWheelFun fn);
// Registers, then calls fn(width, height, user) with the current content size.
void setWindowSizeCallback(WindowSizeFun fn);
// Registers, then calls fn(stored capabilities, stored entering, user).
void setTabletCallback(TabletFun fn);

// Writes the pen values of the last pointer move to each non-null pointer.
void getTablet(float* pressure, float* tiltX, float* tiltY, float* rotation);

// enable(MouseCursor) shows and frees a disabled cursor, moves it to the
// window centre and reports that position; disable(MouseCursor) hides and
// locks it. Other tokens are ignored.
void enable(int token);
void disable(int token);

// For test harnesses only: makes the XInput2 pen backend run even without a
// tablet, treating every pointer device as the pen. Call before openWindow.
void forcePenBackend(bool on);

}  // namespace qmw
