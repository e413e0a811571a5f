// Opens a window through the window layer and prints every callback it
// receives, one line each, for the GUI test script to compare.
//
// usage: window_harness [--pen] [--refuse N] [--size W H] [--hold]
//   --pen       run the X input 2 pen backend, every pointer taken as the pen
//   --refuse N  the close callback refuses the first N close requests
//   --size W H  the size asked of openWindow (default 400 300)
//   --hold      once ready, reads a line from standard input before its
//               first frame: what happens meanwhile waits for that frame
//
// Exits with code 1 when the window cannot open.

#include "framework_glfw.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int gToken;  // its address is the user pointer
int gRefuse = 0;
bool gClosing = false;

void checkUser(void* user)
{
    if (user != &gToken)
        std::printf("wrong user pointer %p\n", user);
}

void onKey(int key, int action, void* user)
{
    checkUser(user);
    std::printf("key %d %d\n", key, action);
}

void onChar(int character, int action, void* user)
{
    checkUser(user);
    std::printf("char %d %d\n", character, action);
}

void onButton(int button, int action, void* user)
{
    checkUser(user);
    std::printf("button %d %d\n", button, action);
}

void onPos(int x, int y, float pressure, float tiltX, float tiltY, float rotation, void* user)
{
    checkUser(user);
    std::printf("pos %d %d %.3f %.3f %.3f %.3f\n", x, y, pressure, tiltX, tiltY, rotation);
}

void onWheel(int position, void* user)
{
    checkUser(user);
    std::printf("wheel %d\n", position);
}

void onTablet(int capabilities, int entering, void* user)
{
    checkUser(user);
    std::printf("tablet %d %d\n", capabilities, entering);
}

void onSize(int width, int height, void* user)
{
    checkUser(user);
    std::printf("size %d %d\n", width, height);
}

int onClose(void* user)
{
    checkUser(user);
    if (gRefuse > 0) {
        --gRefuse;
        std::printf("close refused\n");
        return 0;
    }
    std::printf("close accepted\n");
    gClosing = true;
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    bool pen = false;
    bool hold = false;
    int width = 400, height = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pen") == 0) {
            pen = true;
        } else if (std::strcmp(argv[i], "--refuse") == 0 && i + 1 < argc) {
            gRefuse = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 2 < argc) {
            width = std::atoi(argv[++i]);
            height = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--hold") == 0) {
            hold = true;
        } else {
            std::fprintf(stderr, "usage: window_harness [--pen] [--refuse N] [--size W H] [--hold]\n");
            return 2;
        }
    }
    qmw::forcePenBackend(pen);
    qmw::init();
    char cwd[4096];
    std::printf("cwd %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");

    // Before the window opens setters are ignored: no "size" line here.
    qmw::setWindowSizeCallback(onSize);
    std::printf("open unknown mode %d\n", qmw::openWindow(width, height, 8, 8, 8, 8, 8, 0, 0x10003));
    int opened = qmw::openWindow(width, height, 8, 8, 8, 8, 8, 0, qmw::Windowed);
    std::printf("open %d\n", opened);
    if (!opened)
        return 1;
    std::printf("open again %d\n", qmw::openWindow(400, 300, 8, 8, 8, 8, 8, 0, qmw::Windowed));
    qmw::setWindowTitle("Quillmate window harness");
    qmw::setUserData(&gToken);
    // The frame loop's registration order.
    qmw::setKeyCallback(onKey);
    qmw::setCharCallback(onChar);
    qmw::setMouseButtonCallback(onButton);
    qmw::setMousePosCallback(onPos);
    qmw::setMouseWheelCallback(onWheel);
    qmw::setTabletCallback(onTablet);
    qmw::setWindowSizeCallback(onSize);
    qmw::setWindowCloseCallback(onClose);
    std::printf("ready\n");
    char line[64];
    if (hold && !std::fgets(line, sizeof line, stdin))
        std::clearerr(stdin);  // the end of input lets it go on too

    // Sleeps until input comes: a wait that input on either connection (or
    // a signal) did not end would hold every step of the test for 30 s. The
    // swap's poll may bring the close, after which no input is waited for.
    while (!gClosing) {
        glClear(GL_COLOR_BUFFER_BIT);
        qmw::swapBuffers();
        if (!gClosing)
            qmw::waitEvents(30.0);
    }
    // The accepted close destroyed the window: setters do nothing now.
    qmw::setWindowSizeCallback(onSize);
    qmw::setMousePosCallback(onPos);
    float pressure = -1;
    qmw::getTablet(&pressure, nullptr, nullptr, nullptr);
    std::printf("closed %.0f\n", pressure);
    return 0;
}
