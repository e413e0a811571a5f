#include "BristleBrushOutput.h"
#include "comm.h"
#include "null_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace tuftix_0000000110000;
using V4 = gml::Vector<4, float, 0>;

comm::packet_t packet(int state, float time, float x) {
    comm::packet_t p;
    p.state = state;
    p.time = time;
    p.pos = V4(x, 0, 5, 1);
    // Two bristles: 3 and 4 vertices, vertex j of bristle i at (x + j, i, j, 1).
    for (int i = 0; i < 2; ++i) {
        p.vertices.emplace_back();
        for (int j = 0; j < 3 + i; ++j) p.vertices.back().push_back(V4(x + j, float(i), float(j), 1));
    }
    return p;
}

TEST(Channel, UnboundedFifoAndEmptyReceive) {
    comm::channel_t ch(20);
    for (int k = 0; k < 21; ++k) ASSERT_TRUE(ch.send(packet(2, float(k), 0)));
    EXPECT_EQ(ch.size(), 21u);

    comm::packet_t p;
    for (int k = 0; k < 21; ++k) {
        ASSERT_TRUE(ch.recv(p));
        EXPECT_EQ(p.time, float(k));
        EXPECT_EQ(p.vertices.size(), 2u);
    }
    p = packet(3, 7.5f, 1);
    EXPECT_FALSE(ch.recv(p));
    EXPECT_EQ(p.state, 3);
    EXPECT_EQ(p.time, 7.5f);
    EXPECT_EQ(p.vertices[1][3].x(), 4);

    // Reused nodes carry the new packet, not the old one's vertices.
    comm::packet_t small;
    small.time = 9;
    ch.send(small);
    ASSERT_TRUE(ch.recv(p));
    EXPECT_TRUE(p.vertices.empty());
    EXPECT_EQ(p.time, 9);
}

// An output over two bristles of 2 and 3 segments, initialised.
struct OutputFixture : ::testing::Test {
    comm::channel_t ch{20};
    BristleBrushOutput out{&ch};
    void SetUp() override {
        out.create(2, {2, 3}, 10);
        out.init();
    }
    float x(int bristle, int vertex) { return out.bristles()[bristle]->position(vertex).x(); }
};

TEST_F(OutputFixture, InterpolatesBetweenEnclosingPackets) {
    ch.send(packet(1, 0, 0));
    ch.send(packet(2, 0.0167f, 10));
    out.stepOutput(0);
    EXPECT_EQ(out.outputState(), 1);
    EXPECT_EQ(x(1, 3), 3);

    out.stepOutput(0.01f);
    EXPECT_EQ(out.outputState(), 2);
    EXPECT_EQ(out.getOutputTime(), 0.01f);
    const float a = 0.5988024f; // 0.01 of the 0.0167 s between the packets
    EXPECT_NEAR(x(0, 0), 10 * a, 1e-5f);
    EXPECT_NEAR(x(1, 3), 3 + 10 * a, 1e-5f);
    EXPECT_NEAR(out.pos().x(), 10 * a, 1e-5f);
    // The vertex before this step is kept as the previous one.
    EXPECT_EQ(out.bristles()[1]->previous(3).x(), 3);

    // The finishing packet ends the stroke and drains the queue.
    ch.send(packet(2, 0.0334f, 20));
    ch.send(packet(3, 100000.0334f, 20));
    out.stepOutput(100000.0334f);
    EXPECT_EQ(out.outputState(), 0);
    EXPECT_EQ(out.getOutputTime(), 0);
    EXPECT_TRUE(ch.empty());
    EXPECT_EQ(out.currentPacket()->time, -1);
    EXPECT_EQ(out.nextPacket()->time, -1);
}

