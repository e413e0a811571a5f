// The recorded-stroke file: text, version 5, one block per stroke of its
// sample lines, positions as fractions of the canvas with y from the bottom.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "ReadOffLoop.h"
#include "Stroke.h"

// The name extension of the file.
constexpr const char* kRecordedFileExtension = ".txt";

// The file name "Save" writes for `name`: unchanged when it ends in ".txt"
// (case-sensitive), else with ".txt" appended.
std::string recordedFileName(const std::string& name);

// The file "Load" reads for `name`: `name` itself when it names a file that
// exists, else recordedFileName(name); but a folder `name` stays itself
// (for the error to name) unless recordedFileName(name) exists.
std::string recordedFileToLoad(const std::string& name);

// `stroke` with every value clamped to what the reader accepts: positions
// up to one canvas beyond each edge, pressure 0 to 1, tilt -1 to 1 and
// rotation 0 to 360 degrees. Recording keeps strokes in this form so that
// whatever is saved loads back.
Stroke withinFileLimits(Stroke stroke);

// The file's text for `strokes`.
std::string serializeRecorded(const std::vector<Stroke>& strokes);

// Writes `strokes` to `path` through a temporary file beside it that
// replaces the old file only once it is complete, so a failed save leaves
// the old file as it was; a symbolic link at `path` stays, and the file it
// leads to is replaced. On failure returns false with a message in `error`.
bool saveRecorded(const std::string& path, const std::vector<Stroke>& strokes, std::string& error);

// The line (without its line end) that says that `strokes` strokes were
// saved to `path`, named by its full path: absolute, with "." and ".." and
// symbolic links resolved, so it names the file that was written.
std::string savedNote(const std::string& path, std::size_t strokes);

// What a recorded stroke costs. Playback processes every stroke as a pen
// stroke (a synthesis each, whatever its length), hands the engine a sample
// per 3 pixels of path and paints a sample per pixel of path (at "Spacing"
// 1); every sample of the file is read, kept and resampled. The limits
// below, the same for a load and for a recording (so that a saved recording
// loads whole), bound that work (under a minute on a busy machine); the
// README gives the figures.
//
// The most path, in canvas pixels, of one stroke (64 canvas widths, far
// more than a drawn stroke covers) and of all the strokes of a file.
constexpr double kMaxLoadedStrokePath = 65536.0;
constexpr double kMaxLoadedFilePath = 4 * kMaxLoadedStrokePath;
// The most strokes of a file.
constexpr std::size_t kMaxLoadedStrokes = 1000;
// The most samples of one stroke (more than 10 minutes of pen moves at 100
// a second) and of all the strokes of a file.
constexpr std::size_t kMaxLoadedStrokeSamples = 65536;
constexpr std::size_t kMaxLoadedFileSamples = 4 * kMaxLoadedStrokeSamples;

// The length of the stroke's polyline in canvas pixels, the measure the
// path limits apply to.
double pathLength(const Stroke& stroke);

// pathLength of `stroke` once saved and loaded back: the file holds
// positions to six decimals of a canvas, which can lengthen a path by a
// little. For a loaded stroke this is its pathLength.
double savedPathLength(const Stroke& stroke);

// What strokes kept so far cost in all.
struct RecordedCost {
    std::size_t strokes = 0;
    std::size_t samples = 0;
    double path = 0;
};

// Whether a stroke of `samples` samples whose path is `path` long may join
// strokes that cost `kept`, within the limits above: it fits, it is too
// large on its own, or there is no room left for it.
enum class Room { Fits, TooManySamples, TooLong, StrokesFull, SamplesFull, PathFull };
Room recordedRoom(const RecordedCost& kept, std::size_t samples, double path);

// Why a stroke was not recorded (a line without its line end), for a room
// other than Fits.
std::string notRecordedText(Room room, std::size_t samples, double path);

// Reads the file at `path`. On success fills `strokes` (strokes left without
// real samples are dropped) and returns true. A real sample with a number
// outside the ranges of withinFileLimits, or a time that is not finite, is a
// read error. On failure returns false with
// `strokes` empty and the message in `error`, "read error on (s,i): cond"
// for a read that failed at stroke s and sample i (-1 when outside them).
// A stroke with more samples or path than a stroke may have is left out
// and the rest of the file read; once the strokes kept would pass a file's
// limits together, the rest of the file is left out. Each of these gets a
// line in `leftOut` that names the strokes (counted from 0), one line for
// all the strokes left out for the same reason. So does data after the last
// stroke, which is not read. A FIFO is read as its writer writes: the call
// waits for a writer to come (and for the data) however long that takes,
// but not for the writer to close it once the counted strokes have come
// (what follows them is looked at only as far as it has come); a failed
// read is "cannot read" with the system's reason, also one that cuts the
// last field short (a read that fails after the last stroke's data is a
// line in `leftOut`).
bool loadRecorded(const std::string& path, std::vector<Stroke>& strokes, std::string& error,
                  std::vector<std::string>& leftOut);

// The call that reads a recorded file's bytes for loadRecorded: read(2). A
// test sets it to make a read fail part-way through a file.
extern ssize_t (*gRecordedFileRead)(int fd, void* buffer, std::size_t count);

// What loadRecorded gave: `ok`, and the strokes or the error, and the lines
// on what was left out.
struct RecordedLoadResult {
    bool ok = false;
    std::vector<Stroke> strokes;
    std::string error;
    std::vector<std::string> leftOut;
};

// loadRecorded on a thread of its own (see ReadOffLoop), so that a file that
// takes long to read, or a FIFO that waits for its writer, holds up nobody;
// a cancel stops the read at once when it is waiting for data.
class RecordedLoad : public ReadOffLoop<RecordedLoadResult> {
public:
    using Result = RecordedLoadResult;

    // Starts reading `path`, dropping a load still pending. False, with the
    // line to report in `error`, when no thread can be made for it.
    bool start(const std::string& path, std::string& error);
};
