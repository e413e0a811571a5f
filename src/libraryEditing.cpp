// Editing operations on a whole library, for preparing example data: copying
// and appending libraries, rotation angle repairs and unit conversions,
// resampling every stroke, perturbing trajectories, tilt style, and moving,
// turning and resizing strokes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "helpers.h"
#include "ownedPointers.h"
#include "qm_assert.h"
#include "stylusStrokeLibrary.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Below this an offset, scale or statistic counts as unset.
constexpr double kUnset = 1e-5;

// Mean rotations further apart than this lie across the 0/360 seam.
constexpr double kSeamSpread = 300.0;
// A rotation this far from its mean is on the other side of the seam.
constexpr double kSeamDistance = 100.0;

// Appends the first `count` entries of `from` to `to`; the two may be the same list.
void appendEntries(std::vector<sharedText>& to, const std::vector<sharedText>& from, size_t count)
{
    // count is fixed by the caller and capacity is reserved up front. Copying each entry before
    // push_back keeps the source entry intact when to and from are the same list. Appending a list
    // of 3 to itself yields 6, not an endless loop.
    to.reserve(to.size() + count);
    for (size_t i = 0; i < count; ++i) {
        sharedText entry = from[i];
        to.push_back(std::move(entry));
    }
}

// A uniform draw in [0, 1].
double uniformDraw()
{
    // Divides by RAND_MAX, so both 0 and 1 can be drawn.
    return static_cast<double>(std::rand()) / RAND_MAX;
}

// New position of a sample: into the input values, and into the result
// values unless inputOnly.
void setPosition(stylusStrokeSample* s, double x, double y, bool inputOnly)
{
    // The input position is always written, so later reads of _input see the moved point.
    s->_input[attr::XCoord] = x;
    s->_input[attr::YCoord] = y;
    if (!inputOnly) {
        s->_result[attr::XCoord] = x;
        s->_result[attr::YCoord] = y;
    }
}

// Moves samples 1 .. n-2 across the path: x by the y difference and y by the
// x difference of the two neighbours (the earlier one already moved), scaled
// by the two factors that factors(i) gives.
template <typename Factors>
void displaceAcrossPath(stylusStroke* st, bool inputOnly, Factors factors)
{
    // Only samples 1..n-2 move, so strokes with fewer than 3 samples are untouched. prev already
    // holds sample i - 1's new input position, because each step writes _input before the next one
    // reads it.
    for (int i = 1; i + 1 < st->numSamples(); ++i) {
        const attributeArray& prev = st->sample(i - 1)->_input;
        const attributeArray& next = st->sample(i + 1)->_input;
        stylusStrokeSample* s = st->sample(i);
        const std::pair<double, double> f = factors(i);
        // (prev.y - next.y, next.x - prev.x) is the chord from prev to next turned 90 degrees
        // counterclockwise, so equal factors push the sample sideways. With prev (0, 0), next (2,
        // 0) and factors 0.5, x is unchanged and y gains 1.
        const double x =
            s->_input[attr::XCoord] + (prev[attr::YCoord] - next[attr::YCoord]) * f.first;
        const double y =
            s->_input[attr::YCoord] + (next[attr::XCoord] - prev[attr::XCoord]) * f.second;
        setPosition(s, x, y, inputOnly);
    }
}

// Replaces every sample's position by place(stroke, x, y) of its input
// position, then derives every stroke again.
template <typename Place>
void placeEveryStroke(std::vector<stylusStroke*>& strokes, bool inputOnly, Place place)
{
    for (stylusStroke* st : strokes) {
        for (stylusStrokeSample* s : st->_strokeSamples) {
            // place reads the stroke's _mean, which this loop does not update. Every sample of a
            // stroke therefore moves about the same centre, taken from the last statistics pass.
            const auto [x, y] = place(*st, s->_input[attr::XCoord], s->_input[attr::YCoord]);
            setPosition(s, x, y, inputOnly);
        }
        // Derived attributes are recomputed from the new positions before the next stroke is
        // placed.
        st->deriveRelatedAttributes();
    }
}

