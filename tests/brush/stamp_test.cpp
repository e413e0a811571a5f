#include "BristleBrush.h"
#include "BristleBrushOutput.h"
#include "Modeler.h"
#include "comm.h"

#include "thrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tuftix_0000000110000;
using V4 = gml::Vector<4, float, 0>;
using Rect = IBrush::rect_t;

const float kMm = 25.4f / 72; // millimetres per pixel at the default 72 dpi
const Rect kEmpty = {2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1};

// A stamp pixel position (x, y) at height z mm.
V4 px(float x, float y, float z) { return V4(x, y, z, 1); }

} // namespace

namespace tuftix_0000000110000 {

bool operator==(const IBrush::rect_t& a, const IBrush::rect_t& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}
std::ostream& operator<<(std::ostream& o, const IBrush::rect_t& r) {
    return o << "{x " << r.xmin << ".." << r.xmax << ", y " << r.ymin << ".." << r.ymax << "}";
}

} // namespace tuftix_0000000110000

namespace {

// An output whose bristles are given in the pixels of a stamp of side S
// centred on the pen point (C, C) mm, with heights in millimetres; the
// deposit threshold is the default 2.5 mm.
struct Stamp : ::testing::Test {
    static constexpr float C = 50;
    comm::channel_t ch{20};
    BristleBrushOutput out{&ch};
    comm::packet_t packet;
    int S = 32;

    void SetUp() override { out.init(); }
    void TearDown() override { setStampJitterSource(nullptr); }

    V4 world(float px, float py, float z) const { return V4(C + (px - S / 2) * kMm, C + (py - S / 2) * kMm, z, 1); }

    // Each bristle a list of (pixel x, pixel y, height) vertices.
    void bristles(const std::vector<std::vector<V4>>& pixels) {
        packet.vertices.clear();
        std::vector<int> segments;
        for (const auto& line : pixels) {
            packet.vertices.emplace_back();
            for (const V4& v : line) packet.vertices.back().push_back(world(v.x(), v.y(), v.z()));
            segments.push_back(int(line.size()) - 1);
        }
        packet.pos = V4(C, C, 0, 1); // upright: the pen point is right below
        out.create(int(pixels.size()), segments, 10);
        out.setToPacket(&packet);
    }

    Rect stamp(std::vector<unsigned char>& buf, int scale = 1) {
        buf.assign(size_t(S) * S, 0);
        Rect r{1, 2, 3, 4};
        out.getStamp(buf.data(), S, S, S, r, scale);
        return r;
    }
    int at(const std::vector<unsigned char>& buf, int x, int y) const { return buf[size_t(y) * S + x]; }

    // Whether every touched pixel lies within rect widened by margin.
    bool inside(const std::vector<unsigned char>& buf, const Rect& r, int margin) const {
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x)
                if (at(buf, x, y) && (x < r.xmin - margin || x > r.xmax + margin || y < r.ymin - margin ||
                                      y > r.ymax + margin))
                    return false;
        return true;
    }
};

TEST_F(Stamp, QuadsFillTheRibbonAndBoundIt) {
    // 8 pixels along x at height 0; 1 mm thick is 2.83 pixels: quads.
    bristles({{px(12.5f, 16.5f, 0), px(20.5f, 16.5f, 0)}});
    ASSERT_TRUE(out.stampsQuads());
    std::vector<unsigned char> buf;
    const Rect r = stamp(buf);
    // The ribbon's half width is 1.417 px; its end cap reaches as far past
    // the tip.
    EXPECT_EQ(r, (Rect{12, 22, 15, 18}));
    EXPECT_TRUE(inside(buf, r, 0));
    EXPECT_EQ(at(buf, 16, 16), 255);
    EXPECT_EQ(at(buf, 21, 16), 255);
    EXPECT_EQ(at(buf, 16, 13), 0);
    for (unsigned char v : buf) ASSERT_TRUE(v == 0 || v == 255);
}

