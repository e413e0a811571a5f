// Trajectory rebuilding after velocity synthesis: the synthesised velocities
// are integrated into a trajectory, which is then fitted by least squares to
// the drawn stroke. The fit keeps the integrated steps as far as it can while
// pinning the drawn stroke's semantic ends, strong turning points and
// line-fit anchors and matching its curvature around the anchors.
//
// Positions and steps are 2-D points (x, y) in the engine's normalised
// coordinates. A step list holds (0, 0) at entry 0 and position i minus
// position i-1 at entry i. "Drawn" values are a stroke's input XCoord and
// YCoord, "synthesised" ones its result XCoord and YCoord.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class stylusStroke;
class stylusStrokeLibrary;

class trajectoryModification {
public:
    using pointList = std::vector<std::pair<double, double>>;
    using indexList = std::vector<int>;

    // Count and sums of coordinates, squares and products of a set of points.
    struct lineMoments {
        long double count = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    };

    // Prefix sums of a point list's moments, so that the straight-line fit
    // of any run of consecutive points costs O(1). Coordinates are taken
    // relative to the first point and summed in extended precision to keep
    // the variances accurate.
    class lineFitSums {
    public:
        explicit lineFitSums(const pointList& points);
        // Moments of the points first..last (inclusive).
        lineMoments moments(int first, int last) const;

    private:
        std::vector<lineMoments> _prefix;  // entry i: points 0..i-1
    };

    // Copies the engine's real parameters; later table changes do not reach
    // an existing object.
    trajectoryModification();

    // Integrates the result velocities of every stroke of the target with the
    // library's mean time step into result positions, VelMag and Arclength;
    // each stroke keeps its drawn start.
    void velocityIntegration(stylusStrokeLibrary* target, bool debug) const;

    // Appends the sample indices where the path turns by more than the
    // turning angle: at most one (the sharpest) per run of consecutive
    // candidates, in increasing order.
    void extractStrongTurningPoints(const pointList& steps, indexList& turningPoints) const;

    // Mean squared distance of the indexed points from their total-least-
    // squares line.
    double lineFit(const pointList& points, const indexList& indices) const;
    // The same for the points first..last, in O(1).
    double lineFit(const lineFitSums& sums, int first, int last) const;

    // Splits the polyline `pos` into straight pieces so that the sum over the
    // pieces of (mean squared residual + anchor penalty) is least, marks the
    // interior break points in `flags` (one entry per point, all 0 on entry)
    // and appends them plus `offset` to `anchors` in increasing order.
    void extractOtherAnchorPoints(const pointList& pos, std::vector<int>& flags, indexList& anchors,
                                  int offset) const;

    // Strong turning points of the drawn steps into `turningPoints`, and the
    // line-fit anchors of every piece between consecutive turning points
    // (and the stroke's ends) appended to `anchors`.
    void extractAnchorPoints(const pointList& positions, const pointList& steps,
                             indexList& turningPoints, indexList& anchors) const;

    // Semantic start and end of the drawn stroke (input Arclength) from its
    // strong turning points: turning points near either end of the arc
    // length become the ends, the others its middle turning points.
    void identifySemanticEndForQuery(const stylusStroke* stroke, int strokeIndex,
                                     const pointList& steps, const indexList& turningPoints);
    // The same for the synthesised trajectory (result Arclength); keeps no
    // middle list.
    void identifySemanticEndForTarget(const stylusStroke* stroke, int strokeIndex,
                                      const pointList& steps, const indexList& turningPoints);

    // Appends 0, then the running sum of the step lengths 1..n-1.
    void calculateArcLength(const pointList& steps, std::vector<double>& arcLength) const;

    void clearAllIndices();

    // Turns the synthesised trajectory about the drawn start and scales it so
    // that it ends on the drawn end.
    void alignEndPoint(stylusStroke* stroke) const;
    // Spreads the miss at the last sample linearly back over the trajectory.
    void addErrorBack(stylusStroke* stroke) const;

    // Replaces every stroke's integrated trajectory with the least-squares
    // trajectory described above, re-shapes the segments outside the
    // semantic ends and recomputes the velocities. The strokes are fitted
    // side by side on the engine's worker threads.
    void optimizeTrajectory(stylusStrokeLibrary* target);

    // The system's matrix held as its band: every term couples samples at
    // most two apart, so entry (r, c) is 0 unless |r - c| <= 2. Entries
    // outside the band read as 0 and cannot be written.
    class bandMatrix {
    public:
        static constexpr int kHalfWidth = 2;
        static constexpr int kRowLength = 2 * kHalfWidth + 1;
        void assign(int n)
        {
            _n = n;
            _entries.assign(static_cast<size_t>(n) * kRowLength, 0.0);
        }
        int size() const { return _n; }
        double& operator()(int r, int c);
        double operator()(int r, int c) const;

    private:
        int _n = 0;
        std::vector<double> _entries;  // row r, column c at r * 5 + (c - r + 2)
    };