// Mean input Rotation of a stroke with samples.
double meanRotation(const stylusStroke* st)
{
    double sum = 0.0;
    for (const stylusStrokeSample* s : st->_strokeSamples)
        sum += s->_input[attr::Rotation];
    // Divides by the sample count, so callers skip strokes without samples.
    return sum / st->numSamples();
}

}  // namespace

// Copies the statistics and header data, but starts _numOriginalStrokes at 0.
stylusStrokeLibrary::stylusStrokeLibrary(const stylusStrokeLibrary& other)
    : _cynElement(other._cynElement),
      _numOriginalStrokes(0),
      _totalNumSamples(other._totalNumSamples),
      _meanTimeInterval(other._meanTimeInterval),
      _arcLengthStep(other._arcLengthStep),
      _numSampleAttributes(other._numSampleAttributes),
      _headerNumber(other._headerNumber),
      _kind(other._kind),
      _enriched(other._enriched),
      _numScales(other._numScales),
      _numRotations(other._numRotations),
      _std(other._std),
      _mean(other._mean),
      _variance(other._variance)
{
    _strokes.reserve(other._strokes.size());
    try {
        // Every stroke is copied in full, so the two libraries share no strokes.
        for (const stylusStroke* st : other._strokes)
            _strokes.push_back(new stylusStroke(*st));
    } catch (...) {
        // A constructor that throws runs no destructor. The partly filled list is therefore handed
        // to clearStrokes before the exception is passed on.
        clearStrokes();
        throw;
    }
}

void stylusStrokeLibrary::appendLibrary(const stylusStrokeLibrary* other)
{
    QM_ASSERT(other != nullptr);
    // Libraries whose samples carry different attribute counts are reported and left unchanged.
    if (other->numSampleAttributes() != numSampleAttributes()) {
        std::cerr << "appendLibrary: libraries of " << numSampleAttributes() << " and "
                  << other->numSampleAttributes()
                  << " sample attributes cannot be joined; nothing appended\n";
        return;
    }
    // Sizes are taken before anything grows: the other library may be this one.
    const int strokes = other->numStrokes();
    const size_t texts = other->_cynElement.headerTexts.size();
    const size_t words = other->_cynElement.labelWords.size();
    // The copies are made before the list grows: an allocation failure frees
    // them and appends no stroke.
    ownedPointers<stylusStroke> copies;
    copies.items.reserve(strokes);
    for (int s = 0; s < strokes; ++s)
        appendOwned(copies.items, std::make_unique<stylusStroke>(*other->_strokes[s]));
    // Reserving is the only step that can still allocate. Once it succeeds, the insert cannot fail
    // halfway, and until then the guard owns every copy.
    _strokes.reserve(_strokes.size() + strokes);
    _strokes.insert(_strokes.end(), copies.items.begin(), copies.items.end());
    // The library now holds the copies, so the guard must stop owning them.
    copies.release();
    // The sample total and the header and label entries grow only after the strokes are in place.
    _totalNumSamples += other->_totalNumSamples;
    appendEntries(_cynElement.headerTexts, other->_cynElement.headerTexts, texts);
    appendEntries(_cynElement.labelWords, other->_cynElement.labelWords, words);
}

bool stylusStrokeLibrary::deleteStroke(stylusStroke* st)
{
    const auto it = std::find(_strokes.begin(), _strokes.end(), st);
    if (it == _strokes.end())
        return false;
    // Only the first matching pointer is removed. The stroke object itself is not destroyed here.
    _strokes.erase(it);
    return true;
}

