#include "framework_glfw.h"

#include "resource_folder.h"
#include "window_input.h"
#include "xi2_pen.h"

#include <GL/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qmw {

namespace {

// Everything the layer keeps, once per process.
struct Layer {
    bool initialised = false;
    bool displayReady = false;  // GLFW reached the display
    bool forcePen = false;
    GLFWwindow* window = nullptr;
    int width = 0, height = 0;
    bool cursorLocked = false;

    void* user = nullptr;
    WindowSizeFun sizeFun = nullptr;
    WindowCloseFun closeFun = nullptr;
    MouseButtonFun buttonFun = nullptr;
    MousePosFun posFun = nullptr;
    MouseWheelFun wheelFun = nullptr;
    TabletFun tabletFun = nullptr;
    KeyFun keyFun = nullptr;
    CharFun charFun = nullptr;

    KeyFilter keys;
    CharFilter chars;
    WheelAccumulator wheel;
    bool buttons[ButtonLast + 1] = {};
    int mouseX = 0, mouseY = 0;
    PenValues pen;
    int capabilities = 0;
    int entering = 0;

    // Inside waitModal: input is dropped, size and proximity changes and a
    // close request wait for the next poll (closeHeld). So do the releases
    // of keys and buttons reported down, in the order they came: dropping
    // them would leave the key filter and the application holding them.
    bool modal = false;
    bool sizePending = false, proximityPending = false, closeHeld = false;
    // The window's destruction, found outside a modal wait, is taken as a
    // close request. It is delivered once the input that came before it
    // has been, at the end of a poll, however it was found: its
    // DestroyNotify, or an X error in a GL call or a poll.
    bool closePending = false;
    // The application has taken a close request and ends the program soon
    // (see closeTaken).
    bool closeTaken = false;
    // The X window of the last window opened and its GLX drawable: an X
    // error that says one of them does not exist means that another client
    // destroyed the window (see onXError). Kept after the window closes, so
    // that errors its own destruction brings are known too.
    unsigned long xWindow = 0, glxWindow = 0;
    int glxFirstError = -1;  // the GLX extension's error codes, from here on
    bool windowGone = false;
    struct HeldRelease {
        bool key;  // else a button
        int code;
    };
    std::vector<HeldRelease> releasesPending;

