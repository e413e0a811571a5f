/*
 * Checks the bristle brush with strand physics: its factory, the pose shifted from the point on
 * the paper up to the handle, the stroke states and their clocks, the parameter table with its
 * conversions and guards, procedural layouts, and repeatable, finite output under a long random
 * call sequence. Small helpers read a pose or parameter through IBrush, load the brush collection
 * from the source tree's data folder and pick its sixth shape, and the ShapedBrush fixture starts
 * tests from that shape. The brush needs init before setBrush takes effect; stepPhysics advances a
 * physics clock that stepOutput trails, interpolating between steps.
 */
#include "BristleBrush.h"
#include "BrushLibrary.h"
#include "Modeler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tuftix_0000000110000;
using V4 = BrushVertex;
using Brush = BristleBrush<StrandPhysicsModel>;

// Handle or point position and the rotation quaternion, in the order getBrushPose and
// getBrushPoseUnshifted write them.
struct Pose {
    float x, y, z, qx, qy, qz, qw;
};

Pose pose(IBrush& b) {
    Pose p;
    b.getBrushPose(p.x, p.y, p.z, p.qx, p.qy, p.qz, p.qw);
    return p;
}

// The pose brought back down from the handle to the point on the paper, so z is the height given
// to setBrush rather than the handle's.
Pose unshifted(IBrush& b) {
    Pose p;
    b.getBrushPoseUnshifted(p.x, p.y, p.z, p.qx, p.qy, p.qz, p.qw);
    return p;
}

// Starts at -12345 so a value the brush never wrote stands out; an unknown name fails the calling
// test but still returns.
float param(IBrush& b, const char* name) {
    float v = -12345;
    EXPECT_TRUE(b.getParameter(name, &v)) << name;
    return v;
}

// The shape the painting program uses by default: the collection's sixth
// brush at 5 segments per bristle.
std::unique_ptr<BrushLibrary> collection() {
    auto lib = std::make_unique<BrushLibrary>();
    std::ifstream in(QM_SOURCE_DIR "/data/BristleBrushCollection_QR7.tfxset", std::ios::binary);
    std::string err;
    // A parse failure is reported with its message, and the library is returned anyway.
    EXPECT_TRUE(lib->parseBrushLibrary_bin(in, err)) << err;
    return lib;
}

IModeler* defaultShape(BrushLibrary& lib) {
    std::vector<std::string> ids;
    lib.getBrushIDs(ids);
    std::string err;
    // Null when the collection holds fewer than six brushes; 5 segments give each bristle 6
    // vertices.
    IModeler* m = ids.size() >= 6 ? lib.getBrushModeler(ids[5], err) : nullptr;
    if (m) m->setNumSegments(5);
    return m;
}

// Copies the vertex lists, so a snapshot stays put while the brush moves on.
std::vector<std::vector<V4>> geometry(const IBrush& b) { return b.getGeometry()->vertices; }

bool allFinite(const std::vector<std::vector<V4>>& g) {
    for (const auto& line : g)
        for (const V4& v : line)
            for (int k = 0; k < 4; ++k)
                if (!std::isfinite(v[k])) return false;
    return true;
}

const float kH = 0.70710678f; // cos and sin of 45 degrees

// Only types 1 and 2, with INT_MIN among the refused, make a brush, both labelled with the
// strand-physics template.
TEST(BrushFactory, TypesOneAndTwoGiveTheBristleBrush) {
    for (int type : {0, 3, -1, INT_MIN}) EXPECT_EQ(IBrush::createNewIBrush(type), nullptr) << type;
    for (int type : {1, 2}) {
        IBrush* b = IBrush::createNewIBrush(type);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->getLabel(), "BristleBrush< StrandPhysicsModel >");
        IBrush::destroyIBrush(b);
    }
    // The tuftix-prefixed free functions also make and destroy a type 2 brush.
    IBrush* b = tuftixCreateNewIBrush(2);
    EXPECT_NE(b, nullptr);
    tuftixDestroyIBrush(b);
}

