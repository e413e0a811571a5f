#include "trajectoryModification.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

#include <Eigen/Dense>

#include "elapsedTime.h"
#include "globals.h"
#include "qm_assert.h"
#include "stylusStrokeLibrary.h"
#include "workerPool.h"

namespace {

using pointList = trajectoryModification::pointList;
using rowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// A system the banded solve rejects is decomposed whole: by QR from this
// many samples on, by SVD below; and only up to the most samples a whole
// matrix is made for (8 MB, a decomposition of a fraction of a second).
constexpr int kMinSamplesForQR = 100;
constexpr int kMaxSamplesSolvedWhole = 1000;
// Steps shorter than this (after scaling by 1000) carry no direction.
constexpr double kMinOrientationLength = 1e-5;
constexpr double kOrientationScale = 1000.0;
// The start and end segments take their directions from 4 steps next to
// the semantic end, beginning one step away from it.
constexpr int kOrientationWindow = 3;
constexpr int kOrientationOffset = 1;
// Shorter vectors have no usable direction for turning a trajectory.
constexpr double kMinAlignLength = 1e-12;
// Mean time steps below this are not usable steps.
constexpr double kMinTimeStep = 1e-4;
// A banded solution is kept when |A x - b| <= this x (|A| |x| + |b|) (max
// norms). LU with partial pivoting nearly always does far better, however
// ill-conditioned the system: the check catches an elimination that went
// unstable (entries grown far beyond those of A), not an ill-conditioned
// system, whose solution can be inaccurate with a small residual.
constexpr double kBandedResidual = 1e-10;

// The library's mean time step; its default when the mean is no usable step.
double integrationStep(const stylusStrokeLibrary& library)
{
    const double dt = library._meanTimeInterval;
    return std::isfinite(dt) && dt >= kMinTimeStep ? dt : stylusStrokeLibrary::kDefaultTimeInterval;
}

pointList positionsOf(const stylusStroke& stroke, bool fromInput)
{
    pointList positions;
    positions.reserve(stroke._strokeSamples.size());
    for (const stylusStrokeSample* s : stroke._strokeSamples) {
        const attributeArray& v = fromInput ? s->_input : s->_result;
        positions.emplace_back(v[attr::XCoord], v[attr::YCoord]);
    }
    return positions;
}

pointList stepsOf(const pointList& positions)
{
    pointList steps(positions.size(), {0.0, 0.0});
    for (size_t i = 1; i < positions.size(); ++i)
        steps[i] = {positions[i].first - positions[i - 1].first,
                    positions[i].second - positions[i - 1].second};
    return steps;
}

void setResultPosition(stylusStroke* stroke, int i, std::pair<double, double> p)
{
    stroke->sample(i)->_result[attr::XCoord] = p.first;
    stroke->sample(i)->_result[attr::YCoord] = p.second;
}

// Mean squared distance of points from their total-least-squares line, from
// their moments: the smaller eigenvalue of their covariance matrix. With no
// correlation it is the smaller variance, so a vertical run of points fits
// as well as a horizontal one.
double lineResidual(const trajectoryModification::lineMoments& m)
{
    if (m.count <= 0)
        return 0.0;
    const long double mx = m.sx / m.count, my = m.sy / m.count;
    const long double varX = std::max(0.0L, m.sxx / m.count - mx * mx);
    const long double varY = std::max(0.0L, m.syy / m.count - my * my);
    const long double cov = m.sxy / m.count - mx * my;
    const long double half = (varX + varY) / 2, diff = (varX - varY) / 2;
    return static_cast<double>(std::max(0.0L, half - std::sqrt(diff * diff + cov * cov)));
}

// Adds a point, given relative to the origin of the moments.
void addPoint(trajectoryModification::lineMoments& m, long double x, long double y)
{
    m.count += 1;
    m.sx += x;
    m.sy += y;
    m.sxx += x * x;
    m.syy += y * y;
    m.sxy += x * y;
}

// A step expressed in the frame of `direction`, mapped back to the plane
// with the frame of direction (c, s): turns it from the one direction to
// the other.
std::pair<double, double> mapBack(std::pair<double, double> direction, std::pair<double, double> p,
                                  double scale)
{
    const double c = direction.first, s = direction.second;
    return {(c * p.first + s * p.second) * scale, (s * p.first - c * p.second) * scale};
}

using bandMatrix = trajectoryModification::bandMatrix;

// Entry (r, c) of an n x n system held whole or as its band.
double& entry(std::vector<double>& A, int n, int r, int c)
{
    return A[static_cast<size_t>(r) * n + c];
}
double& entry(bandMatrix& A, int /*n*/, int r, int c)
{
    return A(r, c);
}
void resize(std::vector<double>& A, int n)
{
    A.assign(static_cast<size_t>(n) * n, 0.0);
}
void resize(bandMatrix& A, int n)
{
    A.assign(n);
}

// Pulls sample t of the trajectory toward `target` with weight w.
template <class Matrix>
void addPositionTerm(Matrix& A, std::vector<std::vector<double>>& b, int t, double w,
                     std::pair<double, double> target)
{
    const int n = static_cast<int>(b[0].size());
    entry(A, n, t, t) += w;
    b[0][t] += w * target.first;
    b[1][t] += w * target.second;
}

// The solver lines printed after "number samples: ".
const char* const kBandedSolverLine = "using banded LU";
const char* const kQRSolverLine = "using ColPivHouseholderQR";
const char* const kSVDSolverLine = "using JacobiSVD";

bool hasDirection(std::pair<double, double> d)
{
    return d.first != 0.0 || d.second != 0.0;
}

}  // namespace

