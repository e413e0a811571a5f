#include "neighbourSearch.h"

#include <algorithm>
#include <limits>

#include "qm_assert.h"
#include "workerPool.h"

namespace {

constexpr int kTile = exactNeighbourIndex::kTileRows;
// Tiles per stretch: 64 tiles of 32 columns are 128 KiB, which stay in the
// second-level cache while a block of queries passes over them.
constexpr int kStretchTiles = 64;
constexpr int kMaxQueriesPerTask = 32;
// One query in this many is searched first; its answer bounds the search
// of the queries after it.
constexpr int kSeedStride = 4;

// Eight doubles side by side: one entry per row of a tile.
typedef double tileVector
    __attribute__((vector_size(kTile * sizeof(double)), aligned(sizeof(double)), may_alias));
typedef long long tileMask __attribute__((vector_size(kTile * sizeof(long long))));

// Rows whose distance to a query lies at or below that query's bound.
struct candidates {
    int count;
    double* dist;
    int* row;
};

// Squared distances of Q queries to the rows of one tile. Per row this is
// GenDistFunc: four running sums over the columns in groups of four, the
// columns left over added to the first, then (s0 + s1) + (s2 + s3). Only
// the rows of a tile (and the queries) are processed side by side, never
// the columns of a row, so every row's sums are formed in the same order as
// GenDistFunc's. The rows at or below query q's bound are appended to
// found[q].
template <int Q>
__attribute__((always_inline)) inline void tileDistances(const double* tile, int firstRow,
                                                         const double* const* query, int cols,
                                                         const double* bound, candidates* found)
{
    tileVector s0[Q] = {}, s1[Q] = {}, s2[Q] = {}, s3[Q] = {};
    const tileVector* c = reinterpret_cast<const tileVector*>(tile);
    int e = 0;
    for (; e + 4 <= cols; e += 4) {
        const tileVector c0 = c[e], c1 = c[e + 1], c2 = c[e + 2], c3 = c[e + 3];
        for (int q = 0; q < Q; ++q) {
            const double* x = query[q] + e;
            const tileVector d0 = c0 - x[0], d1 = c1 - x[1], d2 = c2 - x[2], d3 = c3 - x[3];
            s0[q] += d0 * d0;
            s1[q] += d1 * d1;
            s2[q] += d2 * d2;
            s3[q] += d3 * d3;
        }
    }
    for (; e < cols; ++e) {
        for (int q = 0; q < Q; ++q) {
            const tileVector d = c[e] - query[q][e];
            s0[q] += d * d;
        }
    }
    for (int q = 0; q < Q; ++q) {
        const tileVector sum = (s0[q] + s1[q]) + (s2[q] + s3[q]);
        const tileMask below = sum <= bound[q];
        tileMask any = below;
        long long anyBelow = 0;
        for (int j = 0; j < kTile; ++j)
            anyBelow |= any[j];
        if (!anyBelow)
            continue;  // the usual case once a query has k rows
        for (int j = 0; j < kTile; ++j) {
            if (below[j]) {
                found[q].dist[found[q].count] = sum[j];
                found[q].row[found[q].count] = firstRow + j;
                ++found[q].count;
            }
        }
    }
}

// The rows of tiles [first, last) whose distances to query q (of `count`,
// at most 2) lie at or below bound[q], in row order, appended to found[q].
// ThreadSanitizer's runtime is not up yet when the loader picks a clone,
// so its builds keep the default code.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void stretchCandidates(const double* tiled, int cols, int first, int last, int count,
                       const double* const* query, const double* bound, candidates* found)
{
    for (int t = first; t < last; ++t) {
        const double* tile = tiled + static_cast<size_t>(t) * cols * kTile;
        if (count == 2)
            tileDistances<2>(tile, t * kTile, query, cols, bound, found);
        else
            tileDistances<1>(tile, t * kTile, query, cols, bound, found);
    }
}

// The k least (distance, row) pairs offered so far, as a heap with the
// greatest pair on top. Rows are offered in increasing order, so a row at
// the top's distance is greater than the top and is not taken.
struct bestList {
    int count = 0;
    double* dist;
    size_t* row;