TEST(BrushPose, ShiftToTheHandleAndBack) {
    Brush b;
    // Before init the pose stays at zero, yet moveBrush records a target: upright, z is length
    // times height plus threshold, 10 × 0.5 + 2.5 = 7.5 with the default length and threshold.
    b.setBrush(3, 4, 0.5f, 0, 0, 0, 1); // before init: nothing
    EXPECT_EQ(pose(b).z, 0);
    b.moveBrush(3, 4, 0.5f, 0, 0, 0, 1); // but the target is set
    V4 target;
    BrushRotation rot;
    b.getTargetPose(target, rot);
    EXPECT_EQ(target.z(), 7.5f);

    b.init();
    b.setBrush(3, 4, 0.5f, 0, 0, 0, 1);
    const Pose p = pose(b), u = unshifted(b);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    EXPECT_EQ(p.z, 7.5f);
    // Unshifting returns exactly the point given: height 0.5 and the identity rotation.
    EXPECT_EQ(u.x, 3);
    EXPECT_EQ(u.y, 4);
    EXPECT_EQ(u.z, 0.5f);
    EXPECT_EQ(u.qw, 1);

    // Heights outside 0..1 are clamped; NaN is 0.
    const float heights[][2] = {{-0.3f, 0}, {1.7f, 1}, {NAN, 0}, {INFINITY, 1}};
    for (const auto& h : heights) {
        b.setBrush(0, 0, h[0], 0, 0, 0, 1);
        EXPECT_EQ(unshifted(b).z, h[1]) << h[0];
    }

    // Tilted 45 degrees about x: the handle stands L along the axis from the
    // point, at L r.z h + a.
    b.setBrush(0, 0, 1, std::sin(0.3927f), 0, 0, std::cos(0.3927f));
    EXPECT_NEAR(pose(b).y, -10 * kH, 1e-4f);
    EXPECT_NEAR(pose(b).z, 10 * kH + 2.5f, 1e-4f);
    EXPECT_NEAR(unshifted(b).y, 0, 1e-4f);
    EXPECT_NEAR(unshifted(b).z, 1, 1e-5f);

    // An axis along the paper has no height to recover.
    b.setBrush(1, 2, 0.5f, kH, 0, 0, kH);
    const Pose flat = unshifted(b);
    EXPECT_TRUE(std::isfinite(flat.z));
    EXPECT_NEAR(flat.x, 1, 1e-5f);
    EXPECT_NEAR(flat.y, 2, 1e-4f);
}

TEST(BrushPose, UnusableRotationOrPointKeepsThePose) {
    Brush b;
    b.init();
    // A quarter turn about z, so a kept rotation is easy to recognise.
    b.setBrush(1, 1, 0.5f, 0, 0, kH, kH);
    // A zero, NaN or infinite w with zero x, y and z gives no usable rotation; the new point is
    // taken but the old rotation stays.
    for (float bad : {0.f, NAN, INFINITY}) {
        b.setBrush(2, 2, 0.5f, 0, 0, 0, bad);
        const Pose p = pose(b);
        EXPECT_EQ(p.x, 2) << bad;
        EXPECT_NEAR(p.qz, kH, 1e-6f) << bad;
        EXPECT_NEAR(p.qw, kH, 1e-6f) << bad;
    }
    // A NaN or infinite coordinate leaves both the pose and the target at x 2.
    b.setBrush(NAN, 5, 0.5f, 0, 0, 0, 1);
    b.moveBrush(7, INFINITY, 0.5f, 0, 0, 0, 1);
    EXPECT_EQ(pose(b).x, 2);
    V4 target;
    BrushRotation rot;
    b.getTargetPose(target, rot);
    EXPECT_EQ(target.x(), 2);
}

TEST(BrushPose, StiffShapesStandAtTheReachOfTheirTips) {
    struct Case {
        float stiffness, height;
    };
    // With threshold 2.5 and a reach of 5 these cases fit the larger of 2.5 and stiffness times 5;
    // a NaN stiffness falls back to 2.5.
    const Case cases[] = {{1, 5}, {0.75f, 3.75f}, {0.5f, 2.5f}, {0, 2.5f}, {NAN, 2.5f}};
    for (const Case& c : cases) {
        V4 p(0, 0, 0, 1);
        shiftPose(p, BrushRotation(), 2.5f, 10, 5, c.stiffness);
        EXPECT_FLOAT_EQ(p.z(), c.height) << c.stiffness;
    }
    V4 p(0, 0, 0.5f, 1);
    unshiftPose(p, BrushRotation(), 2.5f, 0); // no length: no height
    EXPECT_EQ(p.z(), 0);
}

TEST(BrushStroke, StatesAndPhysicsTime) {
    Brush b;
    b.init();
    EXPECT_FALSE(b.isStroking());
    // Idle physics time is -1; startStroke resets it to 0, and finishing returns output time and
    // output state to 0.
    EXPECT_EQ(b.getPhysicsTime(), -1);
    b.finishStroke(); // idle: nothing
    EXPECT_EQ(b.getPhysicsTime(), -1);
    b.startStroke();
    EXPECT_TRUE(b.isStroking());
    EXPECT_EQ(b.getPhysicsTime(), 0);
    b.stepPhysics(0.0167f);
    b.finishStroke();
    EXPECT_FALSE(b.isStroking());
    EXPECT_EQ(b.getPhysicsTime(), 100000.015625f);
    EXPECT_EQ(b.getOutputTime(), 0);
    EXPECT_EQ(b.output().outputState(), 0);
}

