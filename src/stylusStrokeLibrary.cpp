/*
 * Holds a list of heap-allocated strokes that the library deletes, and computes library-wide and
 * per-stroke values from their samples. deriveRelatedAttributes recounts _totalNumSamples and
 * _meanTimeInterval. The statistics routines and calculatePoseDiff divide by that count, so it
 * must be run again after strokes are added, inserted or resampled. calculatePoseDiff reads the
 * library means and deviations of PressureDiff, TiltDiff and RotationDiff, so those statistics
 * must exist first. The mean-adjustment routines then move result values to and from the library
 * means.
 */
#include "stylusStrokeLibrary.h"

#include <cmath>
#include <iostream>
#include <numeric>

#include "helpers.h"
#include "qm_assert.h"

namespace {
// Below this a mean time step is no usable step (equal times, no samples).
constexpr double kMinMeanTimeInterval = 1e-4;

// Every attribute index 0 .. kNumAttributes - 1, in order, for statistics over all attributes.
std::vector<int> allAttributes()
{
    std::vector<int> all(kNumAttributes);
    std::iota(all.begin(), all.end(), 0);
    return all;
}
}  // namespace

stylusStrokeLibrary::stylusStrokeLibrary(int kind)
{
    init(kind);
}

stylusStrokeLibrary::~stylusStrokeLibrary()
{
    clearStrokes();
}

// Statistics start neutral (mean 0, variance and deviation 1), so anything read before they are
// computed sees unscaled values.
void stylusStrokeLibrary::init(int kind)
{
    clearCynInfo();
    _numOriginalStrokes = 0;
    _totalNumSamples = 0;
    _meanTimeInterval = kDefaultTimeInterval;
    _arcLengthStep = 0.003;
    _numSampleAttributes = 21;
    _headerNumber = 5;
    _kind = kind;
    _enriched = false;
    _numScales = 0;
    _numRotations = 0;
    _std.fill(1.0);
    _mean.fill(0.0);
    _variance.fill(1.0);
}

void stylusStrokeLibrary::clearCynInfo()
{
    _cynElement.headerTexts.clear();
    _cynElement.labelWords.clear();
}

// If push_back throws, the stroke is deleted and the exception is rethrown, so the caller must not
// touch the pointer after a failed call.
void stylusStrokeLibrary::addStylusStroke(stylusStroke* stroke)
{
    QM_ASSERT(stroke != nullptr);
    // The library owns the stroke even when the list cannot grow.
    try {
        _strokes.push_back(stroke);
    } catch (...) {
        delete stroke;
        throw;
    }
}

void stylusStrokeLibrary::insertStylusStroke(stylusStroke* stroke, int position)
{
    QM_ASSERT(stroke != nullptr);
    QM_ASSERT(position >= 0 && position <= numStrokes());
    // As addStylusStroke: the library owns the stroke even when the list
    // cannot grow.
    try {
        _strokes.insert(_strokes.begin() + position, stroke);
    } catch (...) {
        delete stroke;
        throw;
    }
}

void stylusStrokeLibrary::clearStrokes()
{
    // Pointers handed out by stroke() are invalid after this.
    for (stylusStroke* s : _strokes)
        delete s;
    _strokes.clear();
}

stylusStroke* stylusStrokeLibrary::stroke(int i)
{
    QM_ASSERT(i >= 0 && i < numStrokes());
    return _strokes[i];
}

const stylusStroke* stylusStrokeLibrary::stroke(int i) const
{
    QM_ASSERT(i >= 0 && i < numStrokes());
    return _strokes[i];
}

