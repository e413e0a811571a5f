#include "stylusEnhancement.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>

#include "elapsedTime.h"
#include "globals.h"
#include "helpers.h"
#include "neighbourSearch.h"
#include "workerPool.h"
#include "qm_assert.h"
#include "stylusStroke.h"
#include "stylusStrokeLibrary.h"

int stylusEnhancement::distFuncType = 0;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Runs perSample(0) ... perSample(count - 1), shared among the worker
// threads 16 samples to a task: each sample's work must stand alone.
template <typename PerSample>
void forEachSample(int count, const PerSample& perSample)
{
    constexpr int kSamplesPerTask = 16;
    workerPool::run((count + kSamplesPerTask - 1) / kSamplesPerTask, [&](int task) {
        for (int i = task * kSamplesPerTask; i < std::min(count, (task + 1) * kSamplesPerTask); ++i)
            perSample(i);
    });
}

int countSamples(const stylusStrokeLibrary* strokes, strokeRange range)
{
    int n = 0;
    for (int s = range.first; s < range.last; ++s)
        n += strokes->stroke(s)->numSamples();
    return n;
}

int countSamples(const stylusStrokeLibrary* strokes)
{
    return countSamples(strokes, {0, strokes->numStrokes()});
}

bool finiteRow(const double* row, int cols)
{
    for (int e = 0; e < cols; ++e)
        if (!std::isfinite(row[e]))
            return false;
    return true;
}

// (x, y) scaled to unit length when it is longer than 1e-10, computed as
// synthesisHelper::sampleOrientationDiff does, so that a direction
// normalised once here gives the same difference bit for bit.
void unitDirection(double& x, double& y)
{
    const double l = std::sqrt(x * x + y * y);
    if (l > 1e-10) {
        x /= l;
        y /= l;
    }
}

}  // namespace

stylusEnhancement::stylusEnhancement() : _sumSegmentLength(0.0), _searchDim(0), _featureDim(0) {}

// Out of line: the header only declares the index's class.
stylusEnhancement::~stylusEnhancement() = default;

// ---------------------------------------------------------------------------
// Feature rows and nearest-neighbour search

void stylusEnhancement::buildStrokeLibrary(stylusStrokeLibrary* library)
{
    const synthesisHelper& h = synthesisHelper::_instance;
    _searchDim = h.determineSearchDimension(static_cast<int>(gKnownList.size()),
                                            static_cast<int>(gUnknownList.size()),
                                            static_cast<int>(gBothList.size()));
    _featureDim = _searchDim + (intParaValues[ipara::synthesisType] == 0 ? 2 : 0);
    h.determineCentersWeightsOfTriangleFilter(library->_meanTimeInterval, _triangleCenters,
                                              _triangleWeights,
                                              doubleParaValues[dpara::pastTimeWindow],
                                              doubleParaValues[dpara::futureTimeWindow]);
    // The old index and rows go together. A library without samples keeps
    // neither, and synthesis then leaves strokes alone.
    _searchIndex.reset();
    _libraryMatrix.clear();
    if (countSamples(library) == 0)
        return;
    constructFeatureVectorMatrix(library, false, _libraryMatrix);
    buildSearchIndex();
}

void stylusEnhancement::constructFeatureVectorMatrix(stylusStrokeLibrary* strokes, bool /*flag*/,
                                                     featureMatrix& matrix)
{
    buildRows(strokes, {0, strokes->numStrokes()}, matrix);
}

void stylusEnhancement::buildRows(stylusStrokeLibrary* strokes, strokeRange range, featureMatrix& matrix)
{
    const synthesisHelper& h = synthesisHelper::_instance;
    std::vector<double> factors(_searchDim);
    h.determineScalingFactorForPoseTrajectoryVector(_searchDim, factors.data(), strokes);

    const int libraryDim = countSamples(strokes, range);
    QM_ASSERT(libraryDim > 0);
    matrix.resize(libraryDim, _featureDim);

    const int P = intParaValues[ipara::pastNumSample];
    const int F = intParaValues[ipara::futureNumSample];
    const bool consecutive = intParaValues[ipara::filterType] == 0;
    const bool validColumns = intParaValues[ipara::synthesisType] == 0;
    const double validWeight = h.determineValidSampleWeight();

    strokes->subtractMeanFromAttribute(range.first, range.last);
    std::vector<double> raw(_searchDim);
    int r = 0;
    for (int s = range.first; s < range.last; ++s) {
        const stylusStroke* st = strokes->stroke(s);
        for (int i = 0; i < st->numSamples(); ++i, ++r) {
            if (consecutive)
                h.constructConsecutiveFeatureVector(s, i, strokes, raw.data(), P, F);
            else
                h.constructFilteredFeatureVector(i, _triangleWeights, _triangleCenters, st, raw.data());
            double* row = matrix[r];
            for (int e = 0; e < _searchDim; ++e)
                row[e] = raw[e] * factors[e];
            if (validColumns) {
                int past = 0, future = 0;
                h.determineNumberValidSamples(i, _triangleCenters, st, past, future);
                row[_searchDim] = past * validWeight;
                row[_searchDim + 1] = future * validWeight;
            }
        }
    }
    strokes->addBackMeanToAttribute(range.first, range.last);
}

void stylusEnhancement::buildSearchIndex()
{
    _searchIndex.reset();
    if (_libraryMatrix.empty())
        return;
    for (int r = 0; r < _libraryMatrix.rows; ++r) {
        if (!finiteRow(_libraryMatrix[r], _libraryMatrix.cols)) {
            std::cerr << "The example library has samples with non-finite values (sample "
                      << r << "); it is not used for matching, and strokes are left unchanged\n";
            return;
        }
    }
    const elapsedStart start = elapsedNow();
    _searchIndex = std::make_unique<exactNeighbourIndex>(_libraryMatrix.data.data(),
                                                         _libraryMatrix.rows, _libraryMatrix.cols);
    if (gDebugOutput)
        std::cout << "\nBuilding the library search index takes " << secondsSince(start)
                  << " seconds" << std::endl;
}