// A brush of the default shape, upright at full height.
struct ShapedBrush : ::testing::Test {
    // lib is declared before b, so it is built first and destroyed after the brush.
    std::unique_ptr<BrushLibrary> lib = collection();
    Brush b;
    void SetUp() override {
        b.init();
        IModeler* m = defaultShape(*lib);
        ASSERT_NE(m, nullptr);
        b.setBrushShape(m);
        ASSERT_GT(b.bristles().size(), 1u);
    }
};

TEST_F(ShapedBrush, ShapeSetsLengthThresholdAndPlacement) {
    IModeler* m = defaultShape(*lib);
    const float L = m->getBristleAbsoluteLength();
    // A shape sets the bristle length, a deposit threshold of a quarter of it, the bristle count,
    // and a kb of twice the stiffness capped at 1.
    EXPECT_EQ(param(b, "bristle_length"), L);
    EXPECT_EQ(param(b, "deposit_threshold"), L / 4);
    EXPECT_EQ(b.output().depositThreshold(), L / 4);
    EXPECT_EQ(param(b, "num_bristles"), float(b.bristles().size()));
    EXPECT_EQ(param(b, "max_links_per_bristle"), 5);
    EXPECT_EQ(param(b, "bristle_thickness"), m->getBristleAbsoluteThickness());
    EXPECT_EQ(b.stiffness(), m->getBristleStiffness());
    EXPECT_EQ(param(b, "kb"), std::min(1.f, 2 * m->getBristleStiffness()));
    // Placed at the shift of (0, 0, 1) under the threshold of before.
    V4 p(0, 0, 1, 1);
    shiftPose(p, BrushRotation(), 2.5f, L, b.computeMaxLengthNormalToCanvas(BrushRotation()), b.stiffness());
    EXPECT_EQ(pose(b).z, p.z());
    const auto g = geometry(b);
    ASSERT_EQ(g.size(), b.bristles().size());
    // 5 segments per bristle give 6 vertices.
    EXPECT_EQ(g[0].size(), 6u);
    EXPECT_TRUE(allFinite(g));

    // Anything but a Modeler is ignored.
    struct NotAModeler : IModeler {} other;
    // A foreign IModeler and null both leave the current bristles in place.
    b.setBrushShape(&other);
    b.setBrushShape(nullptr);
    EXPECT_EQ(geometry(b).size(), g.size());
}

TEST_F(ShapedBrush, OutputInterpolatesTheFirstStep) {
    b.startStroke();
    const auto start = geometry(b);
    b.moveBrush(3, 0, 0.2f, 0, 0, 0, 1);
    b.stepPhysics(0.0167f);
    const auto step = geometry(b);
    b.stepOutput(0.01f);
    // The output at 0.01 lies 0.01 / 0.0167, about 0.6, of the way from the start geometry to the
    // first physics step, vertex by vertex.
    const float a = 0.01f / 0.0167f;
    for (std::size_t i = 0; i < start.size(); ++i)
        for (std::size_t j = 0; j < start[i].size(); ++j) {
            const V4 expect = start[i][j] * (1 - a) + step[i][j] * a;
            const V4& got = b.output().bristles()[i]->position(int(j));
            ASSERT_NEAR(got.x(), expect.x(), 1e-4f);
            ASSERT_NEAR(got.z(), expect.z(), 1e-4f);
        }
    EXPECT_EQ(b.getOutputTime(), 0.01f);
}

TEST_F(ShapedBrush, ZeroAndBackwardStepsTakeThePose) {
    b.startStroke();
    b.stepPhysics(0.0167f);
    // A step at the current time, an earlier one or NaN does not advance the clock, yet the handle
    // jumps to the new target and the geometry stays finite.
    for (float t : {0.0167f, 0.005f, NAN}) {
        b.moveBrush(5, 1, 0.3f, 0, 0, 0, 1);
        b.stepPhysics(t);
        V4 target;
        BrushRotation rot;
        b.getTargetPose(target, rot);
        EXPECT_EQ(pose(b).x, target.x()) << t;
        EXPECT_EQ(pose(b).z, target.z()) << t;
        EXPECT_EQ(b.getPhysicsTime(), 0.0167f) << t;
        EXPECT_TRUE(allFinite(geometry(b))) << t;
    }
}

