#include "rasterizers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace tuftix_0000000110000;

namespace {

typedef AALineRasterizer<AALStampShader> LineRaster;
typedef FastRasterizer<FRStampShader> TriangleRaster;

// A w x h stamp (row stride `stride`) with both rasterisers aimed at it.
struct Stamp {
    int w, h, stride;
    std::vector<u8> px;
    LineRaster lines;
    TriangleRaster triangles;

    Stamp(int w_, int h_, int stride_ = 0, u8 fill = 0)
        : w(w_), h(h_), stride(stride_ ? stride_ : w_), px(size_t(stride) * h_, fill) {
        aim(w, h);
    }
    // Points the rasterisers at the top-left w' x h' window of the buffer.
    void aim(int ww, int hh) {
        lines.buffer = triangles.buffer = px.data();
        lines.width = triangles.width = ww;
        lines.height = triangles.height = hh;
        lines.rowStride = triangles.rowStride = stride;
        lines.pixelStride = 1;
    }
    void line(float ax, float ay, float bx, float by) {
        const float a[4] = {ax, ay, 0, 1}, b[4] = {bx, by, 0, 1};
        lines.drawLine(a, b);
    }
    void triangle(float x1, float y1, float x2, float y2, float x3, float y3) {
        const float v1[4] = {x1, y1, 0, 1}, v2[4] = {x2, y2, 0, 1}, v3[4] = {x3, y3, 0, 1};
        triangles.triangle4f(v1, v2, v3);
    }
    int at(int x, int y) const { return px[size_t(y) * stride + x]; }
    std::vector<std::pair<int, int>> nonzero() const {
        std::vector<std::pair<int, int>> r;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y)) r.push_back({x, y});
        return r;
    }
};

TEST(LineRasterizer, TablesHoldTheirExactValues) {
    LineRaster builds_tables;
    const int slopeStart[] = {181, 181, 181, 182, 182, 183};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(slope_corr_table[i], slopeStart[i]) << i;
    EXPECT_EQ(slope_corr_table[31], 254);
    const int filterStart[] = {255, 255, 253, 250, 247, 242};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(filter_table[i], filterStart[i]) << i;
    EXPECT_EQ(filter_table[16], 159);
    EXPECT_EQ(filter_table[32], 40);
    EXPECT_EQ(filter_table[47], 5);
}

// The line 2.3 -> 5.7 covers five major pixels with end-point weights 92,
// 220, 256, 220, 92. On the line's own row (distance 0, filter 255, slope
// weight 181) they shade to 64, 153, 179, 153, 64; one row either side
// (distance 1 pixel, filter 40) to 10, 24, 28, 24, 10.
TEST(LineRasterizer, EndPointWeightsOfAFractionalLineInEveryDirection) {
    const int side[5] = {10, 24, 28, 24, 10}, centre[5] = {64, 153, 179, 153, 64};
    struct Case {
        const char* name;
        float ax, ay, bx, by;
        bool transposed;
    };
    const Case cases[] = {
        {"x-major, +x", 5.7f, 5, 2.3f, 5, false},
        {"x-major, -x", 2.3f, 5, 5.7f, 5, false},
        {"y-major, +y", 5, 5.7f, 5, 2.3f, true},
        {"y-major, -y", 5, 2.3f, 5, 5.7f, true},
    };
    for (const Case& c : cases) {
        Stamp s(10, 10);
        s.line(c.ax, c.ay, c.bx, c.by);
        for (int minor = 0; minor < 10; ++minor)
            for (int major = 0; major < 10; ++major) {
                int want = 0;
                if (major >= 2 && major <= 6) {
                    if (minor == 5) want = centre[major - 2];
                    if (minor == 4 || minor == 6) want = side[major - 2];
                }
                const int got = c.transposed ? s.at(minor, major) : s.at(major, minor);
                EXPECT_EQ(got, want) << c.name << " major " << major << " minor " << minor;
            }
    }
}

