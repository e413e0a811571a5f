#include "sml.h"
#include "thrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Block = sml::Block4f;
using Vec = sml::Block4fVector;
using Band = sml::BandMatrix4f;
using Blocks = sml::BlockVector4f;

// A random n-row system of half bandwidth w (stored with bandwidth 2),
// diagonally dominant with pivots of order 1 to 4. With decoupled set, the
// fourth component is independent of the others and the diagonal blocks'
// fourth row is (0, 0, 0, 1), as the strand builds its systems.
struct System {
    Band A;
    Blocks b;
};

System randomSystem(uint64_t n, int w, bool decoupled, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    System s;
    s.A.setup(n, 2, 2);
    s.b.setup(n);
    for (uint64_t i = 0; i < n; ++i) {
        for (uint64_t j = s.A.firstColumn(i); j < s.A.endColumn(i); ++j) {
            if ((i > j ? i - j : j - i) > uint64_t(w)) continue;
            Block& blk = s.A(i, j);
            for (int k = 0; k < 16; ++k) blk[k] = u(rng);
            if (i == j)
                for (int d = 0; d < 4; ++d) blk(d, d) += 3.f;
            if (decoupled) {
                for (int k = 0; k < 4; ++k) blk(3, k) = blk(k, 3) = 0;
                if (i == j) blk(3, 3) = 1;
            }
        }
        for (int k = 0; k < 4; ++k) s.b[i][k] = 4 * u(rng);
    }
    return s;
}

// The dense 4n x 4n matrix of the blocks of half bandwidth w.
std::vector<std::vector<double>> dense(const Band& A, int w) {
    const uint64_t m = 4 * A.n;
    std::vector<std::vector<double>> d(m, std::vector<double>(m, 0.0));
    for (uint64_t i = 0; i < A.n; ++i)
        for (uint64_t j = A.firstColumn(i); j < A.endColumn(i); ++j) {
            if ((i > j ? i - j : j - i) > uint64_t(w)) continue;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) d[4 * i + r][4 * j + c] = A(i, j)(r, c);
        }
    return d;
}

// Gaussian elimination with partial pivoting in double.
std::vector<double> denseSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const size_t m = b.size();
    for (size_t k = 0; k < m; ++k) {
        size_t p = k;
        for (size_t r = k + 1; r < m; ++r)
            if (std::fabs(a[r][k]) > std::fabs(a[p][k])) p = r;
        std::swap(a[k], a[p]);
        std::swap(b[k], b[p]);
        for (size_t r = k + 1; r < m; ++r) {
            const double f = a[r][k] / a[k][k];
            for (size_t c = k; c < m; ++c) a[r][c] -= f * a[k][c];
            b[r] -= f * b[k];
        }
    }
    std::vector<double> x(m);
    for (size_t k = m; k-- > 0;) {
        double s = b[k];
        for (size_t c = k + 1; c < m; ++c) s -= a[k][c] * x[c];
        x[k] = s / a[k][k];
    }
    return x;
}

std::vector<double> flat(const Blocks& v) {
    std::vector<double> f;
    for (const Vec& blk : v.blocks)
        for (int k = 0; k < 4; ++k) f.push_back(blk[k]);
    return f;
}

Band identityFilter(uint64_t n) {
    Band S;
    S.setup(n, 0, 0);
    S.setDiagonal(1.f);
    return S;
}

// Largest component difference relative to the largest component of ref.
double relativeError(const Blocks& x, const std::vector<double>& ref) {
    double err = 0, scale = 0;
    const std::vector<double> got = flat(x);
    for (size_t k = 0; k < ref.size(); ++k) {
        err = std::max(err, std::fabs(got[k] - ref[k]));
        scale = std::max(scale, std::fabs(ref[k]));
    }
    return err / scale;
}

TEST(Sml, SetDiagonalFillsTheBandOnly) {
    Band A;
    A.setup(5, 2, 2);
    const Block sentinel = Block::diagonal(7, 7, 7, 7) + Block::outer(Vec(1, 2, 3, 4), Vec(1, 1, 1, 1));
    for (Block& blk : A.blocks) blk = sentinel;
    A.setDiagonal(1.f);
    for (uint64_t i = 0; i < 5; ++i)
        for (int k = 0; k < 5; ++k) {
            const int64_t j = int64_t(i) + k - 2;
            const Block& slot = A.blocks[5 * i + k];
            const Block expect = j < 0 || j > 4 ? sentinel : j == int64_t(i) ? Block::identity() : Block();
            EXPECT_EQ(0, std::memcmp(slot.m, expect.m, sizeof slot.m)) << i << " " << k;
        }
}

TEST(Sml, MulSumsTheBandColumnsOfARow) {
    const uint64_t n = 6;
    Band A;
    A.setup(n, 2, 2);
    Blocks x;
    x.setup(n);
    for (uint64_t j = 0; j < n; ++j) x[j] = Vec(1, 0, 0, 0) * float(1 << j);
    // Block (i, j) scales by 1, so row i of A x adds up the x_j in its band.
    for (uint64_t i = 0; i < n; ++i)
        for (uint64_t j = A.firstColumn(i); j < A.endColumn(i); ++j) A(i, j) = Block::identity();
    EXPECT_EQ(A.mul(x, 0)[0], 1 + 2 + 4);
    EXPECT_EQ(A.mul(x, 3)[0], 2 + 4 + 8 + 16 + 32);
    EXPECT_EQ(A.mul(x, n - 1)[0], 8 + 16 + 32);
    EXPECT_EQ(A.mul(x, n)[0], 0); // beyond the last row: no band columns

    Blocks shorter;
    shorter.setup(n - 1);
    EXPECT_EQ(thrown([&] { A.mul(shorter, 0); }), "Assertion failed!");
}