    static bool less(double da, size_t ra, double db, size_t rb)
    {
        return da < db || (da == db && ra < rb);
    }
    void offer(double d, size_t r, int k)
    {
        int pos;
        if (count < k) {
            // Sift up from the new leaf.
            pos = count++;
            while (pos > 0) {
                const int parent = (pos - 1) / 2;
                if (!less(dist[parent], row[parent], d, r))
                    break;
                dist[pos] = dist[parent];
                row[pos] = row[parent];
                pos = parent;
            }
        } else {
            // Replace the top and sift down.
            pos = 0;
            for (;;) {
                int child = 2 * pos + 1;
                if (child >= k)
                    break;
                if (child + 1 < k && less(dist[child], row[child], dist[child + 1], row[child + 1]))
                    ++child;
                if (!less(d, r, dist[child], row[child]))
                    break;
                dist[pos] = dist[child];
                row[pos] = row[child];
                pos = child;
            }
        }
        dist[pos] = d;
        row[pos] = r;
    }
    // The pairs in increasing order.
    void sort(int k, std::vector<std::pair<double, size_t>>& scratch)
    {
        scratch.resize(count);
        for (int n = 0; n < count; ++n)
            scratch[n] = {dist[n], row[n]};
        std::sort(scratch.begin(), scratch.end());
        for (int n = 0; n < count && n < k; ++n) {
            dist[n] = scratch[n].first;
            row[n] = scratch[n].second;
        }
    }
};

}  // namespace

exactNeighbourIndex::exactNeighbourIndex(const double* rows, int numRows, int cols)
    : _rows(numRows), _cols(cols), _tiles((numRows + kTile - 1) / kTile)
{
    QM_ASSERT(numRows > 0 && cols > 0);
    _tiled.assign(static_cast<size_t>(_tiles) * cols * kTile, 0.0);
    for (int r = 0; r < numRows; ++r)
        for (int e = 0; e < cols; ++e)
            _tiled[(static_cast<size_t>(r / kTile) * cols + e) * kTile + r % kTile] =
                rows[static_cast<size_t>(r) * cols + e];
}

// Squared distance of a query to row r, summed exactly as GenDistFunc and
// tileDistances sum it.
double exactNeighbourIndex::distance(const double* query, int r) const
{
    const double* tile = _tiled.data() + static_cast<size_t>(r / kTile) * _cols * kTile + r % kTile;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int e = 0;
    for (; e + 4 <= _cols; e += 4) {
        const double d0 = tile[e * kTile] - query[e], d1 = tile[(e + 1) * kTile] - query[e + 1];
        const double d2 = tile[(e + 2) * kTile] - query[e + 2], d3 = tile[(e + 3) * kTile] - query[e + 3];
        s0 += d0 * d0;
        s1 += d1 * d1;
        s2 += d2 * d2;
        s3 += d3 * d3;
    }
    for (; e < _cols; ++e) {
        const double d = tile[e * kTile] - query[e];
        s0 += d * d;
    }
    return (s0 + s1) + (s2 + s3);
}