// Short lines along row 5, either way round. Both ends inside one pixel give
// two pixels of weight ((e - s) & 120) | 4 = 68 (shaded 47); three pixels
// take the weights 92, 196, 100 (shaded 64, 136, 69).
TEST(LineRasterizer, ShortLinesKeepTheirEndPointWeights) {
    struct Case {
        float from, to;
        std::vector<int> row; // columns 0..5 of row 5
    };
    const Case cases[] = {
        {2.25f, 2.75f, {0, 0, 47, 47, 0, 0}},
        {2.75f, 2.25f, {0, 0, 47, 47, 0, 0}},
        {2.25f, 3.75f, {0, 0, 64, 136, 69, 0}},
        {3.75f, 2.25f, {0, 0, 64, 136, 69, 0}},
    };
    for (const Case& c : cases) {
        Stamp s(6, 8);
        s.line(c.to, 5, c.from, 5);
        std::vector<int> row;
        for (int x = 0; x < 6; ++x) row.push_back(s.at(x, 5));
        EXPECT_EQ(row, c.row) << c.from << " -> " << c.to;
    }
}

// One pixel at the centre of each line under full end-point weight, after
// repeated passes: the slope weight sets the first value (181 horizontal,
// 256 at +45 degrees, 254 at -45 degrees), and coverage saturates at 255.
TEST(LineRasterizer, SlopeWeightAndSaturation) {
    struct Case {
        const char* name;
        float ax, ay, bx, by;
        int x, y;
        int passes[3];
    };
    const Case cases[] = {
        {"horizontal", 9, 5, 2, 5, 5, 5, {179, 255, 255}},
        {"+45 degrees", 8, 8, 2, 2, 4, 4, {254, 255, 255}},
        {"-45 degrees", 2, 8, 8, 2, 6, 4, {252, 255, 255}},
    };
    for (const Case& c : cases) {
        Stamp s(12, 12);
        for (int pass = 0; pass < 3; ++pass) {
            s.line(c.ax, c.ay, c.bx, c.by);
            EXPECT_EQ(s.at(c.x, c.y), c.passes[pass]) << c.name << " pass " << pass;
        }
    }
}

TEST(LineRasterizer, DegenerateOrNonFiniteLinesDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][4] = {
        {3, 3, 3, 3}, {nan, 3, 5, 5}, {3, 3, 5, nan}, {inf, 3, 5, 5}, {3, -inf, 5, 5}, {1e30f, 3, 5, 5},
    };
    for (const auto& c : cases) {
        Stamp s(8, 8);
        s.line(c[0], c[1], c[2], c[3]);
        EXPECT_TRUE(s.nonzero().empty()) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
    }
}

// The triangle (2,2), (2,6), (6,2) runs clockwise with y up and covers the
// six pixels whose centres lie strictly inside it. Covered pixels are set to
// the draw value; nothing else is read or changed.
TEST(TriangleRasterizer, FillsTheSixPixelTriangleAndOnlyInOneWinding) {
    Stamp s(9, 9, 11, 7);
    s.triangle(2, 2, 2, 6, 6, 2);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 11; ++x) {
            const bool in = x >= 2 && y >= 2 && x + y < 7;
            EXPECT_EQ(s.px[size_t(y) * 11 + x], in ? 255 : 7) << x << "," << y;
        }

    Stamp reversed(9, 9);
    reversed.triangle(2, 2, 6, 2, 2, 6);
    EXPECT_TRUE(reversed.nonzero().empty());
}

// Pixel centres exactly on an edge: covered on edges along which y rises or
// horizontal edges running toward smaller x, uncovered on the others.
TEST(TriangleRasterizer, SamplesOnEdgesFollowTheTieRule) {
    struct Case {
        const char* name;
        float v[6];
        std::vector<std::pair<int, int>> covered; // (x, y), row by row
    };
    const Case cases[] = {
        {"left and bottom edges and the corner sample count",
         {2.5f, 2.5f, 2.5f, 6.5f, 6.5f, 2.5f},
         {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {2, 5}}},
        {"only the rising diagonal counts",
         {6.5f, 6.5f, 6.5f, 2.5f, 2.5f, 6.5f},
         {{5, 3}, {4, 4}, {5, 4}, {3, 5}, {4, 5}, {5, 5}}},
    };
    for (const Case& c : cases) {
        Stamp s(9, 9);
        s.triangle(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
        EXPECT_EQ(s.nonzero(), c.covered) << c.name;
    }
}

// Per-pixel reference: the three edge functions in 28.4 fixed point with the
// tie rule, evaluated at every pixel centre.
bool referenceCovers(const float v[6], int x, int y) {
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = int64_t(std::floor(16.0f * v[2 * i] + 0.5f));
        Y[i] = int64_t(std::floor(16.0f * v[2 * i + 1] + 0.5f));
    }
    const int64_t px = 16 * x + 8, py = 16 * y + 8;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        int64_t e = (X[j] - X[i]) * (py - Y[i]) - (Y[j] - Y[i]) * (px - X[i]);
        if (Y[i] < Y[j] || (Y[i] == Y[j] && X[j] < X[i])) e -= 1;
        if (e >= 0) return false;
    }
    return true;
}

