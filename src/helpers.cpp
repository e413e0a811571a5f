/*
 * Implements the engine's numeric helpers: pose and direction differences between samples,
 * conversions between angles and unit vectors, attribute role lists, and the feature rows that
 * describe each sample for the example search. forEachRowEntry fixes the order of a row's entries
 * by attribute and window. determineSearchDimension, determineScalingFactorForPoseTrajectoryVector
 * and constructFilteredFeatureVector use that order, and constructConsecutiveFeatureVector repeats
 * it in its own loops, so factor e always scales entry e. determineCentersWeightsOfTriangleFilter
 * builds the window centres and weights that windowBounds, applyTriangleFilterToAttributes and
 * determineNumberValidSamples then read. Each call reads the global role lists and the past and
 * future window counts, so these must not change between building the factors and building the
 * rows.
 */
#include "helpers.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "globals.h"
#include "qm_assert.h"
#include "stylusStroke.h"
#include "stylusStrokeLibrary.h"
#include "stylusStrokeSample.h"

// The single shared instance that callers reach the helpers through; the class keeps no other
// state.
synthesisHelper synthesisHelper::_instance;

namespace {
constexpr double kPi = 3.14159265358979323846;

// 0 when the deviation is too small to standardise by.
int numPast()
{
    // Number of past windows in a feature row, window 0 included, read from the integer parameter
    // table on every call.
    return intParaValues[ipara::pastNumSample];
}

int numFuture()
{
    // Number of future windows in a feature row, read on every call like numPast.
    return intParaValues[ipara::futureNumSample];
}

// Offsets of one triangle window relative to its sample. Window w counts
// past windows m = w for w < P, then future windows j = w - P + 1.
struct triangleWindow {
    // Offsets from the sample being described. Past offsets are negative. start and end are where
    // the weight falls to 0, and peak is where it is 1.
    int start, peak, end;
};

triangleWindow windowBounds(int w, const std::vector<int>& c)
{
    // centers holds P past centres going back (c[0] > c[1] > ...), then the first future centre
    // c[P], then F more centres going forward, so it has P + 1 + F entries.
    const int P = numPast();
    QM_ASSERT(static_cast<int>(c.size()) == P + 1 + numFuture());
    if (w == 0)
        return {c[0], 0, c[P]};
    if (w < P)
        return w == 1 ? triangleWindow{c[1], c[0], 0} : triangleWindow{c[w], c[w - 1], c[w - 2]};
    const int j = w - P + 1;
    // Future window j peaks at centre P + j - 1. The first one starts at the sample itself.
    if (j == 1)
        return {0, c[P], c[P + 1]};
    return {c[P + j - 2], c[P + j - 1], c[P + j]};
}

// Calls f(attribute, window, decay index) for every weighted entry of a
// feature row, in row order: past windows (known, unknown from m = 1 on,
// both), then future windows (known, both).
template <typename F>
void forEachRowEntry(F f)
{
    // Past window m produces known entries, unknown entries from m = 1 on, and both entries.
    // Future windows produce no unknown entries. With P = 3, F = 2, 2 known, 1 unknown and 1 both
    // attribute, the row has 3·(2+1) + 2·1 + 2·(2+1) = 17 entries.
    const int P = numPast(), F_ = numFuture();
    for (int m = 0; m < P; ++m) {
        for (int a : gKnownList)
            f(a, m, m);
        if (m >= 1)
            for (int a : gUnknownList)
                f(a, m, m);
        for (int a : gBothList)
            f(a, m, m);
    }
    for (int j = 1; j <= F_; ++j) {
        for (int a : gKnownList)
            f(a, P + j - 1, j);
        for (int a : gBothList)
            f(a, P + j - 1, j);
    }
}
}  // namespace

double synthesisHelper::pressureDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const
{
    // Reads the input arrays, not the result arrays, of both samples.
    return std::fabs(a->_input[attr::Pressure] - b->_input[attr::Pressure]);
}

