#include "BristleBrushOutput.h"
#include "BristleRender.h"
#include "comm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace tuftix_0000000110000;
using V4 = gml::Vector<4, float, 0>;

// Logs the drawing calls: vertices, and texture coordinates by unit.
struct Recorder : Renderer {
    std::vector<std::string> calls;
    std::vector<V4> vertices;
    std::vector<std::pair<int, V4>> texCoords;
    void Begin(int mode) override { calls.push_back("Begin " + std::to_string(mode)); }
    void End() override { calls.push_back("End"); }
    void Color4fv(const float*) override { calls.push_back("Color"); }
    void MultiTexCoord4fv(int unit, const float* c) override {
        calls.push_back("Tex " + std::to_string(unit));
        texCoords.emplace_back(unit, V4(c[0], c[1], c[2], c[3]));
    }
    void Vertex4fv(const float* v) override {
        calls.push_back("Vertex");
        vertices.push_back(V4(v[0], v[1], v[2], v[3]));
    }
    void LoadMatrixf(const float*) override { calls.push_back("Matrix"); }
};

void expectNear(const V4& got, float x, float y, const char* what) {
    EXPECT_NEAR(got.x(), x, 1e-5f) << what;
    EXPECT_NEAR(got.y(), y, 1e-5f) << what;
}

V4 at(float x, float y) { return V4(x, y, 0, 1); }

// A ribbon already started with its tip at the origin and the bristle
// hanging toward -y.
ExtraPixelHelper startedAtOrigin() {
    ExtraPixelHelper h;
    h.started = true;
    h.lastTip = at(0, 0);
    h.lastSegmentStart = at(0, 1);
    return h;
}

TEST(ExtraPixelHelper, PiecesJointsAndShortMoves) {
    ExtraPixelHelper h = startedAtOrigin();
    Recorder r;

    // First piece: one width (W = 0.5) toward the bristle's side, no joint.
    h.draw(at(1, 0), at(1, 1), 1, 0.5f, r);
    ASSERT_EQ(r.vertices.size(), 4u);
    expectNear(r.vertices[0], 0, 0, "last tip");
    expectNear(r.vertices[1], 0, -0.5f, "last tip + f c");
    expectNear(r.vertices[2], 1, -0.5f, "tip + W q");
    expectNear(r.vertices[3], 1, 0, "tip");

    // Second piece straight on: the piece and the joint's wedge.
    h.draw(at(2, 0), at(2, 1), 1, 0.5f, r);
    ASSERT_EQ(r.vertices.size(), 12u);
    expectNear(r.vertices[4], 1, 0, "piece");
    expectNear(r.vertices[7], 2, 0, "piece");
    expectNear(r.vertices[8], 1, 0, "wedge");
    expectNear(r.vertices[9], 1, 0, "wedge");
    expectNear(r.vertices[10], 1, -0.5f, "wedge");

    // Less than a tenth of a pixel: nothing, and the ribbon goes on from (2, 0).
    h.draw(at(2.04f, 0), at(2.04f, 1), 1, 0.5f, r);
    EXPECT_EQ(r.vertices.size(), 12u);
    h.draw(at(3, 0), at(3, 1), 1, 0.5f, r);
    ASSERT_EQ(r.vertices.size(), 20u);
    expectNear(r.vertices[12], 2, 0, "continues from the older tip");

    // Heights are dropped.
    h.draw(V4(4, 0, 7, 1), V4(4, 1, 9, 1), 1, 0.5f, r);
    for (const V4& v : r.vertices) EXPECT_EQ(v.z(), 0);
}

TEST(ExtraPixelHelper, TurnSquareToTheJointStaysFinite) {
    // Moving along +x, then turning to +y so that the joint direction falls
    // back to the last side vector, square to the new one (k = 0): the
    // corner is held at pixel + W, also for a ribbon of no width (0 / 0).
    for (float width : {1.f, 0.f}) {
        ExtraPixelHelper h = startedAtOrigin();
        Recorder r;
        h.draw(at(1, 0), at(1, 1), width, 0.5f, r);
        h.draw(at(1, 1), at(2, 1), width, 0.5f, r);
        ASSERT_EQ(r.vertices.size(), 12u);
        for (const V4& v : r.vertices)
            for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(v[c])) << width;
        expectNear(r.vertices[5], 1, -0.5f - 0.5f * width, "corner at the cap along the last side");
    }
}

