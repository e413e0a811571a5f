// The frame loop's state and the window layer's callbacks.
//
// Pointer input goes to the side (panel or application area) under the
// pointer, with one exception: while a mouse button is held, the side that
// got the first press keeps getting the pointer's moves and buttons, so that
// a drag ending over the other side still ends where it began.
#pragma once

class FrameworkApp;

namespace gui {
class GlfwUIContext;
}

struct FrameworkInternal {
    struct Rect {
        int x, y, w, h;
    };

    FrameworkApp* app;       // not owned
    gui::GlfwUIContext* ui;  // owned through Framework
    float uiSize;            // panel width: a fraction of the window width, or pixels
    bool uiSizeAbsolute;
    int mouseX, mouseY;  // last pointer position in window pixels, origin at the top-left
    bool uiHasMouse;     // the last pointer position lies over the panel
    Rect windowRect;
    Rect appRect;
    Rect uiRect;
    int modifiers;         // shift 1, alt 2, ctrl 4
    unsigned heldButtons;  // buttons pressed through the frame loop and not yet released
    bool heldByUi;         // the panel got the press that began the held buttons
    bool frameWanted;      // the application wants the frame after this one
    bool closeAsked;       // the window's close or a quit signal came

    enum { ModShift = 1, ModAlt = 2, ModCtrl = 4 };

    // The panel 0.4 of a 512 x 512 window's width.
    static void resetLayout(FrameworkInternal* fi);
    // Application area and panel from the window rectangle.
    static void recomputeUIRect(FrameworkInternal* fi);
    // Sets up the widget context and registers the callbacks.
    static void deferredInit(FrameworkInternal* fi);
    // One frame: clear, application area, panel, swap.
    static void displaycb(FrameworkInternal* fi);
    // The panel's part of a frame: doUi in the panel's viewport.
    static void uicb(FrameworkInternal* fi);

    // Window-layer callbacks; user is the FrameworkInternal. The close
    // callback records the request for the frame loop.
    static void windowsizecb(int width, int height, void* user);
    static int windowclosecb(void* user);
    static void keycb(int key, int action, void* user);
    static void mousebuttoncb(int button, int action, void* user);
    static void mouseposcb(int x, int y, float pressure, float tiltX, float tiltY, float rotation, void* user);
    static void mousewheelcb(int position, void* user);
    static void tabletcb(int capabilities, int entering, void* user);
};