TEST_F(Stamp, OnlyWhatIsBelowTheThresholdIsStamped) {
    struct Case {
        float thickness;
        V4 first, second; // pixel x, pixel y, height
        Rect rect;
        int inked, clear; // columns on row 16
    };
    // The bristle runs between pixels 12.5 and 20.5 with one end on the
    // paper. An end 5 mm up puts the 2.5 mm threshold half-way, at 16.5; an
    // end 10 mm up puts it a quarter of the way from the paper end, at 14.5,
    // whichever end comes first. Quads add the cap (1.417 px) round the tip
    // when the tip is on the paper. A thickness of exactly one pixel still
    // gives lines.
    const Case cases[] = {
        {1.f, px(20.5f, 16.5f, 5), px(12.5f, 16.5f, 0), {11, 17, 15, 18}, 14, 19},
        {0.3f, px(20.5f, 16.5f, 5), px(12.5f, 16.5f, 0), {12, 17, 16, 17}, 14, 19},
        {kMm, px(20.5f, 16.5f, 5), px(12.5f, 16.5f, 0), {12, 17, 16, 17}, 14, 19},
        {1.f, px(20.5f, 16.5f, 10), px(12.5f, 16.5f, 0), {11, 15, 15, 18}, 13, 17},
        {1.f, px(12.5f, 16.5f, 0), px(20.5f, 16.5f, 10), {12, 15, 15, 18}, 13, 17},
        {0.3f, px(20.5f, 16.5f, 10), px(12.5f, 16.5f, 0), {12, 15, 16, 17}, 13, 17},
        {0.3f, px(12.5f, 16.5f, 0), px(20.5f, 16.5f, 10), {12, 15, 16, 17}, 13, 17},
    };
    for (const Case& c : cases) {
        out.setParameter("bristle_thickness", c.thickness);
        bristles({{c.first, c.second}});
        std::vector<unsigned char> buf;
        const Rect r = stamp(buf);
        const std::string which = std::to_string(c.thickness) + " from z " + std::to_string(c.first.z());
        EXPECT_EQ(r, c.rect) << which;
        EXPECT_TRUE(inside(buf, r, 1)) << which;
        EXPECT_GT(at(buf, c.inked, 16), 0) << which;
        EXPECT_EQ(at(buf, c.clear, 16), 0) << which;
        // Lines are anti-aliased; quads are filled with 255 alone.
        const bool lines = c.thickness <= kMm;
        const bool partial = std::any_of(buf.begin(), buf.end(), [](unsigned char v) { return v > 0 && v < 255; });
        EXPECT_EQ(partial, lines) << which;
    }
}

TEST_F(Stamp, BristleAboveTheThresholdStampsNothingButShowsInTheCursor) {
    struct Case {
        float thickness;
        Rect cursor; // at scale 1, whatever the stamps' scale
    };
    // Quads: the mitred bend and the cap turned along root to tip (0.8, 0.6)
    // reach (22.48, 22.22) and (20.78, 24.48); the first quad starts at
    // y 16.5 - 1.417.
    const Case cases[] = {{1.f, {12, 23, 15, 25}}, {0.3f, {12, 21, 16, 23}}};
    for (const Case& c : cases) {
        out.setParameter("bristle_thickness", c.thickness);
        bristles({{px(12.5f, 16.5f, 2.6f), px(20.5f, 16.5f, 2.6f), px(20.5f, 22.5f, 3.f)}});
        std::vector<unsigned char> buf;
        EXPECT_EQ(stamp(buf), kEmpty) << c.thickness;
        for (unsigned char v : buf) ASSERT_EQ(v, 0);

        Rect r{0, 0, 0, 0};
        out.getCursorStamp(packet, buf.data(), S, S, S, r);
        EXPECT_EQ(r, c.cursor) << c.thickness;
        EXPECT_TRUE(inside(buf, r, 1)) << c.thickness;
        EXPECT_GT(at(buf, 16, 16), 0) << c.thickness;

        // No buffer: nothing is drawn and the rectangle stays as passed.
        r = Rect{1, 2, 3, 4};
        out.getCursorStamp(packet, nullptr, S, S, S, r);
        EXPECT_EQ(r, (Rect{1, 2, 3, 4})) << c.thickness;
    }
}

TEST_F(Stamp, ScaleEnlargesAroundTheCentre) {
    out.setParameter("bristle_thickness", 0.1f);
    bristles({{px(16.5f, 12.5f, 0), px(16.5f, 14.5f, 0)}});
    std::vector<unsigned char> buf;
    // At scale 3 every offset from the centre (16, 16) triples: x 17.5,
    // y 5.5 to 11.5.
    const Rect r = stamp(buf, 3);
    EXPECT_EQ(r, (Rect{17, 18, 5, 12}));
}