TEST(ExtraPixelHelper, ThirtyDegreeTurnMitresTheJoint) {
    ExtraPixelHelper h = startedAtOrigin();
    Recorder r;
    h.draw(at(1, 0), at(1, 1), 1, 0.5f, r);
    // Turn 30 degrees left: p = (0.5, -0.866) keeps to the bristle's side,
    // and so does q. The joint's direction halves the turn, (sin 15, -cos 15),
    // and reaches W / cos 15 along it, to y -0.5.
    const float s30 = 0.5f, c30 = 0.8660254f;
    h.draw(at(1 + c30, s30), at(1 + c30, s30 + 1), 1, 0.5f, r);
    ASSERT_EQ(r.vertices.size(), 12u);
    const float corner = 1.1339746f;
    const float expect[8][2] = {{1, 0},
                                {corner, -0.5f},
                                {1 + c30 + 0.5f * s30, s30 - 0.5f * c30}, // tip + W q
                                {1 + c30, s30},
                                {1, 0},
                                {1, 0},
                                {1, -0.5f}, // last tip + W (last p)
                                {corner, -0.5f}};
    for (int i = 0; i < 8; ++i) expectNear(r.vertices[4 + i], expect[i][0], expect[i][1], std::to_string(i).c_str());
}

TEST(ExtraPixelHelper, PerpendicularAgreesWithTheFirstClearGuide) {
    struct Case {
        V4 p, b;
        bool hasRef;
        V4 ref;
        float x;
    };
    const V4 px(1, 0, 0, 0), nx(-1, 0, 0, 0), up(0, 1, 0, 0);
    const Case cases[] = {
        {px, nx, false, up, -1},                  // b is clear: agree with it
        {px, up, true, nx, -1},                   // b square: the reference
        {px, up, false, nx, -1},                  // no reference: (-1, -1)
        // |p . b| = 0.1 is within ten degrees of square: not b (which would
        // flip p), and the reference is square too: (-1, -1) keeps it.
        {nx, V4(0.1f, 1, 0, 0), true, up, -1},
    };
    for (const Case& c : cases) {
        V4 p = c.p;
        ExtraPixelHelper::correctPerpendicular(p, c.b, c.hasRef, c.ref);
        EXPECT_EQ(p.x(), c.x);
    }
}

// One bristle of 2 segments lying flat along x; the output step moves it by
// (0.7, 0.3) mm from its previous pose.
struct Sweep : ::testing::Test {
    comm::channel_t ch{20};
    BristleBrushOutput out{&ch};
    void SetUp() override {
        out.create(1, {2}, 10);
        BristleRender& b = record();
        for (int j = 0; j < 3; ++j) b.position(j) = V4(float(j), 0, 0, 1);
        b.storePose();
        for (int j = 0; j < 3; ++j) b.position(j) = V4(float(j) + 0.7f, 0.3f, 0, 1);
    }
    BristleRender& record() { return *out.bristles()[0]; }
};

TEST_F(Sweep, ExtraPixelFollowsTheSweepWhenSwitchedOn) {
    Recorder r;
    out.setRenderer(&r);
    out.renderSweptGeometry();
    const auto without = r.calls;
    EXPECT_EQ(std::count(without.begin(), without.end(), "Vertex"), 8);

    ASSERT_TRUE(out.setParameter("draw_extra_pixel", 1));
    r.calls.clear();
    r.texCoords.clear();
    out.renderSweptGeometry();
    // The sweep, then the tip's sweep and texture coordinate, then the first
    // ribbon piece, before End.
    std::vector<std::string> expect(without.begin(), without.end() - 1);
    expect.insert(expect.end(), {"Tex 33985", "Tex 33987", "Vertex", "Vertex", "Vertex", "Vertex", "End"});
    EXPECT_EQ(r.calls, expect);
    const V4& tex = r.texCoords[r.texCoords.size() - 1].second;
    EXPECT_NEAR(tex.x(), 0.5f / 128, 1e-7f);
    EXPECT_NEAR(tex.y(), 0.75f, 1e-6f); // 1 + ((2 - 0.5) / 2 - 1) x 1

    // The ribbon carries on from where the last piece ended; the stroke's
    // end forgets it.
    EXPECT_TRUE(record().extraPixelHelper().hasPrevious);
    record().finishStroke();
    EXPECT_FALSE(record().extraPixelHelper().started);
    EXPECT_FALSE(record().extraPixelHelper().hasPrevious);
}

TEST_F(Sweep, SliceQuadsRunFromTheEarlierToTheLaterSweepPoints) {
    // Tips that move apart, so that every vertex sweeps its own way.
    for (int k = 0; k < 3; ++k) record().position(k) = V4(float(k) + 0.7f, 0.3f + 0.2f * float(k), 0, 1);
    Recorder r;
    record().drawSweep(0, 2, false, r); // a0 = 0, a1 = 0.5
    ASSERT_EQ(r.vertices.size(), 8u);
    ASSERT_EQ(r.texCoords.size(), 8u);
    // Q_k is the previous vertex (k, 0); R_k lies half-way to the current
    // one, (k + 0.35, 0.15 + 0.1 k). The sweep vector d_k is
    // (0.7, 0.3 + 0.2 k) and the segment e is (1, 0.2).
    const int vertexOf[8] = {0, 0, 1, 1, 1, 1, 2, 2};
    const bool later[8] = {false, true, true, false, false, true, true, false};
    for (int v = 0; v < 8; ++v) {
        const float k = float(vertexOf[v]);
        const V4 expect = later[v] ? V4(k + 0.35f, 0.15f + 0.1f * k, 0, 1) : V4(k, 0, 0, 1);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(r.vertices[v][c], expect[c], 1e-6f) << v << " " << c;
    }
    for (int pair = 0; pair < 4; ++pair) {
        const float k = float(vertexOf[2 * pair]);
        const auto& sweep = r.texCoords[2 * pair];
        const auto& coord = r.texCoords[2 * pair + 1];
        EXPECT_EQ(sweep.first, 33985);
        const float d[4] = {0.7f, 0.3f + 0.2f * k, 1, 0.2f};
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(sweep.second[c], d[c], 1e-6f) << pair << " " << c;
        EXPECT_EQ(coord.first, 33987);
        const float t[4] = {0, 0.5f * k, 0, 0}; // (index, 1 + (k / 2 - 1))
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(coord.second[c], t[c], 1e-6f) << pair << " " << c;
    }
}