void stylusStrokeLibrary::updateSynthesizedRotationAngle(const stylusStrokeLibrary* library)
{
    QM_ASSERT(library != nullptr);
    for (stylusStroke* st : _strokes) {
        for (stylusStrokeSample* s : st->_strokeSamples) {
            // _source names the library stroke and sample that a synthesized sample came from.
            // Pairs that point outside the library are skipped and keep their result rotation.
            const auto [sourceStroke, sourceSample] = s->_source;
            if (sourceStroke < 0 || sourceStroke >= library->numStrokes())
                continue;
            const stylusStroke* source = library->stroke(sourceStroke);
            if (sourceSample < 0 || sourceSample >= source->numSamples())
                continue;
            // Copies the example's input rotation into the result, leaving the synthesized
            // sample's input as it is.
            s->_result[attr::Rotation] = source->sample(sourceSample)->_input[attr::Rotation];
        }
    }
}

double stylusStrokeLibrary::calculateAverageTransitionError() const
{
    // Gives 0 for an empty library instead of dividing by zero. Otherwise the per-stroke errors
    // are summed and divided by the library's sample total.
    if (_totalNumSamples <= 0)
        return 0.0;
    double sum = 0.0;
    for (const stylusStroke* st : _strokes)
        sum += st->_transitionError;
    return sum / _totalNumSamples;
}

void stylusStrokeLibrary::filterTiltAngleData()
{
    for (stylusStroke* st : _strokes)
        st->filterTiltAngleData();
}

void stylusStrokeLibrary::deleteRepeatedSamples()
{
    std::cout << "\nDelete samples that are located at the same location as the previous ones"
              << std::endl;
    for (stylusStroke* st : _strokes) {
        if (st->numSamples() == 0)
            continue;
        // Removing samples leaves uneven times behind, so the time attribute is rebuilt with the
        // library's mean interval.
        st->deleteRepeatedSamples();
        st->regularizeTimeAttribute(_meanTimeInterval);
    }
}

void stylusStrokeLibrary::normalizeAngleToRange()
{
    for (stylusStroke* st : _strokes) {
        for (stylusStrokeSample* s : st->_strokeSamples) {
            const double r = s->_input[attr::Rotation];
            // Shifts by one turn only, so values in [-360, 720) end up in [0, 360).
            if (r >= 360)
                s->setBoth(attr::Rotation, r - 360);
            else if (r < 0)
                s->setBoth(attr::Rotation, r + 360);
        }
    }
}