TEST_F(ShapedBrush, RepeatedTimeKeepsTheBristleShapes) {
    // Pressed into the paper and dragged along x: the bristles bend.
    b.startStroke();
    float t = 0;
    for (int k = 1; k <= 20; ++k) {
        b.moveBrush(0.5f * float(k), 0, 0.3f, 0, 0, 0, 1);
        // Twenty steps of 0.0167 each move the handle 0.5 mm, ending at x 10 and t 0.334.
        b.stepPhysics(t = 0.0167f * float(k));
    }
    const auto before = geometry(b);
    const Pose handle = pose(b);
    float bent = 0; // how far the tips are from their rest place (upright handle)
    for (std::size_t i = 0; i < before.size(); ++i) {
        // A tip's rest place is the end of its rest polyline carried by the handle position, as
        // the handle is upright.
        const V4 rest = b.bristles()[i]->restPolyline().back() + V4(handle.x, handle.y, handle.z, 0);
        bent = std::max(bent, (before[i].back() - rest).length());
    }
    ASSERT_GT(bent, 0.1f);

    // The same time again, first with the same target, then with the handle
    // 2 mm further along x: the shapes stay, carried rigidly by the handle.
    for (float dx : {0.f, 2.f}) {
        b.moveBrush(10 + dx, 0, 0.3f, 0, 0, 0, 1);
        // Repeating the last time keeps the clock at t and moves each tip by exactly dx.
        b.stepPhysics(t);
        EXPECT_EQ(b.getPhysicsTime(), t);
        EXPECT_NEAR(pose(b).x, handle.x + dx, 1e-5f);
        const auto after = geometry(b);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            const V4 expect = before[i].back() + V4(dx, 0, 0, 0);
            EXPECT_NEAR(after[i].back().x(), expect.x(), 1e-4f) << dx << " " << i;
            EXPECT_NEAR(after[i].back().y(), expect.y(), 1e-4f) << dx << " " << i;
            EXPECT_NEAR(after[i].back().z(), expect.z(), 1e-4f) << dx << " " << i;
        }
    }
}

TEST_F(ShapedBrush, RestartingAStrokeDropsTheOldOne) {
    b.startStroke();
    for (int k = 1; k <= 6; ++k) b.stepPhysics(0.0167f * k);
    // Moves the handle far away mid-stroke; the second startStroke must discard the steps and
    // output time of the first.
    b.setBrush(100, 0, 0.5f, 0, 0, 0, 1);
    b.startStroke();
    b.moveBrush(100, 0, 0.5f, 0, 0, 0, 1);
    b.stepPhysics(0.0167f);
    b.stepOutput(0.01f);
    // The output follows only the new stroke: near x 100 and at time 0.01.
    EXPECT_NEAR(b.output().pos().x(), 100, 1e-3f);
    EXPECT_EQ(b.getOutputTime(), 0.01f);
}

TEST_F(ShapedBrush, WithoutSimulationBristlesSnapToTheirRestShape) {
    // simulate 0 skips the physics: after a step each tip sits at its rest place turned a quarter
    // about z, so rest (x, y) becomes (-y, x) about the shifted handle.
    ASSERT_TRUE(b.setParameter("simulate", 0));
    b.moveBrush(5, 0, 0.5f, 0, 0, kH, kH); // a quarter turn about the upright axis
    b.stepPhysics(0.0167f);
    V4 p(5, 0, 0.5f, 1);
    shiftPose(p, BrushRotation(), param(b, "deposit_threshold"), param(b, "bristle_length"),
              b.computeMaxLengthNormalToCanvas(BrushRotation()), b.stiffness());
    const auto g = geometry(b);
    for (std::size_t i = 0; i < g.size(); ++i) {
        const V4& rest = b.bristles()[i]->restPolyline().back();
        ASSERT_NEAR(g[i].back().x(), p.x() - rest.y(), 1e-4f);
        ASSERT_NEAR(g[i].back().y(), p.y() + rest.x(), 1e-4f);
        ASSERT_NEAR(g[i].back().z(), p.z() + rest.z(), 1e-4f);
    }
}

TEST(BrushStroke, StrokesBeforeInitAreHarmless) {
    Brush b;
    // Before init, stroke calls leave the brush idle.
    b.startStroke();
    b.stepPhysics(0.0167f);
    b.stepOutput(0.01f);
    b.finishStroke();
    EXPECT_FALSE(b.isStroking());
    // Once initialised, the next stroke starts afresh.
    b.init();
    b.startStroke();
    b.stepPhysics(0.0167f);
    b.stepOutput(0.01f);
    EXPECT_EQ(b.getOutputTime(), 0.01f);
    // Output state 2 after the first output step of a stroke on an initialised brush.
    EXPECT_EQ(b.output().outputState(), 2);
}