// The k nearest library rows of every query row, nearest first, equal
// distances in row order: exactly a full scan's answer.
void stylusEnhancement::searchNeighbours(std::vector<size_t>& indices, std::vector<double>& dists,
                                         int k) const
{
    indices.resize(static_cast<size_t>(_queryMatrix.rows) * k);
    dists.resize(static_cast<size_t>(_queryMatrix.rows) * k);
    _searchIndex->knnSearch(_queryMatrix.data.data(), _queryMatrix.rows, k, indices.data(),
                            dists.data());
}

void stylusEnhancement::trajectoryKnnSearch(stylusStrokeLibrary* library,
                                            stylusStrokeLibrary* query, bool /*flag*/,
                                            std::string /*label*/)
{
    searchStrokes(library, query, {0, query->numStrokes()});
}

void stylusEnhancement::searchStrokes(stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                                      strokeRange strokes)
{
    // The search method's recorded name, kept as it has always read.
    gTypeOfSearchingMethod = "FlannKnn";
    if (gDebugOutput)
        std::cout << "\nPerforming " << gTypeOfSearchingMethod << " search only on velocity"
                  << std::endl;
    for (int s = strokes.first; s < strokes.last; ++s) {
        for (stylusStrokeSample* sample : query->stroke(s)->_strokeSamples) {
            sample->_neighbours.clear();
            sample->_neighbourDists.clear();
        }
    }
    _queryMatrix.clear();
    if (countSamples(query, strokes) == 0)
        return;
    if (!_searchIndex) {
        std::cerr << "No search index over the example library: strokes are left unchanged\n";
        return;
    }
    buildRows(query, strokes, _queryMatrix);

    // A stroke with a non-finite feature (from NaN or infinite input) is
    // searched as zeros and gets no neighbours, so synthesis leaves it alone.
    std::vector<bool> skip(strokes.last - strokes.first, false);
    int r = 0;
    for (int s = strokes.first; s < strokes.last; ++s) {
        const int n = query->stroke(s)->numSamples();
        const size_t at = static_cast<size_t>(s - strokes.first);
        for (int i = 0; i < n; ++i)
            if (!finiteRow(_queryMatrix[r + i], _queryMatrix.cols))
                skip[at] = true;
        if (skip[at]) {
            std::cerr << "Query stroke " << s
                      << " has non-finite values; it is not synthesised and left unchanged\n";
            std::fill_n(_queryMatrix[r], static_cast<size_t>(n) * _queryMatrix.cols, 0.0);
        }
        r += n;
    }

    const int k = std::min(intParaValues[ipara::numNearest], _libraryMatrix.rows);
    if (k <= 0)
        return;
    elapsedStart start = elapsedNow();
    std::vector<size_t> indices;
    std::vector<double> dists;
    searchNeighbours(indices, dists, k);
    if (gDebugOutput)
        std::cout << "\nKnn Searching takes " << secondsSince(start) << " seconds" << std::endl;

    start = elapsedNow();
    recordNeighbours(library, query, strokes, indices, dists, k, skip);
    if (gDebugOutput)
        std::cout << "\nRecording the nearest neighbours takes " << secondsSince(start)
                  << " seconds" << std::endl;
}

void stylusEnhancement::recordingNeighbourIndicesDists(const stylusStrokeLibrary* library,
                                                       stylusStrokeLibrary* query,
                                                       const std::vector<size_t>& indices,
                                                       const std::vector<double>& dists, int k,
                                                       const std::vector<bool>& skip) const
{
    recordNeighbours(library, query, {0, query->numStrokes()}, indices, dists, k, skip);
}

void stylusEnhancement::recordNeighbours(const stylusStrokeLibrary* library,
                                         stylusStrokeLibrary* query, strokeRange strokes,
                                         const std::vector<size_t>& indices,
                                         const std::vector<double>& dists, int k,
                                         const std::vector<bool>& skip) const
{
    // First running number of every library stroke, for turning row numbers
    // back into (stroke, sample) by bisection.
    std::vector<int> firstRow;
    int total = 0;
    for (const stylusStroke* st : library->_strokes) {
        firstRow.push_back(total);
        total += st->numSamples();
    }
    // Every query sample with its row number and whether its stroke is
    // searched; the samples are then filled in independently, shared among
    // the worker threads. `skip` has an entry per stroke of the range.
    std::vector<std::pair<stylusStrokeSample*, bool>> samples;
    for (int s = strokes.first; s < strokes.last; ++s) {
        const size_t at = static_cast<size_t>(s - strokes.first);
        const bool skipped = at < skip.size() && skip[at];
        for (stylusStrokeSample* sample : query->stroke(s)->_strokeSamples)
            samples.emplace_back(sample, skipped);
    }
    forEachSample(static_cast<int>(samples.size()), [&](int i) {
        const size_t r = static_cast<size_t>(i);
        stylusStrokeSample* sample = samples[r].first;
        sample->_neighbours.clear();
        sample->_neighbourDists.clear();
        if (samples[r].second)
            return;
        sample->_neighbours.reserve(k);
        sample->_neighbourDists.reserve(k);
        for (int n = 0; n < k; ++n) {
            const int row = static_cast<int>(indices[r * k + n]);
            QM_ASSERT(row >= 0 && row < total);
            // The last stroke starting at or before the row; empty strokes
            // share their start with the next one.
            const int stroke = static_cast<int>(
                std::upper_bound(firstRow.begin(), firstRow.end(), row) - firstRow.begin() - 1);
            sample->_neighbours.emplace_back(stroke, row - firstRow[stroke]);
            sample->_neighbourDists.push_back(dists[r * k + n]);
        }
    });
}

// ---------------------------------------------------------------------------
// Transition paths

namespace {

// One candidate of a query sample: its library sample and what the
// transition costs read of it.
struct candidate {
    int stroke, sample;
    double dist;
    int strokeLength;
    const stylusStrokeSample* source;
    double dirX, dirY;  // unit input velocity
    double pose[5];     // input pose values, as synthesisHelper::poseDiff reads them
};

// What a path ending at a candidate of the previous query sample brings to
// every transition out of it.
struct predecessor {
    double error;       // least cost of a path ending here
    int run;            // length of its final run
    double jumpShort;   // jump + short-run penalty of a jump out of it
    double bound;       // jumpShort + error: what any jump out of it costs at least
    bool repeatAllowed; // the sample before it is not the same library sample
    double headX, headY;  // unit direction of motion along the path
};

// The previous candidates of a step in order of their jump bounds, laid
// out column by column for the batch evaluation of jumps.
struct jumpColumns {
    std::vector<int> m, stroke, sample;
    std::vector<double> bound, jumpShort, error, headX, headY;
    std::vector<double> pose[5];

