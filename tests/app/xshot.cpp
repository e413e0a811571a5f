// Screenshots for the painting program's GUI test.
//
//   xshot grab WINDOW OUT.ppm        the window's pixels (XGetImage) as binary PPM
//   xshot count IN.ppm X0 Y0 X1 Y1   pixels in the inclusive rectangle (x, y from
//                                    the top-left): "dark N red M light L"
// dark: all channels below 128; red: red above 160 with green and blue below
// 100; light: all channels above 200.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int grab(const char* window, const char* out)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xshot: no display\n");
        return 1;
    }
    const Window w = Window(std::strtoul(window, nullptr, 0));
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) {
        std::fprintf(stderr, "xshot: no window %s\n", window);
        return 1;
    }
    XImage* img = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img) {
        std::fprintf(stderr, "xshot: cannot read window %s\n", window);
        return 1;
    }
    std::FILE* f = std::fopen(out, "wb");
    if (!f) {
        std::fprintf(stderr, "xshot: cannot write %s\n", out);
        return 1;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>((p & img->red_mask) >> 16),
                                          static_cast<unsigned char>((p & img->green_mask) >> 8),
                                          static_cast<unsigned char>(p & img->blue_mask)};
            std::fwrite(rgb, 1, 3, f);
        }
    const bool ok = std::fclose(f) == 0;
    XDestroyImage(img);
    XCloseDisplay(d);
    return ok ? 0 : 1;
}

int count(const char* in, int x0, int y0, int x1, int y1)
{
    std::FILE* f = std::fopen(in, "rb");
    int w = 0, h = 0, max = 0;
    if (!f || std::fscanf(f, "P6 %d %d %d", &w, &h, &max) != 3 || max != 255 || std::fgetc(f) == EOF) {
        std::fprintf(stderr, "xshot: %s is not a binary PPM\n", in);
        return 1;
    }
    std::vector<unsigned char> px(std::size_t(w) * std::size_t(h) * 3);
    const bool read = std::fread(px.data(), 1, px.size(), f) == px.size();
    std::fclose(f);
    if (!read) {
        std::fprintf(stderr, "xshot: %s is short\n", in);
        return 1;
    }
    int dark = 0, red = 0, light = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (x < 0 || y < 0 || x >= w || y >= h)
                continue;
            const unsigned char* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
            dark += p[0] < 128 && p[1] < 128 && p[2] < 128;
            red += p[0] > 160 && p[1] < 100 && p[2] < 100;
            light += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    std::printf("dark %d red %d light %d\n", dark, red, light);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "grab") == 0)
        return grab(argv[2], argv[3]);
    if (argc == 7 && std::strcmp(argv[1], "count") == 0)
        return count(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    std::fprintf(stderr, "usage: xshot grab WINDOW OUT.ppm | xshot count IN.ppm X0 Y0 X1 Y1\n");
    return 2;
}
