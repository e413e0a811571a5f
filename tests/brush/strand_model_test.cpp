/*
 * Tests the bundle model that gives each bristle of the fixture's Brush its own strand. The tests
 * cover parameters read and written by name, how those values reach each strand when it is built
 * or when updateBristlesPhysics runs, and how teleport and moveTo carry the handle. They also
 * check the guards that keep every vertex finite and count resets of unsound strands. Every test
 * builds a fresh Brush, so no state carries between tests. Snapshots list vertices bristle by
 * bristle, so two runs compare entry by entry.
 */
#include "bristle_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using namespace fixture;

namespace {

// One sixtieth of a second: the step of every moveTo here unless a case overrides it.
const float kDt = 1.f / 60.f;

// Vertex i in world space, as the model reports it through position(), which writes into p.
Vec4 worldVertex(const StrandBristleModel& b, uint64_t i) {
    Vec4 p;
    b.position(i, p);
    return p;
}

// The same vertex read directly from the strand's positions, at i + 1 because strand vertex 0
// comes before the bristle's first vertex.
Vec4 localVertex(const StrandBristleModel& b, uint64_t i) { return Vec4(b.strand()->positions[i + 1]); }

// Every world vertex of every bristle, in order.
std::vector<Vec4> snapshot(const Brush& brush) {
    std::vector<Vec4> out;
    for (const auto& b : brush.bristles)
        for (uint64_t i = 0; i < b->vertexCount(); ++i) out.push_back(worldVertex(*b, i));
    return out;
}

// A stroke: the handle at `height` above the paper, tilted, sweeping along x
// and zigzagging in y.
void stroke(Brush& brush, float length, float height, float tilt, float speed, int steps) {
    // The brush is placed first without a step, so the sweep starts from this pose.
    brush.teleport(Vec4(0, 0, height, 1), aboutX(tilt));
    for (int k = 1; k <= steps; ++k) {
        // At step k the handle moves speed * kDt along x, e.g. 5 units per step for speed 300, and
        // swings in y by up to 0.3 * length, 3 units for length 10; the tilt wobbles by up to 0.2
        // around its mean.
        const Vec4 p(speed * kDt * k, 0.3f * length * std::sin(0.5f * k), height, 1);
        brush.moveTo(p, aboutX(tilt + 0.2f * std::sin(0.3f * k)), kDt);
    }
}

} // namespace

TEST(StrandModel, BendingStiffnessMapsKbOntoAnExponentialRange) {
    // Each pair is the kb set and the strand's expected kb: 0 and 0.01 land on the same floor and
    // 2 reaches 1; the NaN entry's expected value is never checked because the loop skips it.
    const std::pair<float, float> cases[] = {
        {0.f, 0.0070834f}, {0.01f, 0.0070834f}, {0.1f, 0.011109f}, {0.7f, 0.22313f}, {2.f, 1.f}, {NAN, 0.0070834f},
    };
    for (auto [kb, expected] : cases) {
        Brush brush;
        // A known earlier value, so the NaN case can show that the value is kept.
        brush.model.setParameter("kb", 0.5f);
        ASSERT_TRUE(brush.model.setParameter("kb", kb));
        EXPECT_EQ(brush.owner.stiffness, std::isnan(kb) ? 0.5f : kb); // "kb" is the brush's stiffness too
        if (std::isnan(kb)) continue; // ignored: the value is kept
        StrandBristleModel& b = brush.add(hanging(0, 0, 10, 5));
        EXPECT_NEAR(b.strand()->kb, expected, 1e-6f) << kb;
    }
}