trajectoryModification::lineFitSums::lineFitSums(const pointList& points) : _prefix(points.size() + 1)
{
    for (size_t i = 0; i < points.size(); ++i) {
        _prefix[i + 1] = _prefix[i];
        addPoint(_prefix[i + 1], points[i].first - points[0].first,
                 points[i].second - points[0].second);
    }
}

trajectoryModification::lineMoments trajectoryModification::lineFitSums::moments(int first,
                                                                                 int last) const
{
    QM_ASSERT(first >= 0 && first <= last && last + 1 < static_cast<int>(_prefix.size()));
    const lineMoments& a = _prefix[first];
    const lineMoments& b = _prefix[last + 1];
    return {b.count - a.count, b.sx - a.sx, b.sy - a.sy, b.sxx - a.sxx, b.syy - a.syy, b.sxy - a.sxy};
}

trajectoryModification::trajectoryModification()
    : _turningAngle(doubleParaValues[dpara::turning_angle]),
      _anchorPenalty(doubleParaValues[dpara::numAnchorPenalty]),
      _turningWindow(3),
      _targetEndArcLengthRatio(doubleParaValues[dpara::targetEndArcLengthRatio]),
      _queryEndArcLengthRatio(doubleParaValues[dpara::queryEndArcLengthRatio]),
      _minNumSamples(8),
      _endPosWeight(doubleParaValues[dpara::endPosWeight]),
      _midPosWeight(doubleParaValues[dpara::midPosWeight]),
      _midTanWeight(doubleParaValues[dpara::midTanWeight]),
      _endTanWeight(1.0),
      _useQuerySemanticEnd(true),
      _useMidPosition(true),
      _useMidTangent(true),
      _useEndPosition(true),
      _useEndTangent(false)
{
}

void trajectoryModification::velocityIntegration(stylusStrokeLibrary* target, bool debug) const
{
    QM_ASSERT(target != nullptr);
    if (debug)
        std::cout << "\nperforming velocity integration" << std::endl;
    const elapsedStart start = elapsedNow();
    const double dt = integrationStep(*target);
    for (stylusStroke* stroke : target->_strokes) {
        const int n = stroke->numSamples();
        if (n == 0)
            continue;
        // The first sample stays where it was drawn.
        attributeArray* prev = &stroke->sample(0)->_result;
        (*prev)[attr::Arclength] = 0.0;
        (*prev)[attr::VelMag] = 0.0;
        for (int i = 1; i < n; ++i) {
            attributeArray& cur = stroke->sample(i)->_result;
            const double vx = cur[attr::XVelocity], vy = cur[attr::YVelocity];
            const double step = std::sqrt(vx * vx + vy * vy) * dt;
            cur[attr::XCoord] = (*prev)[attr::XCoord] + vx * dt;
            cur[attr::YCoord] = (*prev)[attr::YCoord] + vy * dt;
            cur[attr::VelMag] = step;
            cur[attr::Arclength] = (*prev)[attr::Arclength] + step;
            prev = &cur;
        }
    }
    if (debug)
        std::cout << "\nVelocity Integration takes " << secondsSince(start) << " seconds" << std::endl;
}

void trajectoryModification::extractStrongTurningPoints(const pointList& steps,
                                                        indexList& turningPoints) const
{
    const int n = static_cast<int>(steps.size());
    const int w = _turningWindow;
    std::vector<std::pair<int, double>> candidates;  // (index, angle)
    for (int i = 1; i + 1 < n; ++i) {
        // The incoming and outgoing directions, each weighted 3, 2, 1 from i outwards.
        double bx = 0, by = 0, fx = 0, fy = 0;
        for (int k = 0; k < w; ++k) {
            const double weight = w - k;
            if (i - k >= 0) {
                bx += weight * steps[i - k].first;
                by += weight * steps[i - k].second;
            }
            if (i + 1 + k < n) {
                fx += weight * steps[i + 1 + k].first;
                fy += weight * steps[i + 1 + k].second;
            }
        }
        const double d = bx * fx + by * fy;
        const double m = std::sqrt(bx * bx + by * by) * std::sqrt(fx * fx + fy * fy);
        // Nearly standing still, the dot product itself stands for the cosine:
        // the angle comes out near pi/2. Rounding can push a cosine past +-1.
        const double angle = std::acos(std::clamp(m > 1e-5 ? d / m : d, -1.0, 1.0));
        if (angle > _turningAngle)
            candidates.emplace_back(i, angle);
    }
    // The sharpest candidate of every run of consecutive ones (the first on ties).
    for (size_t c = 0; c < candidates.size();) {
        size_t best = c, e = c + 1;
        for (; e < candidates.size() && candidates[e].first == candidates[e - 1].first + 1; ++e)
            if (candidates[e].second > candidates[best].second)
                best = e;
        if (std::find(turningPoints.begin(), turningPoints.end(), candidates[best].first) ==
            turningPoints.end())
            turningPoints.push_back(candidates[best].first);
        c = e;
    }
}

double trajectoryModification::lineFit(const pointList& points, const indexList& indices) const
{
    if (indices.empty())
        return 0.0;
    for (int i : indices)
        QM_ASSERT(i >= 0 && i < static_cast<int>(points.size()));
    const std::pair<double, double> origin = points[indices.front()];
    lineMoments m;
    for (int i : indices)
        addPoint(m, points[i].first - origin.first, points[i].second - origin.second);
    return lineResidual(m);
}

double trajectoryModification::lineFit(const lineFitSums& sums, int first, int last) const
{
    return lineResidual(sums.moments(first, last));
}

