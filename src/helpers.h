// synthesisHelper: the engine's stateless utility class, reached through its
// single static instance synthesisHelper::_instance.
#pragma once

#include <cmath>
#include <iosfwd>
#include <utility>
#include <vector>

class stylusStroke;
class stylusStrokeLibrary;
class stylusStrokeSample;

class synthesisHelper {
public:
    static synthesisHelper _instance;

    // |Pressure(a) - Pressure(b)| of the input values.
    double pressureDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const;
    // Length of the (XTilt, YTilt) difference of the input values.
    double tiltDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const;
    // Length of the (XRotation, YRotation) difference of the input values.
    double rotationDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const;

    // (cos, sin) of an angle in degrees.
    void rotationAngle2Vector(double degrees, double& c, double& s) const;
    // Angle in degrees in [0, 360) of a (cos, sin) pair.
    double rotationVector2Angle(double c, double s) const;
    // Scales (x, y) to unit length when it is longer than 1e-5.
    void normalizeVector(double& x, double& y) const;

    // Normalised hand-pose difference of two samples (input values), each of
    // the pressure, tilt and rotation differences standardised by the given
    // mean and deviation (a term counts 0 when its deviation is below 1e-5).
    double samplePoseDiff(const stylusStrokeSample* a, const stylusStrokeSample* b,
                          double meanPressure, double stdPressure, double meanTilt, double stdTilt,
                          double meanRotation, double stdRotation) const;
    // The same from each sample's pose values {Pressure, XTilt, YTilt,
    // XRotation, YRotation} and the statistics {mean, deviation} of
    // pressure, tilt and rotation differences, for callers that keep them
    // at hand (the path search evaluates it for most pairs of candidates).
    static double poseDiff(const double* a, const double* b, const double* statistics)
    {
        auto standardised = [](double value, double mean, double deviation) {
            return deviation < 1e-5 ? 0.0 : (value - mean) / deviation;
        };
        const double p = standardised(std::fabs(a[0] - b[0]), statistics[0], statistics[1]);
        const double t = standardised(length(a[1] - b[1], a[2] - b[2]), statistics[2], statistics[3]);
        const double r = standardised(length(a[3] - b[3], a[4] - b[4]), statistics[4], statistics[5]);
        return std::sqrt(p * p + t * t + r * r);
    }
    // Length of a difference of tilts or of unit rotation vectors: small
    // values, so the plain formula is exact enough and much cheaper than
    // std::hypot.
    static double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }
    // The five pose values of a sample's input, in the order poseDiff reads.
    static void poseValues(const stylusStrokeSample* s, double* values);

    // Fills the four role lists from row synthesisType (0 or 1) of
    // typeOfSynthesis, in ascending attribute order, and prints them on
    // standard output (printAttributeRoles).
    void determineRelatedAttributeIndices(int synthesisType, std::vector<int>& unknownList,
                                          std::vector<int>& knownList, std::vector<int>& bothList,
                                          std::vector<int>& synList) const;
    // Writes the role lists as the engine prints them at start-up.
    void printAttributeRoles(std::ostream& out, const std::vector<int>& unknownList,
                             const std::vector<int>& knownList, const std::vector<int>& bothList,
                             const std::vector<int>& synList) const;
    // Length of the weighted part of a feature vector.
    int determineSearchDimension(int numKnown, int numUnknown, int numBoth) const;
    // Weight of the two valid-window count columns (endMatchImportance).
    double determineValidSampleWeight() const;

    // Feature rows. A row describes a sample through pastNumSample windows
    // reaching back (window 0 is the sample's own) and futureNumSample
    // windows reaching forward; see stylusEnhancement.

    // Time-decay weight of every past (pastNumSample entries) and future
    // (futureNumSample entries) window, averaging 1 over all of them.
    void determineTimeDecayWeight(double* past, double* future) const;
    // Per-entry factor of the weighted part of a row: attribute weight x
    // decay / (deviation of the attribute in `strokes` + 1e-5).
    void determineScalingFactorForPoseTrajectoryVector(int searchDim, double* factors,
                                                       const stylusStrokeLibrary* strokes) const;
    // Triangle windows for a time step of dt seconds: the window boundary
    // offsets and one normalised weight list per window (past windows
    // first, then future ones; entry k of a list weighs offset end - k).
    void determineCentersWeightsOfTriangleFilter(double dt, std::vector<int>& centers,
                                                 std::vector<std::vector<double>>& weights,
                                                 double pastWindow, double futureWindow) const;
    // Weighted average of the result value of `attribute` over the offsets
    // start..end around sampleIndex that lie in the stroke.
    double applyTriangleFilterToAttributes(int start, int end, const std::vector<double>& weights,
                                           int sampleIndex, int attribute,
                                           const stylusStroke* stroke) const;
    // The unscaled weighted entries of the triangle-window row of sample i.
    void constructFilteredFeatureVector(int i, const std::vector<std::vector<double>>& weights,
                                        const std::vector<int>& centers, const stylusStroke* stroke,
                                        double* out) const;
    // The unscaled weighted entries of the row of sample i made of single
    // samples i - m (past) and i + j (future).
    void constructConsecutiveFeatureVector(int strokeIndex, int i,
                                           const stylusStrokeLibrary* strokes, double* out,
                                           int numPast, int numFuture) const;
    // How many past (1..pastNumSample-1) and future windows of sample i
    // reach into the stroke.
    void determineNumberValidSamples(int i, const std::vector<int>& centers,
                                     const stylusStroke* stroke, int& past, int& future) const;

    // Difference of two directions: 0 for equal, 1 for opposite. Vectors
    // longer than 1e-10 are normalised first.
    double sampleOrientationDiff(double x1, double y1, double x2, double y2);
    // The same for the input velocities of two samples.
    double sampleOrientationDiff(const stylusStrokeSample* a, const stylusStrokeSample* b);
    bool inRange(int i, int n) const { return i >= 0 && i < n; }

    // Library transformations (libraryTransforms.cpp), tools for preparing
    // example libraries. The attribute transformations apply to every sample
    // of every stroke: the new value is computed from the result value (unless
    // said otherwise) and written into both arrays; "the stroke's mean" is
    // its _mean from the last statistics pass.

    // value - the stroke's mean of that attribute (0 .. 22; others are refused).
    void makeVerticalTilt(stylusStrokeLibrary* library, int attribute) const;
    // XTilt := -XTilt, YTilt := -0.3 x YTilt.
    void invertTilt(stylusStrokeLibrary* library) const;
    // Rotation + offset degrees, less 360 when the sum exceeds 360.
    void shiftRotation(stylusStrokeLibrary* library, double offset) const;
    // Pressure and tilts spread about the stroke's mean by factor; pressure
    // kept within [0, 1].
    void increaseHandPoseContrast(stylusStrokeLibrary* library, double factor) const;
    // Pressure + offset, kept within [0.05, 1].
    void tuneDownPressure(stylusStrokeLibrary* library, double offset) const;
    // Input position moved by (-0.2, +0.3); the argument is not used.
    void moveToCenter(stylusStrokeLibrary* library, double unused) const;
    // Position scaled by factor about the stroke's mean position, from the
    // input (fromInput) or the result values.
    void scaleTrajectory(stylusStrokeLibrary* library, double factor, bool fromInput) const;

    // Removes and destroys every stroke with an input position outside
    // [xmin, xmax] x [ymin, ymax] (the bounds are inside).
    void removeStrokeOutsideRange(stylusStrokeLibrary* library, double xmin, double xmax,
                                  double ymin, double ymax) const;
    // Removes and destroys the listed strokes (any order, each once), listing
    // them on standard output. Every index must name a stroke.
    void deleteStrokeFromLibrary(stylusStrokeLibrary* strokeLibrary, std::vector<int> indices) const;
    // Removes samples first .. last (last < 0: to the end; clamped to the
    // stroke) of a stroke; an index that names no stroke is reported on
    // standard error.
    void deleteSamplesFromStroke(stylusStrokeLibrary* library, int strokeIndex, int first,
                                 int last) const;
    // Replaces strokes a and b by one stroke of a's samples followed by b's,
    // at position a of the remaining strokes (the end when that is past it).
    // Two different strokes are needed; anything else is reported on standard
    // error and changes nothing.
    void mergeStroke(stylusStrokeLibrary* library, int a, int b) const;

    // (stroke, sample) of the library sample nearest to (x, y) by input
    // position; the first of equally near ones; (-1, -1) without samples.
    std::pair<int, int> findNearestStroke(const stylusStrokeLibrary* library, double x,
                                          double y) const;
    // With the reference points (xs[k], ys[k]) taken in turn from k = 0: every
    // stroke that has a sample below point k (larger y) or left of it (Right)
    // / right of it (Left) appends its index - 1 to `strokes` and moves on to
    // the next point; at the end the last stroke's index is appended. When
    // the points run out the remaining strokes are not examined (reported on
    // standard error).
    void findLastStrokeAboveAndRight(const stylusStrokeLibrary* library,
                                     const std::vector<double>& xs, const std::vector<double>& ys,
                                     std::vector<int>& strokes) const;
    void findLastStrokeAboveAndLeft(const stylusStrokeLibrary* library,
                                    const std::vector<double>& xs, const std::vector<double>& ys,
                                    std::vector<int>& strokes) const;

    // Pearson correlation of two lists of equal length; 1e8 when either list
    // is constant (or empty).
    double PearsonCorrelation(const std::vector<double>& x, const std::vector<double>& y) const;
    // Population standard deviation; 0 for an empty list.
    double calculateSTD(const std::vector<double>& values) const;
};

// A weighted squared Euclidean distance.
class distanceFunction {
public:
    // Sum over i < n of (a[i] - b[i])^2 x w[i] (w[i] = 1 when w is null); no
    // square root; 0 when n < 1.
    double weightedL2Distance(const double* a, const double* b, const double* w, int n) const;
};
