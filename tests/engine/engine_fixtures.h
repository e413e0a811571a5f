// Small builders shared by the engine tests.
#pragma once

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "stylusStroke.h"
#include "stylusStrokeLibrary.h"

// One recorded sample; every field gets its own value in the fixtures so that
// a mixed-up field order shows.
struct recordedSample {
    double time, x, y, pressure, rotation, xtilt, ytilt;
};

inline stylusStroke* makeStroke(const std::vector<recordedSample>& samples)
{
    auto* stroke = new stylusStroke();
    for (const recordedSample& s : samples)
        stroke->addStrokeSample(stroke->numSamples(), s.time, s.x, s.y, 0.0, s.pressure,
                                s.rotation, s.xtilt, s.ytilt, {}, 0.0, true);
    return stroke;
}

// A stroke whose samples differ only in time and x.
inline stylusStroke* makeTimedStroke(const std::vector<double>& times, double dx = 0.01)
{
    std::vector<recordedSample> samples;
    for (size_t i = 0; i < times.size(); ++i)
        samples.push_back({times[i], 0.1 + dx * i, 0.5, 0.5, 0.0, 0.0, 0.0});
    return makeStroke(samples);
}

// A fresh directory for one test, removed with the object.
class scratchDir {
public:
    scratchDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        _path = std::filesystem::temp_directory_path() /
                ("qm_engine_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
                 info->name());
        std::filesystem::remove_all(_path);
        std::filesystem::create_directories(_path);
    }
    ~scratchDir() { std::filesystem::remove_all(_path); }
    const std::filesystem::path& path() const { return _path; }
    std::string str() const { return _path.string() + "/"; }

private:
    std::filesystem::path _path;
};

// Turns a recording (x, y in mm, time in s, pen status, azimuth and altitude
// in tenths of a degree, pressure 0..1) into ".cyn" text: one stroke per run
// of pen-down rows, positions scaled into the unit square, times from the
// stroke's start, tilt from the pen's azimuth and altitude.
inline std::string svcToCyn(const std::string& svcPath, int& strokes, int& samples)
{
    std::ifstream in(svcPath);
    int rows = 0;
    in >> rows;
    std::vector<std::vector<std::array<double, 7>>> runs;
    bool penWasDown = false;
    for (int r = 0; r < rows; ++r) {
        double x, y, t, status, azimuth, altitude, pressure;
        if (!(in >> x >> y >> t >> status >> azimuth >> altitude >> pressure))
            break;
        if (status != 1) {
            penWasDown = false;
            continue;
        }
        if (!penWasDown)
            runs.emplace_back();
        penWasDown = true;
        const double degree = std::acos(-1.0) / 180;
        const double az = azimuth / 10 * degree, lean = (90 - altitude / 10) * degree;
        runs.back().push_back({t, x / 250, y / 250, pressure, azimuth / 10, lean * std::cos(az),
                               lean * std::sin(az)});
    }
    std::ostringstream out;
    out << "recorded # handwriting-2 #\nsvc 5 0\n" << runs.size() << '\n';
    strokes = static_cast<int>(runs.size());
    samples = 0;
    for (size_t s = 0; s < runs.size(); ++s) {
        out << "stroke " << s << ' ' << runs[s].size() << '\n';
        for (size_t j = 0; j < runs[s].size(); ++j) {
            std::array<double, 7> v = runs[s][j];
            v[0] -= runs[s][0][0];
            out << j;
            for (double value : v)
                out << ' ' << value;
            out << '\n';
            ++samples;
        }
    }
    return out.str();
}
