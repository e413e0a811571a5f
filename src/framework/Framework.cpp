// The application base and the frame loop.
#include "Framework.h"

#include "FrameworkInternal.h"
#include "GlfwUIContext.h"
#include "framework_glfw.h"
#include "glhelper.h"
#include "qm_assert.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Every frame lasts at least this long; input is taken in while waiting.
const double kFrameMs = 30.0;
// Frames drawn after the last input or wanted frame before the loop rests:
// what input changes in one frame (a panel value, a stroke's output) may
// show only in the next.
const int kFramesBeforeRest = 2;
// While resting, the wait is renewed this often (seconds).
const double kRestSeconds = 1.0;

FrameworkInternal* self(void* user) { return static_cast<FrameworkInternal*>(user); }

bool inside(FrameworkInternal::Rect const& r, int x, int y)
{
    return r.x <= x && x < r.x + r.w && r.y <= y && y < r.y + r.h;
}

// Whether pointer input goes to the panel now: to the side under the
// pointer, or, while buttons are held, to the side that got their press.
bool pointerGoesToUi(FrameworkInternal const* fi) { return fi->heldButtons ? fi->heldByUi : fi->uiHasMouse; }

void sendPointer(FrameworkInternal* fi, bool toUi, float pressure, float tiltX, float tiltY, float rotation)
{
    if (toUi)
        fi->ui->mousepos(fi->mouseX - fi->uiRect.x, fi->mouseY - fi->uiRect.y);
    else
        fi->app->doMouse(0, fi->mouseX - fi->appRect.x, fi->mouseY - fi->appRect.y, pressure, tiltX, tiltY,
                         rotation);
}

int modifierOf(int key)
{
    switch (key) {
    case qmw::KeyLeftShift:
    case qmw::KeyRightShift:
        return FrameworkInternal::ModShift;
    case qmw::KeyLeftAlt:
    case qmw::KeyRightAlt:
        return FrameworkInternal::ModAlt;
    case qmw::KeyLeftCtrl:
    case qmw::KeyRightCtrl:
        return FrameworkInternal::ModCtrl;
    default:
        return 0;
    }
}

double monotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

}  // namespace

// Framework

Framework::Framework() : m_internal(new FrameworkInternal())
{
    m_internal->ui = new gui::GlfwUIContext();
}

Framework::~Framework()
{
    delete m_internal->ui;
    delete m_internal;
}

void Framework::init(FrameworkApp* app)
{
    m_internal->app = app;
    qmw::init();  // without a display the window fails to open later, and says so
    FrameworkInternal::resetLayout(m_internal);
}

void Framework::uisize(float size, bool absolute)
{
    m_internal->uiSize = size;
    m_internal->uiSizeAbsolute = absolute;
    FrameworkInternal::recomputeUIRect(m_internal);
}

void Framework::window(int width, int height, char const* title)
{
    QM_ASSERT(m_internal->app != nullptr);  // init comes first
    m_internal->windowRect.w = width;
    m_internal->windowRect.h = height;
    // Without a window, deferredInit finds no context and stops the program.
    qmw::openWindow(width, height, 8, 8, 8, 8, 8, 0, qmw::Windowed);
    qmw::setWindowTitle(title);
    FrameworkInternal::deferredInit(m_internal);
}

void Framework::fullscreen(int width, int height)
{
    QM_ASSERT(m_internal->app != nullptr);
    m_internal->windowRect.w = width;
    m_internal->windowRect.h = height;
    qmw::openWindow(width, height, 8, 8, 8, 8, 8, 0, qmw::Fullscreen);
    FrameworkInternal::deferredInit(m_internal);
}

void Framework::mainloop()
{
    FrameworkInternal* fi = m_internal;
    QM_ASSERT(fi->app != nullptr);
    fi->app->doInit();
    // doInit may have changed the panel's size: bring the rectangles up to date.
    FrameworkInternal::windowsizecb(fi->windowRect.w, fi->windowRect.h, fi);
    int quietFrames = 0;
    for (;;) {
        // A close ends the program once the panel has had the input that
        // came with it: the widgets act on input in doUi, so a button
        // released in the poll that brought the close ("Save Results ", say)
        // does what it does before doQuit is called. The canvas is not
        // drawn or painted for it, so the close is not held up by a frame.
        if (fi->closeAsked) {
            FrameworkInternal::uicb(fi);
            fi->app->doQuit();
            std::exit(0);
        }
        const double start = monotonicMs();
        const unsigned long events = qmw::eventCount();
        fi->frameWanted = false;
        FrameworkInternal::displaycb(fi);
        // Until the frame's time is up, sleep while no input comes; input is
        // handled as soon as it arrives. A frame that took longer than its
        // time is followed by one poll.
        do {
            qmw::waitEvents((kFrameMs - (monotonicMs() - start)) / 1000.0);
        } while (!fi->closeAsked && monotonicMs() - start < kFrameMs);

        // Nothing came in and nothing moves: draw nothing until input comes.
        const unsigned long after = qmw::eventCount();
        quietFrames = after != events || fi->frameWanted ? 0 : quietFrames + 1;
        if (quietFrames >= kFramesBeforeRest) {
            while (qmw::eventCount() == after && !fi->closeAsked)
                qmw::waitEvents(kRestSeconds);
            quietFrames = 0;
        }
    }
}

void Framework::wantNextFrame() { m_internal->frameWanted = true; }

void Framework::getDisplaySize(int& width, int& height) const
{
    width = m_internal->appRect.w;
    height = m_internal->appRect.h;
}

void Framework::getUISize(int& width, int& height) const
{
    width = m_internal->uiRect.w;
    height = m_internal->uiRect.h;
}