TEST(StrandModel, ParametersByName) {
    StrandBundleModel model; // not initialised: "kb" has no owner to reach
    const std::pair<const char*, float> defaults[] = {
        {"gravity", 10000}, {"ks", 1},         {"ksd", 0.75f},    {"kb", 0.1f},          {"kbd", 0.01f},
        {"drag", 0.5f},     {"enable_collisions", 1}, {"collision_rate", 0.1f}, {"friction", 0.5f}, {"pose_strength", 0},
    };
    for (auto [name, value] : defaults) {
        // Starts at -7 so a getter that reports success without writing shows up.
        float v = -7;
        EXPECT_TRUE(model.getParameter(name, &v)) << name;
        EXPECT_FLOAT_EQ(v, value) << name;
    }
    float untouched = 42;
    // Unknown names fail, lookup is case-sensitive ("Gravity" fails), a null destination fails,
    // and a failed get leaves its destination as it was.
    EXPECT_FALSE(model.getParameter("substeps", &untouched));
    EXPECT_FALSE(model.setParameter("Gravity", 1));
    EXPECT_FALSE(model.getParameter("ks", nullptr));
    EXPECT_EQ(untouched, 42);

    // Known names answer true whatever the value. A value that is not
    // finite is ignored; a negative stiffness, damping or rate becomes 0.
    EXPECT_TRUE(model.setParameter("gravity", INFINITY));
    // The infinite gravity was accepted but ignored, so the default stays.
    EXPECT_EQ(model.parameters().gravity, 10000.f);
    // For each coefficient, NaN after 0.25 keeps 0.25 and -3 is stored as 0; gravity and kb stay
    // out of this loop because they may be negative.
    for (const char* name : {"ks", "ksd", "kbd", "drag", "collision_rate", "friction", "pose_strength"}) {
        float value = -1;
        EXPECT_TRUE(model.setParameter(name, 0.25f)) << name;
        EXPECT_TRUE(model.setParameter(name, NAN)) << name;
        model.getParameter(name, &value);
        EXPECT_EQ(value, 0.25f) << name;
        EXPECT_TRUE(model.setParameter(name, -3)) << name;
        model.getParameter(name, &value);
        EXPECT_EQ(value, 0.f) << name;
    }
    EXPECT_TRUE(model.setParameter("gravity", -5)); // upward gravity is a choice
    EXPECT_TRUE(model.setParameter("kb", 0.4f));
    EXPECT_EQ(model.parameters().gravity, -5.f);
    EXPECT_EQ(model.parameters().kb, 0.4f);

    // The flag is a float: zero of either sign turns collisions off, 0.5 turns them on, and NaN
    // after it leaves them on.
    for (auto [value, on] : {std::pair<float, bool>{0.f, false}, {-0.f, false}, {0.5f, true}, {NAN, true}}) {
        model.setParameter("enable_collisions", value);
        EXPECT_EQ(model.parameters().collisions, on) << value;
    }
}

TEST(StrandModel, ParametersReachStrandsWhenTheyAreBuilt) {
    Brush brush;
    brush.model.setParameter("gravity", 500);
    // Built after gravity 500 but before ks 3, so it holds the default ks of 1 until the update
    // below.
    StrandBristleModel& old = brush.add(hanging(0, 0, 10, 5));
    brush.model.setParameter("ks", 3);
    StrandBristleModel& fresh = brush.add(hanging(1, 0, 10, 5));
    EXPECT_EQ(old.strand()->ks, 1.f);
    EXPECT_EQ(fresh.strand()->ks, 3.f);
    // Gravity set as 500 reaches the strand as -500 on z, pointing down.
    EXPECT_EQ(fresh.strand()->gravity[2], -500.f);

    // Pushes the model's current values into every strand already built.
    brush.model.updateBristlesPhysics();
    EXPECT_EQ(old.strand()->ks, 3.f);
    // Still the 0.1 default, because only "kb" writes the owner's stiffness.
    EXPECT_EQ(brush.owner.stiffness, 0.1f);
}

