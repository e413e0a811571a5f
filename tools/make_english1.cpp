// make_english1: writes the default example library "English1.cyn", cursive
// English words written with a full pen pose, for the stroke synthesis
// engine to match against.
//
//   make_english1 [--font FILE.jhf] OUTPUT.cyn      the library
//   make_english1 --held-out [--font FILE.jhf] OUTPUT.cyn
//                                                   a few words that are not
//                                                   in the library, written by
//                                                   the same hand (for checking
//                                                   synthesis on unseen strokes)
//   make_english1 --check FILE.cyn                  checks a written library
//                                                   (the generator checks its
//                                                   own output the same way)
//
// How a stroke is made:
//  - Shapes: the lower-case glyphs of a Hershey script font (Debian's
//    hershey-fonts-data, scripts.jhf by default) chained into one pen-down
//    stroke per word. Dots and crossbars are left out: as strokes of their own
//    they would be far shorter than the matcher's time windows.
//  - Each word is written two or three times, each time with its own jitter of
//    the glyph points, letter widths, slant, size and baseline angle, laid out
//    in lines across the canvas.
//  - The polyline is smoothed by a centripetal Catmull-Rom spline. Speed
//    follows the two-thirds power law (speed ~ curvature^(-1/3)), limited and
//    low-passed, with smooth start and end ramps and a small speed and
//    position tremor; the path is then sampled at a fixed time step.
//  - Pressure rises and falls over the stroke, is heavier on downstrokes and
//    lighter when fast.
//  - Tilt and rotation start from one writer's resting posture (same hand,
//    same desk), settled a little differently on each page and drifting a
//    little from line to line and along the line. Within a stroke they follow
//    the motion with a lag: the pen leans against its velocity, the fingers
//    extend on upstrokes (the pen stands up) and flex on downstrokes, and the
//    barrel turns with the direction of travel. The held-out words come from
//    the same model, so their pose can be learnt from the motion.
//
// All randomness comes from our own seeded generator and every number is
// printed with a fixed format, so a run writes the same bytes every time on
// the same machine and C library.
#include "cyn_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTimeStep = 0.007;  // seconds between samples
constexpr double kMaxSpeed = 0.9;    // canvas widths per second
constexpr double kMinSpeed = 0.15;

// xorshift64* seeded through splitmix64: small, fast and the same everywhere.
class Rng {
public:
    explicit Rng(uint64_t seed) {
        uint64_t z = seed + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        state_ = (z ^ (z >> 31)) | 1;
    }
    uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    // Box-Muller; one value per call keeps the stream simple.
    double normal() {
        const double u = 1.0 - uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * uniform());
    }

private:
    uint64_t state_;
};

struct Pt {
    double x, y;
};

