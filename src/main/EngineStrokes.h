// What the program takes of the engine's strokes: the path that the views
// ("Draw Library", "Draw Query ") paint of a stroke and of a set, and that
// "Syn And Draw" synthesises, bounded as a recorded stroke and file are, and
// why the query set cannot be synthesised when a button asks for it.
#pragma once

#include <cstddef>
#include <string>

#include "RecordedFile.h"
#include "Stroke.h"

// The most path, in canvas pixels, of an engine stroke that a view paints
// or "Syn And Draw" synthesises: a recorded stroke's limit. A stroke read
// from a file may lie up to ten canvases beyond the canvas, and its path
// would otherwise cost a sample per pixel painted and a record per 3 pixels
// synthesised (gigabytes for a file of a few lines).
constexpr double kMaxEngineStrokePath = kMaxLoadedStrokePath;

// The most strokes, and path in canvas pixels, that one run of a view or of
// "Syn And Draw" takes of a set: what a recorded file may hold. A stroke a
// frame, and a sample painted per pixel of path, would otherwise take hours
// over a set of a few megabytes (125,000 strokes of one sample, or 83,333
// strokes of three samples between far-off corners).
constexpr std::size_t kMaxEngineSetStrokes = kMaxLoadedStrokes;
constexpr double kMaxEngineSetPath = kMaxLoadedFilePath;

// What one run of a view or of "Syn And Draw" has taken of a set.
class SetBudget {
public:
    // Counts a stroke of `path` pixels, unless with it the run would pass
    // the limits above: then it returns false and counts nothing.
    bool take(double path);
    std::size_t strokes() const { return m_strokes; }
    double path() const { return m_path; }

private:
    std::size_t m_strokes = 0;
    double m_path = 0;
};

// The line (without its line end) saying that `run` ("the query view", say)
// ends at `kind` stroke `index` of `count`, a stroke of `path` pixels that
// `budget` could not take.
std::string setEndNote(const char* run, const char* kind, int index, int count, const SetBudget& budget,
                       double path);

// The number of leading samples of `stroke` whose path from the first
// sample is at most `maxPath` pixels: all of them when the whole path is
// within it, at least the first of a stroke that has samples. A segment of
// no finite length ends it.
std::size_t samplesWithinPath(const Stroke& stroke, double maxPath);

// Cuts engine stroke `index` of a view (`kind` "library" or "query") to its
// samples within kMaxEngineStrokePath; when that leaves some out, returns
// the line that says so (without its line end), else "".
std::string cutForView(Stroke& stroke, const char* kind, int index);

// The line (without its line end) saying that "Syn And Draw" leaves out
// query stroke `index`, whose path is `path` pixels long.
std::string leftOutOfSynthesisNote(int index, double path);

// Why the query set cannot be synthesised in processing mode `mode` with
// `queries` query strokes, or "" when it can.
std::string whyNoQuerySynthesis(int mode, int queries);
