// A set of owned strokes with the ".cyn" header it was read from, running
// sample numbers and per-attribute statistics over all its samples.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "stylusStroke.h"

// A text of a stroke file's header. Its copies share it: enrichment lists
// an entry again for every copy of a stroke it makes, and a long text
// copied that often would take far more memory than the file.
class sharedText {
public:
    sharedText() = default;
    sharedText(std::string text) : _text(std::make_shared<const std::string>(std::move(text))) {}
    sharedText(const char* text) : sharedText(std::string(text)) {}

    const std::string& str() const
    {
        static const std::string none;
        return _text ? *_text : none;
    }
    operator const std::string&() const { return str(); }

    friend bool operator==(const sharedText& a, const sharedText& b) { return a.str() == b.str(); }
    friend bool operator!=(const sharedText& a, const sharedText& b) { return !(a == b); }
    friend std::ostream& operator<<(std::ostream& out, const sharedText& t) { return out << t.str(); }

private:
    std::shared_ptr<const std::string> _text;
};

// The header of a ".cyn" file: for every file read, the text before its first
// '#' and the text between its first and second '#'; and its word list.
struct cynElement {
    std::vector<sharedText> headerTexts;
    std::vector<sharedText> labelWords;
};

class stylusStrokeLibrary {
public:
    // Time step assumed when a library has no usable time steps, seconds.
    static constexpr double kDefaultTimeInterval = 0.007;
    // Most samples and strokes together a library may hold (a stroke costs
    // about as much as a sample): about 1 GB once it is prepared and
    // indexed (about 1 KB a sample), and nearly 40 times the default
    // library (25,888 samples in 258 strokes).
    static constexpr int kMaxSamples = 1000000;
    // The same for a query set, which synthesis works through in about a
    // minute in any mode with the default library; and the most samples of
    // one of its strokes, as the trajectory fit of a stroke takes time that
    // grows with the square of its samples.
    static constexpr int kMaxQuerySamples = 250000;
    static constexpr int kMaxQueryStrokeSamples = 16384;
    // Enrichment may multiply a library's samples by at most this much (the
    // default library grows 8.4 times), and never past kMaxSamples.
    static constexpr int kMaxEnrichmentFactor = 32;

    explicit stylusStrokeLibrary(int kind);
    // Deep copy of the strokes, the header lists, the counters and the
    // statistics; the copy has no name and no original strokes of its own.
    stylusStrokeLibrary(const stylusStrokeLibrary& other);
    stylusStrokeLibrary& operator=(const stylusStrokeLibrary&) = delete;
    ~stylusStrokeLibrary();

    // Resets counters, statistics and header; keeps the strokes and the name.
    void init(int kind);
    void clearCynInfo();
    cynElement getCynElement() const { return _cynElement; }

    // Append / insert (before position, 0..numStrokes()) a stroke; the
    // library takes ownership, and destroys the stroke when the list cannot
    // grow. Counters are not updated.
    void addStylusStroke(stylusStroke* stroke);
    void insertStylusStroke(stylusStroke* stroke, int position);
    // Destroys every stroke.
    void clearStrokes();

    int numStrokes() const { return static_cast<int>(_strokes.size()); }
    // The stroke at i, 0 <= i < numStrokes().
    stylusStroke* stroke(int i);
    const stylusStroke* stroke(int i) const;
    int numSampleAttributes() const { return _numSampleAttributes; }

    // Derives every stroke, then recounts _totalNumSamples and _meanTimeInterval.
    void deriveRelatedAttributes();
    // Mean, variance and deviation of all attributes over the input values
    // (library and per stroke). The argument is not used.
    void calculateAttributeMeanStdVar(int synthesisType);
    // The same over the result values, for the listed attributes only.
    void calculateAttributeMeanStdVar(const std::vector<int>& attributes);
    // PoseDiff of every sample, and its statistics.
    void calculatePoseDiff();

    // Running sample number <-> (stroke, sample); samples are numbered in
    // stroke order. Requires 0 <= id < _totalNumSamples.
    void id2StrokeSampleID(int id, int& strokeID, int& sampleID) const;
    int strokeSampleID2ID(int strokeID, int sampleID, int& id) const;

    // Result value = input value - library mean (and back) for the attributes
    // of gUnknownList, gKnownList and gBothList except the velocities; over
    // every stroke, or over the strokes first .. last - 1.
    void subtractMeanFromAttribute();
    void addBackMeanToAttribute();
    void subtractMeanFromAttribute(int first, int last);
    void addBackMeanToAttribute(int first, int last);