TEST(TriangleRasterizer, BlockDecisionsMatchThePerPixelTest) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-12, 60);
    for (int t = 0; t < 300; ++t) {
        float v[6];
        for (float& c : v) c = t % 3 ? coord(rng) : std::round(coord(rng)) + 0.5f; // some exact ties
        Stamp s(45, 37, 50);
        s.triangle(v[0], v[1], v[2], v[3], v[4], v[5]);
        int mismatches = 0;
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 50; ++x) {
                const bool want = x < 45 && referenceCovers(v, x, y);
                mismatches += (s.px[size_t(y) * 50 + x] == 255) != want;
            }
        ASSERT_EQ(mismatches, 0) << "triangle " << t;
    }
}

// Drawing into a small window of a buffer writes exactly the window's part of
// what the same call draws into the whole buffer, and nothing outside it.
TEST(Rasterizers, SmallBuffersGetExactlyTheirPartOfTheDrawing) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-30, 70);
    const int windows[][2] = {{1, 1}, {3, 2}, {2, 5}, {5, 4}, {17, 9}};
    for (int t = 0; t < 200; ++t) {
        float v[6];
        for (float& c : v) c = coord(rng);
        Stamp whole(64, 64);
        (t % 2) ? whole.line(v[0], v[1], v[2], v[3]) : whole.triangle(v[0], v[1], v[2], v[3], v[4], v[5]);
        for (const auto& win : windows) {
            Stamp part(64, 64);
            part.aim(win[0], win[1]);
            (t % 2) ? part.line(v[0], v[1], v[2], v[3]) : part.triangle(v[0], v[1], v[2], v[3], v[4], v[5]);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const int want = (x < win[0] && y < win[1]) ? whole.at(x, y) : 0;
                    ASSERT_EQ(part.at(x, y), want) << "case " << t << " window " << win[0] << "x" << win[1]
                                                   << " pixel " << x << "," << y;
                }
        }
    }
}

// Stamps can exceed 2048 pixels: far from the origin a line draws the same
// pixels as near it, and a triangle covering the whole stamp fills exactly
// the pixels whose centres it contains.
TEST(Rasterizers, StampsLargerThan2048Pixels) {
    const int n = 2300, ox = 2200, oy = 2100;
    Stamp near(16, 16);
    near.line(6.75f, 7.0f, 2.25f, 5.5f);
    near.line(3.0f, 12.25f, 4.5f, 2.75f);
    Stamp far(n, n);
    far.line(ox + 6.75f, oy + 7.0f, ox + 2.25f, oy + 5.5f);
    far.line(ox + 3.0f, oy + 12.25f, ox + 4.5f, oy + 2.75f);
    EXPECT_FALSE(near.nonzero().empty());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(far.at(ox + x, oy + y), near.at(x, y)) << x << "," << y;

    Stamp big(n, n);
    big.triangle(0, 0, 0, float(n), float(n), 0);
    size_t covered = 0;
    for (u8 p : big.px) covered += p == 255;
    EXPECT_EQ(covered, size_t(n - 1) * n / 2); // x + y <= n - 2
    EXPECT_EQ(big.at(n - 2, 0), 255);
    EXPECT_EQ(big.at(n - 1, 0), 0);
    EXPECT_EQ(big.at(1000, 1298), 255);
    EXPECT_EQ(big.at(1000, 1299), 0);
}

TEST(TriangleRasterizer, DegenerateOrNonFiniteTrianglesDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][6] = {
        {2, 2, 4, 4, 6, 6},         // collinear
        {3, 3, 3, 3, 3, 3},         // a point
        {nan, 2, 2, 6, 6, 2},
        {2, 2, 2, inf, 6, 2},
        {-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, -1e30f},
    };
    for (const auto& c : cases) {
        Stamp s(8, 8);
        s.triangle(c[0], c[1], c[2], c[3], c[4], c[5]);
        EXPECT_TRUE(s.nonzero().empty()) << c[0] << " " << c[1];
    }
}

} // namespace
