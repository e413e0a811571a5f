// The stroke synthesis engine as the application sees it: an abstract
// interface made and released by its two static functions, exchanging
// strokes as stylusSampleRecord records.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// One sample as exchanged with the engine: 7 consecutive floats. x and y are
// normalised to the canvas (0 at the left and top edges, 1 at the right and
// bottom: y grows downwards), pressure 0 to 1, tilts as the tablet reports
// them, rotation in degrees, time in seconds. Arrays of records are passed as
// float pointers, 7 floats per sample without gaps.
struct stylusSampleRecord {
    float XCoord;
    float YCoord;
    float Pressure;
    float XTilt;
    float YTilt;
    float Rotation;
    float Time;
};
static_assert(sizeof(stylusSampleRecord) == 7 * sizeof(float), "records are 7 packed floats");

// Number of floats per record.
constexpr int kFloatsPerRecord = 7;

// A library or query set file read apart from any engine (setContents.h).
struct SetContents;

class IQuillmate {
public:
    // A new engine (mode 1, no library yet); the caller owns it and gives it
    // back to destroyQuillmate.
    static IQuillmate* createQuillmate();
    // Deletes an engine; null is ignored.
    static void destroyQuillmate(IQuillmate* engine);

    virtual ~IQuillmate() {}

    // Loads the default example library "English1.cyn" when it is found. The
    // argument is ignored.
    virtual void init(const char* unused) = 0;
    // 0 nothing, 1 pose, 2 trajectory, 3 trajectory then pose, 4 pose and
    // velocity jointly; any other value runs no step. The mode in use set
    // again ends a stroke-by-stroke run (CopySynthesisResults); a change of
    // mode does not. Always true.
    virtual bool setMode(int mode) = 0;
    // Synthesises one stroke of n records from `in` into `out` (n records).
    // Records holding a value that is not a finite number or lies beyond a
    // pen's range (sampleLimits.h), and results that would, give `out` equal
    // to `in`, with a message on standard error.
    virtual void processStroke(const float* in, float* out, int n) = 0;
    // Incremental input: not used; they do nothing.
    virtual void startStroke() = 0;
    virtual void addInputSample(const float* record) = 0;
    virtual void finishStroke() = 0;
    virtual int getNumInputSamples() = 0;
    virtual int getNumOutputSamples() = 0;
    virtual void getOutputSample(int index, float* record) = 0;
    // Append the records of example-library stroke i (enrichment copies
    // included) or query stroke i; nothing for an index out of range.
    virtual void libraryStroke(int i, std::vector<float>& records) = 0;
    virtual void queryStroke(int i, std::vector<float>& records) = 0;
    // Query stroke i as one list of x, y pairs per run of equal segment ids.
    virtual void queryStrokeSegments(int i, std::vector<std::vector<float>>& segments) = 0;
    virtual int numLibraryStroke() const = 0;
    // The example library's stroke count as loaded, before enrichment.
    virtual int numOriginalLibraryStroke() const = 0;
    virtual int numQuerysStroke() const = 0;
    // Replaces the example library by a data file found under `name`. A file
    // that is not found or gives no strokes keeps the library in use, with a
    // message on standard error.
    virtual void loadAnotherLibrary(const char* name) = 0;
    // Replaces the query set by the file at `path`; one that gives no strokes
    // keeps the query set in use, with a message on standard error.
    virtual void loadQueryLibrary(const char* path) = 0;
    // What loadAnotherLibrary(name) (`query` false) or loadQueryLibrary(name)
    // reads, read without an engine (setContents.h): any thread may call it
    // while an engine works, and it prints nothing. `in` is a stream open on
    // the file at `path` (for a library, the file found for its name), whose
    // size in bytes is `size` (negative when it has none, as a pipe).
    // Without `in`, nothing was read: the file could not be opened, for
    // `openError`, or, with `openError` empty, no library file was found for
    // `name`.
    static std::unique_ptr<SetContents> readSetContents(bool query, const std::string& name,
                                                        const std::string& path, std::istream* in, long long size,
                                                        const std::string& openError);
    // Puts in a set read apart, as loadAnotherLibrary and loadQueryLibrary
    // put in what they read (a library is enriched and indexed here), with
    // the same lines on standard output and error. True when it replaced the
    // library or query set in use.
    virtual bool putInSet(SetContents& contents) = 0;
    // Picks the neighbour handler: averaging (true) or the path search (false).
    virtual void enableOnlineSynthesis(bool enable) = 0;
    // Writes the query set's results to the result folder, and names on
    // standard output the file (full path) and the strokes that the last run
    // over the set did not synthesise. A set with no stroke synthesised is
    // not written; that and a failed write are reported on standard error.
    // Runs are described with quillmate's state (quillmate.h).
    virtual void SaveSynthesisResults() = 0;
    // Gives query stroke i the last online result, its times excepted. An
    // online stroke with the query stroke's sample times is copied sample by
    // sample; one resampled from its path (re-timed or not) gives each sample
    // the result at its place along the path, any other the result at its
    // time, interpolated and clamped at the ends. Positions move as synthesis
    // moved the online stroke there. Stroke 0 starts a new stroke-by-stroke
    // run over the set, which later strokes join.
    virtual void CopySynthesisResults(int i) = 0;
    // Synthesises the query set in place (true) or the online stroke (false),
    // printing the banners and the elapsed seconds of each step on standard
    // output. A query stroke whose results would hold a value beyond a pen's
    // range keeps the values it was read with, with a message on standard
    // error.
    virtual void performSynthesis(bool fromFile) = 0;
};
