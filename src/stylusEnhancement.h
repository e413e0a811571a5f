// stylusEnhancement: matching of query strokes against the example library
// and synthesis from it. Every sample is described by a feature row (its
// velocity over time windows around it); the K library rows nearest to each
// query row are found exactly; a dynamic programme chooses one of them per
// query sample so that the chosen library samples form long coherent runs;
// the chosen samples' attributes are copied and cross-faded at the joins.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class stylusStroke;
class stylusStrokeSample;
class stylusStrokeLibrary;
class exactNeighbourIndex;
struct pathSearchMemory;

// The strokes first .. last - 1 of a set.
struct strokeRange {
    int first;
    int last;
};

// Squared Euclidean distance of two feature rows, in the form FLANN's
// indices ask of a distance: the whole distance and the per-dimension term.
// The sum always runs over every entry in the same grouping (four running
// sums, for speed), so a distance computed anywhere is bit-equal to the one
// the search index (exactNeighbourIndex) computes. The engine is compiled
// without contraction into fused multiply-adds, which would change bits.
struct GenDistFunc {
    typedef bool is_kdtree_distance;
    typedef double ElementType;
    typedef double ResultType;

    template <typename Iterator1, typename Iterator2>
    double operator()(Iterator1 a, Iterator2 b, size_t size, double /*worst*/ = -1) const
    {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        size_t e = 0;
        for (; e + 4 <= size; e += 4) {
            const double d0 = a[e] - b[e], d1 = a[e + 1] - b[e + 1];
            const double d2 = a[e + 2] - b[e + 2], d3 = a[e + 3] - b[e + 3];
            s0 += d0 * d0;
            s1 += d1 * d1;
            s2 += d2 * d2;
            s3 += d3 * d3;
        }
        for (; e < size; ++e)
            s0 += (a[e] - b[e]) * (a[e] - b[e]);
        return (s0 + s1) + (s2 + s3);
    }

    template <typename U, typename V>
    double accum_dist(const U& a, const V& b, int) const
    {
        return (a - b) * (a - b);
    }
};

// Row-major rows x cols doubles, owned.
struct featureMatrix {
    int rows = 0;
    int cols = 0;
    std::vector<double> data;

    void resize(int r, int c)
    {
        rows = r;
        cols = c;
        data.assign(static_cast<size_t>(r) * c, 0.0);
    }
    void clear()
    {
        rows = cols = 0;
        data.clear();
        data.shrink_to_fit();
    }
    bool empty() const { return rows == 0; }
    double* operator[](int r) { return data.data() + static_cast<size_t>(r) * cols; }
    const double* operator[](int r) const { return data.data() + static_cast<size_t>(r) * cols; }
};

class stylusEnhancement {
public:
    // Selects the distance of GenDistFunc; 0, the squared Euclidean distance,
    // is the only one.
    static int distFuncType;
    // Synthesis takes a query set a batch of strokes at a time: about this
    // many samples (a longer stroke is a batch of its own). A batch's
    // neighbour lists, search results and path tables (about 4 KB a
    // sample) are given back before the next batch is searched.
    static int samplesPerBatch;

    stylusEnhancement();
    stylusEnhancement(const stylusEnhancement&) = delete;
    stylusEnhancement& operator=(const stylusEnhancement&) = delete;
    ~stylusEnhancement();

    // --- Feature rows and nearest-neighbour search ---

    // After every load of the example library: windows from its mean time
    // step, its feature rows and the search index. A library without
    // samples leaves no rows and no index.
    void buildStrokeLibrary(stylusStrokeLibrary* library);
    // The scaled feature row of every sample of `strokes`, in running order.
    // The flag is not used.
    void constructFeatureVectorMatrix(stylusStrokeLibrary* strokes, bool flag, featureMatrix& matrix);
    // Replaces the index with a new one over the library rows: an exact
    // search whose answer is a full scan's (see neighbourSearch.h).
    void buildSearchIndex();
    // Builds the query rows, finds the min(numNearest, library rows)
    // nearest library rows of each exactly and records them in the query
    // samples, nearest first. A query stroke with non-finite features, or a
    // search without an index, leaves the samples without neighbours. The
    // flag and the label do not change the search.
    void trajectoryKnnSearch(stylusStrokeLibrary* library, stylusStrokeLibrary* query, bool flag,
                             std::string label);
    // Stores k neighbours per query row (library row numbers and squared
    // distances, row-major) in the query samples, in running order. Strokes
    // marked in `skip` get no neighbours.
    void recordingNeighbourIndicesDists(const stylusStrokeLibrary* library,
                                        stylusStrokeLibrary* query,
                                        const std::vector<size_t>& indices,
                                        const std::vector<double>& dists, int k,
                                        const std::vector<bool>& skip) const;

