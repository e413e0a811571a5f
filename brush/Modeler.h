// Brush shape definitions and the bristle layouts built from them.
//
// A shape is a footprint mask, a relative length map and four profile curves
// (plus an icon). `Modeler::computeShape` scatters bristle roots over the
// footprint with the engine's own random generator and grows a straight
// polyline from each root in the unit frame: roots in z = 0 inside
// [-0.5, 0.5] x [-0.5, 0.5], bristles toward negative z. The absolute getters
// scale that layout to millimetres for the bristle brush.
#pragma once

#include "gml.h"
#include "tuftix.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tuftix_0000000110000 {

class BinaryReader;
class BinaryWriter;

// Park-Miller minimal standard generator (Schrage's decomposition). One
// process-wide state shared by every shape, so layouts with a negative seed
// (read as signed) continue the common sequence.
class Tuftix_RNG {
public:
    // Advances the state one step and answers the new state. A state of 0
    // is read as 666.
    static int32_t private_rand();
    // The next state as a float in [0, 1]: state x 2^-31 in single precision.
    static float uniform();
    static void setState(int32_t state);
    static int32_t state();
};

struct Point2D {
    float x, y;
};

// A small 8-bit image whose outermost ring of pixels is a border around the
// usable interior. Channel k of the pixel at row r, column c is
// data[(r * width + c) * channels + k], rows from the top.
class Map2D {
public:
    // 3 x 3 x 1 zero bytes.
    Map2D();
    Map2D(uint32_t width, uint32_t height, uint32_t channels, unsigned char fill = 0);

    int size() const { return int(data.size()); }
    unsigned char& at(uint32_t row, uint32_t col, uint32_t k = 0) { return data[(size_t(row) * width + col) * channels + k]; }
    unsigned char at(uint32_t row, uint32_t col, uint32_t k = 0) const { return data[(size_t(row) * width + col) * channels + k]; }

    // Fills the border by copying the nearest interior pixel, so sampling
    // at the edge of the unit square reads interior values.
    void clampBoundary();

    // Channel 0 interpolated at (u, v) in [0, 1] x [0, 1] (u along the
    // columns), as a fraction of 255. A map smaller than 3 x 3 or without
    // channels reads 0 everywhere.
    float sample(float u, float v) const;

    // The most bytes a map read from a file may hold: 4096 x 4096 pixels of
    // 4 channels. The program's own maps are under 100 x 100 pixels.
    static constexpr uint64_t kMaxBytes = uint64_t(1) << 26;

    void save_bin(BinaryWriter& out) const;
    // Refuses maps smaller than 3 x 3 x 1, larger than kMaxBytes or beyond
    // the data left; the map is unchanged on failure.
    bool load_bin(BinaryReader& in, std::string& err);

    uint32_t width, height, channels;
    std::vector<unsigned char> data;
};

struct Segment2D {
    // From (0, 0) along (1, 0), length 1.
    Segment2D();
    // From a to b; a segment shorter than 1e-3 points along (1, 0) and
    // keeps its tiny length.
    Segment2D(Point2D a, Point2D b);

    Point2D tip() const { return {start.x + direction.x * length, start.y + direction.y * length}; }

    Point2D start;
    Point2D direction;
    float length;
};

// A polyline profile; always at least one segment.
class Curve2D {
public:
    // Bounds of a curve point in the collection file, in either coordinate.
    // A profile's first segment gives a bristle's lean and its length in
    // units of the brush's footprint (shipped shapes: about 2), so 100 is
    // far beyond any brush, and segment lengths stay finite. A point read
    // from a file lies within them, and so do the points the curve is
    // written as (a one-point curve's unit segment included).
    static constexpr float kMaxCoordinate = 100;
    // The most points a curve read from a file may have. The program's own
    // curves have 2, and the layout reads only the first segment; the
    // segments of a curve at this bound take 1.3 MB.
    static constexpr uint32_t kMaxPoints = 65536;

    Curve2D() { create({}); }

    // No point: one unit segment from the origin along x; one point: a unit
    // segment from it along x; n points: the n - 1 segments between them.
    void create(const std::vector<Point2D>& points);

    // The points the curve is written as: the start of every segment and
    // then the last tip.
    std::vector<Point2D> recordPoints() const;
    // False, with the reason in err, unless every record point is finite and
    // within kMaxCoordinate (a computed tip may pass it by rounding only).
    bool checkBounds(std::string& err) const;

    // Stored as recordPoints(), each coordinate clamped to kMaxCoordinate so
    // that a tip rounded just past the bound reads back.
    void save_bin(BinaryWriter& out) const;
    // Refuses more than kMaxPoints points, and points that are not finite
    // or lie beyond kMaxCoordinate; the curve is unchanged on failure.
    bool load_bin(BinaryReader& in, std::string& err);

    float totalLength;
    std::vector<Segment2D> segments;
};

class Modeler : public IModeler {
public:
    // The shape data and the unit layout built from it.
    struct _Brush {
        // Maps of 3 x 3 x 1 zero bytes, the four-curve profile, unit curves.
        _Brush();

        void save_bin(unsigned int version, BinaryWriter& out) const;
        // The shape is unchanged on failure.
        bool load_bin(unsigned int version, BinaryReader& in, std::string& err);
        // False, with the reason in err, when the shape holds a value that
        // its file record would not read back: a map larger than
        // Map2D::kMaxBytes, a curve of more than Curve2D::kMaxPoints points,
        // or a curve point out of bounds (see Curve2D::checkBounds).
        bool checkWritable(std::string& err) const;

