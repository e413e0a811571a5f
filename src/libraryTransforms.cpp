// Library transformations of synthesisHelper, tools for preparing example
// libraries: pose and position changes of every sample, removing and merging
// strokes, locating strokes relative to points, and two statistics of number
// lists; and the weighted distance of distanceFunction.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>

#include "helpers.h"
#include "qm_assert.h"
#include "stylusStrokeLibrary.h"

namespace {

// Calls change(stroke, sample) for every sample of every stroke.
template <typename Change>
void forEachSample(stylusStrokeLibrary* library, Change change)
{
    // Every transform below reaches the library only through this walk, which visits strokes in
    // library order and each stroke's samples in order, so this assertion is their only check of
    // the library pointer.
    QM_ASSERT(library != nullptr);
    for (stylusStroke* st : library->_strokes)
        for (stylusStrokeSample* s : st->_strokeSamples)
            change(*st, *s);
}

// Attribute := newValue(its result value), into both arrays.
template <typename NewValue>
void transform(stylusStrokeSample& s, int attribute, NewValue newValue)
{
    // The new value is computed from the result array but written into both arrays by setBoth, so
    // a sample whose input differed from its result loses its old input value.
    s.setBoth(attribute, newValue(s._result[attribute]));
}

// The walk of findLastStrokeAbove...: `aside(x, px)` tells whether a sample
// at x lies on the side of reference x px that ends a run.
template <typename Aside>
void findRunEnds(const char* name, const stylusStrokeLibrary* library,
                 const std::vector<double>& xs, const std::vector<double>& ys,
                 std::vector<int>& strokes, Aside aside)
{
    QM_ASSERT(library != nullptr);
    // Extra entries in the longer of the two lists are ignored.
    const size_t points = std::min(xs.size(), ys.size());
    // k is the reference point whose run is being looked for; it moves on once for each run end
    // found.
    size_t k = 0;
    for (int index = 0; index < library->numStrokes(); ++index) {
        // Once every reference point has ended a run, the remaining strokes are skipped, but the
        // last stroke index is still appended below.
        if (k == points) {
            std::cerr << name << ": the " << points << " reference points are used up; strokes "
                      << index << " on are not examined\n";
            break;
        }
        for (const stylusStrokeSample* s : library->stroke(index)->_strokeSamples) {
            // A stroke ends the current run at its first sample past the reference y or on the
            // aside side of its x; the stroke before it is recorded, so a hit at stroke 0 records
            // -1. For example, with one point and a hit at stroke 4, the list gets 3, then the
            // message at stroke 5, then numStrokes - 1.
            if (s->_input[attr::YCoord] > ys[k] || aside(s->_input[attr::XCoord], xs[k])) {
                strokes.push_back(index - 1);
                ++k;
                break;
            }
        }
    }
    // This is appended even for an empty library, giving -1; the caller's list is appended to,
    // never cleared.
    strokes.push_back(library->numStrokes() - 1);
}

double mean(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    // There is no empty check here: both callers handle an empty list before calling.
    return sum / values.size();
}

}  // namespace

void synthesisHelper::makeVerticalTilt(stylusStrokeLibrary* library, int attribute) const
{
    // The range check keeps the index inside the sample arrays and the stroke's _mean.
    if (attribute < 0 || attribute >= kNumAttributes) {
        std::cerr << "makeVerticalTilt: no attribute " << attribute << "; nothing changed\n";
        return;
    }
    forEachSample(library, [attribute](const stylusStroke& st, stylusStrokeSample& s) {
        // Centres the attribute on the stroke's _mean entry: with a mean of 10, a value of 14
        // becomes 4.
        transform(s, attribute, [&](double v) { return v - st._mean[attribute]; });
    });
}

void synthesisHelper::invertTilt(stylusStrokeLibrary* library) const
{
    forEachSample(library, [](const stylusStroke&, stylusStrokeSample& s) {
        transform(s, attr::XTilt, [](double v) { return -v; });
        // YTilt is flipped and shrunk: 20 becomes -6, while XTilt 20 becomes -20.
        transform(s, attr::YTilt, [](double v) { return -0.3 * v; });
    });
}

void synthesisHelper::shiftRotation(stylusStrokeLibrary* library, double offset) const
{
    forEachSample(library, [offset](const stylusStroke&, stylusStrokeSample& s) {
        transform(s, attr::Rotation, [offset](double v) {
            const double r = v + offset;
            // Only values above 360 wrap, and only once: 350 + 30 gives 20, 360 stays 360, and a
            // negative sum is returned as it is.
            return r > 360 ? r - 360 : r;
        });
    });
}

