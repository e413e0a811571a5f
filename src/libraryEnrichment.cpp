// Library enrichment: every example stroke at six more sizes, each copy in a
// unit cell of its own and resampled to a uniform arc-length step, so that
// strokes drawn larger or smaller than the examples still find matches.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "helpers.h"
#include "stylusStroke.h"
#include "stylusStrokeLibrary.h"

namespace {

// Time between two resampled samples, seconds.
constexpr double kResampleTimeStep = 0.007;

// Attributes interpolated between the two old samples around a new one.
constexpr int kInterpolated[] = {attr::XCoord,    attr::YCoord,    attr::XVelocity,
                                 attr::YVelocity, attr::Pressure,  attr::XRotation,
                                 attr::YRotation, attr::XTilt,     attr::YTilt,
                                 attr::Theta,     attr::Phi,       attr::Rotation};

// Most samples a resampled stroke may have: 64 per old sample, and never
// fewer than 1024. Real strokes need a few per old sample; a stroke with a
// far-off sample would otherwise grow without bound (a jump of 1000 canvas
// widths is 666,667 steps of 0.003).
constexpr double kResampledPerSample = 64;
constexpr double kMinResampledLimit = 1024;

// Scale step between two sizes of a stroke.
constexpr double kScaleStep = 0.15;

}  // namespace

int stylusStroke::resampleInputForUniformArcLength(double step, bool addLast, bool fromInput)
{
    const int n = numSamples();
    if (n == 0)
        return 0;
    auto values = [fromInput](const stylusStrokeSample* s) -> const attributeArray& {
        return fromInput ? s->_input : s->_result;
    };
    const std::vector<stylusStrokeSample*>& old = _strokeSamples;
    auto arc = [&](int j) { return values(old[j])[attr::Arclength]; };

    const double length = arc(n - 1);
    const double steps = length / step + 1e-5;
    if (!(step > 0) || !std::isfinite(steps) || steps < 0 || steps >= INT_MAX) {
        std::cerr << "Cannot resample a stroke of length " << length << " at a step of " << step
                  << "; the stroke is left as it is\n";
        return n;
    }
    const double limit = std::max(kMinResampledLimit, kResampledPerSample * n);
    if (steps > limit) {
        std::cerr << "Cannot resample a stroke of " << n << " samples and length " << length
                  << " at a step of " << step << ": it would take " << std::floor(steps) + 1
                  << " samples, more than " << limit << "; the stroke is left as it is\n";
        return n;
    }
    // With one old sample there is nothing to interpolate between.
    const int count = n >= 2 ? static_cast<int>(std::floor(steps)) : 0;

    std::vector<stylusStrokeSample*> resampled;
    resampled.reserve(count + 1);
    auto* first = new stylusStrokeSample(*old[0]);
    first->setBoth(attr::Arclength, 0.0);
    first->setBoth(attr::Time, 0.0);
    resampled.push_back(first);

    const synthesisHelper& h = synthesisHelper::_instance;
    int hi = 1;
    while (hi < n && !(arc(hi) > step))
        ++hi;
    int lo = 0;
    double velocitySum = 0.0;
    for (int i = 1; i < count; ++i) {
        // count >= 2 means the path is longer than one step, so hi < n here.
        const double c = i * step;
        const attributeArray& a = values(old[lo]);
        const attributeArray& b = values(old[hi]);
        const double span = b[attr::Arclength] - a[attr::Arclength];
        const double t = span > 0 ? (c - a[attr::Arclength]) / span : 0.0;

        auto* s = new stylusStrokeSample();
        s->setBoth(attr::Arclength, c);
        for (int attribute : kInterpolated)
            s->setBoth(attribute, (1 - t) * a[attribute] + t * b[attribute]);
        double rx = s->_input[attr::XRotation], ry = s->_input[attr::YRotation];
        h.normalizeVector(rx, ry);
        s->setBoth(attr::XRotation, rx);
        s->setBoth(attr::YRotation, ry);
        s->setBoth(attr::Rotation, h.rotationVector2Angle(rx, ry));
        s->setBoth(attr::Time, i * kResampleTimeStep);
        const double velMag = std::hypot(s->_input[attr::XVelocity], s->_input[attr::YVelocity]) *
                              kResampleTimeStep;
        s->setBoth(attr::VelMag, velMag);
        velocitySum += velMag;
        s->_labels = old[lo]->_labels;
        resampled.push_back(s);

        const double next = (i + 1) * step;
        if (next > arc(hi)) {
            int k = hi;
            while (k < n && !(arc(k) > next))
                ++k;
            if (k < n) {
                hi = k;
                lo = k - 1;
            } else {
                hi = n - 1;
                lo = n - 2;
            }
        }
    }
    if (addLast) {
        auto* last = new stylusStrokeSample(*old[n - 1]);
        last->setBoth(attr::Time, count * kResampleTimeStep);
        last->setBoth(attr::Arclength, count * step);
        resampled.push_back(last);
    }

    // Scale the velocities so that the interpolated steps add up to the path
    // length. Without interpolated samples the sum is 0 and the scale stays 1.
    const double r = velocitySum > 0 ? length / velocitySum : 1.0;
    for (size_t j = 1; j < resampled.size(); ++j) {
        stylusStrokeSample* cur = resampled[j];
        const stylusStrokeSample* prev = resampled[j - 1];
        cur->setBoth(attr::PressureDiff, h.pressureDiff(cur, prev));
        cur->setBoth(attr::TiltDiff, h.tiltDiff(cur, prev));
        cur->setBoth(attr::RotationDiff, h.rotationDiff(cur, prev));
        for (int attribute : {attr::XVelocity, attr::YVelocity, attr::VelMag})
            cur->setBoth(attribute, cur->_input[attribute] * r);
    }

    for (stylusStrokeSample* s : _strokeSamples)
        delete s;
    _strokeSamples = std::move(resampled);
    return numSamples();
}

