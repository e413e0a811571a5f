// A set of owned strokes with the ".cyn" header it was read from, running
// sample numbers and per-attribute statistics over all its samples.
#pragma once

#include <string>
#include <vector>

#include "stylusStroke.h"

// The header of a ".cyn" file: for every file read, the text before its first
// '#' and the text between its first and second '#'; and its word list.
struct cynElement {
    std::vector<std::string> headerTexts;
    std::vector<std::string> labelWords;
};

class stylusStrokeLibrary {
public:
    // Time step assumed when a library has no usable time steps, seconds.
    static constexpr double kDefaultTimeInterval = 0.007;

    explicit stylusStrokeLibrary(int kind);
    stylusStrokeLibrary(const stylusStrokeLibrary&) = delete;
    stylusStrokeLibrary& operator=(const stylusStrokeLibrary&) = delete;
    ~stylusStrokeLibrary();

    // Resets counters, statistics and header; keeps the strokes and the name.
    void init(int kind);
    void clearCynInfo();
    cynElement getCynElement() const { return _cynElement; }

    // Append / insert (before position, 0..numStrokes()) a stroke; the
    // library takes ownership. Counters are not updated.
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
    // of gUnknownList, gKnownList and gBothList except the velocities.
    void subtractMeanFromAttribute();
    void addBackMeanToAttribute();

    // Library enrichment (libraryEnrichment.cpp): adds six scaled copies of
    // every stroke, each moved into a unit cell of its own and resampled to a
    // uniform arc-length step, then drops the strokes of 2 samples or fewer.
    void enrichLibrary();
    // Removes every stroke of 2 samples or fewer, keeping the others' order.
    void deleteTinyStrokes();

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
    template <typename ValueOf>
    void computeStatistics(const std::vector<int>& attributes, ValueOf valueOf);
    void adjustMeanOfListedAttributes(bool subtract);
};