void synthesisHelper::increaseHandPoseContrast(stylusStrokeLibrary* library, double factor) const
{
    forEachSample(library, [factor](const stylusStroke& st, stylusStrokeSample& s) {
        for (int a : {attr::Pressure, attr::XTilt, attr::YTilt}) {
            transform(s, a, [&](double v) {
                // Spreads the value away from the stroke mean by factor; only pressure is then
                // clamped to [0, 1]. For example, mean 0.5, value 0.8 and factor 2 give 1.1,
                // clamped to 1.0, while tilts stay unclamped.
                const double spread = (v - st._mean[a]) * factor + st._mean[a];
                return a == attr::Pressure ? std::clamp(spread, 0.0, 1.0) : spread;
            });
        }
    });
}

void synthesisHelper::tuneDownPressure(stylusStrokeLibrary* library, double offset) const
{
    forEachSample(library, [offset](const stylusStroke&, stylusStrokeSample& s) {
        // The result is kept within [0.05, 1], so 0.1 with an offset of -0.2 becomes 0.05.
        transform(s, attr::Pressure,
                  [offset](double v) { return std::clamp(v + offset, 0.05, 1.0); });
    });
}

void synthesisHelper::moveToCenter(stylusStrokeLibrary* library, double /*unused*/) const
{
    forEachSample(library, [](const stylusStroke&, stylusStrokeSample& s) {
        // The shift is fixed (x - 0.2, y + 0.3), is taken from the input values and ignores the
        // second parameter; the result array takes the shifted input too.
        s.setBoth(attr::XCoord, s._input[attr::XCoord] - 0.2);
        s.setBoth(attr::YCoord, s._input[attr::YCoord] + 0.3);
    });
}

void synthesisHelper::scaleTrajectory(stylusStrokeLibrary* library, double factor,
                                      bool fromInput) const
{
    forEachSample(library, [=](const stylusStroke& st, stylusStrokeSample& s) {
        // Scales about the stroke mean: with mean x 1, factor 0.5 moves x 3 to 2.
        const attributeArray& from = fromInput ? s._input : s._result;
        for (int a : {attr::XCoord, attr::YCoord})
            s.setBoth(a, (from[a] - st._mean[a]) * factor + st._mean[a]);
    });
}

void synthesisHelper::removeStrokeOutsideRange(stylusStrokeLibrary* library, double xmin,
                                               double xmax, double ymin, double ymax) const
{
    QM_ASSERT(library != nullptr);
    std::vector<int> outside;
    for (int index = 0; index < library->numStrokes(); ++index) {
        for (const stylusStrokeSample* s : library->stroke(index)->_strokeSamples) {
            const double x = s->_input[attr::XCoord], y = s->_input[attr::YCoord];
            // The box is inclusive; the break lists a stroke only once, at its first sample
            // outside the box.
            if (x < xmin || x > xmax || y < ymin || y > ymax) {
                outside.push_back(index);
                break;
            }
        }
    }
    // Deletion waits until the scan ends so that indices stay valid while they are collected.
    deleteStrokeFromLibrary(library, outside);
}

void synthesisHelper::deleteStrokeFromLibrary(stylusStrokeLibrary* strokeLibrary,
                                              std::vector<int> indices) const
{
    QM_ASSERT(strokeLibrary != nullptr);
    // Removing from the highest index down keeps the lower ones valid, so the
    // list is put in ascending order with every index once.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::cout << "deleteStrokeFromLibrary ";
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        const int index = *it;
        std::cout << index << " ";
        QM_ASSERT(index < strokeLibrary->numStrokes());
        stylusStroke* st = strokeLibrary->stroke(index);
        // The stroke is taken out of the library before it is deleted, so the library never holds
        // a freed pointer.
        strokeLibrary->deleteStroke(st);
        delete st;
    }
    std::cout << std::endl;
}

void synthesisHelper::deleteSamplesFromStroke(stylusStrokeLibrary* library, int strokeIndex,
                                              int first, int last) const
{
    QM_ASSERT(library != nullptr);
    if (strokeIndex < 0 || strokeIndex >= library->numStrokes()) {
        std::cerr << "deleteSamplesFromStroke: no stroke " << strokeIndex << " in a library of "
                  << library->numStrokes() << " strokes; nothing removed\n";
        return;
    }
    stylusStroke* st = library->stroke(strokeIndex);
    const int end = st->numSamples() - 1;
    // A negative or too large last means through the final sample, and a negative first means from
    // 0: with 10 samples, first 3 and last -1 remove samples 3 to 9; first > last removes nothing.
    if (last < 0 || last > end)
        last = end;
    std::vector<int> positions;
    for (int i = std::max(first, 0); i <= last; ++i)
        positions.push_back(i);
    st->deleteSamples(positions);
}