TEST(Sml, PentadiagonalSolvesMatchADenseSolve) {
    for (uint64_t n : {1, 2, 3, 4, 5, 9}) {
        for (bool filtered : {false, true}) {
            System s = randomSystem(n, 2, false, unsigned(n));
            const std::vector<double> ref = denseSolve(dense(s.A, 2), flat(s.b));
            Blocks x;
            x.setup(n);
            if (filtered) {
                Solve_BlockPentadiagonal(s.A, identityFilter(n), s.b, x);
            } else {
                Solve_BlockPentadiagonal(s.A, s.b, x);
            }
            // The filtered solve enlarges every pivot by 1e-5.
            EXPECT_LT(relativeError(x, ref), filtered ? 2e-5 : 2e-6) << n << (filtered ? " filtered" : "");
        }
    }
}

TEST(Sml, FixedVerticesStayExactlyInPlace) {
    for (uint64_t n : {2, 3, 4, 9}) {
        System s = randomSystem(n, 2, true, unsigned(100 + n));
        s.b[0] = Vec(5, -6, 7, 0.5f);
        s.b[1] = Vec(-8, 9, 10, -0.25f);
        Band S = identityFilter(n);
        S(0, 0) = S(1, 1) = Block::diagonal(0, 0, 0, 1);

        // Reference: the xyz equations of the fixed vertices become x = 0.
        auto d = dense(s.A, 2);
        std::vector<double> rhs = flat(s.b);
        for (int r = 0; r < 8 && r < int(4 * n); ++r) {
            if (r % 4 == 3) continue;
            std::fill(d[r].begin(), d[r].end(), 0.0);
            d[r][r] = 1;
            rhs[r] = 0;
        }
        const std::vector<double> ref = denseSolve(d, rhs);

        Blocks x;
        x.setup(n);
        Solve_BlockPentadiagonal(s.A, S, s.b, x);
        for (uint64_t i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(x[i][k], 0.f) << n << " " << i << " " << k;
        EXPECT_LT(relativeError(x, ref), 2e-5) << n;
    }
}

TEST(Sml, TridiagonalSolveAndItsShift) {
    for (uint64_t n : {1, 2, 3, 9}) {
        System s = randomSystem(n, 1, false, unsigned(200 + n));
        const std::vector<double> ref = denseSolve(dense(s.A, 1), flat(s.b));
        Blocks c, x;
        c.setup(n);
        x.setup(n);
        Solve_BlockTridiagonal(s.A, identityFilter(n), s.b, c, x);
        EXPECT_LT(relativeError(x, ref), 2e-5) << n;
    }

    // Two rows: A = [2I I; 0 4I], b = (b0, b1). y1 = b1 / 4 and x1 = y1 + c1;
    // then x0 = b0 / 2 - x1 / 2 + c0, the shifted x1 used for the row above.
    Band A;
    A.setup(2, 1, 1);
    A(0, 0) = Block::diagonal(2, 2, 2, 2);
    A(0, 1) = Block::identity();
    A(1, 1) = Block::diagonal(4, 4, 4, 4);
    Blocks b, c, x;
    b.setup(2), c.setup(2), x.setup(2);
    b[0] = Vec(2, 4, 6, 8);
    b[1] = Vec(4, 8, 12, 16);
    c[0] = Vec(1, 1, 1, 1);
    c[1] = Vec(10, 20, 30, 40);
    Band S = identityFilter(2);
    Solve_BlockTridiagonal(A, S, b, c, x);
    for (int k = 0; k < 4; ++k) {
        const float b0 = 2.f * (k + 1), b1 = 4.f * (k + 1), c0 = 1, c1 = 10.f * (k + 1);
        const float x1 = b1 / 4 + c1;
        EXPECT_NEAR(x[1][k], x1, 1e-3f) << k;
        EXPECT_NEAR(x[0][k], b0 / 2 - x1 / 2 + c0, 1e-3f) << k;
    }
}

TEST(Sml, MismatchedSizesAreRefused) {
    const uint64_t n = 5;
    System s = randomSystem(n, 2, false, 1);
    Blocks x, shortX;
    x.setup(n);
    shortX.setup(n - 1);
    Band narrow;
    narrow.setup(n, 1, 1);
    const Band S = identityFilter(n), shortS = identityFilter(n - 1);
    const char* const msg = "Assertion failed!";
    EXPECT_EQ(thrown([&] { Solve_BlockPentadiagonal(s.A, S, s.b, shortX); }), msg);
    EXPECT_EQ(thrown([&] { Solve_BlockPentadiagonal(s.A, shortS, s.b, x); }), msg);
    EXPECT_EQ(thrown([&] { Solve_BlockPentadiagonal(narrow, s.b, x); }), msg);
    EXPECT_EQ(thrown([&] { Solve_BlockTridiagonal(s.A, S, s.b, shortX, x); }), msg);
    s.b.blocks.pop_back(); // n no longer matches the storage
    EXPECT_EQ(thrown([&] { Solve_BlockPentadiagonal(s.A, s.b, x); }), msg);
    // An empty system is solved by doing nothing.
    Band empty;
    Blocks none;
    EXPECT_EQ(thrown([&] { Solve_BlockPentadiagonal(empty, empty, none, none); }), "");
}

} // namespace