double synthesisHelper::tiltDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const
{
    return synthesisHelper::length(a->_input[attr::XTilt] - b->_input[attr::XTilt],
                  a->_input[attr::YTilt] - b->_input[attr::YTilt]);
}

double synthesisHelper::rotationDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const
{
    return synthesisHelper::length(a->_input[attr::XRotation] - b->_input[attr::XRotation],
                  a->_input[attr::YRotation] - b->_input[attr::YRotation]);
}

void synthesisHelper::rotationAngle2Vector(double degrees, double& c, double& s) const
{
    // Degrees to radians before cos and sin. For example, 90 degrees gives (0, 1) up to rounding.
    const double r = degrees / 180.0 * kPi;
    c = std::cos(r);
    s = std::sin(r);
}

double synthesisHelper::rotationVector2Angle(double c, double s) const
{
    // Rounding can push a unit vector's components just past +-1.
    const double a = std::acos(std::clamp(c, -1.0, 1.0));
    const double b = std::asin(std::clamp(s, -1.0, 1.0));
    // acos gives [0, 180] degrees and asin gives [-90, 90], and together they pick the quadrant.
    // For (0.866, -0.5): a = 30° and b = -30°, so the result is 360 - 30 = 330. For (-0.866,
    // -0.5): a = 150°, so the result is 360 - 150 = 210. Any s >= 0 returns a directly.
    if (b < 0 && a < kPi / 2)
        return (2 * kPi + b) * 180.0 / kPi;
    if (b < 0)
        return (2 * kPi - a) * 180.0 / kPi;
    return a * 180.0 / kPi;
}

void synthesisHelper::normalizeVector(double& x, double& y) const
{
    const double length = std::sqrt(x * x + y * y);
    // Vectors of length 1e-5 or less are left as they are rather than divided by almost zero.
    if (length > 1e-5) {
        x /= length;
        y /= length;
    }
}

double synthesisHelper::samplePoseDiff(const stylusStrokeSample* a, const stylusStrokeSample* b,
                                       double meanPressure, double stdPressure, double meanTilt,
                                       double stdTilt, double meanRotation, double stdRotation) const
{
    double va[5], vb[5];
    poseValues(a, va);
    poseValues(b, vb);
    // The statistics go into the layout poseDiff reads: {mean, deviation} pairs for pressure, tilt
    // and rotation.
    const double statistics[6] = {meanPressure, stdPressure, meanTilt, stdTilt, meanRotation, stdRotation};
    return poseDiff(va, vb, statistics);
}

void synthesisHelper::poseValues(const stylusStrokeSample* s, double* values)
{
    for (int a : {attr::Pressure, attr::XTilt, attr::YTilt, attr::XRotation, attr::YRotation})
        *values++ = s->_input[a];
}

void synthesisHelper::determineRelatedAttributeIndices(int synthesisType,
                                                       std::vector<int>& unknownList,
                                                       std::vector<int>& knownList,
                                                       std::vector<int>& bothList,
                                                       std::vector<int>& synList) const
{
    // Only the roles Known, Unknown, Both and Synthesized are listed. An attribute with any other
    // role goes into no list.
    QM_ASSERT(synthesisType >= 0 && synthesisType < kNumSynthesisTypes);
    unknownList.clear();
    knownList.clear();
    bothList.clear();
    synList.clear();
    for (int a = 0; a < kNumAttributes; ++a) {
        switch (typeOfSynthesis[synthesisType][a]) {
        case role::Known: knownList.push_back(a); break;
        case role::Unknown: unknownList.push_back(a); break;
        case role::Both: bothList.push_back(a); break;
        case role::Synthesized: synList.push_back(a); break;
        default: break;
        }
    }
    // The lists are printed every time they are determined.
    printAttributeRoles(std::cout, unknownList, knownList, bothList, synList);
}