TEST(BrushParameters, EveryNameReadsItsDefault) {
    Brush b;
    b.init();
    struct Default {
        const char* name;
        float value;
    };
    const Default defaults[] = {
        // brush
        {"brush_type", 0}, {"brush_length", 50}, {"brush_radius", 1}, {"bristle_length", 10},
        {"num_bristles", 1}, {"max_links_per_bristle", 2}, {"simulate", 1}, {"substeps", 3},
        {"deposit_threshold", 2.5f}, {"brush_seed", 1},
        // output
        {"auto_refill", 1}, {"pickup_rate", 0.5f}, {"drying_rate", 1}, {"draw_extra_pixel", 0},
        {"slice_sweeps", 0}, {"nonuniform_color", 1}, {"flow", 1}, {"bristle_thickness", 1}, {"opacity", 1},
        {"color0_red", 1}, {"color0_green", 0}, {"color0_blue", 0}, {"color0_alpha", 1},
        {"color1_red", 0}, {"color1_green", 0}, {"color1_blue", 1}, {"color1_alpha", 1},
        {"deposit_mode", 0}, {"dpi", 72}, {"filtered", 0},
        // physics
        {"enable_collisions", 1}, {"collision_rate", 0.1f}, {"gravity", 10000}, {"ks", 1}, {"ksd", 0.75f},
        {"kb", 0.1f}, {"kbd", 0.01f}, {"drag", 0.5f}, {"friction", 0.5f}, {"pose_strength", 0},
    };
    // After init every name reads back its default.
    for (const Default& d : defaults) EXPECT_NEAR(param(b, d.name), d.value, 1e-4f) << d.name;
    for (const Default& d : defaults) {
        // filtered can be read but not set.
        if (std::string(d.name) == "filtered") {
            EXPECT_FALSE(b.setParameter(d.name, 1));
            continue;
        }
        // Every other name round-trips a new value under the same name.
        const float v = d.value == 0 ? 1.f : (d.value == 1 ? 0.f : d.value * 2);
        EXPECT_TRUE(b.setParameter(d.name, v)) << d.name;
        EXPECT_NEAR(param(b, d.name), v, 1e-4f * std::fabs(v)) << d.name;
    }

    // Action names cannot be read and leave v untouched; create_brush is not set in this check.
    for (const char* setOnly : {"refill_brush", "clean_brush", "create_brush", "restore_shape"}) {
        float v = 42;
        EXPECT_FALSE(b.getParameter(setOnly, &v)) << setOnly;
        EXPECT_EQ(v, 42);
    }
    for (const char* accepted : {"refill_brush", "clean_brush", "restore_shape"})
        EXPECT_TRUE(b.setParameter(accepted, 0)) << accepted;

    float v = 42;
    EXPECT_FALSE(b.setParameter("no_such_name", 1));
    EXPECT_FALSE(b.getParameter("no_such_name", &v));
    // Names are case-sensitive: Dpi is unknown.
    EXPECT_FALSE(b.getParameter("Dpi", &v));
    EXPECT_EQ(v, 42);
    // A null name or a null output pointer is refused.
    EXPECT_FALSE(b.setParameter(nullptr, 1));
    EXPECT_FALSE(b.getParameter(nullptr, &v));
    EXPECT_FALSE(b.getParameter("dpi", nullptr));
}