void trajectoryModification::extractOtherAnchorPoints(const pointList& pos, std::vector<int>& flags,
                                                      indexList& anchors, int offset) const
{
    const size_t numPoints = flags.size();
    QM_ASSERT(numPoints == pos.size());
    const int m = static_cast<int>(numPoints);
    if (m <= 2)
        return;  // no interior point to break at
    const double p = _anchorPenalty;
    const lineFitSums sums(pos);

    // best[s]: least cost of splitting the points s..m-1 into straight pieces
    // that share their end points, each piece costing its mean squared
    // residual plus the penalty (a piece of two points just the penalty).
    // next[s]: last point of the first piece of that split. On equal costs
    // the whole run as one piece wins, then the earliest break: the split
    // that an interval-by-interval search would choose.
    std::vector<double> best(m, 0.0);
    std::vector<int> next(m, m - 1);
    best[m - 2] = p;
    for (int s = m - 3; s >= 0; --s) {
        double cost = lineFit(sums, s, m - 1) + p;
        int split = m - 1;
        if (p + best[s + 1] < cost) {
            cost = p + best[s + 1];
            split = s + 1;
        }
        for (int k = s + 2; k <= m - 2; ++k) {
            const double c = lineFit(sums, s, k) + p + best[k];
            if (c < cost) {
                cost = c;
                split = k;
            }
        }
        best[s] = cost;
        next[s] = split;
    }
    for (int s = next[0]; s < m - 1; s = next[s])
        flags[s] = 1;
    for (int i = 1; i < m - 1; ++i)
        if (flags[i])
            anchors.push_back(offset + i);
}

void trajectoryModification::extractAnchorPoints(const pointList& positions, const pointList& steps,
                                                 indexList& turningPoints, indexList& anchors) const
{
    QM_ASSERT(positions.size() == steps.size());
    extractStrongTurningPoints(steps, turningPoints);
    const int n = static_cast<int>(positions.size());
    if (n == 0)
        return;
    // Line-fit anchors are searched between consecutive turning points.
    indexList bounds{0};
    bounds.insert(bounds.end(), turningPoints.begin(), turningPoints.end());
    bounds.push_back(n - 1);
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const int a = bounds[k], b = bounds[k + 1];
        if (b - a < 2)
            continue;
        const pointList piece(positions.begin() + a, positions.begin() + b + 1);
        std::vector<int> flags(piece.size(), 0);
        extractOtherAnchorPoints(piece, flags, anchors, a);
    }
}

void trajectoryModification::identifySemanticEnd(const stylusStroke* stroke, bool fromInput, int n,
                                                 double ratio, const indexList& turningPoints,
                                                 indexList& ends, indexList* middle) const
{
    QM_ASSERT(stroke != nullptr);
    if (n <= 0)
        return;  // a stroke without samples has no ends
    auto arcLength = [&](int i) {
        const stylusStrokeSample* s = stroke->sample(i);
        return (fromInput ? s->_input : s->_result)[attr::Arclength];
    };
    const double total = arcLength(n - 1);
    int start = 0, end = n - 1;
    for (int t : turningPoints) {
        const double a = arcLength(t);
        if (a < total / ratio)
            start = std::max(start, t);
        else if (a > total * (ratio - 1) / ratio)
            end = std::min(end, t);
        else if (middle)
            middle->push_back(t);
    }
    ends.resize(std::max<size_t>(ends.size(), 2));
    ends[0] = start;
    ends[1] = end;
}

void trajectoryModification::identifySemanticEndForQuery(const stylusStroke* stroke, int strokeIndex,
                                                         const pointList& steps,
                                                         const indexList& turningPoints)
{
    QM_ASSERT(strokeIndex >= 0 && strokeIndex < static_cast<int>(_queryEndPointsIndex.size()) &&
              strokeIndex < static_cast<int>(_queryStrongTurningPointsIndex.size()));
    indexList& middle = _queryStrongTurningPointsIndex[strokeIndex];
    middle.clear();
    identifySemanticEnd(stroke, true, static_cast<int>(steps.size()), _queryEndArcLengthRatio,
                        turningPoints, _queryEndPointsIndex[strokeIndex], &middle);
}

void trajectoryModification::identifySemanticEndForTarget(const stylusStroke* stroke,
                                                          int strokeIndex, const pointList& steps,
                                                          const indexList& turningPoints)
{
    QM_ASSERT(strokeIndex >= 0 && strokeIndex < static_cast<int>(_targetEndPointsIndex.size()));
    identifySemanticEnd(stroke, false, static_cast<int>(steps.size()), _targetEndArcLengthRatio,
                        turningPoints, _targetEndPointsIndex[strokeIndex], nullptr);
}

void trajectoryModification::calculateArcLength(const pointList& steps,
                                                std::vector<double>& arcLength) const
{
    if (steps.empty())
        return;
    double s = 0.0;
    arcLength.push_back(s);
    for (size_t i = 1; i < steps.size(); ++i) {
        s += std::sqrt(steps[i].first * steps[i].first + steps[i].second * steps[i].second);
        arcLength.push_back(s);
    }
}

void trajectoryModification::clearAllIndices()
{
    for (std::vector<indexList>* lists :
         {&_queryEndPointsIndex, &_queryStrongTurningPointsIndex, &_queryOtherAnchorPointsIndex,
          &_targetEndPointsIndex, &_targetTurningPointsIndex}) {
        for (indexList& inner : *lists)
            inner.clear();
        lists->clear();
    }
}