TEST_F(Sweep, ThresholdCrossingLiesBetweenTheVerticesAroundIt) {
    struct Case {
        float z[3];
        bool touches;
        float crossingX;
    };
    // The threshold is 2.5 mm; the current vertices lie at x 0.7, 1.7, 2.7.
    const Case cases[] = {
        {{5, 4, 2}, true, 2.45f},   // a quarter of the way from the tip's vertex
        {{5, 3, 2}, true, 2.2f},    // half-way
        {{2, 1, 0}, true, 0.7f},    // the root is below: the root
        {{5, 3, 2.5f}, false, 2.7f} // the tip is not below: the tip
    };
    for (const Case& c : cases) {
        for (int j = 0; j < 3; ++j) record().position(j).z() = c.z[j];
        V4 tip, crossing;
        EXPECT_EQ(record().findIntersectionWithThresh(2.5f, tip, crossing), c.touches) << c.z[1];
        EXPECT_NEAR(tip.x(), 2.7f, 1e-6f) << c.z[1];
        EXPECT_NEAR(crossing.x(), c.crossingX, 1e-6f) << c.z[1];
    }
}

TEST_F(Sweep, RecordsHaveAtLeastOneSegment) {
    out.create(1, {0}, 10);
    EXPECT_EQ(record().vertexCount(), 2);
    Recorder r;
    record().drawExtraPixel(0, 1, r);
    record().drawSweep(0, 0, true, r); // no slices: nothing
    for (const auto& t : r.texCoords)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(t.second[c]));
    EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "Vertex"), 0); // the tip has not moved
}

TEST_F(Sweep, DepositAmountIsThePartBelowTheThresholdTimesTheTipTravel) {
    const float travel = std::sqrt(0.7f * 0.7f + 0.3f * 0.3f);
    struct Case {
        float z[3];
        float fraction;
    };
    // The threshold is 2.5 mm; heights root first.
    const Case cases[] = {{{0, 0, 0}, 1}, {{5, 3, 2.6f}, 0}, {{5, 2.5f, 0}, 0.5f}, {{3.5f, 1.5f, 0}, 0.75f}};
    for (const Case& c : cases) {
        for (int j = 0; j < 3; ++j) record().position(j).z() = c.z[j];
        for (int j = 0; j < 3; ++j) record().previous(j).z() = c.z[j];
        EXPECT_NEAR(record().findDepositAmount(), c.fraction * travel, 1e-5f) << c.z[0] << " " << c.z[1];
    }
}

TEST_F(Sweep, IntoStampCarriesTextureCoordinatesPerVertex) {
    Recorder r;
    record().drawIntoStamp(r);
    ASSERT_EQ(r.vertices.size(), 8u); // two segment quads, no cap
    ASSERT_EQ(r.texCoords.size(), 8u);
    const int vertexOf[8] = {0, 0, 1, 1, 1, 1, 2, 2};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.texCoords[i].first, 33984);
        EXPECT_NEAR(r.texCoords[i].second.y(), 0.5f * vertexOf[i], 1e-6f) << i;
        EXPECT_NEAR(r.vertices[i].x(), vertexOf[i] + 0.7f, 1e-6f) << i;
    }
    expectNear(r.vertices[0], 0.7f, 0.8f, "A");
    expectNear(r.vertices[1], 0.7f, -0.2f, "B");

    // Bent at a right angle: the joint is mitred along the sum of the
    // normals, the tip offset along the last normal.
    record().position(0) = at(0, 0);
    record().position(1) = at(1, 0);
    record().position(2) = at(1, 1);
    r.vertices.clear();
    record().drawIntoStamp(r);
    ASSERT_EQ(r.vertices.size(), 8u);
    const float s = 0.35355339f;
    const float bent[8][2] = {{0, 0.5f}, {0, -0.5f}, {1 + s, -s}, {1 - s, s},
                              {1 - s, s}, {1 + s, -s}, {1.5f, 1}, {0.5f, 1}};
    for (int i = 0; i < 8; ++i) expectNear(r.vertices[i], bent[i][0], bent[i][1], std::to_string(i).c_str());
}

} // namespace