TEST(BrushParameters, ConversionsAndGuards) {
    Brush b;
    b.init();
    struct Case {
        const char* name;
        float set, read;
    };
    // In order: a case may read back what an earlier one set.
    const Case cases[] = {
        {"brush_type", 2.9f, 2},        {"brush_type", -2.9f, -2},       {"brush_type", NAN, 0},
        {"brush_seed", 1e20f, float(INT_MAX)}, {"brush_seed", -1e20f, float(INT_MIN)}, {"simulate", 0.5f, 1},
        {"simulate", NAN, 1},           {"simulate", -0.f, 0},           {"substeps", -5, 0},
        {"substeps", 2.5f, 2},          {"substeps", 1e30f, float(Brush::kMaxSubsteps)},
        {"substeps", 1001, float(Brush::kMaxSubsteps)},                  {"dpi", 96, 96},
        {"deposit_threshold", 3, 3},    {"kb", 0.4f, 0.4f},
        // Values that would break a scale or a division are ignored, a
        // negative physical coefficient becomes 0; the name is known all the
        // same.
        {"dpi", 0, 96},                 {"dpi", -1, 96},                 {"deposit_threshold", 0, 3},
        {"deposit_threshold", NAN, 3},  {"bristle_length", NAN, 10},     {"ks", -1, 0},
        {"opacity", INFINITY, 1},
    };
    // Each value is accepted by name and read back converted: brush_type truncates toward zero
    // (2.9 to 2, -2.9 to -2), brush_seed clamps to the int range, simulate turns any nonzero value
    // or NaN into 1, substeps truncates and stays within 0 to kMaxSubsteps, and a bad dpi,
    // threshold or length keeps the earlier value.
    for (const Case& c : cases) {
        EXPECT_TRUE(b.setParameter(c.name, c.set)) << c.name << " " << c.set;
        EXPECT_NEAR(param(b, c.name), c.read, 1e-4f) << c.name << " " << c.set;
    }
    // The output holds on to dpi 96, the last accepted value, so 0 and -1 changed nothing.
    EXPECT_NEAR(b.output().millimetresPerPixel(), 0.2645833f, 1e-7f);
    EXPECT_EQ(b.output().depositThreshold(), 3);
    EXPECT_EQ(b.stiffness(), 0.4f);
}

TEST_F(ShapedBrush, ThinBristlesAreFiltered) {
    EXPECT_EQ(param(b, "filtered"), 0);
    IModeler* m = defaultShape(*lib);
    // Scales the relative thickness so the absolute thickness becomes 0.2; a shape this thin
    // switches the read-only filtered flag on.
    m->setBristleThickness(m->getBristleThickness() * 0.2f / m->getBristleAbsoluteThickness());
    b.setBrushShape(m);
    EXPECT_NEAR(param(b, "bristle_thickness"), 0.2f, 1e-5f);
    EXPECT_EQ(param(b, "filtered"), 1);
}

TEST(BristlePhysics, RightVectorAndShortPolylines) {
    Brush b;
    b.init();
    BristlePhysics<StrandPhysicsModel> bristle;
    const BrushMatrix I = BrushMatrix::identity();
    // A bristle needs two finite points; a single point or a NaN point fails init.
    EXPECT_FALSE(bristle.init(0, {V4(0, 0, 0, 1)}, 1, 0.1f, 1, I, &b));
    EXPECT_FALSE(bristle.init(0, {V4(0, 0, 0, 1), V4(NAN, 0, 0, 1)}, 1, 0.1f, 1, I, &b));
    // Lying along x, the bristle's right vector is z.
    ASSERT_TRUE(bristle.init(0, {V4(0, 0, 0, 1), V4(1, 0, 0, 1)}, 1, 0.1f, 1, I, &b));
    const V4& r = bristle.rightVector();
    EXPECT_EQ(r.x(), 0);
    EXPECT_EQ(r.y(), 0);
    EXPECT_EQ(r.z(), 1);
    // Hanging down, the right vector comes from x.
    ASSERT_TRUE(bristle.init(0, {V4(0, 0, 0, 1), V4(0, 0, -2, 1)}, 2, 0.1f, 1, I, &b));
    EXPECT_EQ(bristle.rightVector().y(), -1);
    b.physics().destroy(); // the bristle goes before the brush
}