    void resize(size_t n)
    {
        for (std::vector<int>* v : {&m, &stroke, &sample})
            v->resize(n);
        for (std::vector<double>* v : {&bound, &jumpShort, &error, &headX, &headY})
            v->resize(n);
        for (std::vector<double>& v : pose)
            v.resize(n);
    }
};

// What a jump into one candidate costs from the previous candidates o0 ..
// o0 + count - 1 of `from` (in bound order), each computed exactly as the
// path search's scalar code does:
//   base + (jumpShort + diffPenalty * (pose + direction)) + error,
// pose being synthesisHelper::poseDiff and direction the difference of
// the path's heading and the candidate's unit velocity. Only the kinds
// with the pose term weigh jumps in batches, so it is always there. Lanes
// of the batch are independent, so vector code gives the same bits.
struct jumpTarget {
    double base;
    double pose[5];
    double dirX, dirY;
};

// One batch; Direction selects the direction term. Every lane is computed
// alone, with no branch, so the loop becomes vector code.
template <bool Direction>
__attribute__((always_inline)) inline void jumpBatch(const jumpColumns& from, int o0, int count,
                                                     const jumpTarget& to, double diffPenalty,
                                                     const double* statistics,
                                                     double* __restrict out)
{
    const double* __restrict jumpShort = from.jumpShort.data() + o0;
    const double* __restrict error = from.error.data() + o0;
    const double* __restrict headX = from.headX.data() + o0;
    const double* __restrict headY = from.headY.data() + o0;
    const double* __restrict p0 = from.pose[0].data() + o0;
    const double* __restrict p1 = from.pose[1].data() + o0;
    const double* __restrict p2 = from.pose[2].data() + o0;
    const double* __restrict p3 = from.pose[3].data() + o0;
    const double* __restrict p4 = from.pose[4].data() + o0;
    const double m0 = statistics[0], s0 = statistics[1], m1 = statistics[2], s1 = statistics[3];
    const double m2 = statistics[4], s2 = statistics[5];
    for (int l = 0; l < count; ++l) {
        const double a = std::fabs(p0[l] - to.pose[0]);
        const double dx1 = p1[l] - to.pose[1], dy1 = p2[l] - to.pose[2];
        const double dx2 = p3[l] - to.pose[3], dy2 = p4[l] - to.pose[4];
        const double p = (a - m0) / s0;
        const double t = (std::sqrt(dx1 * dx1 + dy1 * dy1) - m1) / s1;
        const double r = (std::sqrt(dx2 * dx2 + dy2 * dy2) - m2) / s2;
        const double pose = std::sqrt(p * p + t * t + r * r);
        double direction = 0.0;
        if (Direction)
            direction = (1 - (headX[l] * to.dirX + headY[l] * to.dirY)) / 2;
        double cost = to.base;
        cost += jumpShort[l] + diffPenalty * (pose + direction);
        cost += error[l];
        out[l] = cost;
    }
}

// ThreadSanitizer's runtime is not up yet when the loader picks a clone,
// so its builds keep the default code.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void jumpCosts(const jumpColumns& from, int o0, int count, const jumpTarget& to, bool useDirection,
               double diffPenalty, const double* statistics, double* out)
{
    // A deviation below 1e-5 makes its term 0 (synthesisHelper::poseDiff):
    // those rare statistics take the pair-by-pair formula.
    if (statistics[1] < 1e-5 || statistics[3] < 1e-5 || statistics[5] < 1e-5) {
        for (int l = 0; l < count; ++l) {
            double pose[5];
            for (int v = 0; v < 5; ++v)
                pose[v] = from.pose[v][o0 + l];
            const double direction =
                useDirection ? (1 - (from.headX[o0 + l] * to.dirX + from.headY[o0 + l] * to.dirY)) / 2 : 0.0;
            double cost = to.base;
            cost += from.jumpShort[o0 + l] +
                    diffPenalty * (synthesisHelper::poseDiff(pose, to.pose, statistics) + direction);
            cost += from.error[o0 + l];
            out[l] = cost;
        }
    } else if (useDirection) {
        jumpBatch<true>(from, o0, count, to, diffPenalty, statistics, out);
    } else {
        jumpBatch<false>(from, o0, count, to, diffPenalty, statistics, out);
    }
}

// The candidates of query sample q: its neighbours, with what the
// transition costs read of each. The row is refilled in place: within its
// capacity nothing is allocated.
void buildCandidates(const stylusStrokeSample* q, const stylusStrokeLibrary* library,
                     std::vector<candidate>& row)
{
    row.clear();
    for (size_t k = 0; k < q->_neighbours.size(); ++k) {
        const auto [s, j] = q->_neighbours[k];
        const stylusStroke* ls = library->stroke(s);
        QM_ASSERT(j >= 0 && j < ls->numSamples());
        candidate c{s, j, q->_neighbourDists[k], ls->numSamples(), ls->sample(j), 0.0, 0.0, {}};
        synthesisHelper::poseValues(c.source, c.pose);
        c.dirX = c.source->_input[attr::XVelocity];
        c.dirY = c.source->_input[attr::YVelocity];
        unitDirection(c.dirX, c.dirY);
        row.push_back(c);
    }
}

// What a member of the path search's team knows of the previous row's
// candidates.
struct previousRow {
    jumpColumns sorted;
    std::vector<predecessor> prev;
    std::vector<int> byBound;  // previous candidates by jump bound
    std::vector<int> firstAt;  // by library row: first previous candidate there, else -1
    std::vector<int> nextAt;   // next previous candidate at the same library row
};

// Below this many candidates per member a team costs more than it saves;
// and the members meet at every step, so a large team loses more to a
// member the system does not schedule at once than it gains.
constexpr int kCandidatesPerMember = 16;
constexpr int kMaxMembers = 4;

