/*
 * Holds a pen stroke as a list of heap-allocated samples and fills the derived attributes of each
 * sample from its recorded ones. sample(i) hands out a per-stroke default sample for any position
 * outside the list, so the derivations and value reads below can index neighbours without range
 * checks. deriveRelatedAttributes needs its steps in order: time steps come first because
 * velocities divide by them, and the pen direction comes last. Statistics and value reads work on
 * input values; computeThetaPhi writes results, and also inputs when asked.
 */
#include "stylusStroke.h"

#include <cmath>

#include "helpers.h"
#include "ownedPointers.h"
#include "qm_assert.h"

namespace {
// Steps shorter than this are not trusted as time steps.
constexpr double kMinTimeStep = 1e-5;
// Time step used when a stroke has to be re-timed and has no usable step.
constexpr double kFallbackTimeStep = 0.007;
}  // namespace

stylusStroke::stylusStroke()
    : _arcLength(0.0), _transitionError(0.0), _defaultSample(std::make_unique<stylusStrokeSample>())
{
    // Statistics start at zero and stay so until calculateAttributeMeanStdVar fills them.
    _variance.fill(0.0);
    _mean.fill(0.0);
}

stylusStroke::stylusStroke(const stylusStroke& other)
    : _arcLength(other._arcLength),
      _transitionError(0.0),
      _defaultSample(std::make_unique<stylusStrokeSample>()),
      _variance(other._variance),
      _mean(other._mean)
{
    // A constructor that throws runs no destructor: the samples copied so far
    // are freed here.
    ownedPointers<stylusStrokeSample> copies;
    // Copies are collected in a holder that frees them if a later allocation throws; only once all
    // are made does the stroke take them over.
    copies.items.reserve(other._strokeSamples.size());
    for (const stylusStrokeSample* s : other._strokeSamples)
        appendOwned(copies.items, std::make_unique<stylusStrokeSample>(*s));
    _strokeSamples = copies.release();
}

stylusStroke::~stylusStroke()
{
    for (stylusStrokeSample* s : _strokeSamples)
        delete s;
}

stylusStrokeSample* stylusStroke::sample(int i)
{
    if (i < 0 || i >= numSamples())
        return _defaultSample.get();
    return _strokeSamples[i];
}

const stylusStrokeSample* stylusStroke::sample(int i) const
{
    if (i < 0 || i >= numSamples())
        return _defaultSample.get();
    return _strokeSamples[i];
}

void stylusStroke::addStrokeSample(int i, double time, double x, double y, double z,
                                   double pressure, double rotation, double xtilt, double ytilt,
                                   std::vector<std::string> labels, double thumbwheel, bool /*flag*/)
{
    appendOwned(_strokeSamples, std::make_unique<stylusStrokeSample>());
    // The new sample is reached through i, so i must equal the old sample count: with 3 samples, i
    // = 3 is the new one, while any other value writes into an older sample or the default sample.
    stylusStrokeSample* s = sample(i);
    s->setBoth(attr::Time, time);
    s->setBoth(attr::XCoord, x);
    s->setBoth(attr::YCoord, y);
    s->setBoth(attr::ZCoord, z);
    s->setBoth(attr::Pressure, pressure);
    s->setBoth(attr::Rotation, rotation);
    s->setBoth(attr::XTilt, xtilt);
    s->setBoth(attr::YTilt, ytilt);
    s->setBoth(attr::Thumbwheel, thumbwheel);
    s->_labels.insert(s->_labels.end(), labels.begin(), labels.end());
}

void stylusStroke::addStrokeSample(stylusStrokeSample* s)
{
    QM_ASSERT(s != nullptr);
    appendOwned(_strokeSamples, std::unique_ptr<stylusStrokeSample>(s));
}

void stylusStroke::deriveRelatedAttributes()
{
    // Every step copies the second sample's values into the first, so a single sample has nothing
    // to copy from.
    if (numSamples() < 2)
        return;
    deriveTimeEclapsed();
    deriveVelocityArclength();
    deriveHandposeDifference();
    deriveThetaPhi(true);
}

bool stylusStroke::timesGoBackwards() const
{
    for (int i = 1; i < numSamples(); ++i) {
        const double t0 = sample(i - 1)->_input[attr::Time];
        const double t1 = sample(i)->_input[attr::Time];
        if (t0 >= 0 && t1 >= 0 && t1 < t0)
            return true;
    }
    return false;
}