void synthesisHelper::mergeStroke(stylusStrokeLibrary* library, int a, int b) const
{
    QM_ASSERT(library != nullptr);
    const int n = library->numStrokes();
    // Both indices must be valid and different before anything is changed.
    if (a < 0 || a >= n || b < 0 || b >= n || a == b) {
        std::cerr << "mergeStroke: cannot merge strokes " << a << " and " << b
                  << " of a library of " << n << " strokes; nothing changed\n";
        return;
    }
    stylusStroke* head = library->stroke(a);
    stylusStroke* tail = library->stroke(b);
    auto merged = std::make_unique<stylusStroke>(*head);
    // The tail's samples change owner: the tail must no longer list them.
    merged->_strokeSamples.insert(merged->_strokeSamples.end(), tail->_strokeSamples.begin(),
                                  tail->_strokeSamples.end());
    tail->_strokeSamples.clear();
    library->deleteStroke(head);
    library->deleteStroke(tail);
    delete head;
    delete tail;
    // After the two removals the count is n - 2; a is clamped to it. For example, n = 5, a = 2 and
    // b = 0 leaves the old strokes 1, 3 and 4 at 0 to 2, and the merged stroke goes in at 2,
    // before the old stroke 4.
    const int position = std::min(a, library->numStrokes());
    library->insertStylusStroke(merged.release(), position);
}

std::pair<int, int> synthesisHelper::findNearestStroke(const stylusStrokeLibrary* library, double x,
                                                       double y) const
{
    QM_ASSERT(library != nullptr);
    // The pair stays (-1, -1) when the library has no samples; on equal distances the first sample
    // found is kept, because the comparison is strict.
    std::pair<int, int> nearest(-1, -1);
    double best = std::numeric_limits<double>::infinity();
    for (int index = 0; index < library->numStrokes(); ++index) {
        const stylusStroke* st = library->stroke(index);
        for (int j = 0; j < st->numSamples(); ++j) {
            const double dx = st->sample(j)->_input[attr::XCoord] - x;
            const double dy = st->sample(j)->_input[attr::YCoord] - y;
            // Squared distances rank the samples the same way, so no square root is taken.
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                nearest = {index, j};
            }
        }
    }
    return nearest;
}

void synthesisHelper::findLastStrokeAboveAndRight(const stylusStrokeLibrary* library,
                                                  const std::vector<double>& xs,
                                                  const std::vector<double>& ys,
                                                  std::vector<int>& strokes) const
{
    // Here a sample with an x smaller than the reference x ends the run.
    findRunEnds("findLastStrokeAboveAndRight", library, xs, ys, strokes,
                [](double x, double px) { return x < px; });
}

void synthesisHelper::findLastStrokeAboveAndLeft(const stylusStrokeLibrary* library,
                                                 const std::vector<double>& xs,
                                                 const std::vector<double>& ys,
                                                 std::vector<int>& strokes) const
{
    // The mirror of the test above: a sample with an x larger than the reference x ends the run.
    findRunEnds("findLastStrokeAboveAndLeft", library, xs, ys, strokes,
                [](double x, double px) { return x > px; });
}

double synthesisHelper::PearsonCorrelation(const std::vector<double>& x,
                                           const std::vector<double>& y) const
{
    QM_ASSERT(x.size() == y.size());
    // 1e8 is returned for empty lists and whenever sqrt(sxx * syy) is below 1e-5, as for a
    // constant list.
    constexpr double kUndefined = 1e8;
    if (x.empty())
        return kUndefined;
    const double mx = mean(x), my = mean(y);
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    const double root = std::sqrt(sxx * syy);
    return root < 1e-5 ? kUndefined : sxy / root;
}

double synthesisHelper::calculateSTD(const std::vector<double>& values) const
{
    // An empty list gives 0 instead of dividing by zero.
    if (values.empty())
        return 0.0;
    const double m = mean(values);
    double squares = 0.0;
    for (double v : values)
        squares += (v - m) * (v - m);
    // Divides by the count, not by count - 1: for {1, 3} the mean is 2, the squares sum to 2, and
    // the result is sqrt(2 / 2) = 1.
    return std::sqrt(squares / values.size());
}

double distanceFunction::weightedL2Distance(const double* a, const double* b, const double* w,
                                            int n) const
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = a[i] - b[i];
        // A null w weights every term by 1; the sum is returned without a square root, so it is
        // the squared weighted distance.
        sum += d * d * (w ? w[i] : 1.0);
    }
    return sum;
}
