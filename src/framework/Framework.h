// The application base and the frame loop.
//
// An application derives from FrameworkApp and overrides the operations it
// needs. Through its Framework it opens one window, divided into the
// application area on the left and the control panel (a column of widgets
// drawn by the widget context) on the right edge, and hands control to a
// frame loop that never returns. Input reaches either the widget context,
// while the pointer is over the panel, or the application's handlers.
//
// Calling order: construct the application, Framework::init, optionally
// uisize (again at any time), window, mainloop. Everything runs on the one
// thread that calls mainloop.
#pragma once

namespace gui {
class GlfwUIContext;
}

class FrameworkApp;
struct FrameworkInternal;

class Framework {
public:
    Framework();
    ~Framework();
    Framework(Framework const&) = delete;
    Framework& operator=(Framework const&) = delete;

    // Stores the application and initialises the window layer (which makes
    // the resource folder the working directory); the panel is 0.4 of the
    // width of a 512 x 512 window until uisize and window say otherwise.
    void init(FrameworkApp* app);
    // The panel's width: pixels when absolute, else a fraction of the
    // window's width; it never exceeds the window. Takes effect at once.
    void uisize(float size, bool absolute);
    // Opens the window (RGBA 8 bits each, 8 depth bits, no stencil), loads
    // the OpenGL entry points (a failure prints "GLEW initialization failed"
    // and stops the program), sets up the widget context and registers the
    // input callbacks, some of which are called once at once.
    void window(int width, int height, char const* title);
    void fullscreen(int width, int height);
    // The application's doInit, then frames until the window is closed (its
    // close, SIGINT/SIGTERM, or the window destroyed by another client): the
    // panel's doUi runs once more after the request (no doDisplay), so that
    // the input that came before it is acted on, then doQuit, and the
    // process ends with exit code 0 (unless doQuit ends it itself). A frame
    // lasts 30 ms (at least)
    // and takes in input while it waits, sleeping while none comes. Frames
    // follow one another as long as input arrives or the application wants
    // them (wantNextFrame); two frames after the last of either, the loop
    // rests without drawing until input arrives.
    [[noreturn]] void mainloop();
    // Called during a frame (doDisplay or doUi): the next frame follows
    // after the frame's 30 ms even when no input comes (animation, work
    // left for the next frames, a picture that changed in this one).
    void wantNextFrame();

    void getDisplaySize(int& width, int& height) const;  // the application area
    void getUISize(int& width, int& height) const;       // the panel
    void getMouse(int& x, int& y) const;  // window pixels, origin at the top-left
    int getModifiers() const;             // shift 1, alt 2, ctrl 4
    gui::GlfwUIContext* getUI();

private:
    FrameworkInternal* m_internal;
};

class FrameworkApp {
public:
    virtual ~FrameworkApp() {}
    // The program's entry calls run; nothing else does.
    virtual void run() {}
    // Once, first thing in the frame loop.
    virtual void doInit() {}
    // The window is closing, after the doUi that followed the request; the
    // process ends with exit code 0 right after.
    virtual void doQuit() {}
    // Every frame, viewport on the application area; framebuffer is 0.
    virtual void doDisplay(int framebuffer) { (void)framebuffer; }
    // Every frame, viewport on the panel.
    virtual void doUi() {}
    virtual void doIdle() {}
    // Pointer moves in application-area pixels (origin at its top-left),
    // with the pen values as the platform reports them; the first argument
    // is always 0.
    virtual void doMouse(int, int x, int y, float pressure, float tiltX, float tiltY, float rotation)
    {
        (void)x, (void)y, (void)pressure, (void)tiltX, (void)tiltY, (void)rotation;
    }
    virtual void doButton(int button, int action) { (void)button, (void)action; }
    // Every pen proximity change, wherever the pointer is.
    virtual void doTablet(int capabilities, int entering) { (void)capabilities, (void)entering; }
    virtual void doWheel(int position) { (void)position; }
    // Letter keys arrive in lower case.
    virtual void doKeyboard(int key, int action) { (void)key, (void)action; }

protected:
    Framework framework;
};
