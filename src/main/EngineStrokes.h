// What the program takes of the engine's strokes: the path that the views
// ("Draw Library", "Draw Query ") paint of a stroke and that "Syn And Draw"
// synthesises, bounded as a recorded stroke is, and why the query set
// cannot be synthesised when a button asks for it.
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