// Each stroke derives its own attributes first, and the TimeInterval values are summed after that.
// For example, 4 samples whose intervals sum to 0.02 give a mean of 0.005. A sum of 0.0002 over 4
// samples gives 0.00005, which is below kMinMeanTimeInterval and falls back to 0.007.
void stylusStrokeLibrary::deriveRelatedAttributes()
{
    double sum = 0.0;
    _totalNumSamples = 0;
    int backwards = 0;
    for (stylusStroke* st : _strokes) {
        if (st->timesGoBackwards())
            ++backwards;
        st->deriveRelatedAttributes();
        _totalNumSamples += st->numSamples();
        for (const stylusStrokeSample* s : st->_strokeSamples)
            sum += s->_input[attr::TimeInterval];
    }
    // The mean step becomes the window step of matching and the step of
    // velocity integration: an empty library (0/0), one of single samples or
    // one of equal times has no usable step, so it keeps the default.
    if (backwards > 0)
        std::cerr << "Time stamps go backwards in "
                  << (numStrokes() == 1 ? std::string("the stroke")
                                        : std::to_string(backwards) + " of the " +
                                              std::to_string(numStrokes()) + " strokes")
                  << (_name.empty() ? std::string() : " of " + _name)
                  << "; a step back takes the forward step before it (0.007 s when there is none)"
                  << std::endl;
    // With no samples the mean is set to 0 rather than computing 0/0, and the check below then
    // replaces it with the default.
    _meanTimeInterval = _totalNumSamples > 0 ? sum / _totalNumSamples : 0.0;
    if (!std::isfinite(_meanTimeInterval) || _meanTimeInterval < kMinMeanTimeInterval)
        _meanTimeInterval = kDefaultTimeInterval;
}

// Two-pass mean and population variance of the listed attributes, per stroke
// and over the whole library, reading values through valueOf(sample).
template <typename ValueOf>
void stylusStrokeLibrary::computeStatistics(const std::vector<int>& attributes, ValueOf valueOf)
{
    // With no samples counted, the previous statistics stay as they are. The count comes from the
    // last deriveRelatedAttributes, so it is stale if strokes changed since then.
    if (_totalNumSamples <= 0)
        return;
    for (int a : attributes)
        QM_ASSERT(a >= 0 && a < kNumAttributes);

    // Sample-major loops: each sample's array is visited once per pass.
    attributeArray sums{};
    for (stylusStroke* st : _strokes) {
        attributeArray strokeSums{};
        for (const stylusStrokeSample* s : st->_strokeSamples)
            for (int a : attributes)
                strokeSums[a] += valueOf(s)[a];
        const int n = st->numSamples();
        for (int a : attributes) {
            // A stroke without samples gets mean 0 instead of a division by zero.
            st->_mean[a] = n > 0 ? strokeSums[a] / n : 0.0;
            sums[a] += strokeSums[a];
        }
    }
    for (int a : attributes)
        _mean[a] = sums[a] / _totalNumSamples;

    attributeArray squares{};
    for (stylusStroke* st : _strokes) {
        attributeArray strokeSquares{};
        for (const stylusStrokeSample* s : st->_strokeSamples)
            for (int a : attributes) {
                const double v = valueOf(s)[a];
                strokeSquares[a] += (v - st->_mean[a]) * (v - st->_mean[a]);
                // The second pass needs the means from the first: stroke spread is measured about
                // the stroke mean, library spread about the library mean.
                squares[a] += (v - _mean[a]) * (v - _mean[a]);
            }
        const int n = st->numSamples();
        for (int a : attributes)
            st->_variance[a] = n > 0 ? strokeSquares[a] / n : 0.0;
    }
    for (int a : attributes) {
        // This is a population variance, dividing by n rather than n - 1.
        _variance[a] = squares[a] / _totalNumSamples;
        _std[a] = std::sqrt(_variance[a]);
    }
}

void stylusStrokeLibrary::calculateAttributeMeanStdVar(int /*synthesisType*/)
{
    // Built once and reused by every call.
    static const std::vector<int> all = allAttributes();
    computeStatistics(all, [](const stylusStrokeSample* s) -> const attributeArray& { return s->_input; });
}

void stylusStrokeLibrary::calculateRotationMeanStdVar()
{
    computeStatistics({attr::Rotation},
                      [](const stylusStrokeSample* s) -> const attributeArray& { return s->_input; });
}

void stylusStrokeLibrary::calculateAttributeMeanStdVar(const std::vector<int>& attributes)
{
    computeStatistics(attributes,
                      [](const stylusStrokeSample* s) -> const attributeArray& { return s->_result; });
}