void stylusStrokeLibrary::correctAngleSingularity()
{
    // Within every stroke: angles on the minority side of the seam move over.
    for (int index = 0; index < numStrokes(); ++index) {
        stylusStroke* st = _strokes[index];
        if (st->numSamples() == 0)
            continue;
        // count1 counts samples more than 100 degrees above the stroke's mean, and count2 counts
        // those more than 100 below. A spread over 300 degrees means the stroke crosses the 0/360
        // seam.
        const double m = meanRotation(st);
        int count1 = 0, count2 = 0;
        double max = 0.0, min = 360.0;
        for (const stylusStrokeSample* s : st->_strokeSamples) {
            const double v = s->_input[attr::Rotation];
            count1 += v - m > kSeamDistance;
            count2 += m - v > kSeamDistance;
            max = std::max(max, v);
            min = std::min(min, v);
        }
        if (max - min > kSeamSpread) {
            std::cout << "!!!!angle singularity detected at stroke " << index << std::endl;
            std::cout << "mean, max, min : " << m << " " << max << " " << min << " : " << std::endl;
            for (stylusStrokeSample* s : st->_strokeSamples) {
                const double v = s->_input[attr::Rotation];
                // Samples on the less populated side move across the seam. For example, rotations
                // 10, 20 and 350 have a mean of 126.7, giving count1 1 and count2 2. The values
                // under 100 then become 370 and 380, next to 350.
                if (count1 >= count2 && v > 360 - kSeamDistance) {
                    std::cout << "count1, count2 : " << count1 << " " << count2 << std::endl;
                    std::cout << "corrected Angle : " << v - 360 << std::endl;
                    s->setBoth(attr::Rotation, v - 360);
                } else if (count1 < count2 && v < kSeamDistance) {
                    std::cout << "corrected Angle : " << v + 360 << std::endl;
                    s->setBoth(attr::Rotation, v + 360);
                }
            }
        }
        // Recomputed for every stroke with samples, because the pass between strokes below reads
        // _mean.
        st->_mean[attr::Rotation] = meanRotation(st);
    }

    // Between the strokes: whole strokes on the minority side move over.
    int strokesWithSamples = 0;
    double sum = 0.0, max = 0.0, min = 360.0;
    for (const stylusStroke* st : _strokes) {
        if (st->numSamples() == 0)
            continue;
        const double m = st->_mean[attr::Rotation];
        ++strokesWithSamples;
        sum += m;
        max = std::max(max, m);
        min = std::min(min, m);
    }
    // Returns when no stroke has samples or when the stroke means spread 300 degrees or less.
    if (strokesWithSamples == 0 || !(max - min > kSeamSpread))
        return;
    const double M = sum / strokesWithSamples;
    // larger and smaller count the stroke means more than 100 degrees above and below the overall
    // mean M. The smaller group decides which side moves.
    int larger = 0, smaller = 0;
    for (const stylusStroke* st : _strokes) {
        if (st->numSamples() == 0)
            continue;
        larger += st->_mean[attr::Rotation] - M > kSeamDistance;
        smaller += M - st->_mean[attr::Rotation] > kSeamDistance;
    }
    std::cout << "!!!!angle mean singularity detected " << std::endl;
    std::cout << "mean, max, min : " << M << " " << max << " " << min << " : " << std::endl;
    std::cout << "irregular larger than mean count : " << larger << std::endl;
    std::cout << "irregular smaller than mean count : " << smaller << std::endl;
    std::cout << (larger >= smaller ? "angles corrected down" : "angles corrected up ")
              << std::endl;
    for (int index = 0; index < numStrokes(); ++index) {
        stylusStroke* st = _strokes[index];
        if (st->numSamples() == 0)
            continue;
        const double m = st->_mean[attr::Rotation];
        double shift = 0.0;
        // A whole stroke moves by one turn when its mean lies within 100 degrees of the seam on
        // the side being moved. Both its input and result rotations change.
        if (larger < smaller && m < kSeamDistance)
            shift = 360;
        else if (larger >= smaller && m > 360 - kSeamDistance)
            shift = -360;
        if (shift == 0.0)
            continue;
        for (stylusStrokeSample* s : st->_strokeSamples)
            s->setBoth(attr::Rotation, s->_input[attr::Rotation] + shift);
        std::cout << index << " ";
    }
    std::cout << std::endl;
}

void stylusStrokeLibrary::omegaAngle2Unit(double offset, double scale)
{
    // Nothing happens when both offset and scale are below 1e-5, or when the library's rotation
    // mean and deviation are both below 1e-5.
    if (offset < kUnset && scale < kUnset)
        return;
    if (_mean[attr::Rotation] < kUnset && _std[attr::Rotation] < kUnset)
        return;
    if (scale == 0 || !std::isfinite(scale)) {
        std::cerr << "omegaAngle2Unit: cannot convert rotations at a scale of " << scale
                  << "; nothing changed\n";
        return;
    }
    for (stylusStroke* st : _strokes) {
        for (stylusStrokeSample* s : st->_strokeSamples)
            s->setBoth(attr::Rotation, (s->_input[attr::Rotation] - offset) / scale / 3);
        // PoseDiff of sample i becomes the length of the change in pressure, both tilts and the
        // converted rotation since sample i - 1. Sample 0 keeps its value.
        for (int i = 1; i < st->numSamples(); ++i) {
            const attributeArray& a = st->sample(i)->_input;
            const attributeArray& b = st->sample(i - 1)->_input;
            double squares = 0.0;
            for (int k : {attr::Pressure, attr::XTilt, attr::YTilt, attr::Rotation})
                squares += (a[k] - b[k]) * (a[k] - b[k]);
            st->sample(i)->setBoth(attr::PoseDiff, std::sqrt(squares));
        }
    }
}