double dist(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

double smoothstep(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

// A slow random wobble: the sum of three sines of random frequency and phase.
struct Wobble {
    double f[3], phase[3], amp[3];
    Wobble(Rng& rng, double minHz, double maxHz) {
        for (int k = 0; k < 3; ++k) {
            f[k] = rng.uniform(minHz, maxHz);
            phase[k] = rng.uniform(0.0, 2.0 * kPi);
            amp[k] = rng.uniform(0.5, 1.0);
        }
    }
    // Roughly in [-1, 1].
    double operator()(double t) const {
        double s = 0.0;
        for (int k = 0; k < 3; ++k) s += amp[k] * std::sin(2.0 * kPi * f[k] * t + phase[k]);
        return s / 2.25;
    }
};

// ---------------------------------------------------------------- glyphs

struct Glyph {
    int left = 0, right = 0;
    std::vector<std::vector<Pt>> strokes;  // font units, y down
};

// Reads a Hershey font in James Hurt's ".jhf" format: per glyph a 5-column
// number, a 3-column count of coordinate pairs, then the pairs as letters
// offset from 'R' (the first pair is the left and right margin, " R" lifts the
// pen). Long glyphs continue on the next line. Glyph k is character 32 + k.
std::vector<Glyph> readJhf(const std::string& path) {
    std::ifstream f(path);
    if (!f) throw std::runtime_error("cannot open font " + path);
    std::vector<Glyph> glyphs;
    std::string line;
    int lineNo = 0;
    while (std::getline(f, line)) {
        ++lineNo;
        if (line.find_first_not_of(" \r") == std::string::npos) continue;
        const std::string where = path + ":" + std::to_string(lineNo);
        if (line.size() < 10) throw std::runtime_error(where + ": glyph line too short");
        int count = 0;
        for (char c : line.substr(5, 3)) {
            if (c == ' ') continue;
            if (c < '0' || c > '9') throw std::runtime_error(where + ": bad coordinate count");
            count = count * 10 + (c - '0');
        }
        std::string data = line.substr(8);
        while (data.size() < 2u * count && std::getline(f, line)) {
            ++lineNo;
            data += line;
        }
        if (count < 1 || data.size() < 2u * count)
            throw std::runtime_error(where + ": glyph data shorter than its count");
        Glyph g;
        g.left = data[0] - 'R';
        g.right = data[1] - 'R';
        g.strokes.emplace_back();
        for (int k = 1; k < count; ++k) {
            const char a = data[2 * k], b = data[2 * k + 1];
            if (a == ' ' && b == 'R') {
                g.strokes.emplace_back();
                continue;
            }
            if (a < ' ' || a > '~' || b < ' ' || b > '~')
                throw std::runtime_error(where + ": bad coordinate character");
            g.strokes.back().push_back({double(a - 'R'), double(b - 'R')});
        }
        glyphs.push_back(std::move(g));
    }
    if (glyphs.size() < size_t('z' - 32 + 1))
        throw std::runtime_error(path + ": fewer glyphs than the lower-case letters need");
    return glyphs;
}

// Dots and crossbars: a single point, or a straight horizontal bar.
bool isMark(const std::vector<Pt>& s) {
    bool samePoint = true;
    for (const Pt& p : s) samePoint = samePoint && p.x == s[0].x && p.y == s[0].y;
    return samePoint || (s.size() == 2 && s[0].y == s[1].y);
}

// ---------------------------------------------------------------- one word

struct WordStyle {
    double scale;          // canvas units per font unit
    double slant;          // extra shear, x per unit of height above the baseline
    double angle;          // baseline angle, radians (positive climbs to the right)
    double pointJitter;    // font units
    double widthJitter;    // relative spread of letter advances
};

// The word as one polyline in canvas units, its left edge at x = 0 and its
// baseline at y = 0, together with its width.
std::vector<Pt> wordOutline(const std::string& word, const std::vector<Glyph>& glyphs,
                            const WordStyle& st, Rng& rng, double& width) {
    constexpr double kBaseline = 9.0;  // the script fonts' baseline in font units
    std::vector<Pt> pts;
    double cursor = 0.0;
    for (char c : word) {
        const Glyph& g = glyphs[size_t(c - 32)];
        const double stretch = 1.0 + st.widthJitter * rng.uniform(-1.0, 1.0);
        for (const auto& s : g.strokes) {
            if (s.empty() || isMark(s)) continue;
            for (const Pt& p : s) {
                Pt q{cursor + (p.x - g.left) * stretch + st.pointJitter * rng.normal(),
                     p.y - kBaseline + st.pointJitter * rng.normal()};
                if (!pts.empty() && dist(q, pts.back()) < 1e-9) continue;
                pts.push_back(q);
            }
        }
        cursor += (g.right - g.left) * stretch;
    }
    width = cursor * st.scale;
    const double ca = std::cos(st.angle), sa = std::sin(st.angle);
    for (Pt& p : pts) {
        const double x = (p.x - st.slant * p.y) * st.scale, y = p.y * st.scale;
        p = {ca * x + sa * y, -sa * x + ca * y};
    }
    return pts;
}

// Centripetal Catmull-Rom through the points, then resampled to an even arc
// length step ds.
std::vector<Pt> smoothPath(const std::vector<Pt>& in, double ds) {
    if (in.size() < 2) throw std::runtime_error("a word needs at least two points");
    // Interpolates between u at parameter ta and v at tb.
    auto lerp = [](Pt u, Pt v, double ta, double tb, double tt) {
        const double w = (tt - ta) / (tb - ta);
        return Pt{u.x + (v.x - u.x) * w, u.y + (v.y - u.y) * w};
    };
    std::vector<Pt> p;
    p.push_back({2 * in[0].x - in[1].x, 2 * in[0].y - in[1].y});
    p.insert(p.end(), in.begin(), in.end());
    const Pt& a = in[in.size() - 2];
    const Pt& b = in.back();
    p.push_back({2 * b.x - a.x, 2 * b.y - a.y});

    std::vector<Pt> dense;
    for (size_t i = 1; i + 2 < p.size(); ++i) {
        const Pt P0 = p[i - 1], P1 = p[i], P2 = p[i + 1], P3 = p[i + 2];
        const double t0 = 0.0, t1 = t0 + std::sqrt(std::max(dist(P0, P1), 1e-12)),
                     t2 = t1 + std::sqrt(std::max(dist(P1, P2), 1e-12)),
                     t3 = t2 + std::sqrt(std::max(dist(P2, P3), 1e-12));
        const int steps = 12;
        for (int k = 0; k < steps; ++k) {
            const double t = t1 + (t2 - t1) * k / steps;
            const Pt A1 = lerp(P0, P1, t0, t1, t), A2 = lerp(P1, P2, t1, t2, t),
                     A3 = lerp(P2, P3, t2, t3, t);
            const Pt B1 = lerp(A1, A2, t0, t2, t), B2 = lerp(A2, A3, t1, t3, t);
            dense.push_back(lerp(B1, B2, t1, t2, t));
        }
    }
    dense.push_back(in.back());

    std::vector<Pt> out{dense[0]};
    double carry = 0.0;  // path length since the last output point
    for (size_t i = 1; i < dense.size(); ++i) {
        const double d = dist(dense[i - 1], dense[i]);
        double along = ds - carry;
        while (along <= d) {
            const double w = along / d;
            out.push_back({dense[i - 1].x + (dense[i].x - dense[i - 1].x) * w,
                           dense[i - 1].y + (dense[i].y - dense[i - 1].y) * w});
            along += ds;
        }
        carry = d - (along - ds);
    }
    return out;
}

// Moving average over a window of 2r + 1 entries, shrinking at the ends.
std::vector<double> boxFilter(const std::vector<double>& v, int r) {
    std::vector<double> out(v.size());
    const int n = int(v.size());
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        int c = 0;
        for (int j = std::max(0, i - r); j <= std::min(n - 1, i + r); ++j, ++c) s += v[j];
        out[i] = s / c;
    }
    return out;
}

// Where the pen is while a word is written.
struct Placement {
    Pt origin;           // canvas position of the word's left end on the baseline
    double lineLeft;     // x where the line began
};

// How the hand holds the pen at rest: tilt in the tablet's units, rotation in
// degrees. A right hand: the pen's top leans to the right and towards the
// writer (positive tilt on both axes).
struct Posture {
    double tiltX, tiltY;
    double rotation;
};

// The writer's resting pose, the same hand at the same desk for every page.
constexpr Posture kRestingPosture{0.42, 0.28, 160.0};

// The writer's state for one line. Posture and pressure are settled once per
// page and drift a little from line to line; the tempo is the line's own.
struct Hand {
    double tempo;       // multiplies the power-law gain
    double pressure;    // base pressure
    Posture posture;
};

cyn::Stroke writeStroke(const std::vector<Pt>& outline, const Placement& at, const Hand& hand,
                        Rng& rng) {
    constexpr double ds = 0.0002;  // arc length step of the smoothed path
    std::vector<Pt> path = smoothPath(outline, ds);
    for (Pt& p : path) p = {p.x + at.origin.x, p.y + at.origin.y};
    const int n = int(path.size());
    if (n < 8) throw std::runtime_error("word path too short");

    // Unit tangents over +-h steps of the path.
    auto tangents = [&](int h) {
        std::vector<Pt> t(n);
        for (int i = 0; i < n; ++i) {
            const Pt a = path[std::max(0, i - h)], b = path[std::min(n - 1, i + h)];
            const double len = std::max(dist(a, b), 1e-12);
            t[i] = {(b.x - a.x) / len, (b.y - a.y) / len};
        }
        return t;
    };
    // Curvature: turning angle per arc length over +-3 steps.
    const std::vector<Pt> tangent = tangents(3);
    std::vector<double> curvature(n);
    for (int i = 0; i < n; ++i) {
        const int i0 = std::max(0, i - 3), i1 = std::min(n - 1, i + 3);
        const double cross = tangent[i0].x * tangent[i1].y - tangent[i0].y * tangent[i1].x;
        const double dot = tangent[i0].x * tangent[i1].x + tangent[i0].y * tangent[i1].y;
        curvature[i] = std::fabs(std::atan2(cross, dot)) / std::max((i1 - i0) * ds, ds);
    }
    curvature = boxFilter(curvature, 4);

    // Speed along the path: power law, limited, low-passed (the hand cannot
    // change speed at once), ramps at both ends and a small speed tremor.
    const double length = (n - 1) * ds;
    const double gain = 2.3 * hand.tempo * rng.uniform(0.92, 1.08);
    std::vector<double> speed(n);
    for (int i = 0; i < n; ++i)
        speed[i] = std::clamp(gain * std::pow(curvature[i] + 1.0, -1.0 / 3.0), kMinSpeed, kMaxSpeed);
    speed = boxFilter(speed, 25);
    const Wobble speedTremor(rng, 5.0, 11.0);
    const double rampIn = rng.uniform(0.010, 0.018), rampOut = rng.uniform(0.012, 0.022);
    for (int i = 0; i < n; ++i) {
        const double s = i * ds;
        const double ramp = (0.2 + 0.8 * smoothstep(s / rampIn)) *
                            (0.15 + 0.85 * smoothstep((length - s) / rampOut));
        speed[i] *= ramp * (1.0 + 0.05 * speedTremor(s * 20.0));
    }

    // Time at every path point, then samples at a fixed time step.
    std::vector<double> time(n, 0.0);
    for (int i = 1; i < n; ++i) time[i] = time[i - 1] + 2.0 * ds / (speed[i - 1] + speed[i]);
    const int count = int(time.back() / kTimeStep) + 1;

    const Wobble tremor(rng, 7.0, 11.0), slow(rng, 0.3, 0.9), poseWobble(rng, 0.4, 1.2);
    const double tremorAmp = rng.uniform(0.00015, 0.0003);
    const double pressure = hand.pressure + rng.uniform(-0.05, 0.05);
    const Posture rest{hand.posture.tiltX + rng.uniform(-0.01, 0.01),
                       hand.posture.tiltY + rng.uniform(-0.01, 0.01),
                       hand.posture.rotation + rng.uniform(-1.0, 1.0)};
    const double duration = (count - 1) * kTimeStep;

    // The pose follows the motion with a lag, the hand trailing the pen tip:
    // the pen leans against the velocity (time constant 0.05 s), the fingers
    // extend on upstrokes and flex back on downstrokes (their reach relaxes
    // in 0.15 s), and the barrel turns with the direction of travel (0.06 s),
    // most along the script's upstrokes, 60 degrees above the line.
    const double leanRate = 1.0 - std::exp(-kTimeStep / 0.05);
    const double turnRate = 1.0 - std::exp(-kTimeStep / 0.06);
    const double reachKeep = std::exp(-kTimeStep / 0.15);
    const Pt upstroke{std::cos(kPi / 3), -std::sin(kPi / 3)};
    Pt lean{0.0, 0.0}, turn{0.0, 0.0};
    double reach = 0.0;  // canvas units the fingers have pushed the tip up

    cyn::Stroke stroke;
    int j = 0;
    for (int k = 0; k < count; ++k) {
        const double t = k * kTimeStep;
        while (j + 2 < n && time[j + 1] < t) ++j;
        const double w = std::clamp((t - time[j]) / (time[j + 1] - time[j]), 0.0, 1.0);
        const Pt tan{tangent[j].x + (tangent[j + 1].x - tangent[j].x) * w,
                     tangent[j].y + (tangent[j + 1].y - tangent[j].y) * w};
        const double v = speed[j] + (speed[j + 1] - speed[j]) * w;
        const double shake = tremorAmp * tremor(t);
        const double x = path[j].x + (path[j + 1].x - path[j].x) * w - tan.y * shake;
        const double y = path[j].y + (path[j + 1].y - path[j].y) * w + tan.x * shake;

        cyn::Sample s{};
        s.time = t;
        s.x = x;
        s.y = y;
        // Pressure: up at touch-down, down at lift-off; heavier on downstrokes
        // (y grows downwards), lighter when fast.
        const double envelope = (0.08 + 0.92 * smoothstep(t / 0.07)) *
                                (0.1 + 0.9 * smoothstep((duration - t) / 0.09));
        const double body = pressure + 0.12 * tan.y - 0.18 * (v / kMaxSpeed - 0.4) + 0.04 * slow(t);
        s.pressure = std::clamp(envelope * body, 0.01, 1.0);

        lean = {lean.x + (tan.x * v / kMaxSpeed - lean.x) * leanRate,
                lean.y + (tan.y * v / kMaxSpeed - lean.y) * leanRate};
        turn = {turn.x + (tan.x - turn.x) * turnRate, turn.y + (tan.y - turn.y) * turnRate};
        reach = reach * reachKeep - tan.y * v * kTimeStep;
        // The posture also shifts a little as the hand travels along the line.
        const double along = x - at.lineLeft;
        s.xtilt = rest.tiltX + 0.04 * along - 0.25 * lean.x + 0.01 * poseWobble(t);
        s.ytilt = rest.tiltY - 0.03 * along - 0.15 * lean.y - 6.0 * reach + 0.01 * poseWobble(t + 3.7);
        s.rotation = rest.rotation + 3.0 * along + 30.0 * (turn.x * upstroke.x + turn.y * upstroke.y) +
                     1.5 * slow(t + 11.0);
        stroke.push_back(s);
    }
    return stroke;
}

// ---------------------------------------------------------------- words

// Common short English words; long words would give strokes of several
// seconds, far longer than what a user draws in one go.
const std::vector<std::string> kLibraryWords = {
    "the", "of", "and", "to", "in", "is", "it", "you", "that", "he",
    "was", "for", "on", "are", "as", "with", "his", "they", "at", "be",
    "this", "have", "from", "or", "one", "had", "by", "but", "not", "what",
    "all", "were", "we", "when", "your", "can", "said", "use", "an", "each",
    "she", "do", "how", "if", "will", "up", "out", "many", "then", "them",
    "so", "some", "her", "make", "like", "him", "into", "time", "has", "look",
    "two", "more", "go", "see", "no", "way", "my", "than", "been", "call",
    "who", "its", "now", "long", "down", "day", "did", "get", "come", "made",
    "may", "part", "over", "new", "take", "only", "work", "know", "year", "live",
    "me", "back", "give", "most", "very", "our", "just", "name", "good", "man",
    "say",
};

// Written only into the held-out set; none of them is in the library.
const std::vector<std::string> kHeldOutWords = {"quick", "brown", "fox", "jumps", "lazy", "dog"};

struct Options {
    bool heldOut = false;
    std::string check;
    std::string font = "/usr/share/hershey-fonts/scripts.jhf";
    std::string output;
};

std::vector<cyn::Stroke> writePages(const std::vector<std::string>& words, int minCopies,
                                    int maxCopies, const std::vector<Glyph>& glyphs, Rng& rng) {
    std::vector<std::string> order;
    for (const std::string& w : words) {
        const int copies = minCopies + int(rng.uniform() * (maxCopies - minCopies + 1));
        for (int c = 0; c < copies; ++c) order.push_back(w);
    }
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[size_t(rng.uniform() * i)]);

    constexpr double kMargin = 0.06, kLineHeight = 0.085;
    std::vector<cyn::Stroke> strokes;
    Hand hand{};
    Posture page{};
    double pagePressure = 0.0;
    WordStyle style{};
    // Past the right and bottom edges, so that the first word opens a page.
    double x = 2.0, baseline = 2.0, lineLeft = 0.0;
    for (const std::string& w : order) {
        for (int attempt = 0;; ++attempt) {
            if (x > 1.0 - kMargin || attempt > 0) {  // a new line, or a new page
                baseline += kLineHeight * rng.uniform(0.9, 1.1);
                if (baseline > 1.0 - kMargin) {  // the writer settles at a new page
                    baseline = kMargin + 0.05 + rng.uniform(0.0, 0.02);
                    page = {kRestingPosture.tiltX + rng.uniform(-0.03, 0.03),
                            kRestingPosture.tiltY + rng.uniform(-0.03, 0.03),
                            kRestingPosture.rotation + rng.uniform(-5.0, 5.0)};
                    pagePressure = rng.uniform(0.45, 0.59);
                }
                x = lineLeft = kMargin + rng.uniform(0.0, 0.05);
                hand = {rng.uniform(0.85, 1.2), pagePressure + rng.uniform(-0.03, 0.03),
                        {page.tiltX + rng.uniform(-0.015, 0.015), page.tiltY + rng.uniform(-0.015, 0.015),
                         page.rotation + rng.uniform(-2.0, 2.0)}};
                style = {rng.uniform(0.002, 0.0025), rng.uniform(-0.12, 0.12), 0.0,
                         rng.uniform(0.2, 0.45), rng.uniform(0.03, 0.08)};
            }
            WordStyle ws = style;
            ws.scale *= rng.uniform(0.93, 1.07);
            ws.slant += rng.uniform(-0.05, 0.05);
            ws.angle = rng.uniform(-0.04, 0.04);
            double width = 0.0;
            const std::vector<Pt> outline = wordOutline(w, glyphs, ws, rng, width);
            if (x + width > 1.0 - kMargin && attempt == 0) continue;
            const Placement at{{x, baseline}, lineLeft};
            cyn::Stroke s = writeStroke(outline, at, hand, rng);
            bool inside = true;
            for (const cyn::Sample& v : s) inside = inside && v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1;
            if (!inside) throw std::runtime_error("word \"" + w + "\" left the canvas");
            strokes.push_back(std::move(s));
            x += width + rng.uniform(0.025, 0.045);
            break;
        }
    }
    return strokes;
}