TEST_F(OutputFixture, StepBeforeAnyPacketWaits) {
    out.stepOutput(0.5f);
    EXPECT_EQ(out.outputState(), 0);
    EXPECT_EQ(out.getOutputTime(), 0);
    // The stroke's first packet is still loaded by the next step.
    ch.send(packet(1, 0, 4));
    out.stepOutput(0);
    EXPECT_EQ(out.outputState(), 1);
    EXPECT_EQ(x(0, 1), 5);
}

TEST_F(OutputFixture, QueueRunningDryKeepsTheGeometry) {
    ch.send(packet(1, 0, 0));
    ch.send(packet(2, 0.1f, 10));
    out.stepOutput(0.05f);
    ASSERT_NEAR(x(0, 0), 5, 1e-5f);
    out.stepOutput(0.3f); // the physics has not got there
    EXPECT_NEAR(x(0, 0), 5, 1e-5f);
    EXPECT_EQ(out.getOutputTime(), 0.05f);
    // Once it has, the output carries on from the right pair of packets.
    ch.send(packet(2, 0.2f, 20));
    ch.send(packet(2, 0.4f, 40));
    out.stepOutput(0.3f);
    EXPECT_NEAR(x(0, 0), 30, 1e-4f);
}

TEST(Output, PacketTimesWithoutASpanTakeTheLaterPacket) {
    // Equal, out of order, infinite and NaN times of the later packet.
    for (float later : {0.f, -1.f, INFINITY, NAN}) {
        comm::channel_t ch(20);
        BristleBrushOutput out(&ch);
        out.create(2, {2, 3}, 10);
        out.init();
        ch.send(packet(1, 0, 0));
        ch.send(packet(2, later, 7));
        out.stepOutput(0);
        ASSERT_TRUE(out.getNextPacket()); // current at time 0, next at `later`
        out.interpFromPackets(0);
        EXPECT_EQ(out.bristles()[0]->position(0).x(), 7) << later;
        EXPECT_EQ(out.pos().x(), 7) << later;
    }
}

TEST_F(OutputFixture, TimesOutsideThePacketPairExtrapolate) {
    ch.send(packet(1, 0, 0));
    ch.send(packet(2, 0.1f, 10));
    ch.send(packet(2, 0.2f, 20));
    out.stepOutput(0.15f); // between the packets at 0.1 and 0.2
    ASSERT_NEAR(x(0, 0), 15, 1e-4f);
    // Stepped back to before the earlier packet, and past the later one.
    out.stepOutput(0.05f);
    EXPECT_NEAR(x(0, 0), 5, 1e-4f);
    EXPECT_NEAR(out.pos().x(), 5, 1e-4f);
    EXPECT_EQ(out.getOutputTime(), 0.05f);
    out.interpFromPackets(0.25f);
    EXPECT_NEAR(x(1, 3), 28, 1e-4f);
}

TEST_F(OutputFixture, PacketsOfAnotherShapeAreBoundedBySmallerSize) {
    comm::packet_t wide = packet(1, 0, 0);
    wide.vertices.push_back(std::vector<V4>(9, V4(1, 1, 1, 1)));
    wide.vertices[0].resize(8, V4(2, 2, 2, 1));
    comm::packet_t narrow = packet(2, 1, 10);
    narrow.vertices.resize(1);
    narrow.vertices[0].resize(1);
    ch.send(wide);
    ch.send(narrow);
    out.stepOutput(0.5f);
    EXPECT_NEAR(x(0, 0), 5, 1e-5f);
    EXPECT_EQ(x(0, 1), 1); // only in the first packet: kept from it
    EXPECT_EQ(x(1, 3), 3);
}