void stylusStrokeLibrary::omegaUnit2Angle(double offset, double scale)
{
    if (offset < kUnset && scale < kUnset)
        return;
    for (stylusStroke* st : _strokes)
        for (stylusStrokeSample* s : st->_strokeSamples)
            s->setBoth(attr::Rotation, s->_result[attr::Rotation] * 3 * scale + offset);
    calculateRotationMeanStdVar();
}

void stylusStrokeLibrary::resampleInputForUniformTimestep()
{
    std::cout << "\nresampleInputForUniformTimestep" << std::endl;
    for (stylusStroke* st : _strokes)
        st->resampleInputForUniformTimestep(_meanTimeInterval);
}

void stylusStrokeLibrary::resampleInputForUniformArcLength(double step, bool fromInput)
{
    std::cout << "\nresampleInputForUniformArcLength" << std::endl;
    // A step that is not positive, NaN included, falls back to the library's own arc-length step.
    if (!(step > 0))
        step = _arcLengthStep;
    _totalNumSamples = 0;
    stylusStroke::resampleFaults faults;
    for (stylusStroke* st : _strokes)
        _totalNumSamples += st->resampleInputForUniformArcLength(step, true, fromInput, &faults);
    faults.report();
}

void stylusStrokeLibrary::resampleInput()
{
    std::cout << "\nResample the library stroke" << std::endl;
    stylusStroke::resampleFaults faults;
    for (stylusStroke* st : _strokes) {
        // Type 1 resamples by arc length, type 0 by time step, and any other type leaves the
        // strokes unchanged.
        if (gResampleType == 1)
            st->resampleInputForUniformArcLength(_arcLengthStep, true, true, &faults);
        else if (gResampleType == 0)
            st->resampleInputForUniformTimestep(_meanTimeInterval);
    }
    faults.report();
}

void stylusStrokeLibrary::addSineToTrajectory(double amplitude, double period, bool inputOnly)
{
    if (period == 0 || !std::isfinite(period)) {
        std::cerr << "addSineToTrajectory: a period of " << period
                  << " gives no sine wave; nothing changed\n";
        return;
    }
    for (stylusStroke* st : _strokes) {
        // Each stroke draws its own phase. i / period is in radians, so one sine cycle spans
        // 2π·period samples.
        const double phase = 2 * kPi * uniformDraw();
        displaceAcrossPath(st, inputOnly, [&](int i) {
            const double f = std::sin(i / period + phase) * amplitude;
            return std::make_pair(f, f);
        });
    }
    // Derived attributes are rebuilt only after every stroke has moved.
    for (stylusStroke* st : _strokes)
        st->deriveRelatedAttributes();
}

void stylusStrokeLibrary::addRandomNoiseToTrajectory(double amount, bool inputOnly)
{
    for (stylusStroke* st : _strokes) {
        // Each sample gets two independent draws in [-amount/2, amount/2], one for each direction
        // of the sideways displacement.
        displaceAcrossPath(st, inputOnly, [amount](int) {
            // Braced initialisers are evaluated in order: the x draw comes first.
            return std::pair<double, double>{(uniformDraw() - 0.5) * amount,
                                             (uniformDraw() - 0.5) * amount};
        });
    }
    for (stylusStroke* st : _strokes)
        st->deriveRelatedAttributes();
}

void stylusStrokeLibrary::makeCalligraphicStyle(double factor)
{
    for (stylusStroke* st : _strokes) {
        const double meanX = st->_mean[attr::XTilt];
        const double meanY = st->_mean[attr::YTilt];
        for (stylusStrokeSample* s : st->_strokeSamples) {
            // The stroke's mean tilt is subtracted and not added back, so tilts end up centred on
            // 0. With a mean of 10 and a factor of 2, a tilt of 15 becomes 10.
            s->setBoth(attr::XTilt, (s->_input[attr::XTilt] - meanX) * factor);
            s->setBoth(attr::YTilt, (s->_input[attr::YTilt] - meanY) * factor);
        }
    }
}

