// exactNeighbourIndex: exact k-nearest-neighbour search over the rows of a
// matrix by squared Euclidean distance. Its answer is that of sorting every
// row by (distance, row number) and taking the first k: equal distances come
// in row order. Each distance is computed exactly as GenDistFunc computes it
// (the same four running sums in the same order), so it is bit-equal to
// GenDistFunc's. The answer depends on nothing else: no random numbers and
// not the number of threads.
//
// The rows are scanned in tiles of a few rows stored dimension by dimension,
// so that one tile's distances to a query are worked out side by side in
// vector registers; a block of queries passes over a stretch of tiles that
// stays in cache before the next stretch is read, and blocks of queries are
// shared among the engine's worker threads. Queries next to each other in
// a stroke have neighbouring answers: one in four is searched first, and
// its answer gives the others a bound that spares most of the selection.
#pragma once

#include <cstddef>
#include <vector>

class exactNeighbourIndex {
public:
    // Copies `numRows` rows of `cols` doubles (row-major). The rows must be
    // finite.
    exactNeighbourIndex(const double* rows, int numRows, int cols);

    // For every query row q (row-major, `cols` doubles each) the k nearest
    // rows, nearest first: indices[q * k + n] and dists[q * k + n] for
    // n < k. Requires 0 < k <= numRows (the rows given to the constructor)
    // and finite queries.
    void knnSearch(const double* queries, int numQueries, int k, size_t* indices,
                   double* dists) const;

    // Rows side by side in a tile.
    static constexpr int kTileRows = 8;

private:
    // The queries listed in `which`, each considering only rows at or
    // within its seed bound (infinity: all). Returns the queries that found
    // fewer than k rows within their bound (none, unless rounding differs).
    std::vector<int> scan(const double* queries, const std::vector<int>& which,
                          const std::vector<double>& seedBound, int k, size_t* indices,
                          double* dists) const;
    double distance(const double* query, int r) const;

    int _rows;
    int _cols;
    int _tiles;
    // Tile t holds rows 8t .. 8t+7: entry e of row 8t + j at
    // [(t * cols + e) * 8 + j]; the last tile is padded with zeros.
    std::vector<double> _tiled;
};