TEST_F(Stamp, StampsThatCannotHoldTheClampBandDrawNothing) {
    bristles({{px(12.5f, 16.5f, 0), px(20.5f, 16.5f, 0)}});
    struct Case {
        int w, h, stride, scale;
    };
    // The last case is a deliberate guard: at so large a scale the view
    // round the pen point has no extent in single precision, no projection
    // can be built, and the stamp is empty.
    const Case bad[] = {{4, 32, 32, 1}, {32, 4, 32, 1}, {32, 32, 31, 1}, {32, 32, 32, 0}, {32, 32, 32, -2},
                        {0, 0, 0, 1}, {-5, 32, 32, 1}, {32, 32, 32, 2147483647}};
    for (float thickness : {1.f, 0.3f}) {
        out.setParameter("bristle_thickness", thickness);
        std::vector<unsigned char> drawn;
        ASSERT_FALSE(stamp(drawn) == kEmpty); // what a drawable stamp leaves behind is not drawn again
        for (const Case& c : bad) {
            std::vector<unsigned char> buf(32 * 32, 7);
            Rect r{1, 2, 3, 4};
            out.getStamp(buf.data(), c.w, c.h, c.stride, r, c.scale);
            EXPECT_EQ(r, kEmpty) << c.w << "x" << c.h << " stride " << c.stride << " scale " << c.scale;
            for (unsigned char v : buf) ASSERT_EQ(v, 7);
        }
        // Likewise, deliberately, for a pose that is not finite, even right
        // after a stamp that could be drawn.
        std::vector<unsigned char> buf(32 * 32, 0);
        Rect r{1, 2, 3, 4};
        out.getCursorStamp(packet, buf.data(), 32, 32, 32, r);
        ASSERT_FALSE(r == kEmpty);
        comm::packet_t lost = packet;
        lost.pos = V4(NAN, C, 0, 1);
        buf.assign(32 * 32, 7);
        out.getCursorStamp(lost, buf.data(), 32, 32, 32, r);
        EXPECT_EQ(r, kEmpty) << thickness;
        for (unsigned char v : buf) ASSERT_EQ(v, 7);
    }
    // 5 x 5 is the smallest stamp: every vertex lands on its middle pixel.
    out.setParameter("bristle_thickness", 1);
    std::vector<unsigned char> buf(25, 0);
    Rect r;
    out.getStamp(buf.data(), 5, 5, 5, r, 1);
    EXPECT_EQ(r, (Rect{2, 2, 2, 2}));
}

TEST_F(Stamp, GeometryOutsideIsClampedToTheBorderBand) {
    out.setParameter("bristle_thickness", 0.3f);
    bristles({{px(-40, 10.5f, 0), px(-30, 20.5f, 0)}});
    std::vector<unsigned char> buf;
    const Rect r = stamp(buf);
    EXPECT_EQ(r, (Rect{2, 2, 10, 21}));
    EXPECT_GT(at(buf, 2, 15), 0);
    EXPECT_TRUE(inside(buf, r, 1));
}

float jitterOff() { return 0; }
float jitterSmall() { return 0.004f; }

TEST_F(Stamp, CoincidentLineEndsAreJitteredIntoAFaintMark) {
    out.setParameter("bristle_thickness", 0.3f);
    // Both ends clamp to the corner (2, 2).
    bristles({{px(-50, -50, 0), px(-40, -60, 0)}});
    std::vector<unsigned char> buf;

    setStampJitterSource(jitterOff);
    stamp(buf);
    for (unsigned char v : buf) ASSERT_EQ(v, 0);

    for (auto source : {jitterSmall, StampJitterSource(nullptr)}) {
        setStampJitterSource(source);
        const Rect r = stamp(buf);
        EXPECT_TRUE(r.xmin >= 1 && r.xmax <= 3 && r.ymin >= 1 && r.ymax <= 3) << r;
        int marked = 0;
        for (unsigned char v : buf) marked += v > 0;
        EXPECT_GT(marked, 0);
        EXPECT_TRUE(inside(buf, r, 1));
    }
}