std::vector<int> exactNeighbourIndex::scan(const double* queries, const std::vector<int>& which,
                                           const std::vector<double>& seedBound, int k,
                                           size_t* indices, double* dists) const
{
    const int numQueries = static_cast<int>(which.size());
    std::vector<char> short_(numQueries, 0);
    // Every query is scanned over all rows in row order by one task, so the
    // way queries are grouped into tasks changes nothing in the answer.
    const int threads = workerPool::threads();
    const int perTask =
        std::clamp((numQueries + 4 * threads - 1) / (4 * threads), 1, kMaxQueriesPerTask);
    const int tasks = (numQueries + perTask - 1) / perTask;
    workerPool::run(tasks, [&](int task) {
        const int q0 = task * perTask, q1 = std::min(numQueries, q0 + perTask);
        std::vector<bestList> best(q1 - q0);
        for (int q = q0; q < q1; ++q) {
            best[q - q0].dist = dists + static_cast<size_t>(which[q]) * k;
            best[q - q0].row = indices + static_cast<size_t>(which[q]) * k;
        }
        // Padding rows of the last tile are dropped with the candidates.
        std::vector<double> candidateDist(2 * kStretchTiles * kTile);
        std::vector<int> candidateRow(2 * kStretchTiles * kTile);
        for (int first = 0; first < _tiles; first += kStretchTiles) {
            const int last = std::min(_tiles, first + kStretchTiles);
            for (int q = q0; q < q1; q += 2) {
                const int count = std::min(2, q1 - q);
                const double* query[2] = {queries + static_cast<size_t>(which[q]) * _cols,
                                          queries + static_cast<size_t>(which[q + count - 1]) * _cols};
                double bound[2];
                candidates found[2];
                for (int c = 0; c < 2; ++c) {
                    // Until k rows are kept every row within the seed bound
                    // is a candidate; then those within the k-th distance.
                    const int at = q + std::min(c, count - 1);
                    const bestList& b = best[at - q0];
                    bound[c] = b.count < k ? seedBound[at] : b.dist[0];
                    found[c] = {0, candidateDist.data() + c * kStretchTiles * kTile,
                                candidateRow.data() + c * kStretchTiles * kTile};
                }
                stretchCandidates(_tiled.data(), _cols, first, last, count, query, bound, found);
                for (int c = 0; c < count; ++c) {
                    bestList& b = best[q + c - q0];
                    for (int n = 0; n < found[c].count; ++n) {
                        const int r = found[c].row[n];
                        const double d = found[c].dist[n];
                        if (r < _rows && (b.count < k || d < b.dist[0]))
                            b.offer(d, static_cast<size_t>(r), k);
                    }
                }
            }
        }
        std::vector<std::pair<double, size_t>> scratch;
        for (int q = q0; q < q1; ++q) {
            bestList& b = best[q - q0];
            // A seed bound always lets k rows through; should rounding ever
            // have it otherwise, the query is searched again without it.
            if (b.count < k)
                short_[q] = 1;
            else
                b.sort(k, scratch);
        }
    });
    std::vector<int> again;
    for (int q = 0; q < numQueries; ++q)
        if (short_[q])
            again.push_back(which[q]);
    return again;
}

void exactNeighbourIndex::knnSearch(const double* queries, int numQueries, int k,
                                    size_t* indices, double* dists) const
{
    QM_ASSERT(k > 0 && k <= _rows);
    if (numQueries <= 0)
        return;
    const double unbounded = std::numeric_limits<double>::infinity();
    // Neighbouring query rows (samples of one stroke) have neighbouring
    // answers. Every kSeedStride-th query is searched first without help.
    std::vector<int> first, rest;
    for (int q = 0; q < numQueries; ++q)
        (q % kSeedStride == 0 ? first : rest).push_back(q);
    scan(queries, first, std::vector<double>(first.size(), unbounded), k, indices, dists);
    // For the others, the rows of the nearest such query's answer, moved on
    // by as many rows as the queries lie apart, are k rows whose greatest
    // distance bounds the k-th nearest: rows beyond it need not be
    // considered. The bound only saves work; the scan is the same.
    std::vector<double> bound(rest.size(), unbounded);
    workerPool::run(static_cast<int>(rest.size() + 63) / 64, [&](int task) {
        std::vector<double> seeds;
        for (size_t i = task * 64; i < std::min(rest.size(), task * size_t(64) + 64); ++i) {
            const int q = rest[i], from = q - q % kSeedStride;
            seeds.clear();
            for (int n = 0; n < k; ++n) {
                const long r = static_cast<long>(indices[static_cast<size_t>(from) * k + n]) + (q - from);
                if (r >= _rows)
                    break;  // fewer than k seeds give no bound
                seeds.push_back(distance(queries + static_cast<size_t>(q) * _cols, static_cast<int>(r)));
            }
            if (static_cast<int>(seeds.size()) == k)
                bound[i] = *std::max_element(seeds.begin(), seeds.end());
        }
    });
    const std::vector<int> again = scan(queries, rest, bound, k, indices, dists);
    scan(queries, again, std::vector<double>(again.size(), unbounded), k, indices, dists);
}