    Xi2Pen xi2;
    std::vector<InputEvent> penEvents;
    int keyOfKeycode[256] = {};  // the layer's key for each X key code, or -1
    unsigned long events = 0;    // see eventCount
};

Layer g;
volatile std::sig_atomic_t quitRequested = 0;
// See holdForcedQuit. Lock-free, so that a signal handler may read it.
std::atomic<bool> forcedQuitHeld{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");
// Written to by the quit signals' handler, so that a wait for input ends at
// once (a signal arriving just before the wait begins included).
int quitPipe[2] = {-1, -1};

bool haveWindow()
{
    return g.initialised && g.window;
}

void onQuitSignal(int sig)
{
    // The first signal asks for a clean close at the next poll; a second one
    // before that poll ends the program at once, unless that is held off.
    if (quitRequested && !forcedQuitHeld.load()) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    quitRequested = 1;
    if (quitPipe[1] >= 0) {
        const int saved = errno;
        const char byte = 1;
        if (write(quitPipe[1], &byte, 1) < 0) {
            // Full: a wake-up is pending already.
        }
        errno = saved;
    }
}

void reportGlfwError(int code, const char* description)
{
    std::fprintf(stderr, "window layer: GLFW error %d: %s\n", code, description);
}

// Our window was destroyed by another client (xdotool windowclose, say),
// which no close request announces: it is taken as the window's close
// request, handled by the poll, and nothing is drawn in it from then on.
void windowDestroyed()
{
    // Once the window has closed, the errors its destruction brings ask
    // for nothing.
    if (!g.windowGone && g.window)
        (g.modal ? g.closeHeld : g.closePending) = true;
    g.windowGone = true;
}

// A close request that a poll is still to deliver.
bool closeWaiting()
{
    return g.closePending || g.closeHeld;
}

// Xlib's error handler before ours (its default prints the error and ends
// the program with exit code 1).
XErrorHandler previousXErrorHandler = nullptr;

// An X error that says our window or its GLX drawable does not exist (a
// request made before the destruction was seen, or GLFW's own destruction
// of it then) means that the window was destroyed. Every other error goes
// to the handler before ours. Runs inside Xlib calls, so it makes none.
int onXError(Display* display, XErrorEvent* error)
{
    // GLX's errors for a drawable that does not exist, past its first code.
    constexpr int kGlxBadDrawable = 2, kGlxBadWindow = 12;
    const bool ours = error->resourceid != 0 && (error->resourceid == g.xWindow || error->resourceid == g.glxWindow);
    const int glx = g.glxFirstError >= 0 ? error->error_code - g.glxFirstError : -1;
    if (ours && (error->error_code == BadWindow || error->error_code == BadDrawable || glx == kGlxBadDrawable ||
                 glx == kGlxBadWindow)) {
        windowDestroyed();
        return 0;
    }
    return previousXErrorHandler ? previousXErrorHandler(display, error) : 0;
}

// Takes our window's DestroyNotify out of what has arrived on GLFW's
// connection (GLFW drops it); called before GLFW reads that connection, so
// that an idle program, which makes no request that would fail, sees it.
void checkWindowDestroyed()
{
    XEvent event;
    if (g.window && !g.windowGone &&
        XCheckTypedWindowEvent(glfwGetX11Display(), g.xWindow, DestroyNotify, &event))
        windowDestroyed();
}

// Event delivery, shared by the GLFW and the X input 2 pointer paths.

void deliverMove(int x, int y, const PenValues& pen)
{
    ++g.events;
    if (g.modal)
        return;
    g.mouseX = x;
    g.mouseY = y;
    g.pen = pen;
    if (g.posFun)
        g.posFun(x, y, pen.pressure, pen.tiltX, pen.tiltY, pen.rotation, g.user);
}

void deliverButton(int button, int action)
{
    ++g.events;
    if (button < 0 || button > ButtonLast)
        return;
    if (g.modal) {
        if (action == Release && g.buttons[button]) {
            g.buttons[button] = false;
            g.releasesPending.push_back({false, button});
        }
        return;
    }
    g.buttons[button] = action == Press;
    if (g.buttonFun)
        g.buttonFun(button, action, g.user);
}

void deliverWheel(double deltaY)
{
    ++g.events;
    if (g.modal)
        return;
    int position = g.wheel.scroll(deltaY);
    if (g.wheelFun)
        g.wheelFun(position, g.user);
}

void deliverKey(int key, int action)
{
    ++g.events;
    if (g.modal) {
        // The filter takes the release now, so that a second one is not held.
        if (action == Release && key >= 0 && g.keys.accept(key, Release))
            g.releasesPending.push_back({true, key});
        return;
    }
    if (action == Release)
        g.chars.keyReleased();
    if (key < 0 || !g.keys.accept(key, action))
        return;
    if (g.keyFun)
        g.keyFun(key, action, g.user);
}

void deliverChar(int character)
{
    ++g.events;
    if (g.modal || !g.chars.accept(character))
        return;
    if (g.charFun)
        g.charFun(character, Press, g.user);
}

void deliverProximity(int capabilities, int entering)
{
    ++g.events;
    g.capabilities = capabilities;
    g.entering = entering;
    g.proximityPending = g.modal;
    if (g.tabletFun && !g.modal)
        g.tabletFun(capabilities, entering, g.user);
}

// GLFW callbacks.

void onGlfwKey(GLFWwindow*, int glfwKey, int, int glfwAction, int)
{
    if (glfwAction != GLFW_REPEAT)
        deliverKey(keyFromGlfw(glfwKey), glfwAction == GLFW_PRESS ? Press : Release);
}

void onGlfwChar(GLFWwindow*, unsigned int codepoint)
{
    if (codepoint <= 0x10FFFF)
        deliverChar(static_cast<int>(codepoint));
}

void onGlfwCursor(GLFWwindow*, double x, double y)
{
    // Positions are truncated toward zero; a mouse has no pen values.
    deliverMove(static_cast<int>(x), static_cast<int>(y), PenValues{});
}

void onGlfwButton(GLFWwindow*, int button, int action, int)
{
    deliverButton(button, action == GLFW_PRESS ? Press : Release);
}

void onGlfwScroll(GLFWwindow*, double, double deltaY)
{
    deliverWheel(deltaY);
}

void onGlfwSize(GLFWwindow*, int width, int height)
{
    ++g.events;
    g.width = width;
    g.height = height;
    g.sizePending = g.modal;
    if (g.sizeFun && !g.modal)
        g.sizeFun(width, height, g.user);
}

void onGlfwRefresh(GLFWwindow*)
{
    ++g.events;  // the window's contents must be drawn again
}

// Delivers the events of the pen backend's connection; with `roundTrip`,
// every one the server sent before this call.
void dispatchPenBackend(bool roundTrip)
{
    g.penEvents.clear();
    g.xi2.poll(g.penEvents, roundTrip);
    for (const InputEvent& e : g.penEvents) {
        switch (e.type) {
        case InputEvent::Move: deliverMove(e.x, e.y, e.pen); break;
        case InputEvent::Button: deliverButton(e.button, e.action); break;
        case InputEvent::Wheel: deliverWheel(e.wheelDelta); break;
        case InputEvent::Proximity: deliverProximity(e.capabilities, e.entering); break;
        case InputEvent::Key:
            deliverKey(e.keycode >= 0 && e.keycode < 256 ? g.keyOfKeycode[e.keycode] : -1, e.action);
            if (e.action == Press)
                deliverChar(e.character);
            break;
        }
    }
}

// Asks the close callback; true when the window may close.
bool closeAccepted()
{
    return !g.closeFun || g.closeFun(g.user) != 0;
}

void onGlfwClose(GLFWwindow* window)
{
    if (g.modal) {
        g.closeHeld = true;
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        return;
    }
    // Pointer and key input that happened before the close request goes
    // first, also when the pen backend's connection carries it.
    if (g.xi2.running())
        dispatchPenBackend(true);
    // The window is destroyed after polling: GLFW forbids it inside a callback.
    if (!closeAccepted())
        glfwSetWindowShouldClose(window, GLFW_FALSE);
}

void closeWindow()
{
    if (!g.window)
        return;
    g.xi2.stop();
    glfwDestroyWindow(g.window);
    g.window = nullptr;
    g.cursorLocked = false;
}

// Pointer and key input comes either all from GLFW or all from the pen backend.
void installInputCallbacks(GLFWwindow* w, bool fromGlfw)
{
    glfwSetKeyCallback(w, fromGlfw ? onGlfwKey : nullptr);
    glfwSetCharCallback(w, fromGlfw ? onGlfwChar : nullptr);
    glfwSetCursorPosCallback(w, fromGlfw ? onGlfwCursor : nullptr);
    glfwSetMouseButtonCallback(w, fromGlfw ? onGlfwButton : nullptr);
    glfwSetScrollCallback(w, fromGlfw ? onGlfwScroll : nullptr);
}

// The pen backend reads X key codes: each translates to the layer's key
// through the GLFW key that has that code, as GLFW's own key events do. GLFW
// names one code per key: a second code for the same key (rare) gives none.
void buildKeycodeTable()
{
    for (int& key : g.keyOfKeycode)
        key = -1;
    for (int glfwKey = GLFW_KEY_SPACE; glfwKey <= GLFW_KEY_LAST; ++glfwKey) {
        int code = glfwGetKeyScancode(glfwKey);
        if (code >= 0 && code < 256)
            g.keyOfKeycode[code] = keyFromGlfw(glfwKey);
    }
}

}  // namespace

int init()
{
    if (g.initialised)
        return g.displayReady ? 1 : 0;
    // Progress lines appear as they are printed, also through a pipe. This
    // must come before anything is written to standard output.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        quitPipe[0] = quitPipe[1] = -1;  // waits then end on their timeout
    struct sigaction sa = {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    rememberStartFolder();
    enterFolderIfReadable(resourceFolderFor(executablePath()));

    glfwSetErrorCallback(reportGlfwError);
    g.displayReady = glfwInit() == GLFW_TRUE;
    g.initialised = true;
    return g.displayReady ? 1 : 0;
}

int openWindow(int width, int height, int redBits, int greenBits, int blueBits,
               int alphaBits, int depthBits, int stencilBits, int mode)
{
    if (!g.initialised || g.window || (mode != Windowed && mode != Fullscreen))
        return 0;
    if (width <= 0 && height <= 0) {
        width = 640;
        height = 480;
    } else if (width <= 0) {
        width = static_cast<int>(std::min(height * 4LL / 3, 65535LL));
    } else if (height <= 0) {
        height = width * 3 / 4;  // cannot overflow
    }

    GLFWwindow* w = nullptr;
    if (g.displayReady) {
        glfwDefaultWindowHints();
        // No colour bits means the display's default; no other bits, none.
        auto colour = [](int n) { return n > 0 ? n : GLFW_DONT_CARE; };
        auto bits = [](int n) { return n > 0 ? n : 0; };
        glfwWindowHint(GLFW_RED_BITS, colour(redBits));
        glfwWindowHint(GLFW_GREEN_BITS, colour(greenBits));
        glfwWindowHint(GLFW_BLUE_BITS, colour(blueBits));
        glfwWindowHint(GLFW_ALPHA_BITS, bits(alphaBits));
        glfwWindowHint(GLFW_DEPTH_BITS, bits(depthBits));
        glfwWindowHint(GLFW_STENCIL_BITS, bits(stencilBits));
        glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // shown once centred
        GLFWmonitor* monitor = mode == Fullscreen ? glfwGetPrimaryMonitor() : nullptr;
        w = glfwCreateWindow(width, height, "", monitor, nullptr);
    }
    if (!w)
        return 0;  // no display, or no visual with the bits asked for
    glfwMakeContextCurrent(w);
    glfwSwapInterval(0);  // the frame loop paces itself

    if (mode == Windowed) {
        if (const GLFWvidmode* vm = glfwGetVideoMode(glfwGetPrimaryMonitor()))
            glfwSetWindowPos(w, (vm->width - width) / 2, (vm->height - height) / 2);
    }
    glfwShowWindow(w);

    // Opening resets the input state and the window's callbacks; the tablet
    // callback, the user pointer and the stored pen values stay.
    g.window = w;
    glfwGetWindowSize(w, &g.width, &g.height);
    g.keys.reset();
    g.chars = CharFilter();
    for (bool& b : g.buttons)
        b = false;
    g.releasesPending.clear();
    g.mouseX = g.mouseY = 0;
    g.wheel.resetPosition();
    g.cursorLocked = false;
    g.sizeFun = nullptr;
    g.closeFun = nullptr;
    g.buttonFun = nullptr;
    g.posFun = nullptr;
    g.wheelFun = nullptr;
    g.keyFun = nullptr;
    g.charFun = nullptr;

    glfwSetWindowSizeCallback(w, onGlfwSize);
    glfwSetWindowRefreshCallback(w, onGlfwRefresh);
    glfwSetWindowCloseCallback(w, onGlfwClose);
    g.xWindow = glfwGetX11Window(w);
    g.glxWindow = glfwGetGLXWindow(w);
    g.windowGone = false;
    int glxOpcode = 0, glxFirstEvent = 0;
    if (!XQueryExtension(glfwGetX11Display(), "GLX", &glxOpcode, &glxFirstEvent, &g.glxFirstError))
        g.glxFirstError = -1;
    // After the window and its context are made: GLFW sets Xlib's default
    // handler back when it has made them.
    XErrorHandler previous = XSetErrorHandler(onXError);
    if (previous != onXError)
        previousXErrorHandler = previous;
    bool penBackend = g.xi2.start(g.xWindow, g.forcePen);
    if (penBackend)
        buildKeycodeTable();
    installInputCallbacks(w, !penBackend);

    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(w);
    return 1;
}

void setWindowTitle(const char* title)
{
    if (haveWindow() && title)
        glfwSetWindowTitle(g.window, title);
}

namespace {

// Hands a close request waiting in `pending` to the close callback; closes
// the window when it is accepted.
void deliverClose(bool& pending)
{
    if (pending) {
        pending = false;
        if (g.window && closeAccepted())
            closeWindow();
    }
}

// Delivers what a modal wait held back, in the order it could have come:
// size and proximity changes, the releases, then the close request.
void deliverHeldBack()
{
    if (g.sizePending) {
        g.sizePending = false;
        if (g.sizeFun)
            g.sizeFun(g.width, g.height, g.user);
    }
    if (g.proximityPending) {
        g.proximityPending = false;
        if (g.tabletFun)
            g.tabletFun(g.capabilities, g.entering, g.user);
    }
    // A callback may start another modal wait, which holds its own.
    std::vector<Layer::HeldRelease> releases;
    releases.swap(g.releasesPending);
    for (const Layer::HeldRelease& r : releases) {
        if (r.key) {
            g.chars.keyReleased();
            if (g.keyFun)
                g.keyFun(r.code, Release, g.user);
        } else if (g.buttonFun) {
            g.buttonFun(r.code, Release, g.user);
        }
    }
    deliverClose(g.closeHeld);
}

// Takes in the input that has arrived on both X connections. While a close
// request waits, the pen backend's connection is read up to a round trip,
// so that all the input the server sent before the request comes first;
// also when a callback's GL call finds the window destroyed meanwhile.
void pollInput()
{
    checkWindowDestroyed();
    glfwPollEvents();
    if (g.window && g.xi2.running()) {
        const bool waiting = closeWaiting();
        dispatchPenBackend(waiting);
        if (!waiting && closeWaiting())
            dispatchPenBackend(true);
    }
}

// Waits up to `ms` milliseconds for input on either X connection (GLFW's
// and the pen backend's), for a quit signal, or for `fd` to be readable
// (when it is 0 or more); true when `fd` is. GLFW's own wait watches its
// connection only, while with the pen backend all pointer and key input
// comes on the backend's, and it resumes waiting after a signal.
bool waitForInput(int fd, int ms)
{
    pollfd fds[4] = {{fd, POLLIN, 0}, {quitPipe[0], POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    bool queued = false;
    if (g.window) {
        Display* display = glfwGetX11Display();
        // Those reads may find the window destroyed: then its close waits.
        queued = XPending(display) > 0 || (g.xi2.running() && g.xi2.pending()) || closeWaiting();
        fds[2].fd = ConnectionNumber(display);
        if (g.xi2.running())
            fds[3].fd = g.xi2.fd();
    }
    // Negative descriptors are skipped.
    const int ready = poll(fds, 4, queued ? 0 : ms);
    return ready > 0 && fd >= 0 && fds[0].revents != 0;
}

// Empties the signal pipe: the quit flag says what it woke a wait for.
void drainQuitPipe()
{
    if (quitPipe[0] >= 0) {
        char drain[64];
        while (read(quitPipe[0], drain, sizeof drain) > 0) {
        }
    }
}

}  // namespace

void pollEvents()
{
    if (!g.initialised)
        return;
    deliverHeldBack();
    if (g.window) {
        pollInput();
        if (g.window && glfwWindowShouldClose(g.window))
            closeWindow();
    }
    deliverClose(g.closePending);  // the window found destroyed
    if (quitRequested) {
        quitRequested = 0;
        if (!g.window || closeAccepted()) {
            closeWindow();
            std::exit(0);
        }
    }
}

void waitEvents(double seconds)
{
    if (!g.initialised)
        return;
    if (seconds > 0 && !quitRequested && !closeWaiting() && !g.closeTaken)
        waitForInput(-1, static_cast<int>(std::ceil(std::min(seconds, 3600.0) * 1000.0)));
    drainQuitPipe();
    pollEvents();
}

bool waitModal(int fd)
{
    if (!g.initialised) {
        pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        return true;
    }
    g.modal = true;
    bool readable = false;
    while (!readable && !quitRequested && !closeWaiting() && !g.closeTaken) {
        // A second is only the longest sleep: the signal pipe wakes it.
        readable = waitForInput(fd, 1000);
        drainQuitPipe();
        if (g.window)
            pollInput();
    }
    g.modal = false;
    return !quitRequested && !closeWaiting() && !g.closeTaken;
}

void closeTaken()
{
    g.closeTaken = true;
}

void holdForcedQuit(bool hold)
{
    forcedQuitHeld.store(hold);
}

unsigned long eventCount()
{
    return g.events;
}

void swapBuffers()
{
    if (haveWindow() && !g.windowGone)
        glfwSwapBuffers(g.window);
    pollEvents();
}

void setUserData(void* user)
{
    if (haveWindow())
        g.user = user;
}

namespace {

// Stores a callback while a window is open; true when one was registered
// (so that the registration-time call can follow).
template <typename Fun>
bool registerCallback(Fun& slot, Fun fn)
{
    if (!haveWindow())
        return false;
    slot = fn;
    return fn != nullptr;
}

}  // namespace

void setKeyCallback(KeyFun fn) { registerCallback(g.keyFun, fn); }
void setCharCallback(CharFun fn) { registerCallback(g.charFun, fn); }
void setMouseButtonCallback(MouseButtonFun fn) { registerCallback(g.buttonFun, fn); }
void setWindowCloseCallback(WindowCloseFun fn) { registerCallback(g.closeFun, fn); }

void setMousePosCallback(MousePosFun fn)
{
    if (registerCallback(g.posFun, fn))
        fn(g.mouseX, g.mouseY, 0.0f, 0.0f, 0.0f, 0.0f, g.user);
}

void setMouseWheelCallback(MouseWheelFun fn)
{
    if (registerCallback(g.wheelFun, fn))
        fn(g.wheel.position(), g.user);
}

void setWindowSizeCallback(WindowSizeFun fn)
{
    if (registerCallback(g.sizeFun, fn))
        fn(g.width, g.height, g.user);
}

void setTabletCallback(TabletFun fn)
{
    if (registerCallback(g.tabletFun, fn))
        fn(g.capabilities, g.entering, g.user);
}

void getTablet(float* pressure, float* tiltX, float* tiltY, float* rotation)
{
    if (!haveWindow())
        return;
    if (pressure)
        *pressure = g.pen.pressure;
    if (tiltX)
        *tiltX = g.pen.tiltX;
    if (tiltY)
        *tiltY = g.pen.tiltY;
    if (rotation)
        *rotation = g.pen.rotation;
}

void enable(int token)
{
    if (!haveWindow() || token != MouseCursor || !g.cursorLocked)
        return;
    glfwSetInputMode(g.window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    g.cursorLocked = false;
    int x = g.width / 2, y = g.height / 2;
    glfwSetCursorPos(g.window, x, y);
    if (x != g.mouseX || y != g.mouseY) {
        g.mouseX = x;
        g.mouseY = y;
        if (g.posFun)
            g.posFun(x, y, 0.0f, 0.0f, 0.0f, 0.0f, g.user);
    }
}

void disable(int token)
{
    if (!haveWindow() || token != MouseCursor || g.cursorLocked)
        return;
    glfwSetInputMode(g.window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    g.cursorLocked = true;
}

void forcePenBackend(bool on)
{
    g.forcePen = on;
}

}  // namespace qmw