void stylusStrokeLibrary::deleteTinyStrokes()
{
    auto tiny = [](stylusStroke* st) {
        if (st->numSamples() > 2)
            return false;
        delete st;
        return true;
    };
    _strokes.erase(std::remove_if(_strokes.begin(), _strokes.end(), tiny), _strokes.end());
}

void stylusStrokeLibrary::enrichLibrary()
{
    _enriched = true;
    _numScales = 6;
    _numRotations = 0;
    const int n = numStrokes();

    std::vector<double> cx(n, 0.0), cy(n, 0.0);
    for (int s = 0; s < n; ++s) {
        const stylusStroke* st = _strokes[s];
        if (st->numSamples() == 0)
            continue;
        for (const stylusStrokeSample* p : st->_strokeSamples) {
            cx[s] += p->_input[attr::XCoord];
            cy[s] += p->_input[attr::YCoord];
        }
        cx[s] /= st->numSamples();
        cy[s] /= st->numSamples();
    }

    // Each list grows by one entry per copy; entry s is copied only when the
    // list has one (it may hold fewer entries than there are strokes).
    auto copyEntry = [](std::vector<std::string>& list, int s) {
        if (s < static_cast<int>(list.size()))
            list.push_back(std::string(list[s]));
    };

    const int half = _numScales / 2;
    for (int k = -half; k <= half; ++k) {
        if (k == 0)
            continue;
        const double factor = 1 + kScaleStep * k;
        const double xShift = std::abs(k) - half + 1;
        const double yShift = k < 0 ? 1 : 2;
        for (int s = 0; s < n; ++s) {
            auto* copy = new stylusStroke(*_strokes[s]);
            for (stylusStrokeSample* p : copy->_strokeSamples) {
                p->setBoth(attr::XCoord, cx[s] + factor * (p->_input[attr::XCoord] - cx[s]) + xShift);
                p->setBoth(attr::YCoord, cy[s] + factor * (p->_input[attr::YCoord] - cy[s]) + yShift);
            }
            copy->deriveRelatedAttributes();
            copy->resampleInputForUniformArcLength(_arcLengthStep, true, true);
            addStylusStroke(copy);
            if (!_cynElement.headerTexts.empty()) {
                copyEntry(_cynElement.headerTexts, s);
                copyEntry(_cynElement.labelWords, s);
            }
        }
    }
    deleteTinyStrokes();
    std::cout << "The library size after enriching : " << numStrokes() << std::endl;
}