// Candidate rows are made a block at a time, ahead of the rows that use
// them; a row reads the candidates of the four rows before it.
constexpr int kCandidateBlock = 64;
constexpr int kRowsLookedBack = 4;

}  // namespace

// What the path search keeps from one query stroke to the next: the library
// rows' numbering, and each team member's working memory, whose table by
// library row is made once and left all -1 after every stroke.
struct pathSearchMemory {
    std::vector<int> firstRow;  // running number of each library stroke's first sample, then the total
    previousRow members[kMaxMembers];
    int membersMade = 0;  // members whose memory is made
};

// The dynamic programme over one query stroke. For every candidate k of
// query sample i it finds the previous candidate m of least total cost
//   base(k) [+ short-run end penalty] + transition(m, k) + error(m),
// ties going to the lowest m, with every total summed in that order.
//
// Evaluated pair by pair that is K^2 transitions per sample. Instead, what
// depends on m alone is worked out once per row, and a jump into k costs
// at least base + (jump + short-run penalty of m) + error(m), its pose and
// direction terms (and the end penalty of the last sample) never being
// negative. So after the few previous
// candidates that can reach k without a jump (same library stroke, 0 to 2
// samples behind), the others are visited in increasing order of that
// bound, and the visit stops once the bound clearly exceeds the best total
// so far. Rounding is monotone and the stop keeps a relative margin far
// above rounding error (the direction term, never negative in exact
// arithmetic, can come out a rounding below 0), so the choice is the same,
// bit for bit, as evaluating every pair in index order.
//
// Its memory is bounded by the rows it keeps: the predecessor table has a
// row per sample, the least costs and run lengths only the previous and
// the current row, and the candidates the rows of a block and the four
// before it.
void stylusEnhancement::findStrokePath(const stylusStrokeLibrary* library, int strokeIndex,
                                       stylusStroke* stroke, const double* costs, int kind,
                                       const double* poseStats, pathSearchMemory& memory)
{
    const int n = stroke->numSamples();
    bool searched = n > 0;
    for (const stylusStrokeSample* s : stroke->_strokeSamples)
        searched = searched && !s->_neighbours.empty() && s->_neighbours.size() == s->_neighbourDists.size();
    if (!searched) {
        // No samples, or no neighbours to choose from: an empty path keeps
        // the paths aligned with the strokes, and no source is claimed.
        _bestTransitionPaths.emplace_back();
        for (stylusStrokeSample* s : stroke->_strokeSamples)
            s->_source = {-1, -1};
        return;
    }

    const double repeatCost = costs[pathcost::repeatCost], skipCost = costs[pathcost::skipCost];
    const double jumpCost = costs[pathcost::jumpCost], diffPenalty = costs[pathcost::diffPenalty];
    const double startend = costs[pathcost::startendCost], shortCost = costs[pathcost::shortCost];
    const int T = 2 * intParaValues[ipara::numCrossFade];
    const bool usePose = kind == 1 || kind == 2, useDirection = kind == 0 || kind == 2;
    // The early stop relies on costs and distances that only add: no
    // distance below 0 or not a number.
    bool canStop = std::all_of(costs, costs + kNumPathCosts, [](double c) { return c >= 0; });
    size_t maxCands = 0;
    for (const stylusStrokeSample* q : stroke->_strokeSamples) {
        maxCands = std::max(maxCands, q->_neighbours.size());
        for (double d : q->_neighbourDists)
            canStop = canStop && d >= 0;
    }
    auto shortPenalty = [&](int run) { return ((T - run) + shortCost) * ((T - run) + shortCost); };

    // The predecessor table, a row per sample; the least costs and the run
    // lengths of the previous and the current row; the candidates of the
    // rows in a ring that holds a block and the rows before it.
    std::vector<std::vector<int>> pathMatrix(n);
    for (int i = 0; i < n; ++i)
        pathMatrix[i].assign(stroke->sample(i)->_neighbours.size(), -1);
    std::vector<double> errorRows[2] = {std::vector<double>(maxCands), std::vector<double>(maxCands)};
    std::vector<int> runRows[2] = {std::vector<int>(maxCands, 1), std::vector<int>(maxCands, 1)};
    constexpr int kRing = kCandidateBlock + kRowsLookedBack;
    std::vector<std::vector<candidate>> ring(std::min(n, kRing));
    for (std::vector<candidate>& row : ring)
        row.reserve(maxCands);
    auto cands = [&](int i) -> std::vector<candidate>& { return ring[i % kRing]; };
    forEachSample(std::min(n, kCandidateBlock),
                  [&](int i) { buildCandidates(stroke->sample(i), library, cands(i)); });
    // The candidates of the block of rows from `first`, made by `count`
    // makers at once (this one maker `which`).
    auto makeBlock = [&](int first, int which, int count) {
        for (int i = first + which; i < std::min(n, first + kCandidateBlock); i += count)
            buildCandidates(stroke->sample(i), library, cands(i));
    };

    // Library row of a candidate, and the previous candidates at each row.
    const std::vector<int>& firstRow = memory.firstRow;
    auto rowOf = [&](const candidate& c) { return firstRow[c.stroke] + c.sample; };

    for (size_t k = 0; k < cands(0).size(); ++k)
        errorRows[0][k] = cands(0)[k].dist + cands(0)[k].sample * startend;

    // Rows are processed one after another; the candidates of a row are
    // shared among a team of threads, which meet once per row. Each member
    // works out what it needs of the previous row itself. Every entry is
    // computed alone, in the order of operations of one thread, so the
    // tables do not depend on the team.
    auto rowOfPrevious = [&](int i, previousRow& known) {
        std::vector<predecessor>& prev = known.prev;
        const std::vector<candidate>& before = cands(i - 1);
        const int numPrev = static_cast<int>(before.size());
        for (int m = 0; m < numPrev; ++m) {
            const candidate& p = before[m];
            predecessor& d = prev[m];
            d.error = errorRows[(i - 1) % 2][m];
            d.run = runRows[(i - 1) % 2][m];
            d.jumpShort = jumpCost + (d.run < T ? shortPenalty(d.run) : 0.0);
            d.bound = d.jumpShort + d.error;
            if (std::isnan(d.bound))
                d.bound = kInfinity;  // cannot win; keeps the sort well defined
            if (i >= 2) {
                const candidate& pp = cands(i - 2)[pathMatrix[i - 1][m]];
                d.repeatAllowed = !(pp.stroke == p.stroke && pp.sample == p.sample);
            } else {
                d.repeatAllowed = true;  // (sp, jp - 1) is never (sp, jp)
            }
            // Direction of motion: this sample's velocity plus those of up
            // to three path samples before it, weighted 0.75, 0.5, 0.25.
            d.headX = p.source->_input[attr::XVelocity];
            d.headY = p.source->_input[attr::YVelocity];
            int back = m;
            const double w[3] = {0.75, 0.5, 0.25};
            for (int b = 0; b < 3 && i - 2 - b >= 0; ++b) {
                back = pathMatrix[i - 1 - b][back];
                const stylusStrokeSample* s = cands(i - 2 - b)[back].source;
                d.headX += w[b] * s->_input[attr::XVelocity];
                d.headY += w[b] * s->_input[attr::YVelocity];
            }
            unitDirection(d.headX, d.headY);
        }
        std::vector<int>& byBound = known.byBound;
        std::vector<int>& firstAt = known.firstAt;
        std::vector<int>& nextAt = known.nextAt;
        if (i >= 2)
            for (const candidate& p : cands(i - 2))
                firstAt[rowOf(p)] = -1;
        for (int m = 0; m < numPrev; ++m)
            byBound[m] = m;
        std::sort(byBound.begin(), byBound.begin() + numPrev, [&](int a, int b) {
            return prev[a].bound < prev[b].bound || (prev[a].bound == prev[b].bound && a < b);
        });
        jumpColumns& sorted = known.sorted;
        for (int o = 0; o < numPrev && usePose; ++o) {
            const int m = byBound[o];
            const predecessor& d = prev[m];
            sorted.m[o] = m;
            sorted.stroke[o] = before[m].stroke;
            sorted.sample[o] = before[m].sample;
            sorted.bound[o] = d.bound;
            sorted.jumpShort[o] = d.jumpShort;
            sorted.error[o] = d.error;
            sorted.headX[o] = d.headX;
            sorted.headY[o] = d.headY;
            for (int v = 0; v < 5; ++v)
                sorted.pose[v][o] = before[m].pose[v];
        }
        // Previous candidates by library sample; a sample can be listed more
        // than once only in hand-made neighbour lists, so keep a chain.
        for (int m = numPrev - 1; m >= 0; --m) {
            int& head = firstAt[rowOf(before[m])];
            nextAt[m] = head;
            head = m;
        }
    };
    // Candidates are handed out a few at a time, since their costs differ
    // widely; row i uses counter i % 2, reset one row ahead.
    constexpr int kCandidatesPerTake = 4;
    std::atomic<int> nextCandidate[2] = {{0}, {0}};
    constexpr int kJumpBatch = 16;
    auto rowOfCandidates = [&](int i, const previousRow& known) {
        const std::vector<predecessor>& prev = known.prev;
        const std::vector<int>& byBound = known.byBound;
        const std::vector<int>& firstAt = known.firstAt;
        const std::vector<int>& nextAt = known.nextAt;
        const std::vector<candidate>& before = cands(i - 1);
        const int numPrev = static_cast<int>(before.size());
        const bool lastRow = i == n - 1;
        const int numCands = static_cast<int>(cands(i).size());
        std::atomic<int>& next = nextCandidate[i % 2];
        for (int k0 = next.fetch_add(kCandidatesPerTake); k0 < numCands;
             k0 = next.fetch_add(kCandidatesPerTake))
        for (int k = k0; k < std::min(numCands, k0 + kCandidatesPerTake); ++k) {
            const candidate& c = cands(i)[k];
            double base = c.dist;
            if (lastRow)
                base += (c.strokeLength - 1 - c.sample) * startend;
            double best = kInfinity;
            int minIndex = -1;
            auto better = [&](double cost, int m) {
                return cost < best || (cost == best && m < minIndex);
            };
            auto consider = [&](int m) {
                const candidate& p = before[m];
                const predecessor& d = prev[m];
                const bool sameStroke = p.stroke == c.stroke;
                double cost = base;
                if (lastRow) {
                    const int L = sameStroke && std::abs(c.sample - p.sample) < 3 ? d.run + 1 : 1;
                    if (L < T)
                        cost += shortPenalty(L);
                }
                if (sameStroke && c.sample == p.sample + 1) {
                    cost += 0.0;
                } else if (sameStroke && c.sample == p.sample && d.repeatAllowed) {
                    cost += repeatCost;
                } else if (sameStroke && c.sample == p.sample + 2) {
                    cost += skipCost;
                } else {
                    // Skipped only when even the bound clearly loses: the
                    // direction term can be a rounding below 0.
                    if (canStop && cost + d.jumpShort + d.error > best * (1 + 1e-12))
                        return;
                    const double pose = usePose ? synthesisHelper::poseDiff(p.pose, c.pose, poseStats) : 0.0;
                    const double direction =
                        useDirection ? (1 - (d.headX * c.dirX + d.headY * c.dirY)) / 2 : 0.0;
                    cost += d.jumpShort + diffPenalty * (pose + direction);
                }
                cost += d.error;
                if (better(cost, m)) {
                    best = cost;
                    minIndex = m;
                }
            };
            // Steps that need no jump: from 0, 1 or 2 samples behind.
            for (int behind = 0; behind <= 2 && behind <= c.sample; ++behind)
                for (int m = firstAt[rowOf(c) - behind]; m >= 0; m = nextAt[m])
                    consider(m);
            if (lastRow || !usePose) {
                // The last step also pays for a short final run, and without
                // the pose term a jump is cheap to weigh: pair by pair.
                for (int o = 0; o < numPrev; ++o) {
                    const int m = byBound[o];
                    if (canStop && base + prev[m].bound > best * (1 + 1e-12))
                        break;
                    const int behind = c.sample - before[m].sample;
                    if (before[m].stroke == c.stroke && behind >= 0 && behind <= 2)
                        continue;  // considered above
                    consider(m);
                }
            } else {
                // Jumps, a batch at a time in bound order, until the bound
                // shows that no later one can win. The least (cost, index)
                // does not depend on the order in which pairs are weighed.
                const jumpColumns& sorted = known.sorted;
                const jumpTarget target{base, {c.pose[0], c.pose[1], c.pose[2], c.pose[3], c.pose[4]},
                                        c.dirX, c.dirY};
                double batch[kJumpBatch];
                for (int o0 = 0; o0 < numPrev; o0 += kJumpBatch) {
                    if (canStop && base + sorted.bound[o0] > best * (1 + 1e-12))
                        break;
                    const int count = std::min(kJumpBatch, numPrev - o0);
                    jumpCosts(sorted, o0, count, target, useDirection, diffPenalty, poseStats,
                              batch);
                    for (int l = 0; l < count; ++l) {
                        const int o = o0 + l;
                        const int behind = c.sample - sorted.sample[o];
                        if (sorted.stroke[o] == c.stroke && behind >= 0 && behind <= 2)
                            continue;  // considered above
                        if (better(batch[l], sorted.m[o])) {
                            best = batch[l];
                            minIndex = sorted.m[o];
                        }
                    }
                }
            }
            if (minIndex < 0)
                minIndex = 0;  // every total was infinite or not a number
            errorRows[i % 2][k] = best;
            pathMatrix[i][k] = minIndex;
            const candidate& from = before[minIndex];
            runRows[i % 2][k] = from.stroke == c.stroke && std::abs(c.sample - from.sample) < 3
                                  ? prev[minIndex].run + 1
                                  : 1;
        }
    };
    // Without the pose term a step is too quick to share.
    const int members = n < 2 || !usePose
                            ? 1
                            : std::clamp(static_cast<int>(maxCands) / kCandidatesPerMember, 1, kMaxMembers);
    // Every member's working memory is made before the team starts, so no
    // member can fail while the others wait for it.
    for (int m = 0; m < members; ++m) {
        previousRow& known = memory.members[m];
        if (usePose && known.sorted.m.size() < maxCands)
            known.sorted.resize(maxCands);
        if (known.prev.size() < maxCands) {
            known.prev.resize(maxCands);
            known.byBound.resize(maxCands);
            known.nextAt.resize(maxCands);
        }
        if (m >= memory.membersMade) {
            known.firstAt.assign(firstRow.back(), -1);
            memory.membersMade = m + 1;
        }
    }
    workerPool::team(members, [&](int member, int teamSize, workerPool::barrier& meet) {
        previousRow& known = memory.members[member];
        for (int i = 1; i < n; ++i) {
            if (i % kCandidateBlock == 0) {
                makeBlock(i, member, teamSize);
                meet.wait();  // the block is complete before anyone reads it
            }
            if (member == 0)
                nextCandidate[(i + 1) % 2] = 0;  // row i - 1, its last user, is done
            rowOfPrevious(i, known);
            rowOfCandidates(i, known);
            meet.wait();  // row i is complete before anyone reads it
        }
    });
    // The last row's previous candidates are the only ones still listed by
    // library row.
    if (n >= 2)
        for (int m = 0; m < members; ++m)
            for (const candidate& p : cands(n - 2))
                memory.members[m].firstAt[rowOf(p)] = -1;

    const std::vector<double> lastErrors(errorRows[(n - 1) % 2].begin(),
                                         errorRows[(n - 1) % 2].begin() + cands(n - 1).size());
    std::ofstream report;  // attached to no file: the report is not kept
    chooseBestPath(lastErrors, pathMatrix, strokeIndex, stroke, report);
}