void stylusStrokeLibrary::calculatePoseDiff()
{
    if (_totalNumSamples <= 0)
        return;
    const synthesisHelper& h = synthesisHelper::_instance;
    const double mP = _mean[attr::PressureDiff], sP = _std[attr::PressureDiff];
    const double mT = _mean[attr::TiltDiff], sT = _std[attr::TiltDiff];
    const double mR = _mean[attr::RotationDiff], sR = _std[attr::RotationDiff];

    double sum = 0.0;
    for (stylusStroke* st : _strokes) {
        const int n = st->numSamples();
        if (n == 0)
            continue;
        for (int i = 1; i < n; ++i) {
            // Each sample from the second on is compared with the one before it, with the diffs
            // scaled by their library mean and deviation.
            const double d = h.samplePoseDiff(st->sample(i), st->sample(i - 1), mP, sP, mT, sT, mR, sR);
            st->sample(i)->setBoth(attr::PoseDiff, d);
            sum += d;
        }
        // The first sample takes its successor's value; a one-sample stroke
        // reads the default sample's (normally 0).
        const double first = st->sample(1)->_input[attr::PoseDiff];
        st->sample(0)->setBoth(attr::PoseDiff, first);
        // The first sample's copied value counts toward the mean, so the mean covers every sample.
        sum += first;
    }
    const double mean = sum / _totalNumSamples;
    double squares = 0.0;
    for (const stylusStroke* st : _strokes)
        for (const stylusStrokeSample* s : st->_strokeSamples)
            squares += (s->_input[attr::PoseDiff] - mean) * (s->_input[attr::PoseDiff] - mean);
    _mean[attr::PoseDiff] = mean;
    _variance[attr::PoseDiff] = squares / _totalNumSamples;
    _std[attr::PoseDiff] = std::sqrt(_variance[attr::PoseDiff]);
}

// Subtracts stroke sizes until the id falls inside a stroke. With strokes of 3 and 5 samples, id 4
// becomes 1 after the first stroke, giving stroke 1, sample 1. An id past the last sample triggers
// the assertion and leaves the outputs unset.
void stylusStrokeLibrary::id2StrokeSampleID(int id, int& strokeID, int& sampleID) const
{
    QM_ASSERT(id >= 0);
    int rest = id;
    for (int s = 0; s < numStrokes(); ++s) {
        const int n = _strokes[s]->numSamples();
        if (rest < n) {
            strokeID = s;
            sampleID = rest;
            return;
        }
        rest -= n;
    }
    QM_ASSERT(!"running sample number beyond the library's samples");
}

// Inverse of id2StrokeSampleID: it adds the sizes of the strokes before strokeID. With a first
// stroke of 3 samples, (1, 1) gives 4. strokeID may equal numStrokes(), which counts every sample.
int stylusStrokeLibrary::strokeSampleID2ID(int strokeID, int sampleID, int& id) const
{
    QM_ASSERT(strokeID >= 0 && strokeID <= numStrokes());
    id = sampleID;
    for (int s = 0; s < strokeID; ++s)
        id += _strokes[s]->numSamples();
    return id;
}

// Subtracting overwrites the result value from the input value. Adding back adds to whatever the
// result value holds at that point, which may be a synthesised value. XVelocity and YVelocity are
// left alone either way.
void stylusStrokeLibrary::adjustMeanOfListedAttributes(bool subtract, int first, int last)
{
    for (const std::vector<int>* list : {&gUnknownList, &gKnownList, &gBothList}) {
        for (int a : *list) {
            if (a == attr::XVelocity || a == attr::YVelocity)
                continue;
            for (int k = first; k < last; ++k) {
                for (stylusStrokeSample* s : _strokes[k]->_strokeSamples) {
                    if (subtract)
                        s->_result[a] = s->_input[a] - _mean[a];
                    else
                        s->_result[a] += _mean[a];
                }
            }
        }
    }
}

void stylusStrokeLibrary::subtractMeanFromAttribute()
{
    subtractMeanFromAttribute(0, numStrokes());
}

void stylusStrokeLibrary::addBackMeanToAttribute()
{
    addBackMeanToAttribute(0, numStrokes());
}

void stylusStrokeLibrary::subtractMeanFromAttribute(int first, int last)
{
    adjustMeanOfListedAttributes(true, first, last);
}

void stylusStrokeLibrary::addBackMeanToAttribute(int first, int last)
{
    adjustMeanOfListedAttributes(false, first, last);
}