// ---------------------------------------------------------------- checks

// What the matcher needs of a library (empty result when all is well):
// finite values, positions on the canvas, pressure in 0..1, positive time
// steps (the first one too) at the intended mean, long strokes, no duplicate
// strokes, no three equal consecutive velocities, and no two samples with
// the same velocities over a window of +-6 samples (exact ties in the
// nearest-neighbour search would make results depend on the search order).
// Velocities are compared in steps of 1e-6 canvas widths per second, far
// below what the printed positions can resolve (1e-6 / 0.007 s), so that
// equal printed steps count as equal whatever the last bits of the division.
std::vector<std::string> checkLibrary(const std::vector<cyn::Stroke>& strokes, bool wholeLibrary) {
    std::vector<std::string> faults;
    auto fault = [&](const std::string& what) {
        if (faults.size() < 20) faults.push_back(what);
    };
    constexpr int kHalfWindow = 6;
    constexpr long long kOutside = 1LL << 62;  // marks window places beyond the stroke
    size_t total = 0;
    double stepSum = 0.0;
    size_t steps = 0;
    std::set<std::vector<long long>> windows;
    std::set<std::vector<double>> seenStrokes;
    for (size_t si = 0; si < strokes.size(); ++si) {
        const cyn::Stroke& s = strokes[si];
        const std::string name = "stroke " + std::to_string(si);
        total += s.size();
        if (s.size() < 40) fault(name + " has only " + std::to_string(s.size()) + " samples");
        if (s.empty()) continue;
        std::vector<double> key;
        for (const cyn::Sample& v : s) key.insert(key.end(), {v.x, v.y, v.pressure});
        if (!seenStrokes.insert(key).second) fault(name + " repeats an earlier stroke");
        std::vector<std::pair<long long, long long>> vel(s.size(), {0, 0});
        for (size_t i = 0; i < s.size(); ++i) {
            const cyn::Sample& v = s[i];
            const double all[] = {v.time, v.x, v.y, v.pressure, v.rotation, v.xtilt, v.ytilt};
            for (double a : all)
                if (!std::isfinite(a)) fault(name + " holds a value that is not finite");
            if (!(v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1)) fault(name + " leaves the canvas");
            if (!(v.pressure >= 0 && v.pressure <= 1)) fault(name + " has pressure outside 0..1");
            if (i == 0) continue;
            const double dt = v.time - s[i - 1].time;
            if (!(dt > 0)) {
                fault(name + " has a time step that is not positive at sample " + std::to_string(i));
                continue;
            }
            stepSum += dt;
            ++steps;
            vel[i] = {std::llround((v.x - s[i - 1].x) / dt * 1e6),
                      std::llround((v.y - s[i - 1].y) / dt * 1e6)};
            if (i >= 3 && vel[i] == vel[i - 1] && vel[i - 1] == vel[i - 2])
                fault(name + " moves at constant velocity around sample " + std::to_string(i));
        }
        for (int i = 0; i < int(s.size()); ++i) {
            std::vector<long long> w;
            for (int o = -kHalfWindow; o <= kHalfWindow; ++o) {
                const int k = i + o;
                const bool in = k >= 0 && k < int(s.size());
                w.push_back(in ? vel[k].first : kOutside);
                w.push_back(in ? vel[k].second : kOutside);
            }
            if (!windows.insert(w).second)
                fault(name + " sample " + std::to_string(i) + " repeats the velocities of another");
        }
    }
    if (total < 100) fault("fewer than 100 samples in all");
    if (wholeLibrary && (strokes.size() < 200 || strokes.size() > 300 || total < 15000 || total > 30000))
        fault("a library should hold 200-300 strokes of 15000-30000 samples in all");
    if (steps == 0 || std::fabs(stepSum / steps - kTimeStep) > 1e-6)
        fault("mean time step is not " + std::to_string(kTimeStep) + " s");
    return faults;
}

