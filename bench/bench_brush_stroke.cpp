// The bristle brush driven along a 1000-pixel stroke exactly as the painting
// program drives it: samples every pixel of path at 0.0167 / 3 s apart, the
// physics stepped on a 0.0167 s grid toward the pose of the stroke at each
// grid time, the output stepped to every sample's time. Reports how many
// seconds of stroke are simulated per second of wall time ("stroke_rt"):
// at 1 or above the brush keeps up with a live pen. The stamped variant also
// takes the brush's 8-bit stamp at every sample, as the painting program
// does, reports stamps per second, and writes the stroke those stamps paint
// to build/bench/brush_stroke.pgm for a person to look at.
#include "BristleBrush.h"
#include "BrushLibrary.h"
#include "Modeler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace tuftix_0000000110000;

namespace {

const float kPi = 3.1415927f;
const float kMmPerPixel = 0.35277778f;
const float kPhysicsDt = 0.0167f;
const float kSampleDt = 0.0167f / 3;
const int kSamples = 1000;

struct Sample {
    float x, y, pressure, tiltX, tiltY, rotation, t;
};

// A gentle S across 1000 pixels: pressure 0.2 -> 1 -> 0.2, tilt growing to
// full, rotation sweeping 180 degrees.
Sample sampleAt(float t) {
    const float s = std::min(std::max(t / (kSampleDt * (kSamples - 1)), 0.f), 1.f);
    Sample p;
    p.x = 100 + 1000 * s * 0.95f;
    p.y = 500 + 150 * std::sin(2 * kPi * s);
    p.pressure = 0.2f + 0.8f * std::sin(kPi * s);
    p.tiltX = s;
    p.tiltY = 0.3f * s;
    p.rotation = 180 * s;
    p.t = t;
    return p;
}

using Quat = gml::Rotation<float, 0>;

Quat rz(float a) { return Quat(0, 0, std::sin(a / 2), std::cos(a / 2)); }
Quat ry(float a) { return Quat(0, std::sin(a / 2), 0, std::cos(a / 2)); }

struct Pose {
    float x, y, z;
    Quat q;
};

// The painting program's pen-to-brush pose: a full tilt of 1 is 64 degrees.
Pose poseOf(const Sample& s) {
    const float a = float(std::tan(double(s.tiltX * 1.1170107f)));
    const float b = float(std::tan(double(s.tiltY * -1.1170107f)));
    const float az = std::atan2(b, a);
    const float el = std::atan(1 / std::sqrt(a * a + b * b));
    const float r = 360 - s.rotation;
    const Quat q = ((rz(az) * ry(1.5707964f - el)) * rz(-az)) * rz(r * kPi / 180);
    return {kMmPerPixel * s.x, kMmPerPixel * s.y, 1 - s.pressure, q};
}

void moveTo(IBrush& brush, const Sample& s) {
    const Pose p = poseOf(s);
    brush.moveBrush(p.x, p.y, p.z, p.q.x(), p.q.y(), p.q.z(), p.q.w());
}

// Physics on the fixed grid up to t, then the output to t.
void stepTo(IBrush& brush, float t, float end) {
    while (t > brush.getPhysicsTime()) {
        const float tp = brush.getPhysicsTime() + kPhysicsDt;
        if (tp > end) return;
        moveTo(brush, sampleAt(tp));
        brush.stepPhysics(tp);
    }
    brush.stepOutput(t);
}

// The painting program's stamp: a square of 2.2 bristle lengths.
struct Stamp {
    int n = 0;
    std::vector<unsigned char> pixels;
    IBrush::rect_t rect;

    explicit Stamp(IBrush& brush) {
        float length = 0;
        brush.getParameter("bristle_length", &length);
        n = int(std::ceil(double(length / kMmPerPixel * 2.2f)));
        pixels.assign(size_t(n) * n, 0);
    }
    void take(IBrush& brush) {
        std::fill(pixels.begin(), pixels.end(), 0);
        brush.getStamp(pixels.data(), n, n, n, rect, 1);
    }
};

// The stamps of a stroke added up, saturating, each centred on its sample;
// y up, as on the painting program's canvas.
struct Canvas {
    static const int kWidth = 1200, kHeight = 1000;
    std::vector<unsigned char> pixels = std::vector<unsigned char>(size_t(kWidth) * kHeight, 0);

