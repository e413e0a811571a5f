// Editing operations on one stroke, for preparing example data: re-timing,
// removal of repeated samples, resampling in time, doubling, smoothing of the
// pose angles, removal of listed samples and the repair of negative times.
#include <algorithm>
#include <climits>
#include <cmath>
#include <iomanip>
#include <iostream>

#include "helpers.h"
#include "ownedPointers.h"
#include "stylusStroke.h"

namespace {

// Time between two samples of the time resamplings, seconds.
constexpr double kTimeStep = 0.007;

// Attributes interpolated by the time resamplings.
constexpr int kTimeInterpolated[] = {attr::XCoord,    attr::YCoord, attr::Pressure, attr::XRotation,
                                     attr::YRotation, attr::XTilt,  attr::YTilt};

// Below this a velocity component counts as standing still.
constexpr double kStillVelocity = 1e-5;

// Samples on each side of the moving average of the pose angles.
constexpr int kFilterHalfWidth = 8;

// Number of whole time steps in `duration` (0 for a negative one); -1, with a
// message, when the duration is not a usable number.
int wholeTimeSteps(double duration)
{
    const double steps = std::floor(duration / kTimeStep);
    if (!std::isfinite(steps) || steps >= INT_MAX) {
        std::cerr << "Cannot resample a stroke lasting " << duration
                  << " s; the stroke is left as it is\n";
        return -1;
    }
    return steps > 0 ? static_cast<int>(steps) : 0;
}

// The fraction of the way from time a to time b at which c lies, within
// [0, 1], so that times out of order never extrapolate (0 when a = b).
double fraction(double c, double a, double b)
{
    const double span = b - a;
    if (!(span > 0))
        return 0.0;
    return std::clamp((c - a) / span, 0.0, 1.0);
}

// Normalises the interpolated rotation vector and takes Rotation from it.
void settleRotation(stylusStrokeSample* s)
{
    const synthesisHelper& h = synthesisHelper::_instance;
    double rx = s->_input[attr::XRotation], ry = s->_input[attr::YRotation];
    h.normalizeVector(rx, ry);
    s->setBoth(attr::XRotation, rx);
    s->setBoth(attr::YRotation, ry);
    s->setBoth(attr::Rotation, h.rotationVector2Angle(rx, ry));
}

double timeOf(const stylusStrokeSample* s)
{
    return s->_input[attr::Time];
}

}  // namespace

void stylusStroke::regularizeTimeAttribute(double dt)
{
    for (int i = 0; i < numSamples(); ++i)
        _strokeSamples[i]->setBoth(attr::Time, i * dt);
}

bool stylusStroke::deleteRepeatedSamples()
{
    if (_strokeSamples.empty())
        return false;
    // Both lists are sized first: once samples are being destroyed nothing
    // may throw, or the stroke would still list destroyed samples.
    std::vector<double> removedTimes;
    removedTimes.reserve(_strokeSamples.size());
    std::vector<stylusStrokeSample*> kept{_strokeSamples[0]};
    kept.reserve(_strokeSamples.size());
    for (size_t i = 1; i < _strokeSamples.size(); ++i) {
        stylusStrokeSample* s = _strokeSamples[i];
        if (std::fabs(s->_input[attr::XVelocity]) < kStillVelocity &&
            std::fabs(s->_input[attr::YVelocity]) < kStillVelocity) {
            removedTimes.push_back(timeOf(s));
            delete s;
        } else {
            kept.push_back(s);
        }
    }
    _strokeSamples = std::move(kept);

    if (gDebugOutput && !removedTimes.empty()) {
        const std::streamsize precision = std::cout.precision(4);
        for (double t : removedTimes)
            std::cout << std::setw(8) << t << ' ';
        std::cout << '\n';
        std::cout.precision(precision);
    }
    return !removedTimes.empty();
}

void stylusStroke::splineResampleInput()
{
    const int n = numSamples();
    if (n < 2)
        return;
    const int count = wholeTimeSteps(timeOf(_strokeSamples[n - 1]));
    if (count < 0)
        return;
    // The new samples are built apart, so that an allocation failure frees
    // them and leaves the stroke as it was. Position 0 is held empty for the
    // first sample, which stays.
    const std::vector<stylusStrokeSample*>& old = _strokeSamples;
    ownedPointers<stylusStrokeSample> built;
    built.items.reserve(count + 1);
    built.items.push_back(nullptr);

    auto time = [&old](int j) { return timeOf(old[j]); };
    int lo = 0, hi = 1;
    for (int i = 1; i <= count; ++i) {
        const double c = i * kTimeStep;
        // Several old samples may lie within one step: move on until the
        // bracket holds c.
        while (hi < n - 1 && c > time(hi)) {
            ++lo;
            ++hi;
        }
        const double t = fraction(c, time(lo), time(hi));
        auto s = std::make_unique<stylusStrokeSample>();
        s->setBoth(attr::Time, c);
        for (int a : kTimeInterpolated) {
            const double p1 = old[lo]->_input[a];
            const double p2 = old[hi]->_input[a];
            // Past either end the curve continues along the end segment.
            const double p0 = lo > 0 ? old[lo - 1]->_input[a] : 2 * p1 - p2;
            const double p3 = hi < n - 1 ? old[hi + 1]->_input[a] : 2 * p2 - p1;
            s->setBoth(a, 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                                 (3 * p1 - p0 - 3 * p2 + p3) * t * t * t));
        }
        settleRotation(s.get());
        s->_labels = old[lo]->_labels;
        appendOwned(built.items, std::move(s));
    }
    built.items[0] = old[0];
    for (int j = 1; j < n; ++j)
        delete old[j];
    _strokeSamples = built.release();
}

