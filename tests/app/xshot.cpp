// Screenshots for the painting program's GUI test.
//
//   xshot grab WINDOW OUT.ppm        the window's pixels (XGetImage) as binary PPM
//   xshot count IN.ppm X0 Y0 X1 Y1   pixels in the inclusive rectangle (x, y from
//                                    the top-left): "dark N red M light L"
//   xshot sum IN.ppm X0 Y0 X1 Y1     a checksum of the rectangle's pixels
// dark: all channels below 128; red: red above 160 with green and blue below
// 100; light: all channels above 200.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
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

// A binary PPM's pixels, 3 bytes each, row by row from the top-left.
struct image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    const unsigned char* at(int x, int y) const
    {
        return &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
    }
};

bool readPpm(const char* in, image& img)
{
    std::FILE* f = std::fopen(in, "rb");
    int max = 0;
    if (!f || std::fscanf(f, "P6 %d %d %d", &img.w, &img.h, &max) != 3 || max != 255 || img.w < 0 ||
        img.h < 0 || std::fgetc(f) == EOF) {
        std::fprintf(stderr, "xshot: %s is not a binary PPM\n", in);
        if (f)
            std::fclose(f);
        return false;
    }
    img.px.resize(std::size_t(img.w) * std::size_t(img.h) * 3);
    const bool read = std::fread(img.px.data(), 1, img.px.size(), f) == img.px.size();
    std::fclose(f);
    if (!read)
        std::fprintf(stderr, "xshot: %s is short\n", in);
    return read;
}

// Calls `visit(pixel)` for each pixel of the inclusive rectangle that lies
// in the image, row by row.
template <typename Visit>
void eachPixel(const image& img, int x0, int y0, int x1, int y1, Visit visit)
{
    for (int y = std::max(y0, 0); y <= std::min(y1, img.h - 1); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, img.w - 1); ++x)
            visit(img.at(x, y));
}

int count(const image& img, int x0, int y0, int x1, int y1)
{
    int dark = 0, red = 0, light = 0;
    eachPixel(img, x0, y0, x1, y1, [&](const unsigned char* p) {
        dark += p[0] < 128 && p[1] < 128 && p[2] < 128;
        red += p[0] > 160 && p[1] < 100 && p[2] < 100;
        light += p[0] > 200 && p[1] > 200 && p[2] > 200;
    });
    std::printf("dark %d red %d light %d\n", dark, red, light);
    return 0;
}

// A checksum (64-bit FNV-1a) of the rectangle's pixels: two looks at a
// place of the window tell whether anything drawn there changed.
int sum(const image& img, int x0, int y0, int x1, int y1)
{
    unsigned long long h = 14695981039346656037ull;
    eachPixel(img, x0, y0, x1, y1, [&](const unsigned char* p) {
        for (int c = 0; c < 3; ++c)
            h = (h ^ p[c]) * 1099511628211ull;
    });
    std::printf("%016llx\n", h);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "grab") == 0)
        return grab(argv[2], argv[3]);
    const bool isCount = argc == 7 && std::strcmp(argv[1], "count") == 0;
    if (isCount || (argc == 7 && std::strcmp(argv[1], "sum") == 0)) {
        image img;
        if (!readPpm(argv[2], img))
            return 1;
        const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]), x1 = std::atoi(argv[5]), y1 = std::atoi(argv[6]);
        return isCount ? count(img, x0, y0, x1, y1) : sum(img, x0, y0, x1, y1);
    }
    std::fprintf(stderr, "usage: xshot grab WINDOW OUT.ppm | xshot count|sum IN.ppm X0 Y0 X1 Y1\n");
    return 2;
}