void synthesisHelper::printAttributeRoles(std::ostream& out, const std::vector<int>& unknownList,
                                          const std::vector<int>& knownList,
                                          const std::vector<int>& bothList,
                                          const std::vector<int>& synList) const
{
    auto names = [&out](const std::vector<int>& list) {
        for (int a : list)
            out << attributeNames[a] << ' ';
    };
    if (!knownList.empty()) {
        out << "\nKnown Attributes : ";
        names(knownList);
    }
    if (!unknownList.empty()) {
        out << "\nUnknown Attributes : ";
        names(unknownList);
    }
    if (!bothList.empty()) {
        out << "\nBoth Known and Unknown Attributes : ";
        names(bothList);
    }
    // This newline is written even when all three lists above are empty, so the synthesized
    // section always starts on a blank line.
    out << '\n';
    if (!synList.empty()) {
        out << "\nTo be synthesized Attributes : ";
        names(synList);
    }
    out << '\n';
}

int synthesisHelper::determineSearchDimension(int numKnown, int numUnknown, int numBoth) const
{
    const int P = intParaValues[ipara::pastNumSample];
    const int F = intParaValues[ipara::futureNumSample];
    // Collecting terms gives (P + F)·known + (P + F)·both + (P - 1)·unknown. This matches the
    // entries forEachRowEntry visits, and the assertions in
    // determineScalingFactorForPoseTrajectoryVector check it.
    return (F + 1) * numKnown + (P + F) * numBoth + (P - 1) * (numUnknown + numKnown);
}

double synthesisHelper::determineValidSampleWeight() const
{
    return doubleParaValues[dpara::endMatchImportance];
}

void synthesisHelper::determineTimeDecayWeight(double* past, double* future) const
{
    const int P = numPast(), F = numFuture();
    const double base = doubleParaValues[dpara::timeDecayBase];
    double sum = 0.0;
    for (int d = 0; d < P; ++d) {
        // Past window d gets sqrt(base^(P - d)) and future window d gets sqrt(base^(P - d)) for d
        // = 1..F.
        past[d] = std::sqrt(std::pow(base, P - d));
        sum += past[d];
    }
    for (int d = 1; d <= F; ++d) {
        future[d - 1] = std::sqrt(std::pow(base, P - d));
        sum += future[d - 1];
    }
    // Rescales the weights so they sum to P + F, which makes them average 1. For P = 2, F = 1 and
    // base = 0.25, the raw weights 0.25, 0.5, 0.5 sum to 1.25. The scale is 3 / 1.25 = 2.4, giving
    // past weights 0.6 and 1.2 and a future weight of 1.2.
    const double scale = (P + F) / sum;
    for (int d = 0; d < P; ++d)
        past[d] *= scale;
    for (int d = 0; d < F; ++d)
        future[d] *= scale;
}

void synthesisHelper::determineScalingFactorForPoseTrajectoryVector(
    int searchDim, double* factors, const stylusStrokeLibrary* strokes) const
{
    std::vector<double> past(numPast()), future(numFuture());
    determineTimeDecayWeight(past.data(), future.data());
    std::vector<double> attributeStd, userWeight;
    forEachRowEntry([&](int a, int window, int d) {
        // The 1e-5 keeps an attribute that is constant across the library from dividing by zero.
        attributeStd.push_back(strokes->_std[a] + 1e-5);
        // Window indices below P are past windows and use decay index m. Future windows use j,
        // stored at future[j - 1].
        userWeight.push_back(userAttributeWeights[a] * (window < numPast() ? past[d] : future[d - 1]));
    });
    QM_ASSERT(attributeStd.size() == static_cast<size_t>(searchDim));
    QM_ASSERT(userWeight.size() == static_cast<size_t>(searchDim));
    for (int e = 0; e < searchDim; ++e)
        factors[e] = userWeight[e] / attributeStd[e];
}

