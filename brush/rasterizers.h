// Software rasterisers that write bristle geometry into the 8-bit coverage
// stamp: anti-aliased lines for bristles thinner than a pixel and filled
// triangles for the quads of thicker ones. Both are templates over a shader
// tag that decides how a pixel is written; the stamp shaders below are the
// only instances.
//
// The caller sets the public fields before every use. Positions and edge
// functions are kept in 64-bit integers so stamps larger than 2048 pixels
// draw correctly, and every write is clipped to the buffer, so any input
// (including vertices far outside the buffer, NaN or infinity) is safe.
#pragma once

#include "tuftix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tuftix_0000000110000 {

typedef unsigned char u8;

// A 4-float vertex (x, y, z, w) in the rasterisers' scratch lists. The
// rasterisers themselves read vertices as float pointers, so a caller may
// instantiate them with its own 16-byte aligned 4-float vertex type.
struct alignas(16) raster_vertex_t {
    float x, y, z, w;
};

// Lookup tables of the line rasteriser, indexed in 1/32 pixel. Built by the
// first AALineRasterizer constructed and never changed afterwards.
// slope_corr_table[i]: line weight for a slope of about (i + 0.5) / 32.
// filter_table[d]: Gaussian weight at a distance of about d / 32 pixel.
extern int slope_corr_table[32];
extern int filter_table[64];
void buildAALineTables();

// Coverage accumulation: adds cov (0..255) of the draw value, saturating at 255.
struct AALStampShader {
    static void blend(u8& pixel, int cov, u8 value) {
        const int old = pixel;
        pixel = u8((value * std::min(255 - old, cov) + 256 * old + 127) >> 8);
    }
};

// Plain fill: covered pixels become the draw value.
struct FRStampShader {
    static void fill(u8* row, int count, u8 value) { std::memset(row, value, size_t(count)); }
    static void put(u8& pixel, u8 value) { pixel = value; }
};

// Coordinates beyond this many pixels from the origin are refused: they keep
// every fixed-point product far inside 64 bits.
constexpr double kMaxRasterCoord = 16777216.0;

inline bool rasterCoordOk(double v) { return std::fabs(v) <= kMaxRasterCoord; } // false for NaN

// End-point weights of the line rasteriser (0..256). k encodes the step's
// place along the line (see AALineRasterizer::drawAALine); s and e are the
// fractions of the first and last major positions in sixteenths times 8.
inline int calculateEndPointCorrect(int k, int s, int e) {
    switch (k) {
    case 1:
    case 3: return ((e - s) & 120) | 4;
    case 2: return (120 - s) | 4;
    case 4: return (128 - s + e) | 4;
    case 5: return (248 - s) | 4;
    case 6: return e | 4;
    case 7: return (e + 128) | 4;
    case 8: return 256;
    default: return 0;
    }
}

inline int calculateNegEndPointCorrect(int k, int s, int e) {
    switch (k) {
    case 1:
    case 3: return ((s - e) & 120) | 4;
    case 2: return s | 4;
    case 4: return (s + 128 - e) | 4;
    case 5: return (s + 128) | 4;
    case 6: return (120 - e) | 4;
    case 7: return (248 - e) | 4;
    case 8: return 256;
    default: return 0;
    }
}

// Set-up of one line in 12.20 fixed point (1 pixel = 2^20).
struct aa_setup_line {
    int negative;        // 1 when the line runs toward decreasing major coordinate
    int64_t minorStart;
    int64_t majorStart;
    int64_t majorEnd;
    int64_t slope;       // minor change per major pixel
};

template <class Shader, class Vertex = raster_vertex_t>
class AALineRasterizer {
public:
    static constexpr int kFracBits = 20;
    static constexpr int64_t kOne = int64_t(1) << kFracBits;

    u8* buffer = nullptr;
    int width = 0, height = 0;
    int pixelStride = 1;  // bytes from one column to the next
    int rowStride = 0;    // bytes from one row to the next
    u8 drawValue = 255;
    IBrush::rect_t rect = {2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1};
    std::vector<Vertex> geometry;   // caller's scratch lists
    std::vector<Vertex> projected;