TEST(StrandModel, TeleportCarriesTheShapeRigidly) {
    Brush brush;
    brush.model.setParameter("gravity", 0);
    brush.tuft(5, 10, 4);
    const Vec4 p(12, -3, 40, 1);
    const Rotation4 q = Rotation4(0.2f, -0.3f, 0.4f, 0.8f) * Rotation4();
    brush.teleport(p, q);
    // The expected rigid transform: rotation q, then translation p. Every world vertex must equal
    // it exactly in all four components.
    Matrix4 H;
    q.toMatrix(H);
    H.setTranslation(p[0], p[1], p[2]);
    for (const auto& b : brush.bristles)
        for (uint64_t i = 0; i < b->vertexCount(); ++i) {
            const Vec4 expected = H * localVertex(*b, i);
            for (int c = 0; c < 4; ++c) EXPECT_EQ(worldVertex(*b, i)[c], expected[c]);
        }
    // Straight bristles, no gravity, paper far below: a step to the same
    // pose finds no handle velocity and nothing moves.
    const auto before = snapshot(brush);
    brush.moveTo(p, q, kDt);
    const auto after = snapshot(brush);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_LT((after[i] - before[i]).length(), 1e-4f) << i;
    // The same pose twice gives exactly zero handle velocity.
    EXPECT_EQ(brush.bristles[0]->strand()->handleVelocity.current.lengthSquared(), 0.f);
}

TEST(StrandModel, StillHandleLetsBristlesSagAndSettle) {
    Brush brush;
    // Leaning out by about a quarter turn, so gravity has a lever arm to bend it.
    brush.add(hanging(0, 0, 10, 5, 1.5707964f)); // sticking out sideways
    brush.teleport(Vec4(0, 0, 50, 1));
    // Vertex 5 is the tip: five segments give six vertices.
    const float tip0 = worldVertex(*brush.bristles[0], 5)[2];
    float previous = tip0, step = 0;
    for (int k = 0; k < 240; ++k) {
        brush.moveTo(Vec4(0, 0, 50, 1), Rotation4(), kDt);
        const float tip = worldVertex(*brush.bristles[0], 5)[2];
        // Only the last step's change is kept, so the settle check measures the final frame of the
        // 240, four seconds at 60 steps per second.
        step = std::fabs(tip - previous);
        previous = tip;
    }
    EXPECT_LT(previous, tip0 - 0.5f); // sagged
    EXPECT_LT(step, 1e-3f);           // and settled
}

TEST(StrandModel, StepBeforeInitAndNegativeSubstepsMoveNothing) {
    StrandBundleModel bare; // never initialised, no owner
    StrandBristleModel b;
    buildBristle(b, bare, hanging(0, 0, 10, 5, 0.5f));
    bare.step(kDt);
    // A model never initialised steps nothing: the bristle's handle pose is still empty.
    EXPECT_EQ(b.strand()->handlePosition.empty, true);

    Brush brush;
    // -1 substeps is read as 0 (checked below). The strand's positions stay bit-identical, yet its
    // world vertex follows the handle 3 along x, because the pose is still recorded.
    brush.owner.substeps = -1;
    brush.tuft(3, 10, 5);
    brush.teleport(Vec4(0, 0, 5, 1));
    const auto before = brush.bristles[0]->strand()->positions;
    brush.moveTo(Vec4(3, 0, 5, 1), Rotation4(), kDt);
    EXPECT_EQ(brush.model.substeps(), 0);
    EXPECT_EQ(std::memcmp(before.blocks.data(), brush.bristles[0]->strand()->positions.blocks.data(),
                          before.n * sizeof(strnd::Vec4)),
              0);
    EXPECT_FLOAT_EQ(worldVertex(*brush.bristles[0], 0)[0], 3.f + localVertex(*brush.bristles[0], 0)[0]);
}

TEST(StrandModel, BristlesWithoutSegmentsFollowTheHandle) {
    Brush brush;
    // A bristle of a root alone and one of no vertices at all; stepping must handle both.
    StrandBristleModel& root = brush.add({Vec4(1, 2, 0, 1)});
    StrandBristleModel& empty = brush.add({});
    EXPECT_EQ(root.vertexCount(), 1u);
    EXPECT_EQ(empty.vertexCount(), 0u);
    brush.teleport(Vec4(0, 0, 5, 1));
    stroke(brush, 10, 2.5f, 0.3f, 300, 20);
    const Vec4 p = worldVertex(root, 0);
    // The lone root rides on the handle, whose stroke runs at height 2.5.
    EXPECT_NEAR(p[2], 2.5f, 0.5f); // at the handle, wherever the stroke ended
    EXPECT_TRUE(brush.allFinite());
}