void trajectoryModification::alignEndPoint(stylusStroke* stroke) const
{
    const int n = stroke->numSamples();
    if (n < 2)
        return;
    const attributeArray& first = stroke->sample(0)->_input;
    const double sx = first[attr::XCoord], sy = first[attr::YCoord];
    const double ax = stroke->lastSample()->_input[attr::XCoord] - sx;
    const double ay = stroke->lastSample()->_input[attr::YCoord] - sy;
    const double bx = stroke->lastSample()->_result[attr::XCoord] - sx;
    const double by = stroke->lastSample()->_result[attr::YCoord] - sy;
    const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    // A stroke that ends where it starts, drawn or synthesised, gives no
    // direction to turn and no length to scale by.
    if (!(la > kMinAlignLength) || !(lb > kMinAlignLength))
        return;
    double phi = std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0));
    if (ax * by - ay * bx < 0)
        phi = -phi;
    const double k = la / lb, c = std::cos(phi), s = std::sin(phi);
    for (int i = 1; i < n; ++i) {
        attributeArray& r = stroke->sample(i)->_result;
        const double dx = (r[attr::XCoord] - sx) * k, dy = (r[attr::YCoord] - sy) * k;
        r[attr::XCoord] = sx + c * dx + s * dy;
        r[attr::YCoord] = sy - s * dx + c * dy;
    }
}

void trajectoryModification::addErrorBack(stylusStroke* stroke) const
{
    const int n = stroke->numSamples();
    if (n < 2)
        return;
    const attributeArray& last = stroke->lastSample()->_result;
    const double ex = last[attr::XCoord] - stroke->lastSample()->_input[attr::XCoord];
    const double ey = last[attr::YCoord] - stroke->lastSample()->_input[attr::YCoord];
    for (int i = 0; i < n; ++i) {
        attributeArray& r = stroke->sample(i)->_result;
        const double share = static_cast<double>(i) / (n - 1);
        r[attr::XCoord] -= ex * share;
        r[attr::YCoord] -= ey * share;
    }
}

void trajectoryModification::optimizeTrajectory(stylusStrokeLibrary* target)
{
    QM_ASSERT(target != nullptr);
    if (gDebugOutput)
        std::cout << "\nPerform optimizeTrajectory" << std::endl;
    const elapsedStart start = elapsedNow();
    const double dt = integrationStep(*target);
    clearAllIndices();
    const int numStrokes = target->numStrokes();
    for (std::vector<indexList>* lists :
         {&_queryEndPointsIndex, &_queryStrongTurningPointsIndex, &_queryOtherAnchorPointsIndex,
          &_targetEndPointsIndex, &_targetTurningPointsIndex})
        lists->resize(static_cast<size_t>(numStrokes));

    // Strokes are fitted independently, shared among the worker threads a
    // group at a time; what each has to say is printed in stroke order once
    // its group is done.
    constexpr int kStrokesPerGroup = 256;
    for (int first = 0; first < numStrokes; first += kStrokesPerGroup) {
        const int count = std::min(kStrokesPerGroup, numStrokes - first);
        std::vector<std::string> printed(count), problems(count);
        workerPool::run(count, [&](int k) {
            fitStroke(first + k, target->stroke(first + k), dt, printed[k], problems[k]);
        });
        for (int k = 0; k < count; ++k) {
            std::cout << printed[k];
            std::cerr << problems[k];
        }
    }
    if (gDebugOutput)
        std::cout << "\nOptimize Trajectory takes " << secondsSince(start) << " seconds" << std::endl;
}