void stylusStrokeLibrary::rotateEveryStroke(double angle, bool inputOnly)
{
    // angle is in radians. Each stroke turns counterclockwise about its mean position: at π/2, the
    // point (cx + 1, cy) goes to (cx, cy + 1).
    const double c = std::cos(angle), s = std::sin(angle);
    placeEveryStroke(_strokes, inputOnly, [c, s](const stylusStroke& st, double x, double y) {
        const double cx = st._mean[attr::XCoord], cy = st._mean[attr::YCoord];
        return std::make_pair(c * (x - cx) - s * (y - cy) + cx, s * (x - cx) + c * (y - cy) + cy);
    });
}

void stylusStrokeLibrary::resizeEveryStroke(double factor, bool inputOnly)
{
    // Scales distances from the stroke's mean position. With a factor of 2, a point 3 units from
    // the centre ends up 6 units away.
    placeEveryStroke(_strokes, inputOnly, [factor](const stylusStroke& st, double x, double y) {
        const double cx = st._mean[attr::XCoord], cy = st._mean[attr::YCoord];
        return std::make_pair(factor * (x - cx) + cx, factor * (y - cy) + cy);
    });
}

void stylusStrokeLibrary::cleanQueryUnknownAttributes()
{
    const int type = intParaValues[ipara::synthesisType];
    QM_ASSERT(type >= 0 && type < kNumSynthesisTypes);
    // The result pressure, rotation and tilts are zeroed unless the synthesis type marks them
    // Unknown or Synthesized. Input values stay as they are.
    for (int a : {attr::Pressure, attr::Rotation, attr::XTilt, attr::YTilt}) {
        const int r = typeOfSynthesis[type][a];
        if (r == role::Unknown || r == role::Synthesized)
            continue;
        for (stylusStroke* st : _strokes)
            for (stylusStrokeSample* s : st->_strokeSamples)
                s->_result[a] = 0.0;
    }
}

void stylusStrokeLibrary::shiftRotation()
{
    for (stylusStroke* st : _strokes) {
        for (stylusStrokeSample* s : st->_strokeSamples) {
            const double r = s->_input[attr::Rotation] + 180;
            // Adds half a turn and subtracts 360 only above 360, so 200 becomes 20 and 180 stays
            // at 360.
            s->setBoth(attr::Rotation, r > 360 ? r - 360 : r);
        }
    }
}

void stylusStrokeLibrary::moveCenterOfSetOfStrokes(const std::vector<int>& strokes, double x,
                                                   double y)
{
    for (int index : strokes) {
        // All indices are checked before anything moves, so a bad index leaves every stroke
        // untouched.
        if (index < 0 || index >= numStrokes()) {
            std::cerr << "moveCenterOfSetOfStrokes: no stroke " << index << " in a library of "
                      << numStrokes() << " strokes; nothing moved\n";
            return;
        }
    }
    double sumX = 0.0, sumY = 0.0;
    long long count = 0;
    for (int index : strokes) {
        for (const stylusStrokeSample* s : _strokes[index]->_strokeSamples) {
            sumX += s->_input[attr::XCoord];
            sumY += s->_input[attr::YCoord];
            ++count;
        }
    }
    // Strokes without samples have no centre to move.
    if (count == 0)
        return;
    // The centre is the mean over all samples of the listed strokes, so strokes with more samples
    // pull it further.
    const double cx = sumX / count, cy = sumY / count;
    std::cout << cx << " " << cy << std::endl;
    for (int index : strokes) {
        for (stylusStrokeSample* s : _strokes[index]->_strokeSamples) {
            // Shifts every listed sample by the same amount, so that their common centre lands on
            // (x, y). Both arrays receive the new input-based position.
            s->setBoth(attr::XCoord, s->_input[attr::XCoord] + x - cx);
            s->setBoth(attr::YCoord, s->_input[attr::YCoord] + y - cy);
        }
    }
}