    void add(const Stamp& s, float cx, float cy) {
        const int x0 = int(std::lround(cx)) - s.n / 2, y0 = int(std::lround(cy)) - s.n / 2;
        for (int y = 0; y < s.n; ++y) {
            if (y0 + y < 0 || y0 + y >= kHeight) continue;
            for (int x = 0; x < s.n; ++x) {
                if (x0 + x < 0 || x0 + x >= kWidth) continue;
                unsigned char& p = pixels[size_t(y0 + y) * kWidth + size_t(x0 + x)];
                p = (unsigned char)(std::min(255, p + s.pixels[size_t(y) * s.n + x]));
            }
        }
    }
    // Binary greyscale, paint dark on white paper, top row first.
    bool writePgm(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << kWidth << " " << kHeight << "\n255\n";
        std::vector<unsigned char> row(kWidth);
        for (int y = kHeight - 1; y >= 0; --y) {
            for (int x = 0; x < kWidth; ++x) row[x] = (unsigned char)(255 - pixels[size_t(y) * kWidth + x]);
            out.write(reinterpret_cast<const char*>(row.data()), kWidth);
        }
        return bool(out);
    }
};

// One stroke; with a stamp, one stamp per sample, added to the canvas when
// there is one.
void stroke(IBrush& brush, Stamp* stamp, Canvas* canvas) {
    const float end = kSampleDt * (kSamples - 1);
    const Pose p = poseOf(sampleAt(0));
    brush.setBrush(p.x, p.y, p.z, p.q.x(), p.q.y(), p.q.z(), p.q.w());
    brush.startStroke();
    for (int k = 0; k < kSamples; ++k) {
        stepTo(brush, k * kSampleDt, end);
        if (!stamp) continue;
        stamp->take(brush);
        if (canvas) {
            const Sample s = sampleAt(k * kSampleDt);
            canvas->add(*stamp, s.x, s.y);
        }
    }
    brush.finishStroke();
}

// Strokes with a brush of the given shape until the state has its timing;
// with stamps and a picture path, one more stroke's painting is written there.
void runStrokes(benchmark::State& state, IModeler& shape, int substeps, bool stamps,
                const char* picture = nullptr) {
    IBrush* brush = IBrush::createNewIBrush(1);
    brush->init();
    brush->setParameter("substeps", float(substeps));
    brush->setParameter("dpi", 72);
    brush->setParameter("simulate", 1);
    brush->setBrushShape(&shape);
    state.counters["bristles"] = float(shape.getBristleAbsoluteCount());

    const float end = kSampleDt * (kSamples - 1);
    Stamp stamp(*brush);
    for (auto _ : state) {
        stroke(*brush, stamps ? &stamp : nullptr, nullptr);
        benchmark::DoNotOptimize(brush->getGeometry());
        benchmark::DoNotOptimize(stamp.pixels.data());
    }
    state.counters["stroke_rt"] = benchmark::Counter(double(end) * double(state.iterations()), benchmark::Counter::kIsRate);
    if (stamps) {
        state.counters["stamp_px"] = float(stamp.n);
        state.counters["stamps_per_s"] =
            benchmark::Counter(double(kSamples) * double(state.iterations()), benchmark::Counter::kIsRate);
    }
    if (stamps && picture) {
        // After the timed loop, so it is not measured.
        Canvas canvas;
        stroke(*brush, &stamp, &canvas);
        if (!canvas.writePgm(picture)) state.SkipWithError("cannot write the picture");
    }
    IBrush::destroyIBrush(brush);
}

// The default round shape. Arguments: bristles, substeps, stamps (0 or 1);
// 5 segments each.
void BM_BrushStroke(benchmark::State& state) {
    Modeler shape;
    shape.setMaxBristleCount(unsigned(state.range(0)));
    shape.setNumSegments(5);
    runStrokes(state, shape, int(state.range(1)), state.range(2) != 0);
}

// The painting program's own brush: the collection's sixth shape with the
// control panel's defaults, at the program's 1 sub-step; with argument 1 it
// also stamps every sample.
void BM_ProgramBrushStroke(benchmark::State& state) {
    BrushLibrary lib;
    std::ifstream in(QM_SOURCE_DIR "/data/BristleBrushCollection_QR7.tfxset", std::ios::binary);
    std::string err;
    std::vector<std::string> ids;
    if (lib.parseBrushLibrary_bin(in, err)) lib.getBrushIDs(ids);
    IModeler* shape = ids.size() >= 6 ? lib.getBrushModeler(ids[5], err) : nullptr;
    if (!shape) {
        state.SkipWithError("the brush collection cannot be read");
        return;
    }
    shape->setBrushSize(9.f / 72 * 25.4f);
    shape->setBristleLength(1.5f);
    shape->setBristleDensity(0.1f);
    shape->setBristleThickness(0.01f);
    shape->setBristleStiffness(0.35f);
    shape->setBristleClumping(0.25f);
    shape->setNumSegments(5);
    runStrokes(state, *shape, 1, state.range(0) != 0, QM_BINARY_DIR "/bench/brush_stroke.pgm");
}

} // namespace

BENCHMARK(BM_BrushStroke)
    ->ArgNames({"bristles", "substeps", "stamps"})
    ->Args({10, 1, 0})
    ->Args({100, 1, 0})
    ->Args({100, 1, 1})
    ->Args({100, 3, 0})
    ->Args({1000, 3, 0})
    ->Args({1000, 3, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramBrushStroke)->ArgName("stamps")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
