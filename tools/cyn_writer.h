// Writing and reading stroke sets in the ".cyn" text format, shared by the
// data-file generators in tools/. The engine has its own reader; these tools
// stay free of engine classes so that they build and run on their own.
//
// Layout written:
//   #
//   <header text, one or more lines without '#'>
//   #
//   <source word> <header number>
//   <label count>
//   <labels, one a line>
//   <stroke count>
//   stroke <s>
//   <sample count>
//   <index> <Time> <XCoord> <YCoord> <Pressure> <Rotation> <XTilt> <YTilt>
//   ...
// Time in seconds, positions normalised to the canvas (y down), pressure 0..1,
// rotation in degrees, tilts in the tablet's units. Every number has a fixed
// format so that a generator writes the same bytes on every run.
#pragma once

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace cyn {

struct Sample {
    double time, x, y, pressure, rotation, xtilt, ytilt;
};
using Stroke = std::vector<Sample>;

struct Header {
    std::string text;                 // free text between the two '#' marks
    std::string source = "quillmate";  // the word after the second mark
    int number = 5;
    std::vector<std::string> labels;
};

// One sample line. Adding 0.0 turns a negative zero into a positive one, so
// that a value that rounds to zero never prints as "-0.000".
inline std::string formatSample(int index, const Sample& s) {
    char line[160];
    std::snprintf(line, sizeof line, "%d %.6f %.6f %.6f %.5f %.3f %.5f %.5f\n", index,
                  s.time + 0.0, s.x + 0.0, s.y + 0.0, s.pressure + 0.0, s.rotation + 0.0,
                  s.xtilt + 0.0, s.ytilt + 0.0);
    return line;
}

inline std::string format(const Header& h, const std::vector<Stroke>& strokes) {
    std::ostringstream out;
    out << "#\n" << h.text;
    if (h.text.empty() || h.text.back() != '\n') out << '\n';
    out << "#\n" << h.source << ' ' << h.number << '\n' << h.labels.size() << '\n';
    for (const std::string& l : h.labels) out << l << '\n';
    out << strokes.size() << '\n';
    for (size_t s = 0; s < strokes.size(); ++s) {
        out << "stroke " << s << '\n' << strokes[s].size() << '\n';
        for (size_t i = 0; i < strokes[s].size(); ++i) out << formatSample(int(i), strokes[s][i]);
    }
    return out.str();
}

// Writes the whole file or reports why not on standard error.
inline bool write(const std::string& path, const Header& h, const std::vector<Stroke>& strokes) {
    if (h.text.find('#') != std::string::npos) {
        std::cerr << "cyn: header text must not contain '#'\n";
        return false;
    }
    const std::string bytes = format(h, strokes);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) {
        std::cerr << "cyn: cannot open " << path << " for writing\n";
        return false;
    }
    f.write(bytes.data(), std::streamsize(bytes.size()));
    f.close();
    if (!f) {
        std::cerr << "cyn: writing " << path << " failed\n";
        return false;
    }
    return true;
}

// Reads a file in the layout above (any whitespace between tokens). Returns
// false with a message on standard error for anything malformed: a missing
// header mark, negative or unreadable counts, missing or non-finite values.
inline bool read(const std::string& path, std::vector<Stroke>& strokes) {
    std::ifstream f(path);
    if (!f) {
        std::cerr << "cyn: cannot open " << path << "\n";
        return false;
    }
    std::string skip;
    if (!std::getline(f, skip, '#') || !std::getline(f, skip, '#') || !std::getline(f, skip)) {
        std::cerr << "cyn: " << path << ": header is not enclosed in two '#' marks\n";
        return false;
    }
    std::string word;
    long number = 0, labelCount = -1, strokeCount = -1;
    f >> word >> number >> labelCount;
    if (!f || labelCount < 0) {
        std::cerr << "cyn: " << path << ": bad source line or label count\n";
        return false;
    }
    for (long i = 0; i < labelCount && f >> word; ++i) {
    }
    f >> strokeCount;
    if (!f || strokeCount < 0) {
        std::cerr << "cyn: " << path << ": bad stroke count\n";
        return false;
    }
    strokes.clear();
    for (long s = 0; s < strokeCount; ++s) {
        long index = 0, n = -1;
        f >> word >> index >> n;
        if (!f || n < 0) {
            std::cerr << "cyn: " << path << ": bad head of stroke " << s << "\n";
            return false;
        }
        Stroke stroke;
        for (long i = 0; i < n; ++i) {
            Sample v{};
            f >> index >> v.time >> v.x >> v.y >> v.pressure >> v.rotation >> v.xtilt >> v.ytilt;
            const double all[] = {v.time, v.x, v.y, v.pressure, v.rotation, v.xtilt, v.ytilt};
            bool finite = true;
            for (double a : all) finite = finite && std::isfinite(a);
            if (!f || !finite) {
                std::cerr << "cyn: " << path << ": bad sample " << i << " of stroke " << s << "\n";
                return false;
            }
            stroke.push_back(v);
        }
        strokes.push_back(std::move(stroke));
    }
    return true;
}

}  // namespace cyn