TEST(BrushLayouts, ProceduralBristles) {
    Brush b;
    b.init();
    ASSERT_TRUE(b.setParameter("bristle_length", 10));
    ASSERT_TRUE(b.setParameter("max_links_per_bristle", 4));
    // Each type with one bristle of 4 links gives 5 points, its root at x 0 and its tip 10 below.
    for (int type : {0, 1, 2}) {
        b.setParameter("brush_type", float(type));
        ASSERT_TRUE(b.setParameter("create_brush", 0));
        ASSERT_EQ(b.bristles().size(), 1u);
        const auto& line = b.bristles()[0]->restPolyline();
        ASSERT_EQ(line.size(), 5u);
        EXPECT_EQ(line.back().z(), -10) << type;
        EXPECT_EQ(line.back().x(), 0) << type;
    }

    b.setParameter("num_bristles", 40);
    b.setParameter("brush_radius", 5);
    // 40 bristles at radius 5 have roots within 1 in x and 5 in y, sorted by y, each tip 10 below.
    ASSERT_TRUE(b.setParameter("create_brush", 0));
    const auto g = geometry(b);
    ASSERT_EQ(g.size(), 40u);
    EXPECT_TRUE(allFinite(g));
    for (std::size_t i = 0; i < g.size(); ++i) {
        const auto& line = b.bristles()[i]->restPolyline();
        EXPECT_LE(std::fabs(line[0].x()), 1);
        EXPECT_LE(std::fabs(line[0].y()), 5);
        EXPECT_NEAR(line.back().z(), -10, 1e-5f);
        if (i) {
            EXPECT_LE(b.bristles()[i - 1]->restPolyline()[0].y(), line[0].y());
        }
    }
    EXPECT_EQ(param(b, "deposit_threshold"), 2.5f);

    // Layouts that cannot be made are refused before the brush changes; by
    // name, "create_brush" is known all the same.
    const std::pair<const char*, float> bad[] = {
        {"max_links_per_bristle", 0}, {"num_bristles", -1}, {"num_bristles", 1e9f}, {"bristle_length", 0}};
    // Each bad layout gets a fresh brush, so only that one value differs from the defaults.
    for (const auto& [name, value] : bad) {
        Brush c;
        c.init();
        c.setParameter(name, value);
        EXPECT_FALSE(c.createBrush()) << name;
    }
    // Type 0 with radius 0 cannot be made: createBrush fails, the create_brush name still returns
    // true, and the 40 bristles stay.
    b.setParameter("brush_type", 0);
    b.setParameter("brush_radius", 0);
    EXPECT_FALSE(b.createBrush());
    EXPECT_TRUE(b.setParameter("create_brush", 0));
    EXPECT_EQ(b.bristles().size(), 40u);
}

// Drives a brush of the default shape along a scripted stroke through IBrush
// only, as the painting program does, and returns every output geometry.
std::vector<std::vector<std::vector<float>>> scriptedStroke(int substeps) {
    auto lib = collection();
    IBrush* b = IBrush::createNewIBrush(1);
    b->init();
    b->setParameter("substeps", float(substeps));
    b->setParameter("dpi", 72);
    b->setParameter("simulate", 1);
    b->setBrushShape(defaultShape(*lib));
    b->setBrush(0, 0, 0.5f, 0, 0, 0, 1);

    const float mm = 0.35277778f, dt = 0.0167f;
    std::vector<std::vector<std::vector<float>>> frames;
    b->startStroke();
    const int steps = 40;
    for (int k = 1; k <= steps; ++k) {
        // Over 40 steps s runs to 1: pressure rises from 0.2 to 1 at mid-stroke and falls back,
        // tilt grows to 64 degrees, and the turn about z sweeps to 180 degrees.
        const float s = float(k) / steps;
        const float pressure = 0.2f + 0.8f * std::sin(3.14159265f * s);
        const float tilt = 64.f * s * 3.14159265f / 180;
        const float turn = 3.14159265f * s / 2; // half of a 180 degree sweep
        const float qa[4] = {std::sin(tilt / 2) * std::cos(turn), std::sin(tilt / 2) * std::sin(turn),
                             std::cos(tilt / 2) * std::sin(turn), std::cos(tilt / 2) * std::cos(turn)};
        // The height handed over is 1 minus the pressure, so harder pressure lowers the brush.
        b->moveBrush(300 * s * mm, 40 * std::sin(6 * s) * mm, 1 - pressure, qa[0], qa[1], qa[2], qa[3]);
        b->stepPhysics(dt * k);
        // Output runs half a step behind physics, so each frame is interpolated inside the latest
        // step.
        b->stepOutput(dt * k - dt / 2);
        std::vector<std::vector<float>> frame;
        for (const auto& line : b->getGeometry()->vertices) {
            frame.emplace_back();
            // Each vertex is flattened to its four floats so whole strokes compare with ==.
            for (const V4& v : line) frame.back().insert(frame.back().end(), v.data(), v.data() + 4);
        }
        frames.push_back(frame);
    }
    b->finishStroke();
    EXPECT_FALSE(b->isStroking());
    IBrush::destroyIBrush(b);
    return frames;
}

TEST(BrushStroke, ScriptedStrokeIsFiniteAndRepeatable) {
    for (int substeps : {1, 3}) {
        const auto first = scriptedStroke(substeps);
        const auto again = scriptedStroke(substeps);
        // Two runs with the same sub-steps must match exactly, float for float.
        ASSERT_EQ(first, again) << substeps;
        float lowest = 1e9f;
        for (const auto& frame : first)
            for (const auto& line : frame)
                for (std::size_t k = 0; k < line.size(); ++k) {
                    ASSERT_TRUE(std::isfinite(line[k]));
                    // Index 2 of each vertex is its height z.
                    if (k % 4 == 2) lowest = std::min(lowest, line[k]);
                }
        // The pressed brush reaches the paper but does not sink far into it.
        EXPECT_LT(lowest, 1.f) << substeps;
        EXPECT_GT(lowest, -1.f) << substeps;
    }
}

