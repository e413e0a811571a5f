// Library enrichment: every example stroke at six more sizes, each copy in a
// unit cell of its own and resampled to a uniform arc-length step, so that
// strokes drawn larger or smaller than the examples still find matches.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "helpers.h"
#include "ownedPointers.h"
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

// What arc-length resampling makes of a stroke of n samples and the given
// path length: the number of whole steps floor(length / step + 1e-5), or
// one of these when it leaves the stroke as it is.
constexpr long kCannotResample = -1;  // no usable step or length
constexpr long kTooManySamples = -2;  // past the limit above

double resampledLimit(int n)
{
    return std::max(kMinResampledLimit, kResampledPerSample * n);
}

long resampleSteps(int n, double length, double step)
{
    const double steps = length / step + 1e-5;
    if (!(step > 0) || !std::isfinite(steps) || steps < 0 || steps >= INT_MAX)
        return kCannotResample;
    if (steps > resampledLimit(n))
        return kTooManySamples;
    return static_cast<long>(std::floor(steps));
}

// The sample count resampling with the old last sample added gives a stroke
// of n samples (n >= 1): its first sample, one per whole step after it and
// the old last one; a stroke it leaves alone keeps its n.
long long resampledCount(int n, double length, double step)
{
    const long steps = resampleSteps(n, length, step);
    if (steps < 0)
        return n;
    const long count = n >= 2 ? steps : 0;
    return std::max(count, 1L) + 1;
}

// Centre and shift of the enriched copy of scale k (k = -h..h, not 0).
struct copyPlacement {
    double factor, xShift, yShift;
};

copyPlacement placement(int k, int half)
{
    return {1 + kScaleStep * k, static_cast<double>(std::abs(k) - half + 1), k < 0 ? 1.0 : 2.0};
}

// The mean input position of every stroke (0 for a stroke without samples).
void strokeCentroids(const std::vector<stylusStroke*>& strokes, std::vector<double>& cx,
                     std::vector<double>& cy)
{
    const size_t n = strokes.size();
    cx.assign(n, 0.0);
    cy.assign(n, 0.0);
    for (size_t s = 0; s < n; ++s) {
        const stylusStroke* st = strokes[s];
        if (st->numSamples() == 0)
            continue;
        for (const stylusStrokeSample* p : st->_strokeSamples) {
            cx[s] += p->_input[attr::XCoord];
            cy[s] += p->_input[attr::YCoord];
        }
        cx[s] /= st->numSamples();
        cy[s] /= st->numSamples();
    }
}

// Enrichment's scale count: six copies, three smaller and three larger.
constexpr int kNumScales = 6;

// "N strokes", or "N enriched copies of M strokes" when the originals were
// counted (N > 1).
std::string strokesTouched(const stylusStroke::resampleFaults::kind& kind)
{
    const std::string n = std::to_string(kind.strokes);
    if (kind.originals == 0)
        return n + " strokes";
    return n + " enriched copies of " +
           (kind.originals == 1 ? std::string("a stroke") : std::to_string(kind.originals) + " strokes");
}

}  // namespace

void stylusStroke::resampleFaults::report() const
{
    if (unusable.strokes == 1)
        std::cerr << "Cannot resample a stroke of length " << unusable.length << " at a step of " << step
                  << "; the stroke is left as it is\n";
    else if (unusable.strokes > 1)
        std::cerr << "Cannot resample " << strokesTouched(unusable) << " at a step of " << step
                  << ", their lengths giving no usable number of steps (the first: length "
                  << unusable.length << "); they are left as they are\n";
    if (tooMany.strokes == 1)
        std::cerr << "Cannot resample a stroke of " << tooMany.samples << " samples and length "
                  << tooMany.length << " at a step of " << step << ": it would take " << tooMany.needed
                  << " samples, more than " << tooMany.limit << "; the stroke is left as it is\n";
    else if (tooMany.strokes > 1)
        std::cerr << "Cannot resample " << strokesTouched(tooMany) << " at a step of " << step
                  << ": each would take more samples than " << kResampledPerSample
                  << " per sample and " << kMinResampledLimit << " at least; the first, of "
                  << tooMany.samples << " samples and length " << tooMany.length << ", would take "
                  << tooMany.needed << " samples, more than " << tooMany.limit
                  << "; they are left as they are\n";
}