TEST(StrandModel, BuildingABristleAgainListsItOnce) {
    Brush brush;
    StrandBristleModel& b = brush.add(hanging(0, 0, 10, 5));
    // Rebuilding a listed bristle replaces its shape, three segments giving four vertices, and
    // adds no second entry.
    buildBristle(b, brush.model, hanging(0, 0, 8, 3));
    EXPECT_EQ(brush.model.bristles().size(), 1u);
    EXPECT_EQ(b.vertexCount(), 4u);
}

TEST(StrandModel, DensityDoesNotChangeTheMotion) {
    // Density scales every mass and force alike; 0 (no mass at all) moves
    // like any other.
    std::vector<std::vector<Vec4>> runs;
    for (float density : {1.f, 0.1f, 0.01f, 0.f}) {
        Brush brush;
        brush.tuft(6, 10, 5, density);
        stroke(brush, 10, 2.5f, 0.4f, 150, 60);
        runs.push_back(snapshot(brush));
    }
    // Every run is compared with the density-1 run, vertex by vertex, within 1e-3.
    for (size_t r = 1; r < runs.size(); ++r)
        for (size_t i = 0; i < runs[0].size(); ++i) EXPECT_LT((runs[r][i] - runs[0][i]).length(), 1e-3f) << r << " " << i;
}

TEST(StrandModel, IdenticalInputGivesBitwiseIdenticalOutput) {
    std::vector<std::vector<Vec4>> runs;
    for (int r = 0; r < 2; ++r) {
        Brush brush;
        brush.tuft(8, 10, 5);
        stroke(brush, 10, 2.5f, 0.6f, 400, 60);
        runs.push_back(snapshot(brush));
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    // A byte-for-byte match: two fresh brushes given the same stroke must agree to the last bit.
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(Vec4)), 0);
}

TEST(StrandModel, HostileInputKeepsEveryVertexFiniteAndAboveMinusTheLength) {
    struct Case {
        const char* name;
        float length = 10, density = 1;
        float tilt = 0.5f, speed = 200;
        std::vector<std::pair<const char*, float>> params;
        // The dt passed on every tenth step (k % 10 == 0), so a bad dt arrives amid normal steps.
        float everyTenthDt = kDt;
        bool zeroRotation = false, nanPosition = false;
        // Whether the reset to the rest shape may be what keeps it sound.
        bool mayReset = false;
    };
    // Each of the eleven cases changes one thing from the defaults of length 10, density 1, tilt
    // 0.5 and speed 200.
    std::vector<Case> cases(11);
    cases[0].name = "zero dt", cases[0].everyTenthDt = 0.f;
    cases[1].name = "negative dt", cases[1].everyTenthDt = -kDt;
    cases[2].name = "zero quaternion", cases[2].zeroRotation = true;
    cases[3].name = "position not finite", cases[3].nanPosition = true;
    cases[4].name = "zero mass", cases[4].density = 0;
    // Dampings, drag, friction, pose pull and bending at their floor; a
    // brush without stretch stiffness or contact would not be a sane one.
    cases[5].name = "negative parameters";
    for (const char* p : {"ksd", "kb", "kbd", "drag", "friction", "pose_strength"}) cases[5].params.push_back({p, -2.f});
    cases[6].name = "absurd stiffness", cases[6].params = {{"ks", 1e30f}, {"collision_rate", 1e30f}, {"pose_strength", 1e30f}};
    // Only here may a reset be what keeps the run sound.
    cases[6].mayReset = true;
    // The speed shrinks with the length: 2 / 60 per step, while the huge case moves about 333 per
    // step, a third of its length.
    cases[7].name = "tiny bristles", cases[7].length = 0.02f, cases[7].speed = 2;
    cases[8].name = "huge bristles", cases[8].length = 1000, cases[8].speed = 20000;
    cases[9].name = "fast at full pressure and full tilt", cases[9].tilt = 1.45f, cases[9].speed = 5000;
    cases[10].name = "fast and upright", cases[10].tilt = 0.f, cases[10].speed = 8000;

    for (const Case& c : cases) {
        Brush brush;
        for (auto [name, value] : c.params) ASSERT_TRUE(brush.model.setParameter(name, value)) << c.name << " " << name;
        brush.tuft(10, c.length, 5, c.density);
        // Full pressure: the handle a quarter of the bristle length above
        // the paper, so the bristles are pressed flat against it.
        const float height = 0.25f * c.length;
        brush.teleport(Vec4(0, 0, height, 1), aboutX(c.tilt));
        for (int k = 1; k <= 90; ++k) {
            Vec4 p(c.speed * kDt * k, 0.3f * c.length * std::sin(0.7f * k), height, 1);
            Rotation4 q = aboutX(c.tilt + 0.1f * std::sin(0.5f * k));
            // Zero rotations fall on steps 10, 20 and so on, NaN positions on steps 5, 15 and so
            // on, so the two never share a step.
            if (c.zeroRotation && k % 10 == 0) q = Rotation4(0, 0, 0, 0);
            if (c.nanPosition && k % 10 == 5) p[1] = NAN;
            brush.moveTo(p, q, k % 10 == 0 ? c.everyTenthDt : kDt);
            ASSERT_TRUE(brush.allFinite()) << c.name << " step " << k;
            // No vertex may sink a full bristle length below the paper, checked after every step.
            ASSERT_GT(brush.lowest(), -c.length) << c.name << " step " << k;
        }
        if (!c.mayReset) {
            EXPECT_EQ(brush.model.instabilityResets(), 0u) << c.name;
        }
    }
}

