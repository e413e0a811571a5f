#include "Modeler.h"

#include "BinaryIO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>

namespace tuftix_0000000110000 {

// ---------------------------------------------------------------------------
// Tuftix_RNG

namespace {
int32_t gRandomState = 0;
}

int32_t Tuftix_RNG::private_rand()
{
    int32_t s = gRandomState == 0 ? 666 : gRandomState;
    s = 16807 * (s % 127773) - 2836 * (s / 127773);
    if (s < 0)
        s += 2147483647;
    gRandomState = s;
    return s;
}

float Tuftix_RNG::uniform()
{
    return float(private_rand()) * (1.0f / 2147483648.0f);
}

void Tuftix_RNG::setState(int32_t state)
{
    gRandomState = state;
}

int32_t Tuftix_RNG::state()
{
    return gRandomState;
}

// ---------------------------------------------------------------------------
// Map2D

Map2D::Map2D() : Map2D(3, 3, 1) {}

Map2D::Map2D(uint32_t width_, uint32_t height_, uint32_t channels_, unsigned char fill)
    : width(width_), height(height_), channels(channels_), data(size_t(width_) * height_ * channels_, fill)
{
}

void Map2D::clampBoundary()
{
    if (width < 3 || height < 3)
        return;
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t rs = std::clamp(r, 1u, height - 2);
        for (uint32_t c = 0; c < width; ++c) {
            if (r != 0 && r != height - 1 && c != 0 && c != width - 1)
                continue;
            const uint32_t cs = std::clamp(c, 1u, width - 2);
            for (uint32_t k = 0; k < channels; ++k)
                at(r, c, k) = at(rs, cs, k);
        }
    }
}

float Map2D::sample(float u, float v) const
{
    if (width < 3 || height < 3 || channels < 1)
        return 0;
    // Clamping keeps every index inside the map, NaN included.
    u = u > 0 ? std::min(u, 1.0f) : 0.0f;
    v = v > 0 ? std::min(v, 1.0f) : 0.0f;
    const float fx = float(width - 3) * u;
    const float fy = float(height - 3) * v;
    const int ix = int(std::floor(double(fx) - 0.5));
    const int iy = int(std::floor(double(fy) - 0.5));
    // The weights come from fx itself, not from fx - 0.5.
    const float tx = fx - std::floor(fx);
    const float ty = fy - std::floor(fy);
    auto p = [this](int r, int c) { return float(data[(size_t(r) * width + size_t(c)) * channels]); };
    const float top = p(iy + 1, ix + 1) * (1 - tx) + p(iy + 1, ix + 2) * tx;
    const float bottom = p(iy + 2, ix + 1) * (1 - tx) + p(iy + 2, ix + 2) * tx;
    return (top * (1 - ty) + bottom * ty) / 255.0f;
}

void Map2D::save_bin(BinaryWriter& out) const
{
    out.u32(height);
    out.u32(width);
    out.u32(channels);
    out.bytes(data.data(), data.size());
}

bool Map2D::load_bin(BinaryReader& in, std::string& err)
{
    uint32_t h, w, c;
    if (!in.u32(h, "the map height", err) || !in.u32(w, "the map width", err) || !in.u32(c, "the map channels", err))
        return false;
    const std::string dims = std::to_string(w) + " x " + std::to_string(h) + " x " + std::to_string(c);
    if (w < 3 || h < 3 || c < 1) {
        err = "map of " + dims + " pixels is smaller than 3 x 3 x 1";
        return false;
    }
    // Three 32-bit factors can wrap even a 64-bit product (4194304 x
    // 4194304 x 1048576 is 2^64, which wraps to 0), so the product of two
    // (which cannot wrap) is checked against the bound before the third is
    // multiplied in.
    const uint64_t rowBytes = uint64_t(w) * c;
    if (rowBytes > kMaxBytes || h > kMaxBytes / rowBytes) {
        err = "map of " + dims + " pixels is more than a map may hold (" + std::to_string(kMaxBytes) + " bytes)";
        return false;
    }
    const uint64_t n = rowBytes * h;
    std::vector<unsigned char> pixels;
    if (!in.block(pixels, n, "the map pixels", err))
        return false;
    width = w;
    height = h;
    channels = c;
    data.swap(pixels);
    return true;
}