void trajectoryModification::fitStroke(int i, stylusStroke* stroke, double dt, std::string& printed,
                                       std::string& problems)
{
    const int n = stroke->numSamples();
    if (n == 0)
        return;  // nothing to fit; the index lists stay aligned with the strokes

    const pointList drawnPositions = positionsOf(*stroke, true);
    const pointList drawnSteps = stepsOf(drawnPositions);
    const pointList synthesisedSteps = stepsOf(positionsOf(*stroke, false));

    indexList drawnTurningPoints;
    extractAnchorPoints(drawnPositions, drawnSteps, drawnTurningPoints,
                        _queryOtherAnchorPointsIndex[i]);
    extractStrongTurningPoints(synthesisedSteps, _targetTurningPointsIndex[i]);
    _queryEndPointsIndex[i] = {0, n - 1};
    if (_useQuerySemanticEnd)
        identifySemanticEndForQuery(stroke, i, drawnSteps, drawnTurningPoints);
    else
        _queryStrongTurningPointsIndex[i] = drawnTurningPoints;
    _targetEndPointsIndex[i] = {0, n - 1};
    identifySemanticEndForTarget(stroke, i, synthesisedSteps, _targetTurningPointsIndex[i]);

    bandMatrix A;
    std::vector<std::vector<double>> b;
    velocityMatchingConstraint(A, b, synthesisedSteps);
    if (_useEndPosition)
        endpointPositionConstraint(i, A, b, drawnPositions);
    if (_useMidPosition)
        midpointPositionConstraint(i, A, b, drawnPositions);
    if (_useMidTangent)
        midpointTangentConstraint(i, A, b, drawnSteps);
    if (_useEndTangent)
        endpointTangentConstraint(i, A, b, drawnSteps);

    printed += "number samples: " + std::to_string(n) + '\n';
    // Every term couples samples at most two apart, so the system is
    // solved on its band; only a system that is singular (a pivot that
    // vanishes) or whose elimination went unstable goes to a dense
    // decomposition (which then gives the least-squares answer of the
    // whole matrix), and only when it is small enough for one: the whole
    // matrix takes 8 n^2 bytes and its decomposition time that grows with
    // n^3.
    Eigen::VectorXd x(n), y(n);
    std::vector<double> bandX, bandY;
    if (solveBanded(A, b, bandX, bandY)) {
        printed += std::string(kBandedSolverLine) + '\n';
        x = Eigen::Map<const Eigen::VectorXd>(bandX.data(), n);
        y = Eigen::Map<const Eigen::VectorXd>(bandY.data(), n);
    } else if (n > kMaxSamplesSolvedWhole) {
        problems += "trajectory optimisation: stroke " + std::to_string(i) + " (" + std::to_string(n) +
                    " samples) cannot be solved on its band and is too long to solve whole; "
                    "keeping its integrated trajectory\n";
        return;
    } else {
        rowMajorMatrix system = rowMajorMatrix::Zero(n, n);
        for (int r = 0; r < n; ++r)
            for (int c = std::max(0, r - bandMatrix::kHalfWidth);
                 c <= std::min(n - 1, r + bandMatrix::kHalfWidth); ++c)
                system(r, c) = A(r, c);
        const Eigen::Map<const Eigen::VectorXd> bx(b[0].data(), n), by(b[1].data(), n);
        if (n >= kMinSamplesForQR) {
            printed += std::string(kQRSolverLine) + '\n';
            const Eigen::ColPivHouseholderQR<rowMajorMatrix> qr(system);
            x = qr.solve(bx);
            y = qr.solve(by);
        } else {
            printed += std::string(kSVDSolverLine) + '\n';
            const Eigen::JacobiSVD<rowMajorMatrix> svd(system, Eigen::ComputeThinU | Eigen::ComputeThinV);
            x = svd.solve(bx);
            y = svd.solve(by);
        }
    }
    if (!x.allFinite() || !y.allFinite()) {
        // Only broken input (a position or velocity that is not a number)
        // gets here; the integrated trajectory is kept.
        problems += "trajectory optimisation: stroke " + std::to_string(i) +
                    " has no finite solution; keeping its integrated trajectory\n";
        return;
    }
    for (int j = 0; j < n; ++j)
        setResultPosition(stroke, j, {x[j], y[j]});
    correctSegments(i, stroke, x.data(), y.data(), synthesisedSteps,
                    stroke->lastSample()->_result[attr::Arclength]);

    // Velocities of the final trajectory. The first sample's YVelocity
    // and VelMag keep their synthesised values; VelMag is a step length.
    stroke->sample(0)->_result[attr::XVelocity] = 0.0;
    for (int j = 1; j < n; ++j) {
        attributeArray& cur = stroke->sample(j)->_result;
        const attributeArray& prev = stroke->sample(j - 1)->_result;
        const double dx = cur[attr::XCoord] - prev[attr::XCoord];
        const double dy = cur[attr::YCoord] - prev[attr::YCoord];
        cur[attr::XVelocity] = dx / dt;
        cur[attr::YVelocity] = dy / dt;
        cur[attr::VelMag] = std::sqrt(dx * dx + dy * dy);
    }
}

template <class Matrix>
void trajectoryModification::velocityMatchingConstraint(Matrix& A,
                                                        std::vector<std::vector<double>>& b,
                                                        const pointList& synthesisedSteps) const
{
    // Normal equations D^T D p = D^T s of the sum over j >= 1 of
    // |(p(j) - p(j-1)) - s(j)|^2, D the first-difference matrix. A single
    // sample has no difference: its row stays 0 and the position terms alone
    // hold it.
    const int n = static_cast<int>(synthesisedSteps.size());
    resize(A, n);
    b.assign(2, std::vector<double>(n, 0.0));
    if (n < 2)
        return;
    for (int j = 0; j < n; ++j) {
        entry(A, n, j, j) = (j == 0 || j == n - 1) ? 1.0 : 2.0;
        if (j + 1 < n) {
            entry(A, n, j, j + 1) = -1.0;
            entry(A, n, j + 1, j) = -1.0;
        }
        double bx = 0.0, by = 0.0;
        if (j > 0) {
            bx = synthesisedSteps[j].first;
            by = synthesisedSteps[j].second;
        }
        if (j + 1 < n) {
            bx -= synthesisedSteps[j + 1].first;
            by -= synthesisedSteps[j + 1].second;
        }
        b[0][j] = bx;
        b[1][j] = by;
    }
}

template <class Matrix>
void trajectoryModification::endpointPositionConstraint(int strokeIndex, Matrix& A,
                                                        std::vector<std::vector<double>>& b,
                                                        const pointList& drawnPositions) const
{
    for (int k = 0; k < 2; ++k)
        addPositionTerm(A, b, _targetEndPointsIndex[strokeIndex][k], _endPosWeight,
                        drawnPositions[_queryEndPointsIndex[strokeIndex][k]]);
}

template <class Matrix>
void trajectoryModification::midpointPositionConstraint(int strokeIndex, Matrix& A,
                                                        std::vector<std::vector<double>>& b,
                                                        const pointList& drawnPositions) const
{
    indexList midPositionIndex = _queryStrongTurningPointsIndex[strokeIndex];
    midPositionIndex.insert(midPositionIndex.end(), _queryOtherAnchorPointsIndex[strokeIndex].begin(),
                            _queryOtherAnchorPointsIndex[strokeIndex].end());
    QM_ASSERT(midPositionIndex.size() == _queryOtherAnchorPointsIndex[strokeIndex].size() +
                                             _queryStrongTurningPointsIndex[strokeIndex].size());
    for (int m : midPositionIndex)
        addPositionTerm(A, b, m, _midPosWeight, drawnPositions[m]);
}