void stylusEnhancement::findTransitionPath(stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                                           int kind, const std::vector<int>& attributes,
                                           const double* costs)
{
    // Paths of an earlier run must not outlive it: post-processing reads
    // whatever is stored here.
    clearBestTransitionPaths();
    choosePaths(library, query, {0, query->numStrokes()}, kind, attributes, costs);
}

void stylusEnhancement::choosePaths(stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                                    strokeRange strokes, int kind,
                                    const std::vector<int>& attributes, const double* costs)
{
    const elapsedStart start = elapsedNow();
    auto copyFromSources = [&] {
        for (int s = strokes.first; s < strokes.last; ++s)
            assignSynthesisResult(library, query->stroke(s), attributes);
    };
    switch (intParaValues[ipara::neighbourHandleType]) {
    case 0:  // the nearest neighbour
    case 3:  // the nearest, or one continuing the previous source
        greedyPaths(library, query, strokes);
        copyFromSources();
        break;
    case 1:  // weighted averages, written directly; no sources to copy from
        averagePaths(library, query, strokes, kind);
        break;
    case 5:
        dynamicPaths(library, query, strokes, costs, kind);
        copyFromSources();
        break;
    default:  // no handler: the results stay as they are
        break;
    }
    if (gDebugOutput)
        std::cout << "\nFinding path from neighbours takes " << secondsSince(start) << " seconds"
                  << std::endl;
}