// ---------------------------------------------------------------------------
// Segment2D and Curve2D

Segment2D::Segment2D() : start{0, 0}, direction{1, 0}, length(1) {}

Segment2D::Segment2D(Point2D a, Point2D b) : start(a), direction{1, 0}
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float d2 = dx * dx + dy * dy;
    length = std::sqrt(d2);
    if (d2 > 1e-6f)
        direction = {dx / length, dy / length};
}

void Curve2D::create(const std::vector<Point2D>& points)
{
    segments.clear();
    if (points.size() < 2) {
        Segment2D s;
        if (!points.empty())
            s.start = points[0];
        segments.push_back(s);
        totalLength = 1;
        return;
    }
    totalLength = 0;
    segments.reserve(points.size() - 1);
    for (size_t i = 1; i < points.size(); ++i) {
        segments.emplace_back(points[i - 1], points[i]);
        totalLength += segments.back().length;
    }
}

namespace {

// A computed tip may land this far past the bound by rounding (a few units in
// the last place of a 283-long segment); the writer clamps it back.
constexpr float kTipRounding = 1e-3f;

std::string pointText(Point2D p)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%g, %g)", double(p.x), double(p.y));
    return text;
}

std::string outOfBounds(Point2D p, const char* what)
{
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", double(Curve2D::kMaxCoordinate));
    return std::string(what) + " " + pointText(p) + " lies outside -" + bound + " .. " + bound;
}

bool within(float v, float bound)
{
    return v >= -bound && v <= bound; // false for NaN
}

// The little-endian float whose bytes start at b.
float floatAt(const unsigned char* b)
{
    const uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

} // namespace

std::vector<Point2D> Curve2D::recordPoints() const
{
    std::vector<Point2D> points;
    points.reserve(segments.size() + 1);
    for (const Segment2D& s : segments)
        points.push_back(s.start);
    points.push_back(segments.back().tip());
    return points;
}

bool Curve2D::checkBounds(std::string& err) const
{
    // The record points, as recordPoints() lists them, without a copy.
    for (size_t i = 0; i <= segments.size(); ++i) {
        const bool tip = i == segments.size();
        const Point2D p = tip ? segments.back().tip() : segments[i].start;
        const float bound = kMaxCoordinate + (tip ? kTipRounding : 0.0f);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            err = "curve point " + pointText(p) + " is not a finite number";
            return false;
        }
        if (!within(p.x, bound) || !within(p.y, bound)) {
            err = outOfBounds(p, tip ? "curve tip" : "curve point");
            return false;
        }
    }
    return true;
}

void Curve2D::save_bin(BinaryWriter& out) const
{
    const std::vector<Point2D> points = recordPoints();
    out.u32(uint32_t(points.size()));
    for (const Point2D& p : points) {
        out.f32(std::clamp(p.x, -kMaxCoordinate, kMaxCoordinate));
        out.f32(std::clamp(p.y, -kMaxCoordinate, kMaxCoordinate));
    }
}

bool Curve2D::load_bin(BinaryReader& in, std::string& err)
{
    uint32_t count;
    if (!in.u32(count, "the curve point count", err))
        return false;
    if (count > kMaxPoints) {
        err = std::to_string(count) + " points are more than a curve may hold (" + std::to_string(kMaxPoints) + ")";
        return false;
    }
    // The segments made take the memory; fewer than two points make one.
    const uint64_t segmentBytes = uint64_t(std::max(count, 2u) - 1) * sizeof(Segment2D);
    if (!in.need(uint64_t(count) * 8, "the curve points", err) || !in.take(segmentBytes, "the curve points", err))
        return false;
    // The points are read in one block (512 KB at most, whatever the
    // stream) and decoded where they lie.
    static_assert(sizeof(Point2D) == 8, "a point is two floats, as in the file");
    std::vector<Point2D> points(count);
    if (!in.bytes(points.data(), size_t(count) * 8, "the curve points", err))
        return false;
    for (Point2D& p : points) {
        unsigned char b[8];
        std::memcpy(b, &p, 8);
        p = {floatAt(b), floatAt(b + 4)};
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            err = "curve point is not a finite number";
            return false;
        }
        if (!within(p.x, kMaxCoordinate) || !within(p.y, kMaxCoordinate)) {
            err = outOfBounds(p, "curve point");
            return false;
        }
    }
    Curve2D curve;
    curve.create(points);
    // A single point stands for a unit segment along x, whose tip must be
    // within the bounds too.
    if (!curve.checkBounds(err))
        return false;
    *this = std::move(curve);
    return true;
}