void Framework::getMouse(int& x, int& y) const
{
    x = m_internal->mouseX;
    y = m_internal->mouseY;
}

int Framework::getModifiers() const { return m_internal->modifiers; }

gui::GlfwUIContext* Framework::getUI() { return m_internal->ui; }

// FrameworkInternal

void FrameworkInternal::resetLayout(FrameworkInternal* fi)
{
    fi->uiSize = 0.4f;
    fi->uiSizeAbsolute = false;
    fi->windowRect = Rect{0, 0, 512, 512};
    fi->modifiers = 0;
    recomputeUIRect(fi);
}

void FrameworkInternal::recomputeUIRect(FrameworkInternal* fi)
{
    Rect const& w = fi->windowRect;
    // Truncated toward zero and kept within the window (a NaN gives none).
    const float wanted = fi->uiSizeAbsolute ? fi->uiSize : (float)w.w * fi->uiSize;
    int uw = 0;
    if (wanted >= (float)w.w)
        uw = w.w > 0 ? w.w : 0;
    else if (wanted > 0)
        uw = (int)wanted;
    fi->uiRect = Rect{w.x + w.w - uw, w.y, uw, w.h};
    fi->appRect = Rect{w.x, w.y, w.w - uw, w.h};
    fi->ui->reshape(uw, w.h);
}

void FrameworkInternal::deferredInit(FrameworkInternal* fi)
{
    // A window that failed to open left no OpenGL context, so loading fails
    // then too: nothing can be drawn, and the program stops.
    if (glewInit() != GLEW_OK) {
        std::fprintf(stderr, "GLEW initialization failed\n");
        QM_ASSERT(false);
    }
    glhInit();
    fi->ui->init();  // the panel is drawn whatever it finds
    qmw::setUserData(fi);
    // The position, wheel, tablet and size callbacks are called once here.
    qmw::setKeyCallback(keycb);
    qmw::setMouseButtonCallback(mousebuttoncb);
    qmw::setMousePosCallback(mouseposcb);
    qmw::setMouseWheelCallback(mousewheelcb);
    qmw::setTabletCallback(tabletcb);
    qmw::setWindowSizeCallback(windowsizecb);
    qmw::setWindowCloseCallback(windowclosecb);
}

void FrameworkInternal::displaycb(FrameworkInternal* fi)
{
    Rect const& w = fi->windowRect;
    glViewport(w.x, w.y, w.w, w.h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Rect const& a = fi->appRect;
    glViewport(a.x, a.y, a.w, a.h);
    fi->app->doDisplay(0);
    uicb(fi);
    qmw::swapBuffers();
}

void FrameworkInternal::uicb(FrameworkInternal* fi)
{
    Rect const& u = fi->uiRect;
    glViewport(u.x, u.y, u.w, u.h);
    fi->app->doUi();
}

void FrameworkInternal::windowsizecb(int width, int height, void* user)
{
    FrameworkInternal* fi = self(user);
    fi->windowRect = Rect{0, 0, width, height};
    recomputeUIRect(fi);
}

int FrameworkInternal::windowclosecb(void* user)
{
    // The frame loop ends the program after one more doUi (see mainloop);
    // the window stays until then.
    self(user)->closeAsked = true;
    qmw::closeTaken();
    return 0;
}

void FrameworkInternal::keycb(int key, int action, void* user)
{
    FrameworkInternal* fi = self(user);
    // Letters travel in lower case; the widget context applies shift itself.
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
    if (int bit = modifierOf(key)) {
        if (action == qmw::Press)
            fi->modifiers |= bit;
        else
            fi->modifiers &= ~bit;
    }
    if (fi->uiHasMouse)
        fi->ui->key(key, action);
    else
        fi->app->doKeyboard(key, action);
}

void FrameworkInternal::mousebuttoncb(int button, int action, void* user)
{
    FrameworkInternal* fi = self(user);
    const unsigned bit = button >= 0 && button < 32 ? 1u << button : 0u;
    if (action == qmw::Press) {
        if (fi->heldButtons == 0) fi->heldByUi = fi->uiHasMouse;
        fi->heldButtons |= bit;
    }
    const bool toUi = pointerGoesToUi(fi);
    if (action != qmw::Press) fi->heldButtons &= ~bit;

    if (toUi)
        fi->ui->mousebutton(button, action);
    else
        fi->app->doButton(button, action);

    // A drag ended over the other side: tell that side where the pointer is,
    // so that its next press does not land where the pointer left it.
    if (fi->heldButtons == 0 && toUi != fi->uiHasMouse) {
        float pressure = 0, tiltX = 0, tiltY = 0, rotation = 0;
        qmw::getTablet(&pressure, &tiltX, &tiltY, &rotation);
        sendPointer(fi, fi->uiHasMouse, pressure, tiltX, tiltY, rotation);
    }
}

void FrameworkInternal::mouseposcb(int x, int y, float pressure, float tiltX, float tiltY, float rotation,
                                   void* user)
{
    FrameworkInternal* fi = self(user);
    fi->uiHasMouse = inside(fi->uiRect, x, y);
    fi->mouseX = x;
    fi->mouseY = y;
    sendPointer(fi, pointerGoesToUi(fi), pressure, tiltX, tiltY, rotation);
}

void FrameworkInternal::mousewheelcb(int position, void* user)
{
    FrameworkInternal* fi = self(user);
    if (fi->uiHasMouse)
        fi->ui->mousewheel(position);
    else
        fi->app->doWheel(position);
}

void FrameworkInternal::tabletcb(int capabilities, int entering, void* user)
{
    self(user)->app->doTablet(capabilities, entering);
}