    // --- Transition paths ---

    // Chooses one library sample per query sample by neighbourHandleType
    // (5: the dynamic programme; 0 and 3: sample by sample) and copies
    // `attributes` from the chosen samples; 1 writes weighted averages
    // instead, any other value does nothing. `costs`: repeat, skip, jump, diffPenalty, startend, short.
    // kind: 0 velocity, 1 pose, 2 both.
    void findTransitionPath(stylusStrokeLibrary* library, stylusStrokeLibrary* query, int kind,
                            const std::vector<int>& attributes, const double* costs);
    // The dynamic programme for every query stroke; one path per stroke in
    // _bestTransitionPaths (an empty one for a stroke without samples or
    // neighbours, whose samples are then left alone).
    void dynamicFindingTransitionPath(stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                                      const double* costs, int kind);
    // Picks the cheapest final candidate, backtracks, stores the path (last
    // sample first), the sources and the transition error; writes a report.
    void identifyBestTransitionPath(const std::vector<std::vector<double>>& errorMatrix,
                                    const std::vector<std::vector<int>>& pathMatrix,
                                    int strokeIndex, stylusStroke* stroke, std::ostream& report);
    void clearBestTransitionPaths() { _bestTransitionPaths.clear(); }
    // result[a] = the source sample's result[a] for every listed attribute.
    void assignSynthesisResult(const stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                               const std::vector<int>& attributes) const;
    void assignSynthesisResult(const stylusStrokeLibrary* library, stylusStroke* stroke,
                               const std::vector<int>& attributes) const;
    static bool comparePair(const std::pair<double, int>& a, const std::pair<double, int>& b)
    {
        return a.first < b.first;
    }

    // --- Alternative neighbour handlers and the neighbour listing ---
    //
    // Every handler uses min(numNearest, neighbours recorded) neighbours of
    // a query sample; a query stroke whose samples have no neighbours is
    // left alone.

    // neighbourHandleType 0 and 3: one library sample per query sample,
    // chosen sample by sample (0 the nearest neighbour, 3
    // intelligentSelectionAmongNeighbours). Sets the sources and the segment
    // ids; the path is not stored, so no cross-fade follows. The label is
    // not used.
    void greedyFindingTransitionPath(stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                                     std::string label);
    // For sample i of query stroke s: the nearest neighbour, unless one
    // continuing, repeating or skipping one sample past the previous
    // sample's source lies within d[0] + 1.5 sigma of the distances (in that
    // order of preference); the last four samples of the stroke continue the
    // previous source's library stroke up to its last sample. (-1, -1) for
    // a sample without neighbours.
    std::pair<int, int> intelligentSelectionAmongNeighbours(int s, int i,
                                                           const stylusStrokeLibrary* library,
                                                           const stylusStrokeLibrary* query) const;
    // neighbourHandleType 1: every query sample's velocity (kind 0 or 2)
    // and pose (kind 1 or 2) become distance-weighted averages over its
    // neighbours; the sources become (-1, -1).
    void greedyAveraging(const stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                         int kind) const;
    // Average of the library result values of attribute a over the first
    // k neighbours of `sample`, weighted by weightFunction of the squared
    // distance (at least 1e-5, so exact matches share the weight equally).
    // Rotations are averaged as unit vectors. A sample without neighbours
    // gives its own result value.
    double weightedAverageOnKNNResults(int a, const stylusStrokeSample* sample,
                                       const stylusStrokeLibrary* library, int k) const;
    // neighbourHandleType 6: every query sample takes the library's mean
    // pose (Pressure, Rotation, XTilt, YTilt).
    void takeNaivePose(const stylusStrokeLibrary* library, stylusStrokeLibrary* query) const;
    // neighbourHandleType 7: every query sample takes the input pose of a
    // library sample drawn with std::rand.
    void takePoseFromRandomSample(const stylusStrokeLibrary* library,
                                  stylusStrokeLibrary* query) const;
    // Lists every query sample's source and first ten neighbours in
    // gDebugFolder + "neighbour.txt" while gDebugOutput is set; a file that
    // cannot be opened gives a line on standard output and nothing else.
    void writeNeighbourData(const stylusStrokeLibrary* library,
                            const stylusStrokeLibrary* query) const;
    // (1 / (d + 1e-5))^2.
    double weightFunction(double d) const;
    // Result value of attribute a of library sample (s, j).
    double closestOnKNNResults(int s, int j, int a, const stylusStrokeLibrary* library) const;