    // The terms of the n x n system A with right-hand sides b[0] (x) and
    // b[1] (y); A is either the whole matrix (std::vector<double>, n x n,
    // row-major) or its band (bandMatrix), which is what the optimisation
    // builds. velocityMatchingConstraint sizes and sets them; the others add
    // to them.
    template <class Matrix>
    void velocityMatchingConstraint(Matrix& A, std::vector<std::vector<double>>& b,
                                    const pointList& synthesisedSteps) const;
    template <class Matrix>
    void endpointPositionConstraint(int strokeIndex, Matrix& A, std::vector<std::vector<double>>& b,
                                    const pointList& drawnPositions) const;
    template <class Matrix>
    void midpointPositionConstraint(int strokeIndex, Matrix& A, std::vector<std::vector<double>>& b,
                                    const pointList& drawnPositions) const;
    // Tangent terms at and around every line-fit anchor of the stroke.
    template <class Matrix>
    void midpointTangentConstraint(int strokeIndex, Matrix& A, std::vector<std::vector<double>>& b,
                                   const pointList& drawnSteps) const;
    // One tangent term per pair (tangentConstraintsIndex[k], queryTangentIndex[k]);
    // an empty drawn list means the same indices as the target list.
    template <class Matrix>
    void midpointTangentConstraint(Matrix& A, std::vector<std::vector<double>>& b,
                                   const pointList& drawnSteps, double weight,
                                   const indexList& tangentConstraintsIndex,
                                   indexList queryTangentIndex) const;
    // One tangent term: the second difference of the trajectory at target
    // index t follows the drawn second difference at q. Terms reaching
    // outside the stroke are skipped.
    template <class Matrix>
    void midpointTangentConstraint(Matrix& A, std::vector<std::vector<double>>& b,
                                   const pointList& drawnSteps, double weight, int t, int q) const;
    template <class Matrix>
    void endpointTangentConstraint(int strokeIndex, Matrix& A, std::vector<std::vector<double>>& b,
                                   const pointList& drawnSteps) const;
    template <class Matrix>
    void startTangentConstraint(Matrix& A, std::vector<std::vector<double>>& b, int t, int q,
                                const pointList& drawnSteps) const;
    template <class Matrix>
    void endTangentConstraint(Matrix& A, std::vector<std::vector<double>>& b, int t, int q,
                              const pointList& drawnSteps) const;

    // Solves the banded system for both right-hand sides by LU with partial
    // pivoting on the band. False, with x and y unspecified, when a pivot
    // vanishes against the matrix's size (a singular system) or the answer
    // does not satisfy the system to rounding accuracy (an unstable
    // elimination); the caller then hands the system to a dense solver. An
    // ill-conditioned system is solved here, as accurately as its
    // condition allows.
    static bool solveBanded(const bandMatrix& A, const std::vector<std::vector<double>>& b,
                            std::vector<double>& x, std::vector<double>& y);

    // Re-shapes the segments before the semantic start and after the semantic
    // end of the solved trajectory x, y (n values each); `integratedLength`
    // is the arc length of the trajectory before the fit.
    void correctSegments(int strokeIndex, stylusStroke* stroke, const double* x, const double* y,
                         const pointList& synthesisedSteps, double integratedLength) const;
    void correctStartEndSegments(int strokeIndex, stylusStroke* stroke, const pointList& newSteps,
                                 const pointList& synthesisedSteps, pointList& newPositions,
                                 double lengthRatio) const;
    void correctStartSegment(stylusStroke* stroke, const pointList& newSteps,
                             const pointList& synthesisedSteps, pointList& newPositions, int t, int q,
                             int window, int offset, double lengthRatio) const;
    void correctEndSegment(stylusStroke* stroke, const pointList& newSteps,
                           const pointList& synthesisedSteps, pointList& newPositions, int t, int q,
                           int window, int offset, double lengthRatio) const;
    // Unit direction of the sum of the steps from..to that are not vanishingly
    // short; (0, 0) when they give no direction.
    std::pair<double, double> calculateAverageOrientation(const pointList& steps, int from,
                                                          int to) const;
    // Appends the points from..to expressed in the frame of `direction`.
    void projectToCoordinateSystem(std::pair<double, double> direction, const pointList& points,
                                   int from, int to, pointList& projected) const;

    double _turningAngle;
    double _anchorPenalty;
    int _turningWindow;
    double _targetEndArcLengthRatio;
    double _queryEndArcLengthRatio;
    int _minNumSamples;
    double _endPosWeight;
    double _midPosWeight;
    double _midTanWeight;
    double _endTanWeight;
    bool _useQuerySemanticEnd;
    bool _useMidPosition;
    bool _useMidTangent;
    bool _useEndPosition;
    bool _useEndTangent;
    // One inner list per stroke of the library last optimised.
    std::vector<indexList> _queryEndPointsIndex;            // drawn semantic start, end
    std::vector<indexList> _queryStrongTurningPointsIndex;  // drawn turning points between them
    std::vector<indexList> _queryOtherAnchorPointsIndex;    // drawn line-fit anchors
    std::vector<indexList> _targetEndPointsIndex;           // synthesised semantic start, end
    std::vector<indexList> _targetTurningPointsIndex;       // synthesised turning points

private:
    // optimizeTrajectory for stroke i, with time step dt: appends the lines
    // it prints on standard output to `printed` and on standard error to
    // `problems`.
    void fitStroke(int i, stylusStroke* stroke, double dt, std::string& printed, std::string& problems);
    void identifySemanticEnd(const stylusStroke* stroke, bool fromInput, int n, double ratio,
                             const indexList& turningPoints, indexList& ends,
                             indexList* middle) const;
};