void synthesisHelper::determineCentersWeightsOfTriangleFilter(
    double dt, std::vector<int>& centers, std::vector<std::vector<double>>& weights,
    double pastWindow, double futureWindow) const
{
    QM_ASSERT(dt > 0 && std::isfinite(dt));
    const int P = numPast(), F = numFuture();
    const double alpha = doubleParaValues[dpara::alphaForTriangle];
    const bool single = intParaValues[ipara::filterType] == 0;
    double pastUnits, futureUnits;
    // An alpha near 1 spaces the windows evenly. Otherwise the unit counts are geometric sums:
    // alpha + ... + alpha^(P-1) for the past and alpha + ... + alpha^F for the future. The window
    // length divided by the unit count gives the length of one unit.
    if (std::fabs(alpha - 1.0) < 1e-5) {
        pastUnits = P;
        futureUnits = F + 1;
    } else {
        pastUnits = (std::pow(alpha, P - 1) - 1) * alpha / (alpha - 1);
        futureUnits = (std::pow(alpha, F) - 1) * alpha / (alpha - 1);
    }
    const double pastUnit = pastWindow / pastUnits;
    const double futureUnit = futureWindow / futureUnits;

    centers.clear();
    weights.clear();
    int c = 0;
    for (int i = 0; i < P; ++i) {
        // With filterType 0, the past centres are simply -1, -2, ..., -P. Otherwise each step back
        // is alpha^i units converted to samples and rounded up, so every step is at least one
        // sample when alpha and the window are positive.
        c -= single ? 1 : static_cast<int>(std::ceil(std::pow(alpha, i) * pastUnit / dt));
        centers.push_back(c);
    }
    // The first future centre is one future unit ahead in both modes. Later centres step by 1 or
    // by alpha^j units.
    c = static_cast<int>(std::ceil(futureUnit / dt));
    centers.push_back(c);
    for (int j = 1; j <= F; ++j) {
        c += single ? 1 : static_cast<int>(std::ceil(std::pow(alpha, j) * futureUnit / dt));
        centers.push_back(c);
    }

    for (int w = 0; w < P + F; ++w) {
        const triangleWindow t = windowBounds(w, centers);
        const double toPast = t.peak - t.start, toFuture = t.end - t.peak;
        std::vector<double> list;
        double sum = 0.0;
        // The weights are listed from end down to start, so entry k weighs offset end - k. For
        // start -2, peak 0, end 2, the raw values are 0, 0.5, 1, 0.5, 0. They sum to 2 and
        // normalise to 0, 0.25, 0.5, 0.25, 0.
        for (int o = t.end; o >= t.start; --o) {
            const double h = o < t.peak ? toPast : toFuture;
            const double v = o == t.peak ? 1.0 : (h - std::abs(o - t.peak)) / h;
            list.push_back(v);
            sum += v;
        }
        for (double& v : list)
            v /= sum;
        weights.push_back(std::move(list));
    }
}

double synthesisHelper::applyTriangleFilterToAttributes(int start, int end,
                                                        const std::vector<double>& weights,
                                                        int sampleIndex, int attribute,
                                                        const stylusStroke* stroke) const
{
    QM_ASSERT(static_cast<long>(end) - start == static_cast<long>(weights.size()) - 1);
    if (start > end)
        return 0.0;
    const int n = stroke->numSamples();
    // Clips the offsets so that sampleIndex + o stays within 0..n-1. Offsets before the stroke's
    // start or after its end are dropped.
    const int first = std::max(start, -sampleIndex);
    const int last = std::min(end, n - 1 - sampleIndex);
    double W = 0.0, S = 0.0;
    for (int o = first; o <= last; ++o) {
        const double w = weights[end - o];
        W += w;
        S += w * stroke->_strokeSamples[sampleIndex + o]->_result[attribute];
    }
    // Divides by the weight actually used, so a clipped window still averages. For the window
    // above at sampleIndex 0, only offsets 0..2 remain, with weights 0.5, 0.25, 0. W is 0.75, so
    // sample 0 counts twice as much as sample 1. When W is at most 1e-5, the raw weighted sum is
    // returned instead.
    return W > 1e-5 ? S / W : S;
}

