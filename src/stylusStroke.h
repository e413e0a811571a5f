// A pen stroke: an ordered list of owned samples, the derivation of the
// related attributes (time steps, arc length, velocity, pose differences, pen
// direction) and per-stroke statistics.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stylusStrokeSample.h"

class stylusStroke {
public:
    stylusStroke();
    // Deep copy: new sample objects, _arcLength, _variance and _mean; a fresh
    // default sample and a _transitionError of 0.
    stylusStroke(const stylusStroke& other);
    stylusStroke& operator=(const stylusStroke&) = delete;
    ~stylusStroke();

    int numSamples() const { return static_cast<int>(_strokeSamples.size()); }

    // The sample at position i; the stroke's default sample for any i outside
    // the stroke, so out-of-range reads and writes are harmless.
    stylusStrokeSample* sample(int i);
    const stylusStrokeSample* sample(int i) const;
    stylusStrokeSample* operator[](int i) { return sample(i); }
    const stylusStrokeSample* operator[](int i) const { return sample(i); }

    // The last sample; the default sample when the stroke has none.
    stylusStrokeSample* lastSample() { return sample(numSamples() - 1); }
    const stylusStrokeSample* lastSample() const { return sample(numSamples() - 1); }

    // Appends a new sample, then writes the recorded values into both arrays
    // of the sample at position i (callers pass the old sample count) and
    // appends the labels to it. `flag` is accepted and ignored.
    void addStrokeSample(int i, double time, double x, double y, double z, double pressure,
                         double rotation, double xtilt, double ytilt,
                         std::vector<std::string> labels, double thumbwheel, bool flag);
    // Appends the sample; the stroke takes ownership, and destroys the sample
    // when the list cannot grow.
    void addStrokeSample(stylusStrokeSample* sample);

    // Derives attributes 9-16 and 18-22 of every sample from the input values
    // and writes them into both arrays. Strokes of fewer than 2 samples are
    // left untouched.
    void deriveRelatedAttributes();
    // The four steps of deriveRelatedAttributes, in that order.
    void deriveTimeEclapsed();
    // True when a time that is not negative follows a later one: the time
    // stamps go backwards. Derivation then takes, for every step that is not
    // forward, the forward step before it (the first forward step, or 0.007 s
    // when there is none), as it does for repeated times.
    bool timesGoBackwards() const;
    void deriveVelocityArclength();
    void deriveHandposeDifference();
    // Theta/Phi from the input tilts (fromInput) or the result tilts, into both arrays.
    void deriveThetaPhi(bool fromInput);
    // The same computation written into the result values only.
    void deriveResultThetaPhi(bool fromInput);

    // _mean and _variance over the input values of every attribute that has a
    // role in row synthesisType (0 or 1) of typeOfSynthesis.
    void calculateAttributeMeanStdVar(int synthesisType);

    // Appends the input (fromInput) or result value of `attribute` of the
    // samples first..last inclusive (last < 0: the last sample); positions
    // outside the stroke give the default sample's value.
    void getAttributeValues(std::vector<double>& values, int attribute, bool fromInput, int first,
                            int last) const;

    // The strokes that arc-length resamplings left as they were, by reason,
    // so that a resampling of many strokes says each reason once, with how
    // many strokes it touched (libraryEnrichment.cpp).
    struct resampleFaults {
        struct kind {
            long long strokes = 0;
            // Of these, the strokes they were copies of, when the caller
            // resamples copies and counts them (0: not counted).
            long long originals = 0;
            // The first stroke's numbers: samples, path length, the samples
            // resampling would take and the most it may.
            int samples = 0;
            double length = 0, needed = 0, limit = 0;
        };
        double step = 0;
        kind unusable;  // no usable number of steps (length or step)
        kind tooMany;   // more samples than the limit
        // One line on standard error for each reason that occurred.
        void report() const;
    };

    // Arc-length resampling (libraryEnrichment.cpp). Replaces the samples by
    // samples `step` apart along the path and 0.007 s apart in time, read from
    // the input (fromInput) or the result values; with addLast the old last
    // sample is kept as the end. Returns the new sample count (0 for a stroke
    // without samples, which is left as it is). A stroke it cannot resample
    // stays as it is: counted in `faults` when given, else said on standard
    // error.
    int resampleInputForUniformArcLength(double step, bool addLast, bool fromInput,
                                         resampleFaults* faults = nullptr);

    // Editing operations for preparing example data (strokeEditing.cpp).
    // Unless said otherwise they read input values and write both arrays.

    // Time of sample i = i * dt.
    void regularizeTimeAttribute(double dt);
    // Removes, from the second sample on, every sample whose input XVelocity
    // and YVelocity are both below 1e-5 in magnitude (as last derived; they
    // are not derived again). True when any sample was removed.
    bool deleteRepeatedSamples();
    // Catmull-Rom resampling of the positions, pressure, rotation vector and
    // tilts every 0.007 s; the first sample stays, no last sample is added.
    // Strokes of fewer than 2 samples are left as they are.
    void splineResampleInput();
    // Linear resampling at the step T / floor(T / 0.007), the shortest step
    // of at least 0.007 s that divides T, the last sample's time; the first
    // and the last sample are kept (the last at time T). A stroke shorter
    // than one step keeps its first sample alone. The argument is not used.
    // Strokes of fewer than 2 samples are left as they are.
    void resampleInputForUniformTimestep(double unused);
    // Inserts between every two neighbours a sample at the plain average of
    // their time, position, pressure, rotation and tilts (n -> 2n - 1).
    void doubleNumInput();
    // Moving average over at most 17 samples of those of Rotation, XTilt and
    // YTilt that gUnknownList names.
    void filterTiltAngleData();
    // Removes the samples at the listed positions, in any order, each once.
    // Negative positions name no sample of the stroke and are passed over;
    // positions past the end are reported on standard error and passed over.
    // Always true.
    bool deleteSamples(std::vector<int> indices);
    // Removes and destroys the sample; false, with nothing changed, when it
    // is not one of the stroke's.
    bool deleteSample(stylusStrokeSample* sample);
    // Moves the first sample to just after the last sample whose time is
    // negative; returns the (unchanged) sample count.
    int correctNegativeTime();

    std::vector<stylusStrokeSample*> _strokeSamples;  // owned
    double _arcLength;
    double _transitionError;
    std::unique_ptr<stylusStrokeSample> _defaultSample;
    attributeArray _variance;
    attributeArray _mean;

private:
    void computeThetaPhi(bool fromInput, bool writeInput);
};