TEST_F(OutputFixture, ReposingMovesBristlesRigidly) {
    ch.send(packet(1, 0, 0));
    ch.send(packet(2, 1, 0));
    // Without a renderer or vectorizer the pose is not applied.
    out.stepOutput(0.25f, 1, 0, 5, 0, 0, 0, 1);
    EXPECT_EQ(x(1, 2), 2);

    NullRenderer r;
    out.setRenderer(&r);
    out.stepOutput(0.5f, 1, 0, 5, 0, 0, 0, 2); // the rotation is normalised
    EXPECT_NEAR(x(1, 2), 3, 1e-6f);
    EXPECT_EQ(out.bristles()[1]->position(2).w(), 1);
    EXPECT_EQ(out.pos().x(), 1);

    // A quarter turn about z around the handle at (0, 0, 5).
    const float h = std::sqrt(0.5f);
    out.stepOutput(0.75f, 0, 0, 5, 0, 0, h, h);
    const V4& v = out.bristles()[1]->position(2); // (2, 1, 2) before
    EXPECT_NEAR(v.x(), -1, 1e-5f);
    EXPECT_NEAR(v.y(), 2, 1e-5f);
    EXPECT_NEAR(v.z(), 2, 1e-5f);

    // A pose that cannot be used keeps the interpolated geometry.
    for (float bad : {0.f, NAN}) {
        out.stepOutput(0.8f, 3, 0, 5, 0, 0, 0, bad);
        EXPECT_EQ(x(1, 2), 2) << bad;
    }
    out.stepOutput(0.9f, NAN, 0, 5, 0, 0, 0, 1);
    EXPECT_NEAR(x(1, 2), 2, 1e-6f);
}