    AALineRasterizer() { buildAALineTables(); }

    // Draws the anti-aliased line from b toward a (x and y of each are read).
    // Coincident ends have no direction and draw nothing; so do non-finite
    // or absurdly distant coordinates.
    void drawLine(const float* a, const float* b) {
        if (!buffer || width <= 0 || height <= 0) return;
        const double ax = a[0], ay = a[1], bx = b[0], by = b[1];
        if (!rasterCoordOk(ax) || !rasterCoordOk(ay) || !rasterCoordOk(bx) || !rasterCoordOk(by)) return;
        const double dx = ax - bx, dy = ay - by;
        if (dx == 0 && dy == 0) return;
        const double one = double(kOne);
        // The line steps along its longer axis; 45 degrees counts as y-major.
        const bool majorX = std::fabs(dx) > std::fabs(dy);
        const double dMajor = majorX ? dx : dy, dMinor = majorX ? dy : dx;
        aa_setup_line line;
        line.negative = dMajor < 0;
        line.minorStart = int64_t((majorX ? by : bx) * one);
        line.majorStart = int64_t((majorX ? bx : by) * one);
        line.majorEnd = int64_t((majorX ? ax : ay) * one);
        line.slope = int64_t(dMinor / std::fabs(dMajor) * one);
        if (majorX)
            internalDraw_MajorXAAline(line);
        else
            internalDraw_MajorYAAline(line);
    }

    void internalDraw_MajorXAAline(const aa_setup_line& line) { drawAALine<true>(line); }
    void internalDraw_MajorYAAline(const aa_setup_line& line) { drawAALine<false>(line); }

    // Approximately a * b / 2^20 for |a|, |b| <= 2^20, in 32-bit arithmetic.
    static int32_t fix_xy_mult(int32_t a, int32_t b) {
        const uint32_t ua = a < 0 ? 0u - uint32_t(a) : uint32_t(a);
        const uint32_t ub = b < 0 ? 0u - uint32_t(b) : uint32_t(b);
        const int32_t lo = int32_t((ub & 0xFFFFu) * (ua >> 10)) >> 10;
        const int32_t hi = int32_t(((ua >> 4) & ~63u) * (ub >> 16));
        const int32_t r = lo + hi;
        return ((a < 0) != (b < 0)) ? -r : r;
    }

    // One span across the line at major position M and minor position m
    // (both 12.20), with end-point weight P and slope weight W. The clipped
    // forms skip pixels outside the buffer; the others assume the span fits.
    void draw_clipped_aa_hspan(int64_t M, int64_t m, int P, int W) { drawSpan<true, true>(M, m, P, W); }
    void draw_clipped_aa_vspan(int64_t M, int64_t m, int P, int W) { drawSpan<false, true>(M, m, P, W); }
    void draw_aa_hspan(int64_t M, int64_t m, int P, int W) { drawSpan<true, false>(M, m, P, W); }
    void draw_aa_vspan(int64_t M, int64_t m, int P, int W) { drawSpan<false, false>(M, m, P, W); }

private:
    template <bool MajorX>
    void drawAALine(const aa_setup_line& line) {
        const int64_t frac = kOne - 1;
        const int64_t S = line.majorStart, E = line.majorEnd;
        const int dir = line.negative ? -1 : 1;
        const int64_t first = line.negative ? S + kOne : S;
        const int64_t count = line.negative ? ((S + kOne) >> kFracBits) - (E >> kFracBits)
                                            : ((E + kOne) >> kFracBits) - (S >> kFracBits);
        const int64_t offset = line.negative ? (S & frac) - kOne : -(S & frac);
        // |slope| <= 1 pixel and |offset| <= 1 pixel, so both fit fix_xy_mult's range.
        const int64_t m0 = line.minorStart + fix_xy_mult(int32_t(line.slope), int32_t(offset)) + kOne / 2;

        int slopeIndex = int((line.slope >> 15) & 63);
        if (line.slope < 0) slopeIndex ^= 63;
        const int W = (slopeIndex & 32) ? 256 : slope_corr_table[slopeIndex];

        const int s = int((first >> 13) & 120);
        const int e = int(((line.negative ? E : E + kOne) >> 13) & 120);

        // Step j writes major pixel p0 + dir * j; only the steps whose major
        // pixel lies in the buffer can write anything, so only they are run.
        const int64_t majorLimit = MajorX ? width : height;
        const int64_t minorLimit = MajorX ? height : width;
        const int64_t p0 = first >> kFracBits;
        int64_t jBegin, jEnd;
        if (dir > 0) {
            jBegin = std::max<int64_t>(0, -p0);
            jEnd = std::min<int64_t>(count, majorLimit - 1 - p0);
        } else {
            jBegin = std::max<int64_t>(0, p0 - (majorLimit - 1));
            jEnd = std::min<int64_t>(count, p0);
        }
        for (int64_t j = jBegin; j <= jEnd; ++j) {
            const int64_t remaining = count - j;
            const int k = int((j < 2 ? 3 * j : 6) + std::min<int64_t>(remaining, 2));
            const int P = line.negative ? calculateNegEndPointCorrect(k, s, e) : calculateEndPointCorrect(k, s, e);
            const int64_t M = first + dir * j * kOne;
            const int64_t m = m0 + j * line.slope;
            const int64_t minor0 = (m - kOne) >> kFracBits;
            if (minor0 >= 0 && minor0 + 2 < minorLimit)
                drawSpan<MajorX, false>(M, m, P, W);
            else
                drawSpan<MajorX, true>(M, m, P, W);
        }
    }