// A library leaves the program's stream state alone: strokes simulated at 1
// and 3 sub-steps change neither the precision nor the format of standard
// output and error, so timings printed afterwards read as before.
TEST(BrushStroke, StrokesLeaveTheStandardStreamsAsTheyWere) {
    std::ostream* const streams[] = {&std::cout, &std::cerr, &std::clog};
    struct Format {
        std::streamsize precision, width;
        std::ios::fmtflags flags;
        char fill;
        bool operator==(const Format& o) const {
            return precision == o.precision && width == o.width && flags == o.flags && fill == o.fill;
        }
    };
    auto format = [](const std::ostream& s) { return Format{s.precision(), s.width(), s.flags(), s.fill()}; };
    std::vector<Format> before;
    for (const std::ostream* s : streams) before.push_back(format(*s));
    for (int substeps : {1, 3}) scriptedStroke(substeps);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(format(*streams[i]) == before[i]) << "stream " << i;
    std::ostringstream seconds;
    // A stream copying cout's format must still print 0.028225 with six significant digits.
    seconds.copyfmt(std::cout);
    seconds << 0.028225;
    EXPECT_EQ(seconds.str(), "0.028225");
}

} // namespace

namespace {

// Checks the render side too: every output vertex and the output time.
bool outputFinite(Brush& b) {
    for (const BristleRender* r : b.output().bristles())
        for (int j = 0; j < r->vertexCount(); ++j)
            for (int k = 0; k < 4; ++k)
                if (!std::isfinite(r->position(j)[k])) return false;
    return std::isfinite(b.getOutputTime());
}

} // namespace

// A fixed random sequence of calls, bad values among them, in any order:
// the brush never fails and never hands out geometry that is not finite.
TEST(BrushStroke, AnyCallSequenceKeepsGeometryFinite) {
    auto lib = collection();
    std::vector<std::string> ids;
    lib->getBrushIDs(ids);
    ASSERT_GE(ids.size(), 2u);
    std::string err;
    IModeler* shapes[2] = {lib->getBrushModeler(ids[0], err), lib->getBrushModeler(ids[1], err)};
    // At most 8 bristles per shape, with 5 against 2 segments, so switching shapes changes the
    // vertex count.
    for (IModeler* m : shapes) m->setMaxBristleCount(8);
    shapes[0]->setNumSegments(5);
    shapes[1]->setNumSegments(2);

    const float values[] = {0.3f, -0.4f, 0.f, 1.f, 7.f, NAN, INFINITY, -INFINITY, 1e30f, -1e30f};
    const char* names[] = {"substeps", "deposit_threshold", "dpi", "simulate", "kb", "bristle_length"};
    unsigned seed = 12345;
    // A fixed linear congruential sequence, so every run makes the same calls; the higher bits
    // choose each branch.
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Two times in three a value from the first five, all finite; otherwise from all ten,
    // including NaN, infinities and ±1e30.
    auto value = [&] { return next(3) ? values[next(5)] : values[next(10)]; };

    Brush b;
    b.init();
    b.setParameter("substeps", 1);
    b.setBrushShape(shapes[0]);
    float t = 0;
    for (int op = 0; op < 600; ++op) {
        switch (next(10)) {
        case 0: b.setBrush(value() * 50, value() * 50, value(), value(), value(), value(), value()); break;
        case 1:
        case 2: b.moveBrush(value() * 50, value() * 50, value(), value(), value(), value(), value()); break;
        case 3:
        // Time usually advances by 0.0167 and otherwise by a value that may be negative, zero or
        // not finite.
        case 4: b.stepPhysics(t += next(4) ? 0.0167f : value()); break;
        case 5: b.stepOutput(t - 0.01f); break;
        case 6: b.stepOutput(t - 0.01f, value(), value(), value(), value(), value(), value(), value()); break;
        // After start or finish, t follows the brush clock, so later steps are measured from it.
        case 7: next(2) ? b.startStroke() : b.finishStroke(); t = b.getPhysicsTime(); break;
        case 8: b.setParameter(names[next(6)], value()); break;
        case 9:
            if (next(8) == 0) b.setBrushShape(shapes[next(2)]);
            break;
        }
        // A non-finite t is taken back from the brush clock before the next step.
        if (!std::isfinite(t)) t = b.getPhysicsTime();
        ASSERT_TRUE(allFinite(geometry(b))) << "op " << op;
        ASSERT_TRUE(outputFinite(b)) << "op " << op;
    }
}
