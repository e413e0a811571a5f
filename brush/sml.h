// Block band matrices and block vectors for the strand solver, and the
// direct solvers for block pentadiagonal and tridiagonal systems.
//
// A block stands for one strand vertex: a 4 x 4 float matrix block or a
// 4-float vector block in the aligned gml layout, so every block operation
// works on whole SIMD rows. Misuse (mismatched sizes, a row out of range,
// too narrow a band) throws the character string "Assertion failed!".
#pragma once

#include "gml.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace sml {

// A vector of n blocks.
template <class Block, class Scalar = float, class Alloc = std::allocator<Block>>
class Vector_Block {
public:
    using block_t = Block;
    using scalar_t = Scalar;

    uint64_t n = 0;
    std::vector<Block, Alloc> blocks;

    // n blocks, each zero.
    void setup(uint64_t count) {
        n = count;
        blocks.assign(count, Block());
    }
    // No blocks; the storage is kept for the next setup.
    void clear() {
        n = 0;
        blocks.clear();
    }
    void setZero() { std::fill(blocks.begin(), blocks.end(), Block()); }

    Block& operator[](uint64_t i) { return blocks[i]; }
    const Block& operator[](uint64_t i) const { return blocks[i]; }
    // Whether n and the storage agree.
    bool consistent() const { return blocks.size() == n; }
};

// An n x n block matrix that keeps kl blocks left and ku blocks right of the
// diagonal in every block row, row after row: block (i, j) exists for
// max(0, i - kl) <= j < min(n, i + ku + 1) and lives at index
// (kl + ku + 1) i + kl + (j - i). The slots of the first kl rows left of
// column 0 and of the last ku rows right of column n - 1 belong to no block
// and are never written.
template <class Block, class Scalar = float, class Alloc = std::allocator<Block>>
class Matrix_BlockBandDiagonal {
public:
    using block_t = Block;
    using scalar_t = Scalar;

    uint64_t n = 0;
    uint64_t kl = 0;
    uint64_t ku = 0;
    std::vector<Block, Alloc> blocks;

    // n block rows with the given bandwidths; every slot zero.
    void setup(uint64_t rows, uint64_t lower, uint64_t upper) {
        n = rows, kl = lower, ku = upper;
        blocks.assign(rows * (lower + upper + 1), Block());
    }
    // An empty matrix; the storage is kept for the next setup.
    void clear() {
        n = kl = ku = 0;
        blocks.clear();
    }
    void setZero() { std::fill(blocks.begin(), blocks.end(), Block()); }

    uint64_t width() const { return kl + ku + 1; }
    // The first and one past the last column of row i's band.
    uint64_t firstColumn(uint64_t i) const { return i > kl ? i - kl : 0; }
    uint64_t endColumn(uint64_t i) const { return std::min(n, i + ku + 1); }
    bool inBand(uint64_t i, uint64_t j) const { return i < n && j >= firstColumn(i) && j < endColumn(i); }

    // Block (i, j), which must lie in the band.
    Block& operator()(uint64_t i, uint64_t j) { return blocks[width() * i + kl + j - i]; }
    const Block& operator()(uint64_t i, uint64_t j) const { return blocks[width() * i + kl + j - i]; }

    // Whether n, the bandwidths and the storage agree.
    bool consistent() const { return blocks.size() == n * width(); }

    // Every diagonal block becomes s times the identity (all four diagonal
    // entries) and every other block of the band zero.
    void setDiagonal(Scalar s) {
        const Block d = Block::diagonal(s, s, s, s);
        for (uint64_t i = 0; i < n; ++i)
            for (uint64_t j = firstColumn(i); j < endColumn(i); ++j) (*this)(i, j) = j == i ? d : Block();
    }

    // Block row i times x: the sum over the band columns j of block (i, j)
    // times x_j. A row outside the matrix has no band columns and gives a
    // zero block.
    template <class VectorBlock>
    typename VectorBlock::block_t mul(const VectorBlock& x, uint64_t i) const {
        gml::detail::check(x.n == n && x.consistent() && consistent());
        typename VectorBlock::block_t sum;
        if (i >= n) return sum;
        for (uint64_t j = firstColumn(i); j < endColumn(i); ++j) sum += (*this)(i, j) * x[j];
        return sum;
    }
};

using Block4f = gml::Matrix<4, float, gml::STRATEGY_SIMD>;
using Block4fVector = gml::Vector<4, float, gml::STRATEGY_SIMD>;
// The band matrices and block vectors of the strand solver.
using BandMatrix4f = Matrix_BlockBandDiagonal<Block4f, float>;
using BlockVector4f = Vector_Block<Block4fVector, float>;

} // namespace sml

// Solves A x = b for a block pentadiagonal A (bandwidth at least 2) by block
// elimination without pivoting, row by row: each row is first multiplied by
// its filter block S_ii (a fixed vertex has S_ii = diag(0, 0, 0, 1) and
// comes out with exactly zero x, y, z) and each pivot gets 1e-5 added to its
// first three diagonal entries. Only the diagonal blocks of S are read. A and
// b are overwritten with the elimination; any n >= 1 is solved.
void Solve_BlockPentadiagonal(sml::BandMatrix4f& A, const sml::BandMatrix4f& S, sml::BlockVector4f& b,
                              sml::BlockVector4f& x);

// The same without a filter and without the regularisation.
void Solve_BlockPentadiagonal(sml::BandMatrix4f& A, sml::BlockVector4f& b, sml::BlockVector4f& x);

// The block tridiagonal counterpart (bandwidth at least 1) with the filter
// and regularisation; back substitution adds c: x_i = y_i - U_i x_(i+1) +
// c_i, so each x_i is shifted by c_i before the row above uses it.
void Solve_BlockTridiagonal(sml::BandMatrix4f& A, const sml::BandMatrix4f& S, sml::BlockVector4f& b,
                            const sml::BlockVector4f& c, sml::BlockVector4f& x);
