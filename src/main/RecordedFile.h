// The recorded-stroke file: text, version 5, one block per stroke of its
// sample lines, positions as fractions of the canvas with y from the bottom.
#pragma once

#include <string>
#include <vector>

#include "Stroke.h"

// The file name used for `name`: unchanged when it ends in ".txt"
// (case-sensitive), else with ".txt" appended.
std::string recordedFileName(const std::string& name);

// `stroke` with every value clamped to what the reader accepts: positions
// up to one canvas beyond each edge, pressure 0 to 1, tilt -1 to 1 and
// rotation 0 to 360 degrees. Recording keeps strokes in this form so that
// whatever is saved loads back.
Stroke withinFileLimits(Stroke stroke);

// The file's text for `strokes`.
std::string serializeRecorded(const std::vector<Stroke>& strokes);

// Writes `strokes` to `path` through a temporary file beside it that
// replaces the old file only once it is complete, so a failed save leaves
// the old file as it was. On failure returns false with a message in `error`.
bool saveRecorded(const std::string& path, const std::vector<Stroke>& strokes, std::string& error);

// The most path, in canvas pixels, that one loaded stroke and all the
// strokes of a loaded file may hold. Playback paints a sample per pixel of
// path (at "Spacing" 1) and hands the engine one per 3 pixels, so these
// bound the work a file can cause to seconds. 64 canvas widths are far more
// than a drawn stroke covers. Recording keeps to the same limits, so that a
// saved recording loads whole.
constexpr double kMaxLoadedStrokePath = 65536.0;
constexpr double kMaxLoadedFilePath = 4 * kMaxLoadedStrokePath;

// The length of the stroke's polyline in canvas pixels, the measure the
// limits above apply to.
double pathLength(const Stroke& stroke);

// pathLength of `stroke` once saved and loaded back: the file holds
// positions to six decimals of a canvas, which can lengthen a path by a
// little. For a loaded stroke this is its pathLength.
double savedPathLength(const Stroke& stroke);

// Whether a stroke whose path is `strokePath` long may join strokes whose
// paths come to `keptPath` in all, within the limits above.
enum class PathRoom { Fits, StrokeTooLong, FileFull };
PathRoom pathRoom(double keptPath, double strokePath);

// Reads the file at `path`. On success fills `strokes` (strokes left without
// real samples are dropped) and returns true. A real sample with a number
// outside the ranges of withinFileLimits, or a time that is not finite, is a
// read error. On failure returns false with
// `strokes` empty and the message in `error`, "read error on (s,i): cond"
// for a read that failed at stroke s and sample i (-1 when outside them).
// A stroke whose path is longer than kMaxLoadedStrokePath is left out and
// the rest of the file read; once the strokes kept would pass
// kMaxLoadedFilePath together, the rest of the file is left out. Each of
// these gets a line in `leftOut` that names the strokes (counted from 0).
bool loadRecorded(const std::string& path, std::vector<Stroke>& strokes, std::string& error,
                  std::vector<std::string>& leftOut);