// Each draw its own value: the first end of the first jittered line gets
// the first four, the next jittered line the next four, then nothing more.
int jitterDraws = 0;
float jitterSequence() {
    const float v[8] = {3, 1, 0.5f, 0.25f, 5, -4, 0.125f, 0.0625f};
    const int k = jitterDraws++;
    return k < 8 ? v[k] : 0;
}

TEST_F(Stamp, JitterMovesEveryComponentOfTheFirstEndInTurn) {
    out.setParameter("bristle_thickness", 0.3f);
    // Both ends of the first bristle clamp to (2, 2), of the second to (2, 29).
    bristles({{px(-50, -50, 0), px(-40, -60, 0)}, {px(-50, 60, 0), px(-40, 70, 0)}});
    jitterDraws = 0;
    setStampJitterSource(jitterSequence);
    std::vector<unsigned char> buf;
    const Rect r = stamp(buf);
    EXPECT_EQ(jitterDraws, 8);
    EXPECT_EQ(r, (Rect{2, 7, 2, 29}));

    // The same lines drawn straight: first ends (2 + 3, 2 + 1) and
    // (2 + 5, 29 - 4), each drawn from its unmoved second end.
    AALineRasterizer<AALStampShader> line;
    std::vector<unsigned char> expect(size_t(S) * S, 0);
    line.buffer = expect.data();
    line.width = line.height = line.rowStride = S;
    line.pixelStride = 1;
    line.drawValue = 255;
    const float a0[4] = {5, 3, 0, 1}, b0[4] = {2, 2, 0, 1}, a1[4] = {7, 25, 0, 1}, b1[4] = {2, 29, 0, 1};
    line.drawLine(a0, b0);
    line.drawLine(a1, b1);
    EXPECT_EQ(buf, expect);
}

TEST_F(Stamp, StampsOver2048PixelsReachTheFarSide) {
    S = 2300;
    out.setParameter("bristle_thickness", 0.3f);
    bristles({{px(-100, 1150.5f, 0), px(2400, 1150.5f, 0)}});
    std::vector<unsigned char> buf;
    const Rect r = stamp(buf);
    EXPECT_EQ(r, (Rect{2, 2297, 1150, 1151}));
    EXPECT_GT(at(buf, 2200, 1150), 0);
    EXPECT_GT(at(buf, 100, 1150), 0);
}

// Logs every drawing call.
struct RecordingRenderer : Renderer {
    std::vector<std::string> calls;
    std::vector<V4> vertices;
    void Begin(int mode) override { calls.push_back("Begin " + std::to_string(mode)); }
    void End() override { calls.push_back("End"); }
    void Color4fv(const float*) override { calls.push_back("Color4fv"); }
    void MultiTexCoord4fv(int, const float*) override { calls.push_back("MultiTexCoord4fv"); }
    void Vertex4fv(const float* v) override {
        calls.push_back("Vertex4fv");
        vertices.push_back(V4(v[0], v[1], v[2], v[3]));
    }
    void LoadMatrixf(const float*) override { calls.push_back("LoadMatrixf"); }
};

TEST_F(Stamp, WithoutBufferTheRendererDrawsWorldGeometry) {
    struct Case {
        float thickness;
        int mode;
        std::size_t vertices;
    };
    // Two segments: two lines, or two segment quads and the cap.
    const Case cases[] = {{1.f, 7, 12}, {0.35f, 1, 4}};
    for (const Case& c : cases) {
        out.setParameter("bristle_thickness", c.thickness);
        // The last vertex is above the threshold: the renderer gets it anyway.
        bristles({{px(10, 10, 0), px(14, 12, 1), px(18, 12, 9)}});
        RecordingRenderer rec;
        out.setRenderer(&rec);
        Rect r{1, 2, 3, 4};
        out.getStamp(nullptr, 0, 0, 0, r, 1);

        std::vector<std::string> expect{"Begin " + std::to_string(c.mode)};
        expect.insert(expect.end(), c.vertices, "Vertex4fv");
        expect.push_back("End");
        EXPECT_EQ(rec.calls, expect) << c.thickness;
        std::vector<V4> world;
        if (c.mode == 7)
            out.getBristleQuads(world);
        else
            out.getBristleLines(world);
        ASSERT_EQ(rec.vertices.size(), world.size());
        for (std::size_t i = 0; i < world.size(); ++i)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(rec.vertices[i][k], world[i][k]);
        if (c.mode == 1) {
            EXPECT_EQ(rec.vertices[3][2], packet.vertices[0][2][2]); // unclipped
        }
        EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
    }

    // No bristles: the primitive is still opened and closed.
    out.create(0, {}, 10);
    RecordingRenderer rec;
    out.setRenderer(&rec);
    Rect r{1, 2, 3, 4};
    out.getStamp(nullptr, 0, 0, 0, r, 1);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"Begin 1", "End"}));

    // No renderer either: nothing happens.
    out.setRenderer(nullptr);
    out.getStamp(nullptr, 0, 0, 0, r, 1);
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
}