int stylusStroke::resampleInputForUniformArcLength(double step, bool addLast, bool fromInput,
                                                   resampleFaults* faults)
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
    const long steps = resampleSteps(n, length, step);
    if (steps == kCannotResample || steps == kTooManySamples) {
        // Said at once for this stroke alone, else by the caller with the
        // others left as they are.
        resampleFaults own;
        resampleFaults& into = faults ? *faults : own;
        into.step = step;
        resampleFaults::kind& kind = steps == kCannotResample ? into.unusable : into.tooMany;
        if (kind.strokes++ == 0) {
            kind.samples = n;
            kind.length = length;
            kind.needed = std::floor(length / step + 1e-5) + 1;
            kind.limit = resampledLimit(n);
        }
        if (!faults)
            own.report();
        return n;
    }
    // With one old sample there is nothing to interpolate between.
    const int count = n >= 2 ? static_cast<int>(steps) : 0;

    // The new samples are built apart: an allocation failure frees them and
    // leaves the stroke's own samples in place.
    ownedPointers<stylusStrokeSample> built;
    std::vector<stylusStrokeSample*>& resampled = built.items;
    resampled.reserve(count + 1);
    auto first = std::make_unique<stylusStrokeSample>(*old[0]);
    first->setBoth(attr::Arclength, 0.0);
    first->setBoth(attr::Time, 0.0);
    appendOwned(resampled, std::move(first));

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

        auto s = std::make_unique<stylusStrokeSample>();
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
        appendOwned(resampled, std::move(s));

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
        auto last = std::make_unique<stylusStrokeSample>(*old[n - 1]);
        last->setBoth(attr::Time, count * kResampleTimeStep);
        last->setBoth(attr::Arclength, count * step);
        appendOwned(resampled, std::move(last));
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
    _strokeSamples = built.release();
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

long long stylusStrokeLibrary::enrichedSampleCount() const
{
    long long samples = 0, strokes = 0;
    countEnriched(samples, strokes);
    return samples;
}

void stylusStrokeLibrary::countEnriched(long long& total, long long& strokes) const
{
    const int n = numStrokes();
    std::vector<double> cx, cy;
    strokeCentroids(_strokes, cx, cy);
    // Strokes of 2 samples or fewer are dropped, the originals and the
    // copies alike.
    total = 0;
    strokes = 0;
    auto keep = [&](long long samples) {
        if (samples <= 2)
            return;
        total += samples;
        ++strokes;
    };
    for (const stylusStroke* st : _strokes)
        keep(st->numSamples());
    const int half = kNumScales / 2;
    for (int k = -half; k <= half; ++k) {
        if (k == 0)
            continue;
        const copyPlacement at = placement(k, half);
        for (int s = 0; s < n; ++s) {
            const stylusStroke* st = _strokes[s];
            const int samples = st->numSamples();
            if (samples < 2)
                continue;  // resamples to 2 samples at most
            // The path length of the copy as its derivation measures it:
            // the same positions, summed in the same order.
            double length = 0.0, px = 0.0, py = 0.0;
            for (int i = 0; i < samples; ++i) {
                const attributeArray& v = st->_strokeSamples[i]->_input;
                const double x = cx[s] + at.factor * (v[attr::XCoord] - cx[s]) + at.xShift;
                const double y = cy[s] + at.factor * (v[attr::YCoord] - cy[s]) + at.yShift;
                if (i > 0) {
                    const double dx = x - px, dy = y - py;
                    length += std::sqrt(dx * dx + dy * dy);
                }
                px = x;
                py = y;
            }
            keep(resampledCount(samples, length, _arcLengthStep));
        }
    }
}