template <class Matrix>
void trajectoryModification::midpointTangentConstraint(int strokeIndex, Matrix& A,
                                                       std::vector<std::vector<double>>& b,
                                                       const pointList& drawnSteps) const
{
    const int n = static_cast<int>(drawnSteps.size());
    // Per anchor, in this order: the anchor, its neighbours at half the
    // weight, the next ones out at a quarter.
    for (int a : _queryOtherAnchorPointsIndex[strokeIndex]) {
        midpointTangentConstraint(A, b, drawnSteps, _midTanWeight, indexList{a}, indexList{});
        if (a - 2 >= 0 && a + 2 < n)
            midpointTangentConstraint(A, b, drawnSteps, _midTanWeight * 0.5, indexList{a - 1, a + 1},
                                      indexList{});
        if (a - 3 >= 0 && a + 3 < n)
            midpointTangentConstraint(A, b, drawnSteps, _midTanWeight * 0.25, indexList{a - 2, a + 2},
                                      indexList{});
    }
}

template <class Matrix>
void trajectoryModification::midpointTangentConstraint(Matrix& A,
                                                       std::vector<std::vector<double>>& b,
                                                       const pointList& drawnSteps, double weight,
                                                       const indexList& tangentConstraintsIndex,
                                                       indexList queryTangentIndex) const
{
    if (queryTangentIndex.empty())
        queryTangentIndex = tangentConstraintsIndex;
    QM_ASSERT(queryTangentIndex.size() == tangentConstraintsIndex.size());
    for (size_t k = 0; k < tangentConstraintsIndex.size(); ++k)
        midpointTangentConstraint(A, b, drawnSteps, weight, tangentConstraintsIndex[k],
                                  queryTangentIndex[k]);
}

template <class Matrix>
void trajectoryModification::midpointTangentConstraint(Matrix& A,
                                                       std::vector<std::vector<double>>& b,
                                                       const pointList& drawnSteps, double weight,
                                                       int t, int q) const
{
    const int n = static_cast<int>(drawnSteps.size());
    if (t - 1 < 0 || t + 1 >= n || q < 0 || q + 1 >= n)
        return;
    const double w = weight;
    const double dx = drawnSteps[q + 1].first - drawnSteps[q].first;
    const double dy = drawnSteps[q + 1].second - drawnSteps[q].second;
    // The rows beside t carry the full second-difference term, row t half of it.
    for (int r : {t - 1, t + 1}) {
        entry(A, n, r, t - 1) += w;
        entry(A, n, r, t) -= 2 * w;
        entry(A, n, r, t + 1) += w;
        b[0][r] += w * dx;
        b[1][r] += w * dy;
    }
    entry(A, n, t, t - 1) -= w;
    entry(A, n, t, t) += 2 * w;
    entry(A, n, t, t + 1) -= w;
    b[0][t] -= w * dx;
    b[1][t] -= w * dy;
}

template <class Matrix>
void trajectoryModification::endpointTangentConstraint(int strokeIndex, Matrix& A,
                                                       std::vector<std::vector<double>>& b,
                                                       const pointList& drawnSteps) const
{
    const int ts = _targetEndPointsIndex[strokeIndex][0], te = _targetEndPointsIndex[strokeIndex][1];
    const int qs = _queryEndPointsIndex[strokeIndex][0], qe = _queryEndPointsIndex[strokeIndex][1];
    startTangentConstraint(A, b, ts, qs + 1, drawnSteps);
    endTangentConstraint(A, b, te, qe - 1, drawnSteps);
    for (int k = 0; k < 2; ++k) {
        midpointTangentConstraint(A, b, drawnSteps, _midTanWeight, ts + 1 + k, qs + 2 + k);
        midpointTangentConstraint(A, b, drawnSteps, _midTanWeight, te - 1 - k, qe - 2 - k);
    }
}

template <class Matrix>
void trajectoryModification::startTangentConstraint(Matrix& A,
                                                    std::vector<std::vector<double>>& b, int t,
                                                    int q, const pointList& drawnSteps) const
{
    const int n = static_cast<int>(drawnSteps.size());
    if (t < 0 || t + 1 >= n || q + 1 < 0 || q + 1 >= n)
        return;  // the term would reach outside the stroke
    const double w = _endTanWeight;
    const double dx = drawnSteps[q + 1].first, dy = drawnSteps[q + 1].second;
    entry(A, n, t, t) += w;
    entry(A, n, t, t + 1) -= w;
    entry(A, n, t + 1, t) -= w;
    entry(A, n, t + 1, t + 1) += w;
    b[0][t] -= w * dx;
    b[1][t] -= w * dy;
    b[0][t + 1] += w * dx;
    b[1][t + 1] += w * dy;
}

template <class Matrix>
void trajectoryModification::endTangentConstraint(Matrix& A,
                                                  std::vector<std::vector<double>>& b, int t, int q,
                                                  const pointList& drawnSteps) const
{
    const int n = static_cast<int>(drawnSteps.size());
    if (t - 1 < 0 || t >= n || q < 0 || q >= n)
        return;  // the term would reach outside the stroke
    const double w = _endTanWeight;
    const double dx = drawnSteps[q].first, dy = drawnSteps[q].second;
    entry(A, n, t, t) += w;
    entry(A, n, t, t - 1) -= w;
    entry(A, n, t - 1, t) -= w;
    entry(A, n, t - 1, t - 1) += w;
    b[0][t - 1] -= w * dx;
    b[1][t - 1] -= w * dy;
    b[0][t] += w * dx;
    b[1][t] += w * dy;
}

