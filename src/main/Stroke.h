// The application's pen samples and the plain stroke arithmetic on them:
// interpolation, arc-length resampling, conversion to and from the engine's
// records, sampling a stroke at a time, and the brush pose of a sample.
#pragma once

#include <cstddef>
#include <vector>

#include "gml.h"
#include "tuftix.h"

// One pen sample in canvas pixels (y up).
struct sample_t {
    float x;
    float y;
    float pressure;  // 0 to 1
    float tiltX;     // as the platform reports it, -1 to 1
    float tiltY;
    float rotation;  // degrees, 0 to 360
    float t;         // seconds
    bool hasPose;    // carries its own pressure, tilt and rotation
};

using Stroke = std::vector<sample_t>;

// The canvas is 1024 x 1024 pixels; a pixel is a point (1/72 inch).
constexpr int kCanvasSize = 1024;
constexpr float kMillimetresPerPixel = 0.35277778f;
// Resampled strokes move one sample per 0.0167 / 3 s.
constexpr float kBrushDt = 0.0167f;
constexpr int kSamplesPerStep = 3;
// The most samples one resampling produces; a stroke whose path is longer
// than this many spacings is cut there rather than exhaust memory.
constexpr std::size_t kMaxSpacedSamples = std::size_t(1) << 20;

// Interpolation at fraction u; the rotation goes the short way round.
sample_t lerp(const sample_t& a, const sample_t& b, float u);

// Appends to `output` samples `spacing` pixels apart along the polyline of
// `input` (the end point too when it lies more than 0.9 spacings beyond the
// last of them), then re-times all of `output` at `dt` per sample from 0.
// One input sample gives that sample. Segments of non-finite length are
// skipped. Requires spacing > 0.
void DoSpacing(const Stroke& input, Stroke& output, int spacing, float dt);

// Engine records: 7 floats per sample (x, y, pressure, tilt x, tilt y,
// rotation, time), x and y as fractions of the canvas, y from the top edge.
void toRecords(const Stroke& stroke, std::vector<float>& records);
// Samples of `count` records, with the given hasPose.
void fromRecords(const float* records, std::size_t count, bool hasPose, Stroke& stroke);

// The sample of `stroke` (sorted by time) at time t: the first sample for a
// time before it, an interpolation inside, false beyond the last sample.
bool GetStrokeSampleAt(const Stroke& stroke, float t, sample_t& s);

// The end (exclusive) of the leading run of `stroke` whose path reaches
// `velocity` pixels: what one animation frame paints. At least 1 for a
// stroke that is not empty; the whole stroke when its path is shorter.
std::size_t runEnd(const Stroke& stroke, float velocity);

// The corners of a square of side `edge` centred on (x, y) and turned
// counter-clockwise by `degrees`, in order round it.
void turnedSquare(float x, float y, float edge, float degrees, float corners[4][2]);

// The stamp's edge in pixels for a bristle length in millimetres: 2.2
// bristle lengths, rounded up.
int stampSizeFor(float bristleLength);

// The brush pose of a sample: millimetres on the paper, the relative height
// 1 - pressure, and the orientation from tilt and rotation.
void computeTuftixPoseFromSample(const sample_t& s, gml::Vector<3, float>& position, gml::Rotation<float>& q);
void setBrushPose(tuftix_0000000110000::IBrush* brush, const sample_t& s);