        std::vector<std::vector<IBrush::vertex_t>> polylines; // roots first
        Map2D icon;
        Map2D mask;      // footprint, channel 0
        Map2D lengthMap; // relative bristle length, channel 0
        bool radial;     // radial profile from curve 0, else four curves
        Curve2D curves[4];
    };

    // Layouts beyond these sizes are refused as absurd: the count is capped
    // and the segment count clamped, with a message.
    static constexpr uint32_t kMaxBristles = 10000;
    static constexpr uint32_t kMaxSegments = 256;
    // The longest name a shape's record may hold: far more than any real
    // one (the program's own are at most 13 bytes). A longer one is refused
    // before it is read, and not written.
    static constexpr uint32_t kMaxNameBytes = 128;

    // The default round shape: a disc footprint, full lengths, bristles
    // leaning slightly inward, about 2 units long.
    Modeler();
    Modeler(const Modeler& other);
    ~Modeler() override;

    // Copies another Modeler; any other kind of shape is ignored.
    IModeler& operator=(const IModeler& other) override;
    virtual Modeler& operator=(const Modeler& other);

    // At most kMaxBristles (10000): a larger count is capped, with a message.
    void setMaxBristleCount(unsigned int count) override;
    // Kept within 1 .. kMaxSegments (256), with a message when clamped.
    void setNumSegments(unsigned int segments) override;
    void setBrushName(std::string name) override { _name = std::move(name); }
    void setBrushIndex(int index) override { _index = index; }
    void setBrushSize(float size) override;
    void setBristleLength(float length) override;
    void setBristleDensity(float density) override;
    void setBristleThickness(float thickness) override;
    void setBristleStiffness(float stiffness) override;
    void setBristleClumping(float clumping) override;

    unsigned int getMaxBristleCount() const override { return _maxBristleCount; }
    unsigned int getNumSegments() const override { return _numSegments; }
    std::string getBrushName() const override { return _name; }
    int getBrushIndex() const override { return _index; }
    // The icon without its border.
    void getBrushIcon(unsigned int& width, unsigned int& height, unsigned int& channels,
                      std::vector<unsigned char>& pixels) const override;
    float getBrushSize() const override { return _size; }
    float getBristleLength() const override { return _length; }
    float getBristleDensity() const override { return _density; }
    float getBristleThickness() const override { return _thickness; }
    float getBristleStiffness() const override { return _stiffness; }
    float getBristleClumping() const override { return _clumping; }
    float getBristlePoseStrength() const override { return _poseStrength; }

    // These rebuild the layout first when it is out of date.
    float getBristleAbsoluteLength() override;
    float getBristleAbsoluteThickness() override;
    unsigned getBristleAbsoluteCount() override;
    // Polyline i in millimetres; empty when i is not below the count.
    void getBristleAbsolutePositions(unsigned int i, std::vector<IBrush::vertex_t>& polyline) override;
    void getBristleAbsolutePositions(std::vector<std::vector<IBrush::vertex_t>>& polylines) override;

    void setRandomNumberGeneratorSeed(unsigned int seed) override;
    void setDirty() override { _dirty = true; }

    // The shape's record of the collection file: name, index, shape data and
    // pose strength. A failed read leaves the shape unchanged; a shape that
    // would not read back (a name longer than kMaxNameBytes, or see
    // _Brush::checkWritable) is not written.
    bool save_bin(unsigned int version, std::ostream& out, std::string& err) override;
    bool load_bin(unsigned int version, std::istream& in, std::string& err) override;
    void save_bin(unsigned int version, BinaryWriter& out) const;
    bool load_bin(unsigned int version, BinaryReader& in, std::string& err);
    // A new shape made from its record alone, as load_bin on a new Modeler
    // would leave it, without building the default shape first; null, with
    // the reason in err, when the record cannot be read.
    static std::unique_ptr<Modeler> fromRecord(unsigned int version, BinaryReader& in, std::string& err);

    // Rebuilds the unit layout when it is out of date.
    void computeShape() override;

    // Direct access to the shape data for building shapes; call setDirty()
    // after changing it.
    _Brush& brushData() { return _brush; }
    const _Brush& brushData() const { return _brush; }

private:
    // What a shape's record holds.
    struct Record {
        std::string name;
        int32_t index = -1;
        _Brush shape;
        float poseStrength = 0;
    };
    static bool readRecord(unsigned int version, BinaryReader& in, Record& record, std::string& err);
    // The constructor's parameters with the record's shape data.
    explicit Modeler(Record&& record);

    bool _dirty = true;
    uint32_t _maxBristleCount = 100;
    uint32_t _numSegments = 5;
    uint32_t _seed = 0;
    std::string _name = "Untitled";
    int _index = -1;
    float _size = 10;
    float _length = 1;
    float _density = 1;
    float _thickness = 0.9f;
    float _stiffness = 1;
    float _clumping = 0;
    float _normalizedLength = 0; // unit-frame length of a full bristle
    float _spacing = 0;          // mean distance between roots
    float _poseStrength = 0;
    _Brush _brush;
};

// Turns the direction a toward b by the fraction t of the rotation between
// them (all four components of a are rotated). Opposite directions have no
// single rotation between them; a then comes back unchanged.
gml::Vector<4, float> blend(const gml::Vector<4, float>& a, const gml::Vector<4, float>& b, float t);

} // namespace tuftix_0000000110000