void stylusStroke::deriveTimeEclapsed()
{
    const int n = numSamples();
    if (n < 2)
        return;
    double sum = 0.0;
    int goodSteps = 0;
    for (int i = 1; i < n; ++i) {
        const double t0 = sample(i - 1)->_input[attr::Time];
        const double t1 = sample(i)->_input[attr::Time];
        double d = t1 - t0;
        // Only steps between two non-negative times count as good; a NaN time fails both tests and
        // counts as bad.
        if (t0 >= 0 && t1 >= 0) {
            sum += d;
            ++goodSteps;
        }
        // A repeated or backward time takes the previous step; the first step
        // is kept as it is.
        if (i >= 2 && d < kMinTimeStep)
            d = sample(i - 1)->_input[attr::TimeInterval];
        sample(i)->setBoth(attr::TimeInterval, d);
    }
    // The first sample has no step of its own and takes the second's interval.
    sample(0)->setBoth(attr::TimeInterval, sample(1)->_input[attr::TimeInterval]);

    // A single bad step re-times the whole stroke. Times -1, 0.02, 0.04 have 1 good step of 2, so
    // m = 0.02 and the times become 0, 0.02, 0.04.
    if (goodSteps != n - 1) {
        // Some time was negative (or not a number): re-time the stroke evenly
        // with the mean of its good steps, or the default step when there is
        // no usable one.
        double m = goodSteps > 0 ? sum / goodSteps : 0.0;
        // The negated test also catches a NaN mean.
        if (!(m >= kMinTimeStep))
            m = kFallbackTimeStep;
        for (int j = 0; j < n; ++j) {
            sample(j)->setBoth(attr::Time, j * m);
            sample(j)->setBoth(attr::TimeInterval, m);
        }
    } else if (timesGoBackwards()) {
        // A step back is no step: like a repeated time it takes the step
        // before it. Before the first forward step that is the first forward
        // step, and with none at all the default step, so that a stroke whose
        // times run backwards does not lose every velocity. Times stay as
        // recorded.
        double previous = kFallbackTimeStep;
        for (int i = 1; i < n; ++i) {
            const double d = sample(i)->_input[attr::Time] - sample(i - 1)->_input[attr::Time];
            if (d >= kMinTimeStep) {
                previous = d;
                break;
            }
        }
        for (int i = 1; i < n; ++i) {
            const double d = sample(i)->_input[attr::Time] - sample(i - 1)->_input[attr::Time];
            if (d >= kMinTimeStep)
                previous = d;
            sample(i)->setBoth(attr::TimeInterval, previous);
        }
        sample(0)->setBoth(attr::TimeInterval, sample(1)->_input[attr::TimeInterval]);
    }
}

void stylusStroke::deriveVelocityArclength()
{
    const int n = numSamples();
    if (n < 2)
        return;
    stylusStrokeSample* first = sample(0);
    first->setBoth(attr::Arclength, 0.0);
    first->setBoth(attr::XVelocity, 0.0);
    first->setBoth(attr::YVelocity, 0.0);
    double s = 0.0;
    for (int i = 1; i < n; ++i) {
        const stylusStrokeSample* prev = sample(i - 1);
        stylusStrokeSample* cur = sample(i);
        const double dx = cur->_input[attr::XCoord] - prev->_input[attr::XCoord];
        const double dy = cur->_input[attr::YCoord] - prev->_input[attr::YCoord];
        const double d = std::sqrt(dx * dx + dy * dy);
        s += d;
        cur->setBoth(attr::Arclength, s);
        // VelMag holds the length of the step, not a rate; only the X and Y velocities divide by
        // the interval.
        cur->setBoth(attr::VelMag, d);
        // A zero or negative first step would give an infinite velocity that
        // spreads through statistics and matching: take 0 instead.
        const double dt = cur->_input[attr::TimeInterval];
        const bool usableStep = dt >= kMinTimeStep;
        cur->setBoth(attr::XVelocity, usableStep ? dx / dt : 0.0);
        cur->setBoth(attr::YVelocity, usableStep ? dy / dt : 0.0);
    }
    _arcLength = s;
    // The first sample keeps zero velocities and arc length but takes the second sample's step
    // length.
    first->setBoth(attr::VelMag, sample(1)->_input[attr::VelMag]);
}