TEST_F(Stamp, StampAndIndirectionIsDisabled) {
    bristles({{px(12.5f, 16.5f, 0), px(20.5f, 16.5f, 0)}});
    unsigned char buf[32 * 32] = {};
    float indirection[4] = {};
    Rect r{1, 2, 3, 4};
    EXPECT_EQ(thrown([&] { out.getStampAndIndirection(buf, 32, 32, 32, indirection, r, 1); }),
              "getStampAndIndirection is disabled!");
    EXPECT_EQ(thrown([&] { out.getStampAndIndirection(buf, 32, 32, 32, nullptr, r, 1); }), "");
    EXPECT_EQ(thrown([&] { out.getStampAndIndirection(nullptr, 32, 32, 32, indirection, r, 1); }), "");
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
    for (unsigned char v : buf) ASSERT_EQ(v, 0);
}

// Quads of a polyline, straight from a bristle record.
struct Quads : ::testing::Test {
    comm::channel_t ch{20};
    BristleBrushOutput out{&ch}; // bristle thickness 1: half width 0.5
    void SetUp() override { out.create(4, {2, 2, 2, 2}, 10); }
    BristleRender& record(int i) { return *out.bristles()[i]; }
};

TEST_F(Quads, StraightRibbonWithCap) {
    const std::vector<V4> p{V4(0, 0, 3, 1), V4(1, 0, 2, 1), V4(2, 0, 1, 1)};
    std::vector<V4> q;
    record(0).getQuads(p, q);
    // (A, B, B', A') per segment, then the cap round the tip.
    const float expect[12][3] = {{0, 0.5f, 3},  {0, -0.5f, 3},    {1, -0.5f, 2},    {1, 0.5f, 2},
                                 {1, 0.5f, 2},  {1, -0.5f, 2},    {2, -0.5f, 1},    {2, 0.5f, 1},
                                 {1.5f, 0.5f, 1}, {1.5f, -0.5f, 1}, {2.5f, -0.5f, 1}, {2.5f, 0.5f, 1}};
    ASSERT_EQ(q.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(q[i].x(), expect[i][0], 1e-6f) << i;
        EXPECT_NEAR(q[i].y(), expect[i][1], 1e-6f) << i;
        EXPECT_EQ(q[i].z(), expect[i][2]) << i;
        EXPECT_EQ(q[i].w(), 1) << i;
    }

    // The cursor outline runs down one side and back up the other.
    comm::packet_t packet;
    packet.vertices = {p};
    std::vector<std::vector<IBrush::vertex_t>> paths{{}, {}, {}, {}, {}, {}};
    out.getCursorPaths(packet, paths);
    ASSERT_EQ(paths.size(), 4u);
    const float outline[6][2] = {{0, -0.5f}, {1, -0.5f}, {2, -0.5f}, {2, 0.5f}, {1, 0.5f}, {0, 0.5f}};
    ASSERT_EQ(paths[0].size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(paths[0][i].x, outline[i][0], 1e-6f) << i;
        EXPECT_NEAR(paths[0][i].y, outline[i][1], 1e-6f) << i;
    }
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(paths[i].empty()) << i;
}

TEST_F(Quads, BentRibbonIsMitredAtTheJoint) {
    const std::vector<V4> p{V4(0, 0, 0, 1), V4(1, 0, 0, 1), V4(1, 1, 0, 1)};
    std::vector<V4> q;
    record(0).getQuads(p, q);
    // At the joint the offset runs along the sum of the two normals, (-1, 1)
    // normalised, times the half width; at the tip along the last normal.
    // The cap turns along root to tip, (1, 1) normalised.
    const float r = 0.35355339f, c = 0.29289322f;
    const float expect[12][2] = {{0, 0.5f},         {0, -0.5f},    {1 + r, -r},  {1 - r, r},
                                 {1 - r, r},        {1 + r, -r},   {1.5f, 1},    {0.5f, 1},
                                 {c, 1},            {1, c},        {2 - c, 1},   {1, 2 - c}};
    ASSERT_EQ(q.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(q[i].x(), expect[i][0], 1e-6f) << i;
        EXPECT_NEAR(q[i].y(), expect[i][1], 1e-6f) << i;
    }
}

