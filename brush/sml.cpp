#include "sml.h"

#include <cstring>

namespace {

using Block = sml::Block4f;
using Vec = sml::Block4fVector;

// Block Gaussian elimination without pivoting for a band of W = 1 or 2 block
// diagonals on either side, then back substitution. Each block row i is
//   1. filtered: its blocks (i, i-W .. i+W) and b_i are multiplied by S_ii
//      (when a filter is given);
//   2. eliminated with the W rows above, nearest last, using their
//      normalised upper blocks U and results y;
//   3. normalised by the inverse of its pivot A(i, i) + R: U(i, i+k) =
//      P^-1 A(i, i+k) and y_i = P^-1 b_i replace those blocks of A and b.
// Then x_i = y_i - sum_k U(i, i+k) x_(i+k) (+ c_i when c is given).
// Rows near either end simply leave out their missing neighbours, so every
// n >= 0 is handled.
bool isIdentity(const Block& m) {
    static const Block identity = Block::identity();
    return std::memcmp(m.m, identity.m, sizeof m.m) == 0;
}

template <int W>
void solveBand(sml::BandMatrix4f& A, const sml::BandMatrix4f* S, sml::BlockVector4f& b, const sml::BlockVector4f* c,
               sml::BlockVector4f& x, const Block& R, float tolerance) {
    const uint64_t n = A.n;
    // The band must reach the W neighbours that exist.
    const uint64_t reach = n > 0 ? std::min<uint64_t>(W, n - 1) : 0;
    gml::detail::check(A.consistent() && A.kl >= reach && A.ku >= reach);
    gml::detail::check(b.n == n && b.consistent() && x.n == n && x.consistent());
    gml::detail::check(!S || (S->n == n && S->consistent()));
    gml::detail::check(!c || (c->n == n && c->consistent()));

    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t first = i >= W ? i - W : 0;
        const uint64_t end = std::min(n, i + W + 1);

        // An identity filter block (every free vertex) changes nothing.
        if (S && !isIdentity((*S)(i, i))) {
            const Block& s = (*S)(i, i);
            for (uint64_t j = first; j < end; ++j) A(i, j) = s * A(i, j);
            b[i] = s * b[i];
        }

        if (W == 2 && i >= 2) {
            const Block& l = A(i, i - 2);
            A(i, i - 1) -= l * A(i - 2, i - 1);
            A(i, i) -= l * A(i - 2, i);
            b[i] -= l * b[i - 2];
        }
        if (i >= 1) {
            const Block& l = A(i, i - 1);
            A(i, i) -= l * A(i - 1, i);
            if (W == 2 && i + 1 < n) A(i, i + 1) -= l * A(i - 1, i + 1);
            b[i] -= l * b[i - 1];
        }

        Block inverse;
        inverse.invert(A(i, i) + R, tolerance);
        for (uint64_t j = i + 1; j < end; ++j) A(i, j) = inverse * A(i, j);
        b[i] = inverse * b[i];
    }

    for (uint64_t i = n; i-- > 0;) {
        Vec xi = b[i];
        for (uint64_t j = i + 1; j < std::min(n, i + W + 1); ++j) xi -= A(i, j) * x[j];
        if (c) xi += (*c)[i];
        x[i] = xi;
    }
}

// Added to the first three diagonal entries of every filtered pivot, never
// to the fourth (the dummy component).
Block regulariser() { return Block::diagonal(1e-5f, 1e-5f, 1e-5f, 0.f); }

} // namespace

void Solve_BlockPentadiagonal(sml::BandMatrix4f& A, const sml::BandMatrix4f& S, sml::BlockVector4f& b,
                              sml::BlockVector4f& x) {
    solveBand<2>(A, &S, b, nullptr, x, regulariser(), 1e-5f);
}

void Solve_BlockPentadiagonal(sml::BandMatrix4f& A, sml::BlockVector4f& b, sml::BlockVector4f& x) {
    solveBand<2>(A, nullptr, b, nullptr, x, Block(), 1e-4f);
}

void Solve_BlockTridiagonal(sml::BandMatrix4f& A, const sml::BandMatrix4f& S, sml::BlockVector4f& b,
                            const sml::BlockVector4f& c, sml::BlockVector4f& x) {
    solveBand<1>(A, &S, b, &c, x, regulariser(), 1e-5f);
}