void stylusEnhancement::dynamicFindingTransitionPath(stylusStrokeLibrary* library,
                                                     stylusStrokeLibrary* query,
                                                     const double* costs, int kind)
{
    _bestTransitionPaths.clear();
    dynamicPaths(library, query, {0, query->numStrokes()}, costs, kind);
}

void stylusEnhancement::dynamicPaths(stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                                     strokeRange strokes, const double* costs, int kind)
{
    QM_ASSERT(kind >= 0 && kind <= 2);
    if (gDebugOutput)
        std::cout << "\nDynamically finding transition path for " << gType[kind] << " synthesis"
                  << std::endl;
    const double poseStats[6] = {library->_mean[attr::PressureDiff], library->_std[attr::PressureDiff],
                                 library->_mean[attr::TiltDiff],     library->_std[attr::TiltDiff],
                                 library->_mean[attr::RotationDiff], library->_std[attr::RotationDiff]};
    pathSearchMemory memory;
    memory.firstRow.assign(library->numStrokes() + 1, 0);
    for (int s = 0; s < library->numStrokes(); ++s)
        memory.firstRow[s + 1] = memory.firstRow[s] + library->stroke(s)->numSamples();
    for (int s = strokes.first; s < strokes.last; ++s)
        findStrokePath(library, s, query->stroke(s), costs, kind, poseStats, memory);
}