TEST_F(OutputFixture, BadTimesAndUninitialisedOutputDoNothing) {
    comm::channel_t ch2;
    BristleBrushOutput fresh(&ch2);
    ch2.send(packet(1, 0, 0));
    fresh.stepOutput(1);
    fresh.stepOutput(1, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_FALSE(fresh.getNextPacket());
    EXPECT_EQ(ch2.size(), 1u);

    ch.send(packet(1, 0, 0));
    ch.send(packet(2, 1, 10));
    out.stepOutput(0.5f);
    out.stepOutput(NAN);
    out.stepOutput(INFINITY);
    EXPECT_EQ(out.getOutputTime(), 0.5f);
    EXPECT_NEAR(x(0, 0), 5, 1e-5f);
    // A step back before the stroke's first packet extrapolates along the
    // first interval.
    out.stepOutput(-3);
    EXPECT_NEAR(x(0, 0), -30, 1e-4f);
}

// Records what the output tells a vectorizer.
struct RecordingVectorizer : IVectorizer {
    std::vector<std::string> calls;
    void beginVectorization() override {}
    void endVectorization() override {}
    void bristleContact(int i, float x0, float, float x1, float) override {
        calls.push_back("contact " + std::to_string(i) + " " + std::to_string(int(x0)) + " " + std::to_string(int(x1)));
    }
    void bristleLift(int i, float x, float) override {
        calls.push_back("lift " + std::to_string(i) + " " + std::to_string(int(x)));
    }
    void setNumBristles(int n) override { calls.push_back("count " + std::to_string(n)); }
    void setBristleColor(int, const float*) override {}
    void setBristleWidth(float w) override { calls.push_back("width " + std::to_string(int(w * 10))); }
};

TEST_F(OutputFixture, TellsTheVectorizerContactsAndLifts) {
    RecordingVectorizer v;
    out.setVectorizer(&v);
    out.setParameter("bristle_thickness", 0.2f);
    out.create(2, {2, 3}, 10);
    EXPECT_EQ(v.calls, (std::vector<std::string>{"count 2", "width 10", "width 2", "count 2", "width 2"}));
    v.calls.clear();

    // Bristle 0 hangs from z = 4 down to z = 0 (crossing the 2.5 band at
    // x = 1.5); bristle 1 stays above it.
    comm::packet_t p = packet(1, 0, 0);
    p.vertices[0] = {V4(0, 0, 4, 1), V4(1, 0, 3, 1), V4(2, 0, 2, 1)};
    for (V4& q : p.vertices[1]) q.z() = 6;
    ch.send(p);
    p.state = 2;
    p.time = 1;
    ch.send(p);
    p.state = 3;
    p.time = 2;
    ch.send(p);
    out.stepOutput(0.5f);
    EXPECT_EQ(v.calls, (std::vector<std::string>{"contact 0 2 1", "lift 1 3"}));
    v.calls.clear();
    out.stepOutput(2);
    EXPECT_EQ(v.calls, (std::vector<std::string>{"lift 0 0", "lift 1 0"}));
}

TEST_F(OutputFixture, IgnoresValuesThatBreakTheScale) {
    float v = 0;
    EXPECT_TRUE(out.setParameter("dpi", 96));
    // Known names answer true; values that break the scale are ignored.
    for (float bad : {0.f, -72.f, NAN, INFINITY}) EXPECT_TRUE(out.setParameter("dpi", bad)) << bad;
    EXPECT_NEAR(out.millimetresPerPixel(), 0.2645833f, 1e-7f);
    ASSERT_TRUE(out.getParameter("dpi", &v));
    EXPECT_NEAR(v, 96, 1e-4f);

    for (float bad : {0.f, -1.f, NAN}) EXPECT_TRUE(out.setParameter("deposit_threshold", bad)) << bad;
    EXPECT_EQ(out.depositThreshold(), 2.5f);
    EXPECT_TRUE(out.setParameter("flow", NAN));
    ASSERT_TRUE(out.getParameter("flow", &v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(out.getParameter("flow", nullptr));
}

// Counts the drawing calls of the swept geometry.
struct CountingRenderer : NullRenderer {
    int begins = 0, vertices = 0;
    std::vector<float> matrix;
    std::vector<std::vector<float>> flow; // every value given on unit 33986
    void Begin(int mode) override { begins += mode == 7; }
    void Vertex4fv(const float*) override { ++vertices; }
    void LoadMatrixf(const float* m) override { matrix.assign(m, m + 16); }
    void MultiTexCoord4fv(int unit, const float* c) override {
        if (unit == 33986) flow.emplace_back(c, c + 4);
    }
};

TEST_F(OutputFixture, SweptGeometryIsSlicedByTipTravel) {
    ch.send(packet(1, 0, 0));
    ch.send(packet(2, 1, 1));
    out.stepOutput(0.5f); // every tip moved 0.5 mm from the start packet
    CountingRenderer r;
    out.setRenderer(&r);
    out.renderSweptGeometry();
    EXPECT_EQ(r.begins, 2);
    EXPECT_EQ(r.vertices, 4 * (2 + 3));
    EXPECT_NEAR(r.matrix[0], 72 / 25.4f, 1e-4f);
    EXPECT_NEAR(r.matrix[10], 1 / 2.5f, 1e-6f);

    // Each bristle's sweep opens with the flow, 1, the opacity and the
    // bristle count.
    ASSERT_EQ(r.flow.size(), 2u);
    for (const auto& f : r.flow) EXPECT_EQ(f, (std::vector<float>{1, 1, 1, 2}));
    out.setParameter("flow", 0.25f);
    out.setParameter("opacity", 0.5f);
    r.flow.clear();
    out.renderSweptGeometry();
    ASSERT_EQ(r.flow.size(), 2u);
    for (const auto& f : r.flow) EXPECT_EQ(f, (std::vector<float>{0.25f, 1, 0.5f, 2}));

    out.setParameter("slice_sweeps", 1);
    r.begins = r.vertices = 0;
    out.renderSweptGeometry();
    const int slices = int(std::ceil(0.5f / (0.75f * 25.4f / 72))); // 2
    EXPECT_EQ(r.begins, 2 * slices);
    EXPECT_EQ(r.vertices, 4 * (2 + 3) * slices);

    // A deliberate guard: a tip that jumped 999.5 mm (some 3778 slices)
    // is drawn in no more than 1024 slices.
    ch.send(packet(2, 2, 1000));
    out.stepOutput(2);
    r.begins = 0;
    out.renderSweptGeometry();
    EXPECT_EQ(r.begins, 2 * 1024);
}

} // namespace