void trajectoryModification::correctSegments(int strokeIndex, stylusStroke* stroke, const double* x,
                                             const double* y, const pointList& synthesisedSteps,
                                             double integratedLength) const
{
    const int n = stroke->numSamples();
    pointList newPositions(n);
    for (int j = 0; j < n; ++j)
        newPositions[j] = {x[j], y[j]};
    if (n < _minNumSamples)
        return;
    const pointList newSteps = stepsOf(newPositions);
    std::vector<double> arcLength;
    calculateArcLength(newSteps, arcLength);
    // A trajectory that was integrated to no length gives no scale.
    const double ratio = arcLength.back() / integratedLength;
    if (!(integratedLength > 0) || !std::isfinite(ratio))
        return;
    correctStartEndSegments(strokeIndex, stroke, newSteps, synthesisedSteps, newPositions, ratio);
}

void trajectoryModification::correctStartEndSegments(int strokeIndex, stylusStroke* stroke,
                                                     const pointList& newSteps,
                                                     const pointList& synthesisedSteps,
                                                     pointList& newPositions,
                                                     double lengthRatio) const
{
    const int n = stroke->numSamples();
    const int ts = _targetEndPointsIndex[strokeIndex][0], te = _targetEndPointsIndex[strokeIndex][1];
    if (ts >= 2 && n >= 4)
        correctStartSegment(stroke, newSteps, synthesisedSteps, newPositions, ts,
                            _queryEndPointsIndex[strokeIndex][0], kOrientationWindow,
                            kOrientationOffset, lengthRatio);
    if (te < n && n >= 4)
        correctEndSegment(stroke, newSteps, synthesisedSteps, newPositions, te,
                          _queryEndPointsIndex[strokeIndex][1], kOrientationWindow,
                          kOrientationOffset, lengthRatio);
}

void trajectoryModification::correctStartSegment(stylusStroke* stroke, const pointList& newSteps,
                                                 const pointList& synthesisedSteps,
                                                 pointList& newPositions, int t, int q, int window,
                                                 int offset, double lengthRatio) const
{
    const int n = stroke->numSamples();
    if (t + offset >= n)
        return;
    const auto o1 = calculateAverageOrientation(synthesisedSteps, t + offset,
                                                std::min(t + offset + window, n - 1));
    const int m = std::max(q, t);
    if (!hasDirection(o1) || m + offset >= n)
        return;
    const auto o2 =
        calculateAverageOrientation(newSteps, m + offset, std::min(m + offset + window, n - 1));
    if (!hasDirection(o2))
        return;  // the solution stands still after the start: leave it as solved
    pointList projected;
    projectToCoordinateSystem(o1, newSteps, 0, t, projected);
    for (int j = t; j >= 1; --j) {
        const auto step = mapBack(o2, projected[j], lengthRatio);
        newPositions[j - 1] = {newPositions[j].first - step.first,
                               newPositions[j].second - step.second};
        setResultPosition(stroke, j - 1, newPositions[j - 1]);
    }
}

void trajectoryModification::correctEndSegment(stylusStroke* stroke, const pointList& newSteps,
                                               const pointList& synthesisedSteps,
                                               pointList& newPositions, int t, int q, int window,
                                               int offset, double lengthRatio) const
{
    const int n = stroke->numSamples();
    const int back = offset - 1;  // the window ends this many steps before the semantic end
    const auto o1 = calculateAverageOrientation(synthesisedSteps, std::max(t - back - window, 0),
                                                t - back);
    const int m = std::min(t, q);
    const auto o2 = calculateAverageOrientation(newSteps, std::max(m - back - window, 0), m - back);
    if (!hasDirection(o1) || !hasDirection(o2))
        return;  // a trajectory standing still before its end: leave it as solved
    pointList projected;
    projectToCoordinateSystem(o1, newSteps, t + 1, n - 1, projected);
    for (int k = 0; t + k + 1 < n; ++k) {
        const auto step = mapBack(o2, projected[k], lengthRatio);
        newPositions[t + k + 1] = {newPositions[t + k].first + step.first,
                                   newPositions[t + k].second + step.second};
        setResultPosition(stroke, t + k + 1, newPositions[t + k + 1]);
    }
}

std::pair<double, double> trajectoryModification::calculateAverageOrientation(const pointList& steps,
                                                                              int from, int to) const
{
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(steps.size()) - 1);
    double sx = 0.0, sy = 0.0;
    for (int j = from; j <= to; ++j) {
        const double x = kOrientationScale * steps[j].first;
        const double y = kOrientationScale * steps[j].second;
        if (std::sqrt(x * x + y * y) > kMinOrientationLength) {
            sx += x;
            sy += y;
        }
    }
    const double length = std::sqrt(sx * sx + sy * sy);
    if (!(length > kMinOrientationLength) || !std::isfinite(length))
        return {0.0, 0.0};
    return {sx / length, sy / length};
}

void trajectoryModification::projectToCoordinateSystem(std::pair<double, double> direction,
                                                       const pointList& points, int from, int to,
                                                       pointList& projected) const
{
    const double c = direction.first, s = direction.second;
    for (int j = from; j <= to; ++j) {
        const double x = points[j].first, y = points[j].second;
        projected.emplace_back(x * c + y * s, x * s - y * c);
    }
}

// ---------------------------------------------------------------------------
// The banded system

double& trajectoryModification::bandMatrix::operator()(int r, int c)
{
    QM_ASSERT(r >= 0 && r < _n && c >= 0 && c < _n && std::abs(r - c) <= kHalfWidth);
    return _entries[static_cast<size_t>(r) * kRowLength + (c - r + kHalfWidth)];
}

double trajectoryModification::bandMatrix::operator()(int r, int c) const
{
    if (r < 0 || r >= _n || c < 0 || c >= _n || std::abs(r - c) > kHalfWidth)
        return 0.0;
    return _entries[static_cast<size_t>(r) * kRowLength + (c - r + kHalfWidth)];
}

