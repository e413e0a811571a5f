// svc_to_cyn: turns pen-tablet recordings in the ".svc" format into a ".cyn"
// stroke set, to be used as query strokes.
//
//   svc_to_cyn OUTPUT.cyn [--tablet | --metric] FILE.svc [[--tablet | --metric] FILE.svc ...]
//
// An ".svc" file holds the number of rows on its first line, then one row per
// sample: x, y, time, pen status (1 = on the surface), azimuth, altitude,
// pressure. Azimuth and altitude are in tenths of a degree in every
// recording; the units flag gives the others and applies to the files after
// it:
//   --tablet  x, y in 0.01 mm, time in ms, pressure 0..32767 (the default)
//   --metric  x, y in mm, time in s, pressure 0..1
// An altitude outside 0..90 degrees or an azimuth outside 0..360 degrees
// (angles in the wrong unit) is refused.
//
// Each run of pen-down rows becomes a stroke. The writing keeps its physical
// size on a canvas of 1024 px at 72 dpi (361.24 mm), centred on it, with y
// turned downwards (the tablet's y points up). Time counts seconds from the
// stroke's first sample; a row whose time does not advance is dropped, so
// every time step is positive. Pressure is scaled to 0..1. The tilts are the
// tablet's tilt components of the pen's direction, one unit per 64 degrees:
// the azimuth is taken as the compass direction of the pen's top, clockwise
// from the tablet's top edge, the altitude as its angle above the surface.
// There is no barrel rotation in the recordings; it is written as 0.
//
// Nothing is written unless every input file reads cleanly.
#include "cyn_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCanvasMm = 1024.0 / 72.0 * 25.4;
constexpr double kFullTiltDegrees = 64.0;

struct Units {
    double mm, seconds, degrees, pressure;  // what one file unit is worth
};
constexpr Units kTablet{0.01, 0.001, 0.1, 1.0 / 32767.0};
constexpr Units kMetric{1.0, 1.0, 0.1, 1.0};

struct Row {
    double x, y, time, status, azimuth, altitude, pressure;  // converted to mm, s, degrees, 0..1
};

bool readSvc(const std::string& path, const Units& u, std::vector<Row>& rows) {
    std::ifstream f(path);
    if (!f) {
        std::cerr << "svc_to_cyn: cannot open " << path << "\n";
        return false;
    }
    long count = -1;
    if (!(f >> count) || count < 0) {
        std::cerr << "svc_to_cyn: " << path << ": first line is not a row count\n";
        return false;
    }
    // Recordings exist whose count is one short of their rows: every complete
    // row is read, and a count that disagrees is reported, not trusted.
    rows.clear();
    std::string line;
    std::getline(f, line);  // the rest of the count line
    while (std::getline(f, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream in(line);
        Row r{};
        in >> r.x >> r.y >> r.time >> r.status >> r.azimuth >> r.altitude >> r.pressure;
        const double all[] = {r.x, r.y, r.time, r.status, r.azimuth, r.altitude, r.pressure};
        bool finite = true;
        for (double a : all) finite = finite && std::isfinite(a);
        std::string extra;
        if (!in || !finite || (r.status != 0 && r.status != 1) || (in >> extra)) {
            std::cerr << "svc_to_cyn: " << path << ": row " << rows.size() + 1
                      << " is not seven numbers with a pen status of 0 or 1\n";
            return false;
        }
        const double azimuth = r.azimuth * u.degrees, altitude = r.altitude * u.degrees;
        if (azimuth < 0 || azimuth > 360 || altitude < 0 || altitude > 90) {
            std::cerr << "svc_to_cyn: " << path << ": row " << rows.size() + 1 << " has azimuth " << azimuth
                      << " and altitude " << altitude
                      << " degrees, outside 0..360 and 0..90 (angles are in tenths of a degree)\n";
            return false;
        }
        rows.push_back({r.x * u.mm, r.y * u.mm, r.time * u.seconds, r.status, azimuth, altitude,
                        r.pressure * u.pressure});
    }
    if (long(rows.size()) != count)
        std::cerr << "svc_to_cyn: " << path << ": the count says " << count << " rows, the file holds "
                  << rows.size() << "; all of them are used\n";
    return true;
}

// One tilt component: the angle of the pen's projection onto the vertical
// plane through that axis, in units of 64 degrees, clamped to -1..1.
double tiltComponent(double horizontal, double vertical) {
    const double degrees = std::atan2(horizontal, vertical) * 180.0 / kPi;
    return std::clamp(degrees / kFullTiltDegrees, -1.0, 1.0);
}

// Converts the pen-down runs of one recording; false when the writing does
// not fit on the canvas.
bool convert(const std::string& path, const std::vector<Row>& rows,
             std::vector<cyn::Stroke>& strokes) {
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const Row& r : rows) {
        if (r.status != 1) continue;
        x0 = std::min(x0, r.x), x1 = std::max(x1, r.x);
        y0 = std::min(y0, r.y), y1 = std::max(y1, r.y);
    }
    if (x0 > x1) return true;  // no pen-down rows: nothing to add
    if (x1 - x0 >= kCanvasMm || y1 - y0 >= kCanvasMm) {
        std::cerr << "svc_to_cyn: " << path << ": the writing is larger than the canvas\n";
        return false;
    }
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    size_t dropped = 0;
    cyn::Stroke stroke;
    auto finish = [&] {
        if (stroke.size() >= 2) strokes.push_back(stroke);
        stroke.clear();
    };
    double start = 0.0;
    for (const Row& r : rows) {
        if (r.status != 1) {
            finish();
            continue;
        }
        if (stroke.empty()) {
            start = r.time;
        } else if (!(r.time - start > stroke.back().time)) {
            ++dropped;
            continue;
        }
        const double alt = r.altitude * kPi / 180.0, az = r.azimuth * kPi / 180.0;
        const double lean = std::cos(alt), up = std::sin(alt);
        cyn::Sample s{};
        s.time = r.time - start;
        s.x = 0.5 + (r.x - cx) / kCanvasMm;
        s.y = 0.5 - (r.y - cy) / kCanvasMm;
        s.pressure = std::clamp(r.pressure, 0.0, 1.0);
        s.rotation = 0.0;
        s.xtilt = tiltComponent(lean * std::sin(az), up);
        s.ytilt = tiltComponent(-lean * std::cos(az), up);  // canvas y points down
        stroke.push_back(s);
    }
    finish();
    if (dropped > 0)
        std::cerr << "svc_to_cyn: " << path << ": dropped " << dropped
                  << " rows whose time does not advance\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: svc_to_cyn OUTPUT.cyn [--tablet | --metric] FILE.svc ...\n";
        return 2;
    }
    const std::string output = argv[1];
    Units units = kTablet;
    std::vector<cyn::Stroke> strokes;
    std::ostringstream sources;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tablet" || a == "--metric") {
            units = a == "--tablet" ? kTablet : kMetric;
            continue;
        }
        std::vector<Row> rows;
        if (!readSvc(a, units, rows) || !convert(a, rows, strokes)) return 1;
        sources << ' ' << a.substr(a.find_last_of('/') + 1);
    }
    cyn::Header header;
    header.text =
        "Real pen-tablet handwriting from BDALab/handwriting-sample (MIT licence)\n"
        "converted from" + sources.str() + "\n";
    header.labels = {"realdata"};
    return cyn::write(output, header, strokes) ? 0 : 1;
}