std::string stylusStrokeLibrary::enrichmentRefusal() const
{
    long long samples = 0;
    for (const stylusStroke* st : _strokes)
        samples += st->numSamples();
    long long enriched = 0, strokes = 0;
    countEnriched(enriched, strokes);
    const std::string holds = "enriched it would hold " + std::to_string(enriched) + " samples";
    if (enriched > static_cast<long long>(kMaxEnrichmentFactor) * samples)
        return holds + ", more than " + std::to_string(kMaxEnrichmentFactor) + " times its " +
               std::to_string(samples) + " samples";
    if (enriched + strokes > kMaxSamples)
        return holds + " in " + std::to_string(strokes) + " strokes, more than the " +
               std::to_string(kMaxSamples) + " samples and strokes a library may hold";
    return "";
}

bool stylusStrokeLibrary::enrichLibrary()
{
    const std::string refusal = enrichmentRefusal();
    if (!refusal.empty()) {
        std::cerr << "The library is not enriched: " << refusal << std::endl;
        return false;
    }
    _enriched = true;
    _numScales = kNumScales;
    _numRotations = 0;
    const int n = numStrokes();

    std::vector<double> cx, cy;
    strokeCentroids(_strokes, cx, cy);

    const int half = _numScales / 2;
    // Each list grows by one entry per copy; entry s is copied only when the
    // list has one (it may hold fewer entries than there are strokes). The
    // entries share their text, and room for them all is made at once.
    auto makeRoom = [&](std::vector<sharedText>& list) {
        if (!_cynElement.headerTexts.empty() && !list.empty())
            list.reserve(list.size() + static_cast<size_t>(2 * half) * n);
    };
    auto copyEntry = [](std::vector<sharedText>& list, int s) {
        if (s < static_cast<int>(list.size()))
            list.push_back(list[s]);
    };

    makeRoom(_cynElement.headerTexts);
    makeRoom(_cynElement.labelWords);
    // The copies left as they were, said once at the end for each reason,
    // with the strokes they were copies of.
    stylusStroke::resampleFaults faults;
    std::vector<unsigned char> faultsOf(n, 0);  // bit 1: unusable, 2: too many
    auto countOriginal = [&](stylusStroke::resampleFaults::kind& kind, long long before, int s,
                             unsigned char bit) {
        if (kind.strokes != before && !(faultsOf[s] & bit)) {
            faultsOf[s] |= bit;
            ++kind.originals;
        }
    };
    for (int k = -half; k <= half; ++k) {
        if (k == 0)
            continue;
        const copyPlacement at = placement(k, half);
        for (int s = 0; s < n; ++s) {
            auto copy = std::make_unique<stylusStroke>(*_strokes[s]);
            for (stylusStrokeSample* p : copy->_strokeSamples) {
                p->setBoth(attr::XCoord, cx[s] + at.factor * (p->_input[attr::XCoord] - cx[s]) + at.xShift);
                p->setBoth(attr::YCoord, cy[s] + at.factor * (p->_input[attr::YCoord] - cy[s]) + at.yShift);
            }
            copy->deriveRelatedAttributes();
            const long long unusable = faults.unusable.strokes, tooMany = faults.tooMany.strokes;
            copy->resampleInputForUniformArcLength(_arcLengthStep, true, true, &faults);
            countOriginal(faults.unusable, unusable, s, 1);
            countOriginal(faults.tooMany, tooMany, s, 2);
            // A copy that would be dropped below is not kept meanwhile: a
            // library of many tiny strokes would hold six times as many.
            if (copy->numSamples() > 2)
                addStylusStroke(copy.release());
            if (!_cynElement.headerTexts.empty()) {
                copyEntry(_cynElement.headerTexts, s);
                copyEntry(_cynElement.labelWords, s);
            }
        }
    }
    faults.report();
    deleteTinyStrokes();
    std::cout << "The library size after enriching : " << numStrokes() << std::endl;
    return true;
}