void stylusStroke::deriveHandposeDifference()
{
    const int n = numSamples();
    if (n < 2)
        return;
    const synthesisHelper& h = synthesisHelper::_instance;
    for (stylusStrokeSample* s : _strokeSamples) {
        double c, sn;
        // Every sample, the first included, gets its rotation as a cosine and sine pair before the
        // differences are taken.
        h.rotationAngle2Vector(s->_input[attr::Rotation], c, sn);
        s->setBoth(attr::XRotation, c);
        s->setBoth(attr::YRotation, sn);
    }
    for (int i = 1; i < n; ++i) {
        stylusStrokeSample* cur = sample(i);
        const stylusStrokeSample* prev = sample(i - 1);
        cur->setBoth(attr::PressureDiff, h.pressureDiff(cur, prev));
        cur->setBoth(attr::TiltDiff, h.tiltDiff(cur, prev));
        cur->setBoth(attr::RotationDiff, h.rotationDiff(cur, prev));
    }
    stylusStrokeSample* first = sample(0);
    // The first sample has no predecessor, so it takes the second sample's differences.
    for (int a : {attr::PressureDiff, attr::TiltDiff, attr::RotationDiff})
        first->setBoth(a, sample(1)->_input[a]);
}

void stylusStroke::computeThetaPhi(bool fromInput, bool writeInput)
{
    for (stylusStrokeSample* s : _strokeSamples) {
        const attributeArray& v = fromInput ? s->_input : s->_result;
        // At zero tilt, tx = ty = 0, so theta = atan2(0, 0) = 0 and phi = pi/2; phi falls toward 0
        // as the tilt grows.
        const double tx = std::tan(v[attr::XTilt]);
        const double ty = std::tan(v[attr::YTilt]);
        const double theta = std::atan2(ty, tx);
        const double phi = std::atan2(1.0, std::sqrt(tx * tx + ty * ty));
        // Results are always written, even when they are computed from the result tilts.
        s->_result[attr::Theta] = theta;
        s->_result[attr::Phi] = phi;
        if (writeInput) {
            s->_input[attr::Theta] = theta;
            s->_input[attr::Phi] = phi;
        }
    }
}

void stylusStroke::deriveThetaPhi(bool fromInput)
{
    computeThetaPhi(fromInput, true);
}

void stylusStroke::deriveResultThetaPhi(bool fromInput)
{
    computeThetaPhi(fromInput, false);
}

void stylusStroke::calculateAttributeMeanStdVar(int synthesisType)
{
    QM_ASSERT(synthesisType >= 0 && synthesisType < kNumSynthesisTypes);
    const int n = numSamples();
    for (int a = 0; a < kNumAttributes; ++a) {
        // Attributes without a role keep whatever mean and variance they had before.
        if (typeOfSynthesis[synthesisType][a] == role::None)
            continue;
        if (n == 0) {
            _mean[a] = 0.0;
            _variance[a] = 0.0;
            continue;
        }
        double sum = 0.0;
        for (const stylusStrokeSample* s : _strokeSamples)
            sum += s->_input[a];
        const double mean = sum / n;
        double squares = 0.0;
        for (const stylusStrokeSample* s : _strokeSamples)
            squares += (s->_input[a] - mean) * (s->_input[a] - mean);
        _mean[a] = mean;
        // Population variance over n, not n - 1: inputs 1 and 3 give mean 2 and variance 1.
        _variance[a] = squares / n;
    }
}

void stylusStroke::getAttributeValues(std::vector<double>& values, int attribute, bool fromInput,
                                      int first, int last) const
{
    QM_ASSERT(attribute >= 0 && attribute < kNumAttributes);
    // On an empty stroke last becomes -1 and nothing is appended.
    if (last < 0)
        last = numSamples() - 1;
    // The counter is 64-bit so that a last of INT_MAX cannot overflow it; values are appended to
    // what the vector already holds.
    for (long long i = first; i <= last; ++i) {
        const stylusStrokeSample* s = sample(static_cast<int>(i));
        values.push_back(fromInput ? s->_input[attribute] : s->_result[attribute]);
    }
}