void stylusEnhancement::identifyBestTransitionPath(const std::vector<std::vector<double>>& errorMatrix,
                                                   const std::vector<std::vector<int>>& pathMatrix,
                                                   int strokeIndex, stylusStroke* stroke,
                                                   std::ostream& report)
{
    QM_ASSERT(errorMatrix.size());
    const int n = stroke->numSamples();
    QM_ASSERT(static_cast<int>(errorMatrix.size()) == n);
    chooseBestPath(errorMatrix[n - 1], pathMatrix, strokeIndex, stroke, report);
}

void stylusEnhancement::chooseBestPath(const std::vector<double>& last,
                                       const std::vector<std::vector<int>>& pathMatrix,
                                       int strokeIndex, stylusStroke* stroke, std::ostream& report)
{
    const int n = stroke->numSamples();
    QM_ASSERT(n > 0 && static_cast<int>(pathMatrix.size()) == n);
    _bestTransitionPaths.emplace_back();
    std::vector<std::pair<int, int>>& path = _bestTransitionPaths.back();

    // Least final cost, the lowest index among equals; not-a-number costs
    // never win, and with no finite cost at all candidate 0 is taken.
    QM_ASSERT(!last.empty());
    std::pair<double, int> chosen(kInfinity, 0);
    for (int k = 0; k < static_cast<int>(last.size()); ++k)
        if (comparePair({last[k], k}, chosen))
            chosen = {last[k], k};
    if (!(chosen.first < kInfinity))
        chosen.first = last[0];

    std::vector<int> chosenIndex(n);
    int kb = chosen.second;
    chosenIndex[n - 1] = kb;
    path.push_back(stroke->sample(n - 1)->_neighbours[kb]);
    for (int r = n - 1; r >= 1; --r) {
        kb = pathMatrix[r][kb];
        chosenIndex[r - 1] = kb;
        path.push_back(stroke->sample(r - 1)->_neighbours[kb]);
    }
    QM_ASSERT(static_cast<int>(_bestTransitionPaths.back().size()) == n);
    stroke->_transitionError = chosen.first;
    for (int i = 0; i < n; ++i)
        stroke->sample(i)->_source = path[n - 1 - i];

    report << "---stroke " << strokeIndex << " best path with error " << chosen.first << '\n';
    for (int i = 0; i < n; ++i)
        report << chosenIndex[i] << ' ';
    report << "\n\n";
}

void stylusEnhancement::assignSynthesisResult(const stylusStrokeLibrary* library,
                                              stylusStrokeLibrary* query,
                                              const std::vector<int>& attributes) const
{
    for (stylusStroke* st : query->_strokes)
        assignSynthesisResult(library, st, attributes);
}

void stylusEnhancement::assignSynthesisResult(const stylusStrokeLibrary* library,
                                              stylusStroke* stroke,
                                              const std::vector<int>& attributes) const
{
    for (stylusStrokeSample* s : stroke->_strokeSamples) {
        const auto [ls, lj] = s->_source;
        // A sample without a chosen library sample keeps its values.
        if (ls < 0 || ls >= library->numStrokes() || lj < 0 || lj >= library->stroke(ls)->numSamples())
            continue;
        const stylusStrokeSample* from = library->stroke(ls)->sample(lj);
        for (int a : attributes)
            s->_result[a] = from->_result[a];
    }
}

// ---------------------------------------------------------------------------
// Synthesis and boundary smoothing

void stylusEnhancement::clearEverything()
{
    _queryMatrix.clear();
    _bestTransitionPaths.clear();
}

int stylusEnhancement::samplesPerBatch = 16384;

namespace {

// The query set in batches of consecutive strokes of about
// stylusEnhancement::samplesPerBatch samples.
std::vector<strokeRange> batchesOf(const stylusStrokeLibrary* query)
{
    std::vector<strokeRange> batches;
    int first = 0, samples = 0;
    for (int s = 0; s < query->numStrokes(); ++s) {
        const int n = query->stroke(s)->numSamples();
        if (s > first && samples + n > stylusEnhancement::samplesPerBatch) {
            batches.push_back({first, s});
            first = s;
            samples = 0;
        }
        samples += n;
    }
    if (first < query->numStrokes())
        batches.push_back({first, query->numStrokes()});
    return batches;
}

// Gives back the neighbour lists of the strokes' samples.
void releaseNeighbours(stylusStrokeLibrary* query, strokeRange strokes)
{
    for (int s = strokes.first; s < strokes.last; ++s)
        for (stylusStrokeSample* sample : query->stroke(s)->_strokeSamples) {
            std::vector<std::pair<int, int>>().swap(sample->_neighbours);
            std::vector<double>().swap(sample->_neighbourDists);
        }
}

}  // namespace

void stylusEnhancement::synthesizeInBatches(stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                                            int kind, const std::vector<int>& attributes,
                                            const double* costs)
{
    // Paths of an earlier run must not outlive it: post-processing reads
    // whatever is stored here.
    clearBestTransitionPaths();
    int segments = 0;
    bool smoothed = false;
    double smoothingSeconds = 0.0;
    for (const strokeRange batch : batchesOf(query)) {
        searchStrokes(library, query, batch);
        choosePaths(library, query, batch, kind, attributes, costs);
        // Smoothing starts with the first batch that stored paths.
        if (gSmoothTransitionBoundary && !_bestTransitionPaths.empty()) {
            const elapsedStart start = elapsedNow();
            if (!smoothed && gDebugOutput)
                std::cout << "\nSmooth the transition boundary" << std::endl;
            smoothed = true;
            segments += smoothJoins(query, batch, attributes);
            smoothingSeconds += secondsSince(start);
        }
        _queryMatrix.clear();
        if (!gDebugOutput)
            releaseNeighbours(query, batch);
    }
    if (smoothed)
        finishSmoothing(query, segments, gDebugOutput, smoothingSeconds);
}

