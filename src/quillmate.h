// The engine facade: owns the example library, the online query stroke, the
// query set, the matching and synthesis object and the trajectory object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FileLoader.h"
#include "IQuillmate.h"
#include "setContents.h"
#include "stylusEnhancement.h"
#include "stylusStrokeLibrary.h"
#include "trajectoryModification.h"

class quillmate : public IQuillmate {
public:
    quillmate();
    quillmate(const quillmate&) = delete;
    quillmate& operator=(const quillmate&) = delete;
    ~quillmate() override;

    void init(const char* unused) override;
    bool setMode(int mode) override;
    void processStroke(const float* in, float* out, int n) override;
    void startStroke() override {}
    void addInputSample(const float*) override {}
    void finishStroke() override {}
    int getNumInputSamples() override { return 0; }
    int getNumOutputSamples() override { return 0; }
    void getOutputSample(int, float*) override {}
    void libraryStroke(int i, std::vector<float>& records) override;
    void queryStroke(int i, std::vector<float>& records) override;
    void queryStrokeSegments(int i, std::vector<std::vector<float>>& segments) override;
    int numLibraryStroke() const override;
    int numOriginalLibraryStroke() const override;
    int numQuerysStroke() const override;
    void loadAnotherLibrary(const char* name) override;
    void loadQueryLibrary(const char* path) override;
    bool putInSet(SetContents& contents) override;
    void enableOnlineSynthesis(bool enable) override;
    void SaveSynthesisResults() override;
    void CopySynthesisResults(int i) override;
    void performSynthesis(bool fromFile) override;

    // Removes the online stroke.
    void clearAllQueryStrokes();

    // Which query strokes hold synthesis results, and from which run.
    //
    // A run is one synthesis over the query set: performSynthesis(true) in a
    // mode that synthesises (1 to 4) is a run over all its strokes; a
    // stroke-by-stroke run (the application's "Syn And Draw") starts with
    // CopySynthesisResults(0) and takes in every later CopySynthesisResults(i)
    // until the next run starts. setMode with the mode in use ends it, so
    // that the next CopySynthesisResults(i) starts one (the application sets
    // the mode as its run begins, also where it leaves stroke 0 out); a
    // change of mode does not: the run goes on, its later strokes
    // synthesised in the new mode. A stroke holds the result of the run that
    // last gave it one, and the mode of that result: for
    // CopySynthesisResults, only when the online stroke was synthesised (in
    // a mode that synthesises, with an example library); an empty stroke
    // counts as synthesised by any run that reaches it. A new query set
    // holds no results. A stroke that holds no result carries its
    // values as read (or an unsynthesised copy of them).
    //
    // SaveSynthesisResults writes the set only when at least one stroke holds
    // a result, and names on standard output the strokes (counted from 0)
    // that the last run did not reach or did not synthesise, and, where the
    // mode changed during that run, the strokes it synthesised in each mode.

private:
    // Looks the library file up (FindFile) and loads it; a name not found
    // changes nothing, and is reported when `reportMissing` is set.
    void loadNamedLibrary(const char* name, bool reportMissing);
    // Says on standard error that no library file is found for `name` (or,
    // where the system could not look, why not), and that the example
    // library in use is kept.
    void sayLibraryNotFound(const std::string& name) const;
    // The file at `path` read as a library (`query` false) or query set.
    static std::unique_ptr<SetContents> readSetFile(bool query, const std::string& name, const std::string& path);
    // Enriches (gEnrichLibrary) and prepares a library read apart and builds
    // its search index. The one in use stays, with one message on standard
    // error, unless a library file was found, the whole file was read
    // without fault, gives at least one stroke with samples, and enrichment
    // and memory allow it. A load that replaces the library prints its
    // stroke and sample counts. True when it replaced the library.
    bool putInLibrary(SetContents& contents);
    // The same for a query set, which is prepared but not enriched.
    bool putInQuerySet(SetContents& contents);
    // Takes the strokes out of `contents` when they are a set to use; none, with a
    // message saying that `current`, the `what` in use, is kept, when the
    // file could not be opened, its read ran out of memory or ended in an
    // error (among them a file past its limits) or it gives no samples.
    static std::unique_ptr<stylusStrokeLibrary> usableSet(SetContents& contents, const stylusStrokeLibrary* current,
                                                          const char* what);
    // True when `fresh` holds samples; otherwise says on standard error that
    // the file at `path` leaves `current`, the `what` in use, in place.
    static bool replaces(const stylusStrokeLibrary* fresh, const stylusStrokeLibrary* current,
                         const char* what, const std::string& path);
    // After a library or query set has replaced the one in use: its counts
    // on standard output, and the notes of its read (what it left out, made
    // before the set was replaced) on standard error.
    static void reportLoad(const stylusStrokeLibrary* set, const std::vector<std::string>& notes);
    // Builds the search index of the library in use again, after a load
    // that began to replace it ran out of memory; failing that too, the
    // engine goes on without a library.
    void restoreSearchIndex();
    // Gives every stroke of a synthesised query set whose results hold a value
    // beyond a pen's range (sampleLimits.h) its input values back, with one
    // line on standard error for each kind of value (not a finite number,
    // beyond the range) that names how many strokes held one; returns those
    // strokes.
    static std::vector<int> keepUnusableResultsOut(stylusStrokeLibrary* set);
    // Derived attributes, statistics and pose differences.
    static void prepareLibrary(stylusStrokeLibrary* library);
    void constructQueryStroke(const float* in, int n);
    void copyResultFromQueryStroke(float* out, int n) const;
    enum class resultState { none, earlierRun, lastRun };
    resultState queryResultState(int i) const;
    // The result a query stroke holds: the run that gave it (0: none) and
    // the mode it was synthesised in.
    struct queryResult {
        int run = 0;
        int mode = 0;
    };
    // A new query set: no stroke holds a result (`noResults`, one for each
    // of its strokes), no run is in progress.
    void forgetQueryResults(std::vector<queryResult> noResults);
    // Starts a new run over the query set; returns its number.
    int startRun();

    int m_mode;
    FileLoader m_loader;
    stylusStrokeLibrary* m_stroke_library;
    stylusStrokeLibrary* m_stroke_query;
    stylusStrokeLibrary* m_query_library;
    stylusEnhancement m_enhancement;
    trajectoryModification m_trajectory;

    // The result each query stroke holds; runs are numbered from 1 in the
    // order they start.
    std::vector<queryResult> m_query_results;
    // The number of runs started so far.
    int m_runs = 0;
    // The latest run started on the query set in use (0: none since it was
    // read).
    int m_last_run = 0;
    // The stroke-by-stroke run in progress (0: none).
    int m_copy_run = 0;
    // Whether the online stroke holds a synthesis result (rather than the
    // values it came with), and the mode it was synthesised in.
    bool m_online_synthesised = false;
    int m_online_mode = 0;
};