TEST(StrandModel, UnsoundStrandsAreResetAndCounted) {
    // A tip given a velocity that is not finite, and one flung far out of
    // reach.
    for (const strnd::Vec4 velocity : {strnd::Vec4(NAN, 0, 0, 0), strnd::Vec4(1e7f, 0, 0, 0)}) {
        Brush brush;
        StrandBristleModel& b = brush.add(hanging(0, 0, 10, 5));
        brush.add(hanging(1, 0, 10, 5));
        brush.teleport(Vec4(0, 0, 20, 1));
        // One clean step first, to show the count starts at zero.
        brush.moveTo(Vec4(0, 0, 20, 1), Rotation4(), kDt);
        ASSERT_EQ(brush.model.instabilityResets(), 0u);

        strnd::Strand& s = *b.strand();
        // Writes the tip's velocity directly, bypassing the handle.
        s.velocities[s.N - 1] = velocity;
        brush.moveTo(Vec4(0, 0, 20, 1), Rotation4(), kDt);
        // Exactly one reset: the poked bristle is counted and the untouched one adds nothing.
        EXPECT_EQ(brush.model.instabilityResets(), 1u) << velocity[0];
        EXPECT_TRUE(brush.allFinite()) << velocity[0];
    }
}

TEST(StrandModel, NegativeCoefficientsReachTheStrandsAsZero) {
    struct Case {
        const char* name;
        // A pointer to a member, so one loop checks a different Strand field for each name.
        float strnd::Strand::*field;
        float expected;
    };
    const Case cases[] = {
        {"ks", &strnd::Strand::ks, 0},
        {"ksd", &strnd::Strand::ksd, 0},
        {"kbd", &strnd::Strand::kbd, 0},
        {"drag", &strnd::Strand::drag, 0},
        {"friction", &strnd::Strand::friction, 0},
        {"collision_rate", &strnd::Strand::collisionRate, 0},
        {"pose_strength", &strnd::Strand::poseStrength, 0},
        {"kb", &strnd::Strand::kb, 0.0070834f}, // kb may be negative: the floor of the bending map
    };
    for (const Case& c : cases) {
        Brush brush;
        // Set before the bristle is built, so the new strand receives the stored value: 0 for the
        // coefficients, and the bending floor for kb.
        ASSERT_TRUE(brush.model.setParameter(c.name, -2)) << c.name;
        const StrandBristleModel& b = brush.add(hanging(0, 0, 10, 5));
        EXPECT_NEAR(b.strand()->*c.field, c.expected, 1e-6f) << c.name;
    }
}