// ---------------------------------------------------------------------------
// Modeler::_Brush

Modeler::_Brush::_Brush() : radial(false) {}

void Modeler::_Brush::save_bin(unsigned int, BinaryWriter& out) const
{
    icon.save_bin(out);
    mask.save_bin(out);
    lengthMap.save_bin(out);
    out.u8(radial ? 1 : 0);
    for (const Curve2D& c : curves)
        c.save_bin(out);
}

bool Modeler::_Brush::load_bin(unsigned int, BinaryReader& in, std::string& err)
{
    _Brush b;
    const struct {
        Map2D* map;
        const char* name;
    } maps[] = {{&b.icon, "icon"}, {&b.mask, "mask"}, {&b.lengthMap, "length map"}};
    for (const auto& m : maps) {
        if (!m.map->load_bin(in, err)) {
            err = std::string(m.name) + ": " + err;
            return false;
        }
    }
    uint8_t flag;
    if (!in.u8(flag, "the profile flag", err))
        return false;
    b.radial = (flag & 1) != 0;
    for (int k = 0; k < 4; ++k) {
        if (!b.curves[k].load_bin(in, err)) {
            err = "curve " + std::to_string(k) + ": " + err;
            return false;
        }
    }
    *this = std::move(b);
    return true;
}

bool Modeler::_Brush::checkWritable(std::string& err) const
{
    const struct {
        const Map2D* map;
        const char* name;
    } maps[] = {{&icon, "icon"}, {&mask, "mask"}, {&lengthMap, "length map"}};
    for (const auto& m : maps) {
        if (m.map->data.size() > Map2D::kMaxBytes) {
            err = std::string(m.name) + ": map of " + std::to_string(m.map->data.size())
                + " bytes is more than a map may hold (" + std::to_string(Map2D::kMaxBytes) + " bytes)";
            return false;
        }
    }
    for (int k = 0; k < 4; ++k) {
        const size_t points = curves[k].segments.size() + 1; // as recordPoints() lists them
        if (points > Curve2D::kMaxPoints) {
            err = "curve " + std::to_string(k) + ": " + std::to_string(points) + " points are more than a curve may hold ("
                + std::to_string(Curve2D::kMaxPoints) + ")";
            return false;
        }
        if (!curves[k].checkBounds(err)) {
            err = "curve " + std::to_string(k) + ": " + err;
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Modeler

namespace {

// Stores value in field, or keeps the old value with a message when the new
// one would only poison the layout or the physics built from it.
bool assignChecked(float& field, float value, const char* what, bool nonNegative = false)
{
    if (std::isfinite(value) && !(nonNegative && value < 0)) {
        field = value;
        return true;
    }
    std::fprintf(stderr, "Modeler: ignoring %s %g (%s)\n", what, double(value),
                 nonNegative ? "must be a finite number of at least 0" : "must be a finite number");
    return false;
}

// Roots placed so far, bucketed in square cells at least one minimum root
// distance wide, so a candidate is compared only with the roots in its own
// and the eight neighbouring cells.
class RootGrid {
public:
    explicit RootGrid(float minDistance) : _d(minDistance)
    {
        // 1% narrower than the distance allows keeps rounding at cell edges harmless.
        if (minDistance * 256 > 0.99f)
            _cells = std::max(1, int(0.99f / minDistance));
        _grid.resize(size_t(_cells) * _cells);
    }

    bool farFromAll(float x, float y) const
    {
        const int cx = cell(x), cy = cell(y);
        for (int j = std::max(cy - 1, 0); j <= std::min(cy + 1, _cells - 1); ++j)
            for (int i = std::max(cx - 1, 0); i <= std::min(cx + 1, _cells - 1); ++i)
                for (const Point2D& p : _grid[size_t(j) * _cells + i]) {
                    const float dx = x - p.x, dy = y - p.y;
                    if (!(std::sqrt(dx * dx + dy * dy) >= _d))
                        return false;
                }
        return true;
    }

    void add(float x, float y) { _grid[size_t(cell(y)) * _cells + cell(x)].push_back({x, y}); }

private:
    int cell(float x) const { return std::clamp(int((x + 0.5f) * float(_cells)), 0, _cells - 1); }

    float _d;
    int _cells = 256;
    std::vector<std::vector<Point2D>> _grid;
};

constexpr int kTriesPerBristle = 10000;

// Candidate draws allowed for one layout: 2^22 up to 2048 bristles, 2^11 per
// bristle beyond. A footprint that passes almost nowhere would otherwise make
// every one of a bristle's 10000 tries draw for a long time (hours for a few
// passing pixels in a large length map). Once the budget is spent the
// remaining bristles take the fallback at once. Every shipped shape lays out
// within 1.2% of this budget at up to 300 bristles (the program asks for at
// most 100), and within it at up to 10000 (the largest count).
uint64_t drawBudget(uint32_t bristles)
{
    return std::max<uint64_t>(uint64_t(1) << 22, uint64_t(bristles) << 11);
}

} // namespace

Modeler::Modeler()
{
    _brush.icon = Map2D(130, 130, 3, 127);

    _brush.mask = Map2D(66, 66, 1, 0);
    for (uint32_t r = 0; r < 64; ++r)
        for (uint32_t c = 0; c < 64; ++c) {
            const float dy = float(r) / 63.0f - 0.5f, dx = float(c) / 63.0f - 0.5f;
            if (std::sqrt(dx * dx + dy * dy) <= 0.49f)
                _brush.mask.at(r + 1, c + 1) = 255;
        }

    _brush.lengthMap = Map2D(3, 3, 1, 255);
    _brush.radial = true;

    // Curves 0 and 2 rise from (0, 0.5) toward (2, 0.1), curves 1 and 3 fall
    // from (0, -0.5) toward (2, -0.1); all four are 2 long.
    for (int k = 0; k < 4; ++k) {
        const float sy = (k % 2 == 0) ? 1.0f : -1.0f;
        Segment2D s({0, 0.5f * sy}, {2, 0.1f * sy});
        s.length = 2;
        _brush.curves[k].segments.assign(1, s);
        _brush.curves[k].totalLength = 2;
    }

    _brush.icon.clampBoundary();
    _brush.mask.clampBoundary();
    _brush.lengthMap.clampBoundary();
}

Modeler::Modeler(const Modeler& other) : IModeler(other), _name(), _brush()
{
    *this = other;
}

Modeler::~Modeler() = default;

IModeler& Modeler::operator=(const IModeler& other)
{
    if (const Modeler* m = dynamic_cast<const Modeler*>(&other))
        operator=(*m);
    return *this;
}

Modeler& Modeler::operator=(const Modeler& other)
{
    if (this != &other) {
        _maxBristleCount = other._maxBristleCount;
        _numSegments = other._numSegments;
        _seed = other._seed;
        _name = other._name;
        _index = other._index;
        _size = other._size;
        _length = other._length;
        _density = other._density;
        _thickness = other._thickness;
        _stiffness = other._stiffness;
        _clumping = other._clumping;
        _normalizedLength = other._normalizedLength;
        _spacing = other._spacing;
        _poseStrength = other._poseStrength;
        _brush = other._brush;
    }
    _dirty = true;
    return *this;
}

void Modeler::setMaxBristleCount(unsigned int count)
{
    if (count > kMaxBristles) {
        std::fprintf(stderr, "Modeler: %u bristles asked for, using %u\n", count, kMaxBristles);
        count = kMaxBristles;
    }
    _maxBristleCount = count;
    _dirty = true;
}

void Modeler::setNumSegments(unsigned int segments)
{
    // Without a segment the length threshold is infinite and nothing passes.
    const unsigned int clamped = std::clamp(segments, 1u, kMaxSegments);
    if (clamped != segments)
        std::fprintf(stderr, "Modeler: %u segments asked for, using %u\n", segments, clamped);
    _numSegments = clamped;
    _dirty = true;
}

void Modeler::setBrushSize(float size) { assignChecked(_size, size, "brush size"); }
void Modeler::setBristleLength(float length) { assignChecked(_length, length, "bristle length"); }
void Modeler::setBristleThickness(float thickness) { assignChecked(_thickness, thickness, "bristle thickness"); }
void Modeler::setBristleStiffness(float stiffness) { assignChecked(_stiffness, stiffness, "bristle stiffness"); }
void Modeler::setBristleClumping(float clumping) { assignChecked(_clumping, clumping, "bristle clumping"); }

void Modeler::setBristleDensity(float density)
{
    if (assignChecked(_density, density, "bristle density", true))
        _dirty = true;
}

void Modeler::setRandomNumberGeneratorSeed(unsigned int seed)
{
    _seed = seed;
    _dirty = true;
}

void Modeler::getBrushIcon(unsigned int& width, unsigned int& height, unsigned int& channels,
                           std::vector<unsigned char>& pixels) const
{
    const Map2D& icon = _brush.icon;
    width = icon.width >= 2 ? icon.width - 2 : 0;
    height = icon.height >= 2 ? icon.height - 2 : 0;
    channels = icon.channels;
    pixels.resize(size_t(width) * height * channels);
    const size_t rowBytes = size_t(width) * channels;
    for (unsigned int r = 0; r < height; ++r) {
        const unsigned char* src = &icon.data[(size_t(r + 1) * icon.width + 1) * channels];
        std::copy(src, src + rowBytes, pixels.begin() + r * rowBytes);
    }
}

float Modeler::getBristleAbsoluteLength()
{
    computeShape();
    return _normalizedLength * _length * _size;
}

float Modeler::getBristleAbsoluteThickness()
{
    computeShape();
    return _spacing * _thickness * _size;
}

unsigned Modeler::getBristleAbsoluteCount()
{
    computeShape();
    return unsigned(_brush.polylines.size());
}

void Modeler::getBristleAbsolutePositions(unsigned int i, std::vector<IBrush::vertex_t>& polyline)
{
    computeShape();
    polyline.clear();
    if (i >= _brush.polylines.size())
        return;
    const float zScale = _size * _length;
    for (const IBrush::vertex_t& v : _brush.polylines[i])
        polyline.push_back({v.x * _size, v.y * _size, v.z * zScale, v.w});
}

void Modeler::getBristleAbsolutePositions(std::vector<std::vector<IBrush::vertex_t>>& polylines)
{
    computeShape();
    polylines.resize(_brush.polylines.size());
    for (unsigned int i = 0; i < polylines.size(); ++i)
        getBristleAbsolutePositions(i, polylines[i]);
}

bool Modeler::save_bin(unsigned int version, std::ostream& out, std::string& err)
{
    err.clear();
    if (!checkStringLength(_name, kMaxNameBytes, "the brush name", err) || !_brush.checkWritable(err)) {
        err = "Cannot write brush shape " + quotedForMessage(_name) + ": " + err;
        return false;
    }
    BinaryWriter w(out);
    save_bin(version, w);
    if (!w.good()) {
        err = "write error while saving brush shape " + quotedForMessage(_name);
        return false;
    }
    return true;
}

bool Modeler::load_bin(unsigned int version, std::istream& in, std::string& err)
{
    err.clear();
    BinaryReader r(in);
    if (!load_bin(version, r, err)) {
        err = "Cannot read brush shape: " + err;
        return false;
    }
    return true;
}

void Modeler::save_bin(unsigned int version, BinaryWriter& out) const
{
    out.string(_name);
    out.i32(_index);
    _brush.save_bin(version, out);
    out.f32(_poseStrength);
}

bool Modeler::readRecord(unsigned int version, BinaryReader& in, Record& record, std::string& err)
{
    if (!in.string(record.name, "the brush name", err, kMaxNameBytes) || !in.i32(record.index, "the brush index", err)
        || !record.shape.load_bin(version, in, err) || !in.f32(record.poseStrength, "the pose strength", err))
        return false;
    if (!std::isfinite(record.poseStrength)) {
        err = "pose strength is not a finite number";
        return false;
    }
    return true;
}

bool Modeler::load_bin(unsigned int version, BinaryReader& in, std::string& err)
{
    Record record;
    if (!readRecord(version, in, record, err))
        return false;
    _name.swap(record.name);
    _index = record.index;
    _brush = std::move(record.shape);
    _poseStrength = record.poseStrength;
    // New shape data: any layout built before is out of date.
    _dirty = true;
    return true;
}

Modeler::Modeler(Record&& record)
    : _name(std::move(record.name)), _index(record.index), _poseStrength(record.poseStrength),
      _brush(std::move(record.shape))
{
}

std::unique_ptr<Modeler> Modeler::fromRecord(unsigned int version, BinaryReader& in, std::string& err)
{
    Record record;
    if (!readRecord(version, in, record, err))
        return nullptr;
    return std::unique_ptr<Modeler>(new Modeler(std::move(record)));
}

void Modeler::computeShape()
{
    if (!_dirty)
        return;

    if (int32_t(_seed) >= 0)
        Tuftix_RNG::setState(int32_t(_seed));
    else
        Tuftix_RNG::private_rand();

    std::vector<std::vector<IBrush::vertex_t>>& lines = _brush.polylines;
    lines.clear();

    const float lengthThreshold = (1.0f / float(_numSegments)) * 0.5f;
    const Map2D& mask = _brush.mask;
    const Map2D& lengthMap = _brush.lengthMap;
    // A point passes inside the footprint where the bristle is long enough
    // to get at least one segment; r is its relative length.
    auto passes = [&](float u, float v, float& r) {
        if (mask.sample(u, v) < 0.5f)
            return false;
        r = lengthMap.sample(u, v);
        return r >= lengthThreshold;
    };

    // Footprint area on a grid of 101 x 101 accumulated steps of 0.01.
    std::vector<float> grid;
    for (float g = 0; g <= 1; g += 0.01f)
        grid.push_back(g);
    size_t passing = 0;
    for (float v : grid)
        for (float u : grid) {
            float r;
            passing += passes(u, v, r) ? 1 : 0;
        }
    const float area = float(passing) / float(grid.size() * grid.size());

    // Bristle count: NaN, negative and tiny products give one bristle,
    // absurd ones the cap.
    const float wanted = float(_maxBristleCount) * _density + 0.5f;
    uint32_t n = 1;
    if (wanted >= float(kMaxBristles) + 1) {
        std::fprintf(stderr, "Modeler: %g bristles asked for, using %u\n", double(wanted), kMaxBristles);
        n = kMaxBristles;
    } else if (wanted >= 1) {
        n = uint32_t(int64_t(wanted));
    }
    _spacing = 2 * std::sqrt(area / float(n) / 3.1415927f);
    const float minDistance = _spacing * 1.5f * 0.5f;

    // Draws candidates until one passes; false once the layout's draw budget
    // is spent. x and y always hold the last candidate.
    uint64_t drawsLeft = drawBudget(n);
    bool anyPassed = false;
    auto drawPassing = [&](float& x, float& y, float& r) {
        while (drawsLeft > 0) {
            --drawsLeft;
            x = (2 * Tuftix_RNG::uniform() - 1) * 0.5f;
            y = (2 * Tuftix_RNG::uniform() - 1) * 0.5f;
            if (passes(x + 0.5f, y + 0.5f, r))
                return anyPassed = true;
        }
        return false;
    };

    struct Root {
        float x, y, r;
    };
    std::vector<Root> roots;
    roots.reserve(n);
    RootGrid placed(minDistance);
    bool givenUp = false;
    for (uint32_t i = 0; i < n; ++i) {
        float x = 0, y = 0, r = 1;
        bool accepted = false;
        if (givenUp) {
            x = (2 * Tuftix_RNG::uniform() - 1) * 0.5f;
            y = (2 * Tuftix_RNG::uniform() - 1) * 0.5f;
        }
        for (int t = 0; t < kTriesPerBristle && !givenUp; ++t) {
            if (!drawPassing(x, y, r)) {
                givenUp = true;
                if (!anyPassed)
                    std::fprintf(stderr, "Modeler: shape %s has no footprint to place bristles on\n",
                                 quotedForMessage(_name).c_str());
                else
                    std::fprintf(stderr,
                                 "Modeler: shape %s has too little footprint for %u bristles: after %u, "
                                 "the other %u stand at random at full length\n",
                                 quotedForMessage(_name).c_str(), n, i, n - i);
            } else if (i == 0 || placed.farFromAll(x, y)) {
                accepted = true;
                break;
            }
        }
        if (!accepted)
            r = 1.0f; // the last candidate, at full length
        placed.add(x, y);
        roots.push_back({x, y, r});
    }

    // Grow a straight bristle from every root.
    float a[4];
    float maxCurveLength = 0;
    for (int k = 0; k < 4; ++k) {
        const Segment2D& s = _brush.curves[k].segments.front();
        a[k] = std::atan2(s.direction.y, s.direction.x);
        maxCurveLength = std::max(maxCurveLength, s.length);
    }
    const float L = _brush.radial ? _brush.curves[0].segments.front().length : maxCurveLength;
    _normalizedLength = 0;
    lines.reserve(n);
    for (const Root& root : roots) {
        float dir[3];
        if (_brush.radial) {
            // Lean along the root's own radius, more the farther out it sits.
            const float rho2 = root.x * root.x + root.y * root.y;
            const float rho = std::sqrt(rho2);
            const float ex = rho2 > 1e-6f ? root.x / rho : 1.0f;
            const float ey = rho2 > 1e-6f ? root.y / rho : 0.0f;
            const float p = a[0] * 2 * rho;
            const float az = std::atan2(ey, ex);
            dir[0] = std::cos(az) * std::sin(p);
            dir[1] = std::sin(az) * std::sin(p);
            dir[2] = -std::cos(p);
        } else {
            // Curves 0 and 1 give the lean at x = +0.5 and -0.5, curves 2 and
            // 3 at y = +0.5 and -0.5.
            const float t1 = a[0] * (root.x + 0.5f) + a[1] * (1 - (root.x + 0.5f));
            const float t2 = a[2] * (root.y + 0.5f) + a[3] * (1 - (root.y + 0.5f));
            const float phi = 1.5707964f - t2;
            dir[0] = std::sin(t1) * std::sin(phi);
            dir[1] = std::cos(phi);
            dir[2] = -std::cos(t1) * std::sin(phi);
        }
        // A passing root has segments x r >= 0.5; rounding must not leave 0.
        const int k = std::max(1, int(std::floor(float(_numSegments) * root.r + 0.5f)));
        std::vector<IBrush::vertex_t> line;
        line.reserve(size_t(k) + 1);
        line.push_back({root.x, root.y, 0, 1});
        for (int j = 1; j <= k; ++j) {
            const float t = float(j) * root.r * L / float(k);
            line.push_back({root.x + dir[0] * t, root.y + dir[1] * t, dir[2] * t, 1});
        }
        lines.push_back(std::move(line));
        _normalizedLength = std::max(_normalizedLength, L);
    }
    _dirty = false;
}

// ---------------------------------------------------------------------------
// blend

gml::Vector<4, float> blend(const gml::Vector<4, float>& a, const gml::Vector<4, float>& b, float t)
{
    // The rotation from a to b as a quaternion (a x b, a . b + 1), which the
    // rotation's own normalisation brings to unit length (or to the identity
    // for opposite directions).
    const gml::Vector<4, float> axis = a.cross(b);
    gml::Rotation<float> q(axis[0], axis[1], axis[2], a.dot(b) + 1);
    q.normalize();
    const gml::Rotation<float> r = gml::slerp(gml::Rotation<float>(), q, t);
    gml::Matrix<4, float> m;
    r.toMatrix(m);
    gml::Vector<4, float> out;
    gml::mvmul<gml::STRATEGY_PLAIN, 4>(m.m, a.data(), out.data());
    return out;
}

} // namespace tuftix_0000000110000