void stylusStroke::resampleInputForUniformTimestep(double /*unused*/)
{
    const int n = numSamples();
    // A single sample has nothing to interpolate with.
    if (n < 2)
        return;
    const double duration = timeOf(_strokeSamples[n - 1]);
    const int count = wholeTimeSteps(duration);
    if (count < 0)
        return;
    // Built apart: an allocation failure frees the new samples and leaves
    // the stroke as it was.
    const std::vector<stylusStrokeSample*>& old = _strokeSamples;
    ownedPointers<stylusStrokeSample> built;
    built.items.reserve(count + 1);
    appendOwned(built.items, std::make_unique<stylusStrokeSample>(*old[0]));

    if (count > 0) {
        auto time = [&old](int j) { return timeOf(old[j]); };
        const double step = duration / count;
        // hi = the first sample past `when` from `from` on; the last pair when none is.
        auto bracket = [&](int from, double when, int& lo, int& hi) {
            int k = from;
            while (k < n && !(time(k) > when))
                ++k;
            hi = std::min(k, n - 1);
            lo = hi - 1;
        };
        int lo, hi;
        bracket(1, step, lo, hi);
        lo = 0;
        for (int i = 1; i < count; ++i) {
            const double c = i * step;
            const double t = fraction(c, time(lo), time(hi));
            auto s = std::make_unique<stylusStrokeSample>();
            s->setBoth(attr::Time, c);
            for (int a : kTimeInterpolated)
                s->setBoth(a, (1 - t) * old[lo]->_input[a] + t * old[hi]->_input[a]);
            settleRotation(s.get());
            s->_labels = old[lo]->_labels;
            appendOwned(built.items, std::move(s));

            const double next = (i + 1) * step;
            if (next > time(hi))
                bracket(hi, next, lo, hi);
        }
        auto last = std::make_unique<stylusStrokeSample>(*old[n - 1]);
        last->setBoth(attr::Time, count * step);
        appendOwned(built.items, std::move(last));
    }
    for (stylusStrokeSample* s : old)
        delete s;
    _strokeSamples = built.release();
}

void stylusStroke::doubleNumInput()
{
    const int n = numSamples();
    if (n < 2)
        return;
    // The middle samples are built first, so that an allocation failure
    // frees them and leaves the stroke as it was.
    ownedPointers<stylusStrokeSample> mids;
    mids.items.reserve(n - 1);
    for (int i = 1; i < n; ++i) {
        const stylusStrokeSample* a = _strokeSamples[i - 1];
        const stylusStrokeSample* b = _strokeSamples[i];
        auto mid = std::make_unique<stylusStrokeSample>();
        for (int k : {attr::Time, attr::XCoord, attr::YCoord, attr::Pressure, attr::Rotation,
                      attr::XTilt, attr::YTilt})
            mid->setBoth(k, 0.5 * (a->_input[k] + b->_input[k]));
        mid->_labels = a->_labels;
        appendOwned(mids.items, std::move(mid));
    }
    std::vector<stylusStrokeSample*> doubled;
    doubled.reserve(2 * n - 1);
    doubled.push_back(_strokeSamples[0]);
    for (int i = 1; i < n; ++i) {
        doubled.push_back(mids.items[i - 1]);
        doubled.push_back(_strokeSamples[i]);
    }
    mids.release();
    _strokeSamples = std::move(doubled);
}

void stylusStroke::filterTiltAngleData()
{
    const int n = numSamples();
    // Every average is taken from the unchanged values before any is written.
    std::vector<std::pair<int, std::vector<double>>> filtered;
    for (int a : gUnknownList) {
        if (a != attr::Rotation && a != attr::XTilt && a != attr::YTilt)
            continue;
        std::vector<double> averages(n);
        for (int i = 0; i < n; ++i) {
            const int first = std::max(0, i - kFilterHalfWidth);
            const int last = std::min(n - 1, i + kFilterHalfWidth);
            double sum = 0.0;
            for (int j = first; j <= last; ++j)
                sum += _strokeSamples[j]->_input[a];
            averages[i] = sum / (last - first + 1);
        }
        filtered.emplace_back(a, std::move(averages));
    }
    for (const auto& [a, averages] : filtered)
        for (int i = 0; i < n; ++i)
            _strokeSamples[i]->setBoth(a, averages[i]);
}

bool stylusStroke::deleteSamples(std::vector<int> indices)
{
    // Positions are marked first, so that neither their order nor a repeated
    // position changes which samples go.
    const int n = numSamples();
    std::vector<bool> doomed(n, false);
    for (int i : indices) {
        if (i >= n)
            std::cerr << "deleteSamples: no sample " << i << " in a stroke of " << n
                      << " samples; passed over\n";
        else if (i >= 0)
            doomed[i] = true;
    }
    std::vector<stylusStrokeSample*> kept;
    kept.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (doomed[i])
            delete _strokeSamples[i];
        else
            kept.push_back(_strokeSamples[i]);
    }
    _strokeSamples = std::move(kept);
    return true;
}

bool stylusStroke::deleteSample(stylusStrokeSample* s)
{
    const auto it = std::find(_strokeSamples.begin(), _strokeSamples.end(), s);
    if (it == _strokeSamples.end())
        return false;
    delete *it;
    _strokeSamples.erase(it);
    return true;
}

int stylusStroke::correctNegativeTime()
{
    int lastNegative = -1;
    for (int i = 0; i < numSamples(); ++i)
        if (timeOf(_strokeSamples[i]) < 0)
            lastNegative = i;
    if (lastNegative > 0)
        std::rotate(_strokeSamples.begin(), _strokeSamples.begin() + 1,
                    _strokeSamples.begin() + lastNegative + 1);
    return numSamples();
}