    // --- Synthesis and boundary smoothing ---

    // Hand pose (gSynList), velocity (gBothList) or both, for every query
    // stroke, in place, a batch of strokes at a time. A stroke's neighbour
    // lists are given back once its synthesis is done, unless gDebugOutput
    // is set (the neighbour listing reads them); its path stays.
    void synthesizePose(stylusStrokeLibrary* library, stylusStrokeLibrary* query);
    void synthesizeVelocity(stylusStrokeLibrary* library, stylusStrokeLibrary* query);
    void synthesizeStroke(stylusStrokeLibrary* library, stylusStrokeLibrary* query);
    // Cross-fades the listed attributes at every join of the stored paths.
    void postProcessing(stylusStrokeLibrary* library, stylusStrokeLibrary* query, bool report,
                        std::vector<int> attributes, std::string label);
    // Splits a stroke's path where it changes library stroke or moves more
    // than 3 samples; sets the samples' segment ids. Returns the number of
    // jumps; `lengths` gets one entry per segment when there is a jump.
    int identifyJumpingLocationSegmentLength(int strokeIndex, stylusStroke* stroke,
                                             const std::vector<std::pair<int, int>>& bestpath,
                                             std::ostream& report, std::vector<int>& jumps,
                                             std::vector<int>& lengths);
    // Blends the listed result attributes over up to numCrossFade samples on
    // each side of every jump.
    void smoothTransitionBoundary(stylusStroke* stroke, const std::vector<int>& jumps,
                                  const std::vector<int>& lengths, std::vector<int> attributes,
                                  int numCrossFade) const;
    // Releases the query rows and the stored paths.
    void clearEverything();
    void init() { _sumSegmentLength = 0.0; }

    double _sumSegmentLength;
    int _searchDim;
    int _featureDim;
    std::vector<int> _triangleCenters;
    std::vector<std::vector<double>> _triangleWeights;
    std::vector<std::vector<std::pair<int, int>>> _bestTransitionPaths;
    featureMatrix _libraryMatrix;
    featureMatrix _queryMatrix;
    // The exact search over a copy of _libraryMatrix's rows laid out for
    // scanning; null while there are no library rows.
    std::unique_ptr<exactNeighbourIndex> _searchIndex;

private:
    // The operations above over the query strokes of a range. Paths are
    // appended to _bestTransitionPaths, which holds those of the strokes
    // before the range.
    void searchStrokes(stylusStrokeLibrary* library, stylusStrokeLibrary* query, strokeRange strokes);
    void buildRows(stylusStrokeLibrary* strokes, strokeRange range, featureMatrix& matrix);
    void recordNeighbours(const stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                          strokeRange strokes, const std::vector<size_t>& indices,
                          const std::vector<double>& dists, int k, const std::vector<bool>& skip) const;
    void choosePaths(stylusStrokeLibrary* library, stylusStrokeLibrary* query, strokeRange strokes,
                     int kind, const std::vector<int>& attributes, const double* costs);
    void dynamicPaths(stylusStrokeLibrary* library, stylusStrokeLibrary* query, strokeRange strokes,
                      const double* costs, int kind);
    void greedyPaths(stylusStrokeLibrary* library, stylusStrokeLibrary* query, strokeRange strokes);
    void averagePaths(const stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                      strokeRange strokes, int kind) const;
    // Cross-fades the joins of the strokes' stored paths; returns their
    // segments.
    int smoothJoins(stylusStrokeLibrary* query, strokeRange strokes, const std::vector<int>& attributes);
    // After smoothing a set in `segments` segments: _sumSegmentLength
    // becomes the mean segment length, and the report is printed.
    void finishSmoothing(const stylusStrokeLibrary* query, int segments, bool report, double seconds);
    // Search, paths, copying and smoothing, batch after batch.
    void synthesizeInBatches(stylusStrokeLibrary* library, stylusStrokeLibrary* query, int kind,
                             const std::vector<int>& attributes, const double* costs);
    void searchNeighbours(std::vector<size_t>& indices, std::vector<double>& dists, int k) const;
    void findStrokePath(const stylusStrokeLibrary* library, int strokeIndex, stylusStroke* stroke,
                        const double* costs, int kind, const double* poseStats,
                        pathSearchMemory& memory);
    // identifyBestTransitionPath from `last`, the last row of least costs.
    void chooseBestPath(const std::vector<double>& last,
                        const std::vector<std::vector<int>>& pathMatrix, int strokeIndex,
                        stylusStroke* stroke, std::ostream& report);
};