int runCheck(const std::string& path, bool wholeLibrary) {
    std::vector<cyn::Stroke> strokes;
    if (!cyn::read(path, strokes)) return 1;
    const std::vector<std::string> faults = checkLibrary(strokes, wholeLibrary);
    for (const std::string& f : faults) std::cerr << path << ": " << f << "\n";
    size_t samples = 0;
    for (const cyn::Stroke& s : strokes) samples += s.size();
    std::cout << path << ": " << strokes.size() << " strokes, " << samples << " samples"
              << (faults.empty() ? ", all checks pass" : ", checks FAILED") << "\n";
    return faults.empty() ? 0 : 1;
}

bool parseArgs(int argc, char** argv, Options& opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--held-out") {
            opt.heldOut = true;
        } else if ((a == "--font" || a == "--check") && i + 1 < argc) {
            (a == "--font" ? opt.font : opt.check) = argv[++i];
        } else if (!a.empty() && a[0] != '-' && opt.output.empty()) {
            opt.output = a;
        } else {
            return false;
        }
    }
    return opt.check.empty() != opt.output.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parseArgs(argc, argv, opt)) {
        std::cerr << "usage: make_english1 [--held-out] [--font FILE.jhf] OUTPUT.cyn\n"
                     "       make_english1 --check FILE.cyn\n";
        return 2;
    }
    if (!opt.check.empty()) return runCheck(opt.check, true);
    try {
        const std::vector<Glyph> glyphs = readJhf(opt.font);
        for (const std::string& w : kHeldOutWords)
            if (std::find(kLibraryWords.begin(), kLibraryWords.end(), w) != kLibraryWords.end())
                throw std::runtime_error("held-out word \"" + w + "\" is in the library");
        Rng rng(opt.heldOut ? 0x5EED0002u : 0x5EED0001u);
        const std::vector<cyn::Stroke> strokes =
            opt.heldOut ? writePages(kHeldOutWords, 2, 2, glyphs, rng)
                        : writePages(kLibraryWords, 2, 3, glyphs, rng);
        cyn::Header header;
        header.text = opt.heldOut
            ? "English1 held-out words: cursive English handwriting, not in the library\n"
            : "English1: cursive English handwriting with pressure, tilt and rotation\n";
        header.text += "Shapes from the Hershey script font; sampled every 0.007 s\n";
        header.labels = {"english"};
        if (!cyn::write(opt.output, header, strokes)) return 1;
        // Check what was written, as the engine will read it.
        return runCheck(opt.output, !opt.heldOut);
    } catch (const std::exception& e) {
        std::cerr << "make_english1: " << e.what() << "\n";
        return 1;
    }
}