    // Library enrichment (libraryEnrichment.cpp): adds six scaled copies of
    // every stroke, each moved into a unit cell of its own and resampled to a
    // uniform arc-length step, then drops the strokes of 2 samples or fewer.
    // A library that would grow past the bounds above is left as it is, with
    // a message on standard error; the result says whether it was enriched.
    bool enrichLibrary();
    // The samples the library would hold once enriched, computed without
    // enriching it.
    long long enrichedSampleCount() const;
    // Why enriching the library would pass the bounds above (its strokes
    // counting toward kMaxSamples as samples do); empty when it would not.
    std::string enrichmentRefusal() const;
    // Removes every stroke of 2 samples or fewer, keeping the others' order.
    void deleteTinyStrokes();

    // Editing operations for preparing example data (libraryEditing.cpp).
    // Unless said otherwise they read input values and write both arrays.

    // Appends copies of the other library's strokes and header entries and
    // adds its sample count; the other library may be this one. Libraries
    // that differ in numSampleAttributes() are refused with a message.
    void appendLibrary(const stylusStrokeLibrary* other);
    // Takes the stroke out of the list without destroying it (the caller owns
    // it from then on); false when it is not in the library. Counters stay.
    bool deleteStroke(stylusStroke* stroke);
    // calculateAttributeMeanStdVar for Rotation alone.
    void calculateRotationMeanStdVar();
    // Result Rotation of every sample = input Rotation of the sample that its
    // _source names in the given (example) library; samples whose _source
    // names no sample there, such as the (-1, -1) of averaged samples, keep
    // their value.
    void updateSynthesizedRotationAngle(const stylusStrokeLibrary* library);
    // Sum of the strokes' _transitionError per sample; 0 without samples.
    double calculateAverageTransitionError() const;
    void filterTiltAngleData();
    // deleteRepeatedSamples, then times re-set at _meanTimeInterval, for every
    // stroke with samples.
    void deleteRepeatedSamples();
    // Rotation 360 or more loses 360, a negative one gains 360 (once).
    void normalizeAngleToRange();
    // Unwraps rotation angles across the 0/360 seam, first within every
    // stroke, then between the strokes' means; reports on standard output.
    void correctAngleSingularity();
    // Rotation in degrees -> (Rotation - offset) / scale / 3, and PoseDiff
    // recomputed from the converted values; and the way back from the result
    // values, with new Rotation statistics. Offset and scale both below 1e-5
    // mean no conversion.
    void omegaAngle2Unit(double offset, double scale);
    void omegaUnit2Angle(double offset, double scale);
    // Time-step resampling of every stroke.
    void resampleInputForUniformTimestep();
    // Arc-length resampling of every stroke at `step` (_arcLengthStep when
    // step <= 0), recounting _totalNumSamples.
    void resampleInputForUniformArcLength(double step, bool fromInput);
    // Arc-length (gResampleType 1) or time-step (0) resampling of every stroke.
    void resampleInput();
    // Displace samples 1..n-2 of every stroke of 3 or more samples across the
    // path, by a sine wave of a random phase per stroke or by random amounts;
    // positions go into the input values, and into the result values unless
    // inputOnly; then every stroke is derived again.
    void addSineToTrajectory(double amplitude, double period, bool inputOnly);
    void addRandomNoiseToTrajectory(double amount, bool inputOnly);
    // Tilts about the stroke's mean tilt, scaled by factor.
    void makeCalligraphicStyle(double factor);
    // Every stroke rotated by angle (radians) or scaled by factor about the
    // stroke's _mean position; positions go into the input values, and into
    // the result values unless inputOnly; then every stroke is derived again.
    void rotateEveryStroke(double angle, bool inputOnly);
    void resizeEveryStroke(double factor, bool inputOnly);
    // Result value 0 for those of Pressure, Rotation and the tilts that the
    // current synthesis type neither treats as unknown nor synthesises.
    void cleanQueryUnknownAttributes();
    // Rotation + 180, less 360 when that exceeds 360 (180 becomes 360).
    void shiftRotation();
    // Moves the listed strokes so that their common centroid lands on (x, y);
    // a stroke listed twice counts and moves twice. Indices that name no
    // stroke are reported on standard error and nothing moves.
    void moveCenterOfSetOfStrokes(const std::vector<int>& strokes, double x, double y);

    cynElement _cynElement;
    std::string _name;
    std::vector<stylusStroke*> _strokes;  // owned
    int _numOriginalStrokes;
    int _totalNumSamples;
    double _meanTimeInterval;
    double _arcLengthStep;
    int _numSampleAttributes;
    int _headerNumber;
    int _kind;
    bool _enriched;
    int _numScales;
    int _numRotations;
    attributeArray _std;
    attributeArray _mean;
    attributeArray _variance;

private:
    // The samples and the strokes the library would hold once enriched.
    void countEnriched(long long& samples, long long& strokes) const;
    template <typename ValueOf>
    void computeStatistics(const std::vector<int>& attributes, ValueOf valueOf);
    void adjustMeanOfListedAttributes(bool subtract, int first, int last);
};