void synthesisHelper::constructFilteredFeatureVector(int i,
                                                     const std::vector<std::vector<double>>& weights,
                                                     const std::vector<int>& centers,
                                                     const stylusStroke* stroke, double* out) const
{
    QM_ASSERT(static_cast<int>(weights.size()) == numPast() + numFuture());
    int e = 0;
    forEachRowEntry([&](int a, int window, int) {
        // A known Stage is a label of the sample itself, not averaged.
        if (a == attr::Stage &&
            std::find(gKnownList.begin(), gKnownList.end(), a) != gKnownList.end()) {
            // Stage is only written raw when it is in gKnownList. Otherwise it is filtered like
            // any other attribute.
            out[e++] = stroke->sample(i)->_result[attr::Stage];
            return;
        }
        const triangleWindow t = windowBounds(window, centers);
        out[e++] = applyTriangleFilterToAttributes(t.start, t.end, weights[window], i, a, stroke);
    });
}

void synthesisHelper::constructConsecutiveFeatureVector(int strokeIndex, int i,
                                                        const stylusStrokeLibrary* strokes,
                                                        double* out, int numPastWindows,
                                                        int numFutureWindows) const
{
    const stylusStroke* stroke = strokes->stroke(strokeIndex);
    int e = 0;
    for (int m = 0; m < numPastWindows; ++m) {
        // Samples i - m for m < numPastWindows and i + j for j <= numFutureWindows are read, so
        // they must lie in the stroke.
        const attributeArray& v = stroke->sample(i - m)->_result;
        for (int a : gKnownList)
            out[e++] = v[a];
        if (m >= 1)
            for (int a : gUnknownList)
                out[e++] = v[a];
        for (int a : gBothList)
            out[e++] = v[a];
    }
    for (int j = 1; j <= numFutureWindows; ++j) {
        const attributeArray& v = stroke->sample(i + j)->_result;
        for (int a : gKnownList)
            out[e++] = v[a];
        for (int a : gBothList)
            out[e++] = v[a];
    }
}

void synthesisHelper::determineNumberValidSamples(int i, const std::vector<int>& centers,
                                                  const stylusStroke* stroke, int& past,
                                                  int& future) const
{
    const int P = numPast(), F = numFuture(), n = stroke->numSamples();
    past = 0;
    future = 0;
    for (int m = 1; m < P; ++m) {
        const triangleWindow t = windowBounds(m, centers);
        // A past window counts when it reaches into the stroke near either edge, one step inside
        // end or one step inside start. Window 0 is never counted.
        if (inRange(i + t.end - 1, n) || inRange(i + t.start + 1, n))
            ++past;
    }
    for (int j = 1; j <= F; ++j) {
        const triangleWindow t = windowBounds(P + j - 1, centers);
        if (inRange(i + t.start + 1, n) || inRange(i + t.end - 1, n))
            ++future;
    }
}

double synthesisHelper::sampleOrientationDiff(double x1, double y1, double x2, double y2)
{
    const double l1 = std::sqrt(x1 * x1 + y1 * y1);
    if (l1 > 1e-10) {
        x1 /= l1;
        y1 /= l1;
    }
    const double l2 = std::sqrt(x2 * x2 + y2 * y2);
    if (l2 > 1e-10) {
        x2 /= l2;
        y2 /= l2;
    }
    // With both vectors normalised, the dot product runs from -1 to 1, so the result runs from 1
    // to 0. Perpendicular directions give 0.5. A zero vector stays zero, so it also gives 0.5
    // against any direction.
    return (1 - (x1 * x2 + y1 * y2)) / 2;
}

double synthesisHelper::sampleOrientationDiff(const stylusStrokeSample* a, const stylusStrokeSample* b)
{
    // Compares the input velocities of the two samples.
    return sampleOrientationDiff(a->_input[attr::XVelocity], a->_input[attr::YVelocity],
                                 b->_input[attr::XVelocity], b->_input[attr::YVelocity]);
}