TEST_F(Quads, UprightBristlesTakeTheLastDirectionTheyHad) {
    // Root and tip coincide in the paper plane: the cap turns along the
    // record's fallback, spread round the circle by index until it had one.
    const std::vector<V4> upright{V4(0, 0, 2, 1), V4(0, 0, 1, 1), V4(0, 0, 0, 1)};
    const float degrees[4] = {0, 179, 358, 178};
    for (int i = 0; i < 4; ++i) {
        std::vector<V4> q;
        record(i).getQuads(upright, q);
        ASSERT_EQ(q.size(), 12u);
        const V4 along = q[10] - q[9]; // the cap's side along the direction, 2 x half width
        const float a = degrees[i] * 3.1415927f / 180;
        EXPECT_NEAR(along.x(), std::cos(a), 1e-5f) << i;
        EXPECT_NEAR(along.y(), std::sin(a), 1e-5f) << i;
    }
    // A leaning bristle sets the direction, an upright one keeps it.
    std::vector<V4> q;
    record(1).getQuads({V4(0, 0, 2, 1), V4(0, 1, 1, 1), V4(0, 2, 0, 1)}, q);
    q.clear();
    record(1).getQuads(upright, q);
    EXPECT_NEAR((q[10] - q[9]).y(), 1, 1e-6f);
    // Too short to have a shape: nothing.
    q.clear();
    record(1).getQuads({V4(0, 0, 2, 1)}, q);
    EXPECT_TRUE(q.empty());
}

// The brush hands its stamps to the output; its cursor shows the physics.
TEST(BrushStamp, PressedBrushStampsAroundThePenPoint) {
    Modeler shape;
    shape.setMaxBristleCount(30);
    shape.setNumSegments(5);
    BristleBrush<StrandPhysicsModel> b;
    b.init();
    b.setParameter("substeps", 1);
    b.setBrushShape(&shape);
    float length = 0;
    ASSERT_TRUE(b.getParameter("bristle_length", &length));
    const int n = int(std::ceil(length / kMm * 2.2f));
    std::vector<unsigned char> buf(size_t(n) * n, 0);

    b.setBrush(20, 20, 0.5f, 0, 0, 0, 1);
    b.startStroke();
    for (int k = 1; k <= 20; ++k) {
        b.moveBrush(20 + 0.1f * k, 20, 0.2f, 0, 0, 0, 1);
        b.stepPhysics(0.0167f * k);
    }
    b.stepOutput(0.0167f * 19.5f);
    Rect r;
    b.getStamp(buf.data(), n, n, n, r, 1);
    ASSERT_LE(r.xmin, r.xmax);
    EXPECT_TRUE(r.xmin >= 2 && r.xmax <= n - 3 && r.ymin >= 2 && r.ymax <= n - 3) << r;
    // The pressed tuft covers the pen point.
    EXPECT_LE(r.xmin, n / 2);
    EXPECT_GE(r.xmax, n / 2);
    int marked = 0;
    for (unsigned char v : buf) marked += v > 0;
    EXPECT_GT(marked, 10);

    std::vector<unsigned char> cursor(size_t(n) * n, 0);
    b.getCursorStamp(cursor.data(), n, n, n, r);
    EXPECT_LE(r.xmin, r.xmax);
    std::vector<std::vector<IBrush::vertex_t>> paths;
    b.getCursorPaths(paths);
    ASSERT_EQ(paths.size(), b.bristles().size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(paths[i].size(), 2u * b.bristles()[i]->restPolyline().size()) << i;

    float indirection = 0;
    EXPECT_EQ(thrown([&] { b.getStampAndIndirection(buf.data(), n, n, n, &indirection, r, 1); }),
              "getStampAndIndirection is disabled!");
    b.finishStroke();
}

} // namespace
