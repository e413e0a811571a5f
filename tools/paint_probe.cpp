// Times how long a window takes to show a painted stroke after the pen is
// lifted; used by tools/bench_painting.sh, run by hand.
//
//   paint_probe WINDOW X0 Y0 X1 Y1 MIN TIMEOUT_MS
//
// Waits until mouse button 1 is held (then prints "armed" on standard
// output, so that the caller may release it), then until it is released,
// then reads the window's inclusive rectangle (x, y from the top-left) about
// every millisecond until it holds at least MIN paint pixels: grey or black,
// darker than the paper, not red (the captured stroke is drawn in red before
// it is painted). Prints the milliseconds from the release to that picture,
// or "timeout" (exit code 1) when it did not come within TIMEOUT_MS.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

bool button1Held(Display* d)
{
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return (mask & Button1Mask) != 0;
}

int paintPixels(Display* d, Window w, int x0, int y0, int x1, int y1)
{
    XImage* img = XGetImage(d, w, x0, y0, unsigned(x1 - x0 + 1), unsigned(y1 - y0 + 1), AllPlanes, ZPixmap);
    if (!img)
        return -1;
    int n = 0;
    for (int y = 0; y <= y1 - y0; ++y)
        for (int x = 0; x <= x1 - x0; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            const int r = int((p & img->red_mask) >> 16), g = int((p & img->green_mask) >> 8),
                      b = int(p & img->blue_mask);
            const int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
            if (hi < 230 && hi - lo < 40)
                ++n;
        }
    XDestroyImage(img);
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "usage: paint_probe WINDOW X0 Y0 X1 Y1 MIN TIMEOUT_MS\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "paint_probe: no display\n");
        return 2;
    }
    const Window w = Window(std::strtoul(argv[1], nullptr, 0));
    const int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]), x1 = std::atoi(argv[4]), y1 = std::atoi(argv[5]);
    const int min = std::atoi(argv[6]);
    const double timeout = std::atof(argv[7]);

    const Clock::time_point start = Clock::now();
    while (!button1Held(d)) {
        if (msSince(start) > timeout) {
            std::printf("timeout\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::printf("armed\n");
    std::fflush(stdout);
    while (button1Held(d))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const Clock::time_point released = Clock::now();
    for (;;) {
        const int n = paintPixels(d, w, x0, y0, x1, y1);
        if (n < 0) {
            std::fprintf(stderr, "paint_probe: cannot read window %s\n", argv[1]);
            return 2;
        }
        if (n >= min) {
            std::printf("%.1f\n", msSince(released));
            return 0;
        }
        if (msSince(released) > timeout) {
            std::printf("timeout\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