    template <bool MajorX, bool Clipped>
    void drawSpan(int64_t M, int64_t m, int P, int W) {
        const int64_t major = M >> kFracBits;
        const int64_t minor0 = (m - kOne) >> kFracBits;
        const int64_t majorLimit = MajorX ? width : height;
        const int64_t minorLimit = MajorX ? height : width;
        if (Clipped && (major < 0 || major >= majorLimit)) return;
        const ptrdiff_t majorStep = MajorX ? pixelStride : rowStride;
        const ptrdiff_t minorStep = MajorX ? rowStride : pixelStride;
        const int f = int((m >> 15) & 31);
        const int weight = (P * W) & 0x1FF00;
        // Pixels q = 0, 1, 2 lie before, at and after the line; the distance
        // of a fourth (q = 3) is always beyond the filter's reach of 47.
        for (int q = 0; q < 3; ++q) {
            const int d = std::abs(f + 16 - 32 * q);
            const int64_t minor = minor0 + q;
            if (d > 47 || (Clipped && (minor < 0 || minor >= minorLimit))) continue;
            const int cov = ((filter_table[d] * weight) >> 16) & 255;
            Shader::blend(buffer[ptrdiff_t(major) * majorStep + ptrdiff_t(minor) * minorStep], cov, drawValue);
        }
    }
};

template <class Shader, class Vertex = raster_vertex_t>
class FastRasterizer {
public:
    u8* buffer = nullptr;
    int width = 0, height = 0;
    int rowStride = 0;  // one byte per pixel; bytes from one row to the next
    IBrush::rect_t rect = {2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1};
    u8 drawValue = 255;
    std::vector<Vertex> geometry;   // caller's scratch lists
    std::vector<Vertex> projected;