void stylusEnhancement::synthesizePose(stylusStrokeLibrary* library, stylusStrokeLibrary* query)
{
    _sumSegmentLength = 0.0;
    clearEverything();
    const int handler = intParaValues[ipara::neighbourHandleType];
    // Handlers 6 (library mean pose) and 7 (random library pose) need no
    // search and no path.
    if (handler == 6)
        takeNaivePose(library, query);
    else if (handler == 7)
        takePoseFromRandomSample(library, query);
    else
        synthesizeInBatches(library, query, 1, gSynList, dynamicParaValuesForPose);
    for (stylusStroke* st : query->_strokes)
        st->deriveResultThetaPhi(false);
}

void stylusEnhancement::synthesizeVelocity(stylusStrokeLibrary* library, stylusStrokeLibrary* query)
{
    synthesizeInBatches(library, query, 0, gBothList, dynamicParaValuesForVelocity);
}

void stylusEnhancement::synthesizeStroke(stylusStrokeLibrary* library, stylusStrokeLibrary* query)
{
    std::vector<int> attributes;
    std::merge(gBothList.begin(), gBothList.end(), gSynList.begin(), gSynList.end(),
               std::back_inserter(attributes));
    synthesizeInBatches(library, query, 2, attributes, dynamicParaValuesForVelocity);
}

void stylusEnhancement::postProcessing(stylusStrokeLibrary* /*library*/, stylusStrokeLibrary* query,
                                       bool report, std::vector<int> attributes,
                                       std::string /*label*/)
{
    if (!gSmoothTransitionBoundary || _bestTransitionPaths.empty())
        return;
    const elapsedStart start = elapsedNow();
    if (report)
        std::cout << "\nSmooth the transition boundary" << std::endl;
    QM_ASSERT(static_cast<int>(_bestTransitionPaths.size()) == query->numStrokes());
    const int segments = smoothJoins(query, {0, query->numStrokes()}, attributes);
    finishSmoothing(query, segments, report, secondsSince(start));
}

int stylusEnhancement::smoothJoins(stylusStrokeLibrary* query, strokeRange strokes,
                                   const std::vector<int>& attributes)
{
    QM_ASSERT(static_cast<int>(_bestTransitionPaths.size()) >= strokes.last);
    std::ofstream unused;
    int segments = 0;
    for (int s = strokes.first; s < strokes.last; ++s) {
        std::vector<int> jumps, lengths;
        const int numJumps = identifyJumpingLocationSegmentLength(s, query->stroke(s),
                                                                  _bestTransitionPaths[s], unused,
                                                                  jumps, lengths);
        smoothTransitionBoundary(query->stroke(s), jumps, lengths, attributes,
                                 intParaValues[ipara::numCrossFade]);
        segments += numJumps + 1;
    }
    return segments;
}

void stylusEnhancement::finishSmoothing(const stylusStrokeLibrary* query, int segments, bool report,
                                        double seconds)
{
    _sumSegmentLength /= segments;
    if (report) {
        std::cout << "\nThe average number of segments per stroke: "
                  << static_cast<float>(segments) / query->numStrokes() << std::endl;
        std::cout << "The average matching segment length : " << _sumSegmentLength << std::endl;
        std::cout << "\nPost processing takes " << seconds << " seconds" << std::endl;
    }
}

int stylusEnhancement::identifyJumpingLocationSegmentLength(
    int /*strokeIndex*/, stylusStroke* stroke, const std::vector<std::pair<int, int>>& bestpath,
    std::ostream& /*report*/, std::vector<int>& jumps, std::vector<int>& lengths)
{
    if (bestpath.empty())
        return 0;
    const int n = stroke->numSamples();
    QM_ASSERT(static_cast<int>(bestpath.size()) == n);
    auto entry = [&](int q) { return bestpath[n - 1 - q]; };
    std::pair<int, int> prev = entry(0);
    int segment = 0, count = 0;
    stroke->sample(0)->_segmentID = 0;
    for (int q = 1; q < n; ++q) {
        ++count;
        const std::pair<int, int> cur = entry(q);
        if (cur.first != prev.first || std::abs(cur.second - prev.second) > 3) {
            jumps.push_back(q);
            lengths.push_back(count);
            count = 0;
            ++segment;
        }
        prev = cur;
        stroke->sample(q)->_segmentID = segment;
    }
    if (!jumps.empty())
        lengths.push_back(n - jumps.back());
    for (int l : lengths)
        _sumSegmentLength += l;
    return static_cast<int>(jumps.size());
}

void stylusEnhancement::smoothTransitionBoundary(stylusStroke* stroke, const std::vector<int>& jumps,
                                                 const std::vector<int>& lengths,
                                                 std::vector<int> attributes, int numCrossFade) const
{
    if (jumps.empty())
        return;
    QM_ASSERT(lengths.size() == jumps.size() + 1);
    // Blends value `cur` of attribute a toward `other`; rotations more than
    // 270 degrees apart meet across 360.
    auto blend = [](int a, double cur, double other, double alpha) {
        if (a == attr::Rotation && std::fabs(cur - other) > 270) {
            if (other > cur)
                cur += 360;
            else
                other += 360;
        }
        double v = other * alpha + cur * (1 - alpha);
        if (v > 360)
            v -= 360;
        return v;
    };
    for (size_t k = 0; k < jumps.size(); ++k) {
        const int b = jumps[k];
        const attributeArray A = stroke->sample(b - 1)->_result;
        const attributeArray B = stroke->sample(b)->_result;
        const int nb = std::min(lengths[k] - 1, numCrossFade);
        const int na = std::min(lengths[k + 1] - 1, numCrossFade);
        for (int t = 0; t < nb; ++t) {
            const double alpha = (nb - t) * 0.5 / (nb + 0.5);
            attributeArray& v = stroke->sample(b - 1 - t)->_result;
            for (int a : attributes)
                v[a] = blend(a, v[a], B[a], alpha);
        }
        for (int t = 0; t < na; ++t) {
            const double alpha = (na - t) * 0.45 / (na + 1);
            attributeArray& v = stroke->sample(b + t)->_result;
            for (int a : attributes)
                v[a] = blend(a, v[a], A[a], alpha);
        }
    }
}