bool trajectoryModification::solveBanded(const bandMatrix& A,
                                         const std::vector<std::vector<double>>& b,
                                         std::vector<double>& x, std::vector<double>& y)
{
    const int n = A.size();
    constexpr int kl = bandMatrix::kHalfWidth, ku = bandMatrix::kHalfWidth;
    // Row swaps widen the upper band of U to kl + ku: row r keeps the
    // columns r - kl .. r + kl + ku.
    constexpr int width = 2 * kl + ku + 1;
    std::vector<double> lu(static_cast<size_t>(n) * width, 0.0);
    auto at = [&](int r, int c) -> double& { return lu[static_cast<size_t>(r) * width + (c - r + kl)]; };
    double normA = 0.0;  // largest row sum of |A|
    for (int r = 0; r < n; ++r) {
        double rowSum = 0.0;
        for (int c = std::max(0, r - kl); c <= std::min(n - 1, r + ku); ++c) {
            at(r, c) = A(r, c);
            rowSum += std::fabs(A(r, c));
        }
        normA = std::max(normA, rowSum);
    }
    if (!(normA > 0.0) || !std::isfinite(normA))
        return false;
    std::vector<double> bx = b[0], by = b[1];
    // A pivot this small against the matrix is a singular matrix's zero
    // pivot after rounding.
    const double tiny = n * std::numeric_limits<double>::epsilon() * normA;
    for (int k = 0; k < n; ++k) {
        const int last = std::min(n - 1, k + kl);
        const int lastColumn = std::min(n - 1, k + kl + ku);
        int p = k;
        for (int r = k + 1; r <= last; ++r)
            if (std::fabs(at(r, k)) > std::fabs(at(p, k)))
                p = r;
        if (!(std::fabs(at(p, k)) > tiny))
            return false;
        if (p != k) {
            for (int c = k; c <= lastColumn; ++c)
                std::swap(at(k, c), at(p, c));
            std::swap(bx[k], bx[p]);
            std::swap(by[k], by[p]);
        }
        const double pivot = at(k, k);
        for (int r = k + 1; r <= last; ++r) {
            const double l = at(r, k) / pivot;
            if (l == 0.0)
                continue;
            at(r, k) = 0.0;
            for (int c = k + 1; c <= lastColumn; ++c)
                at(r, c) -= l * at(k, c);
            bx[r] -= l * bx[k];
            by[r] -= l * by[k];
        }
    }
    x.assign(n, 0.0);
    y.assign(n, 0.0);
    for (int k = n - 1; k >= 0; --k) {
        double sx = bx[k], sy = by[k];
        for (int c = k + 1; c <= std::min(n - 1, k + kl + ku); ++c) {
            sx -= at(k, c) * x[c];
            sy -= at(k, c) * y[c];
        }
        x[k] = sx / at(k, k);
        y[k] = sy / at(k, k);
    }
    // The answer must satisfy the system to rounding accuracy; when it does
    // not, the elimination went unstable and the dense solver takes over. An
    // ill-conditioned system passes: partial pivoting keeps its residual
    // small even where its solution is inaccurate.
    for (const auto& [v, rhs] : {std::make_pair(&x, &b[0]), std::make_pair(&y, &b[1])}) {
        double normV = 0.0, normB = 0.0, residual = 0.0;
        for (int r = 0; r < n; ++r) {
            normV = std::max(normV, std::fabs((*v)[r]));
            normB = std::max(normB, std::fabs((*rhs)[r]));
        }
        for (int r = 0; r < n; ++r) {
            double s = -(*rhs)[r];
            for (int c = std::max(0, r - kl); c <= std::min(n - 1, r + ku); ++c)
                s += A(r, c) * (*v)[c];
            residual = std::max(residual, std::fabs(s));
        }
        if (!std::isfinite(normV) || !(residual <= kBandedResidual * (normA * normV + normB)))
            return false;
    }
    return true;
}

// The system is built whole only by callers that want to see it; the
// optimisation builds its band.
#define QM_SYSTEM_TERMS(Matrix)                                                                    \
    template void trajectoryModification::velocityMatchingConstraint(                              \
        Matrix&, std::vector<std::vector<double>>&, const pointList&) const;                      \
    template void trajectoryModification::endpointPositionConstraint(                              \
        int, Matrix&, std::vector<std::vector<double>>&, const pointList&) const;                 \
    template void trajectoryModification::midpointPositionConstraint(                              \
        int, Matrix&, std::vector<std::vector<double>>&, const pointList&) const;                 \
    template void trajectoryModification::midpointTangentConstraint(                               \
        int, Matrix&, std::vector<std::vector<double>>&, const pointList&) const;                 \
    template void trajectoryModification::midpointTangentConstraint(                               \
        Matrix&, std::vector<std::vector<double>>&, const pointList&, double, const indexList&,   \
        indexList) const;                                                                          \
    template void trajectoryModification::midpointTangentConstraint(                               \
        Matrix&, std::vector<std::vector<double>>&, const pointList&, double, int, int) const;    \
    template void trajectoryModification::endpointTangentConstraint(                               \
        int, Matrix&, std::vector<std::vector<double>>&, const pointList&) const;                 \
    template void trajectoryModification::startTangentConstraint(                                  \
        Matrix&, std::vector<std::vector<double>>&, int, int, const pointList&) const;            \
    template void trajectoryModification::endTangentConstraint(                                    \
        Matrix&, std::vector<std::vector<double>>&, int, int, const pointList&) const;
QM_SYSTEM_TERMS(std::vector<double>)
QM_SYSTEM_TERMS(trajectoryModification::bandMatrix)
#undef QM_SYSTEM_TERMS