    // Fills the triangle V1 V2 V3 (x and y of each are read) with the draw
    // value, without anti-aliasing. Pixel (x, y) is sampled at its centre
    // (x + 0.5, y + 0.5). Only a triangle running clockwise with y up,
    // (V2 - V1) x (V3 - V1) < 0, is filled. A sample exactly on an edge is
    // covered when y increases along that edge, or when the edge is
    // horizontal and runs toward smaller x, so triangles sharing an edge
    // never both cover a sample on it.
    void triangle4f(const float* v1, const float* v2, const float* v3) {
        if (!buffer || width <= 0 || height <= 0) return;
        const float* v[3] = {v1, v2, v3};
        int64_t X[3], Y[3];
        for (int i = 0; i < 3; ++i) {
            if (!rasterCoordOk(v[i][0]) || !rasterCoordOk(v[i][1])) return;
            // 28.4 fixed point, rounded to nearest.
            X[i] = int64_t(std::floor(16.0f * v[i][0] + 0.5f));
            Y[i] = int64_t(std::floor(16.0f * v[i][1] + 0.5f));
        }
        // Pixel range whose samples (16x + 8) lie within the vertices' bounds,
        // clipped to the buffer.
        const int64_t x0 = std::max<int64_t>((std::min({X[0], X[1], X[2]}) + 7) >> 4, 0);
        const int64_t x1 = std::min<int64_t>((std::max({X[0], X[1], X[2]}) + 7) >> 4, width);
        const int64_t y0 = std::max<int64_t>((std::min({Y[0], Y[1], Y[2]}) + 7) >> 4, 0);
        const int64_t y1 = std::min<int64_t>((std::max({Y[0], Y[1], Y[2]}) + 7) >> 4, height);
        if (x0 >= x1 || y0 >= y1) return;

        // Edge i runs from vertex i to vertex i + 1; E(P) = A (Py - Yi) - B (Px - Xi) - bias.
        int64_t A[3], B[3], C[3];
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            A[i] = X[j] - X[i];
            B[i] = Y[j] - Y[i];
            const bool topLeft = Y[i] < Y[j] || (Y[i] == Y[j] && X[j] < X[i]);
            C[i] = -A[i] * Y[i] + B[i] * X[i] - (topLeft ? 1 : 0);
        }
        auto edgeAt = [&](int i, int64_t px, int64_t py) { return A[i] * (16 * py + 8) - B[i] * (16 * px + 8) + C[i]; };

        for (int64_t by = y0 & ~int64_t(7); by < y1; by += 8) {
            const int64_t ry0 = std::max(by, y0), ry1 = std::min(by + 8, y1);
            for (int64_t bx = x0 & ~int64_t(7); bx < x1; bx += 8) {
                const int64_t rx0 = std::max(bx, x0), rx1 = std::min(bx + 8, x1);
                // The functions are linear, so over the block's samples their
                // extremes lie at its corners (offsets 0 and 7).
                bool outside = false, inside = true;
                for (int i = 0; i < 3; ++i) {
                    const int64_t e = edgeAt(i, bx, by);
                    const int64_t ex = -16 * 7 * B[i], ey = 16 * 7 * A[i];
                    const int64_t lo = e + std::min<int64_t>(ex, 0) + std::min<int64_t>(ey, 0);
                    const int64_t hi = e + std::max<int64_t>(ex, 0) + std::max<int64_t>(ey, 0);
                    outside |= lo >= 0;
                    inside &= hi < 0;
                }
                if (outside) continue;
                u8* row = buffer + ptrdiff_t(ry0) * rowStride;
                if (inside) {
                    for (int64_t y = ry0; y < ry1; ++y, row += rowStride)
                        Shader::fill(row + rx0, int(rx1 - rx0), drawValue);
                    continue;
                }
                int64_t e0 = edgeAt(0, rx0, ry0), e1 = edgeAt(1, rx0, ry0), e2 = edgeAt(2, rx0, ry0);
                const int64_t sx0 = -16 * B[0], sx1 = -16 * B[1], sx2 = -16 * B[2];
                for (int64_t y = ry0; y < ry1; ++y, row += rowStride) {
                    int64_t f0 = e0, f1 = e1, f2 = e2;
                    for (int64_t x = rx0; x < rx1; ++x) {
                        // All three negative exactly when the AND keeps the sign bit.
                        if ((f0 & f1 & f2) < 0) Shader::put(row[x], drawValue);
                        f0 += sx0;
                        f1 += sx1;
                        f2 += sx2;
                    }
                    e0 += 16 * A[0];
                    e1 += 16 * A[1];
                    e2 += 16 * A[2];
                }
            }
        }
    }
};

} // namespace tuftix_0000000110000
