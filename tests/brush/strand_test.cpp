#include "strand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using strnd::Quat;
using strnd::Strand;
using strnd::Vec4;

namespace {

const float kDt = 0.0167f;

// A strand over the polyline (root first) with the ghost on the line through
// root and first vertex, at rest.
std::unique_ptr<Strand> makeStrand(const std::vector<Vec4>& poly, float density = 1.f) {
    std::unique_ptr<Strand> s(new Strand);
    s->create(poly.size() + 1, 0.1f, density);
    for (size_t i = 0; i < poly.size(); ++i) s->positions[i + 1] = poly[i];
    s->positions[0] = poly.size() >= 2 ? poly[0] * 2.f - poly[1] : poly[0];
    s->right = Vec4(1, 0, 0, 0);
    s->init();
    return s;
}

// Straight down from the origin, leaning by `lean` radians toward +x.
std::vector<Vec4> straight(float length, int segments, float lean = 0.f) {
    std::vector<Vec4> p;
    for (int k = 0; k <= segments; ++k) {
        const float t = length * float(k) / float(segments);
        p.push_back(Vec4(t * std::sin(lean), 0, -t * std::cos(lean), 1));
    }
    return p;
}

// A bristle bent into a quarter circle toward +x.
std::vector<Vec4> bent(float length, int segments) {
    std::vector<Vec4> p;
    const float R = length / 1.5707964f;
    for (int k = 0; k <= segments; ++k) {
        const float a = 1.5707964f * float(k) / float(segments);
        p.push_back(Vec4(R - R * std::cos(a), 0, -R * std::sin(a), 1));
    }
    return p;
}

Quat aboutX(float angle) { return Quat(std::sin(angle / 2), 0, 0, std::cos(angle / 2)); }

bool same(const sml::BlockVector4f& a, const sml::BlockVector4f& b) {
    return a.n == b.n && std::memcmp(a.blocks.data(), b.blocks.data(), a.n * sizeof(Vec4)) == 0;
}

float maxDistance(const sml::BlockVector4f& a, const sml::BlockVector4f& b) {
    float d = 0;
    for (uint64_t i = 0; i < a.n; ++i) d = std::max(d, (a[i] - b[i]).length());
    return d;
}

} // namespace

TEST(Strand, AllocationIsAlignedAndReleased) {
    std::vector<Strand*> strands;
    for (int i = 0; i < 8; ++i) {
        strands.push_back(new Strand);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(strands.back()) % 16, 0u);
    }
    for (Strand* s : strands) delete s;
}

TEST(Strand, CreateBuildsElementsAndMasses) {
    auto s = makeStrand(straight(10, 5), 0.5f);
    EXPECT_EQ(s->N, 7u);
    EXPECT_EQ(s->linearSprings.size(), 6u);
    EXPECT_EQ(s->bendingSprings.size(), 5u);
    EXPECT_EQ(s->bendingSprings.front().i, 0u); // ghost, root, first free vertex
    EXPECT_NEAR(s->L, 12.f, 1e-5f);             // five edges of 2 plus the ghost edge
    // Half an edge's mass at the ends, a whole edge's inside.
    EXPECT_NEAR(s->masses.front(), 0.5f, 1e-6f);
    EXPECT_NEAR(s->masses[3], 1.f, 1e-6f);
    EXPECT_NEAR(s->masses.back(), 0.5f, 1e-6f);
    EXPECT_TRUE(s->canMove());
}

TEST(Strand, StraightStrandAtRestStaysPut) {
    auto s = makeStrand(straight(10, 5, 0.3f));
    s->gravity = Vec4();
    s->setPose(Vec4(0, 0, 50, 1), Quat()); // canvas far below
    for (int k = 0; k < 60; ++k) ASSERT_TRUE(s->simulate(Vec4(0, 0, 50, 1), Quat(), 3, kDt));
    EXPECT_LT(maxDistance(s->positions, s->restPositions), 1e-5f);
}

TEST(Strand, GhostAndRootNeverMoveWhateverTheForces) {
    auto s = makeStrand(bent(10, 5));
    const Vec4 ghost = s->positions[0], root = s->positions[1], tip = s->positions[6];
    s->setPose(Vec4(0, 0, 8, 1), Quat());
    for (int k = 1; k <= 40; ++k) {
        // Down into the paper, sideways and turning.
        s->simulate(Vec4(5.f * k, 0, 8.f - 0.2f * k, 1), aboutX(0.02f * k), 2, kDt);
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(s->positions[0][c], ghost[c]);
            ASSERT_EQ(s->positions[1][c], root[c]);
        }
        for (int v = 0; v < 2; ++v) ASSERT_EQ(s->velocities[v].lengthSquared(), 0.f);
    }
    EXPECT_GT((s->positions[6] - tip).length(), 1.f); // the free part did move
}

TEST(Strand, ZeroSubstepsRecordsThePoseOnly) {
    auto s = makeStrand(bent(10, 5));
    s->setPose(Vec4(0, 0, 5, 1), Quat());
    const auto before = s->positions;
    EXPECT_TRUE(s->simulate(Vec4(3, 0, 5, 1), Quat(), 0, kDt));
    EXPECT_TRUE(same(s->positions, before));
    EXPECT_EQ(s->handlePosition.previous[0], 0.f);
    EXPECT_EQ(s->handlePosition.current[0], 3.f);
    EXPECT_NEAR(s->handleVelocity.current[0], 3.f / kDt, 1e-2f);
}

TEST(Strand, SignFlippedRotationGivesNoAngularVelocity) {
    const Quat q = aboutX(0.7f);
    auto flipped = makeStrand(bent(10, 5)), steady = makeStrand(bent(10, 5));
    for (Strand* s : {flipped.get(), steady.get()}) s->setPose(Vec4(0, 0, 8, 1), q);
    flipped->simulate(Vec4(0, 0, 8, 1), Quat(-q[0], -q[1], -q[2], -q[3]), 3, kDt);
    steady->simulate(Vec4(0, 0, 8, 1), q, 3, kDt);
    EXPECT_EQ(flipped->handleAngularVelocity.current.lengthSquared(), 0.f);
    EXPECT_TRUE(same(flipped->positions, steady->positions));
}

TEST(Strand, BendingJacobianIsTheDerivativeOfTheBendingForce) {
    // Off the rest shape, so every term is non-zero; and folded back past
    // straight and stretched, where the denominator is held at its floor.
    const std::vector<std::pair<Vec4, Vec4>> configurations = {
        {Vec4(0.3f, 0.2f, -2.1f, 1), Vec4(1.1f, 0.4f, -4.3f, 1)},
        {Vec4(0, 0.05f, -3.3f, 1), Vec4(0.3f, 0, -0.1f, 1)},
    };
    for (const auto& [x2, x3] : configurations) {
        auto s = makeStrand(straight(6, 2));
        s->positions[2] = x2;
        s->positions[3] = x3;
        const strnd::IsoBendingSpring& spring = s->bendingSprings[1]; // vertices 1, 2, 3
        auto force = [&](sml::BlockVector4f& F) {
            sml::BandMatrix4f Jx, Jv;
            Jx.setup(s->N, 2, 2);
            Jv.setup(s->N, 2, 2);
            F.setup(s->N);
            spring.addForcesAndJacobians(F, Jx, Jv, 0.5f, 0.f);
            return Jx;
        };
        sml::BlockVector4f F0;
        const sml::BandMatrix4f Jx = force(F0);
        float scale = 0;
        for (const auto& b : Jx.blocks)
            for (float x : b.m) scale = std::max(scale, std::fabs(x));
        const float eps = 1e-3f;
        for (uint64_t b = 1; b <= 3; ++b)
            for (int c = 0; c < 3; ++c) {
                const Vec4 x = s->positions[b];
                sml::BlockVector4f Fp, Fm;
                s->positions[b][c] = x[c] + eps;
                force(Fp);
                s->positions[b][c] = x[c] - eps;
                force(Fm);
                s->positions[b] = x;
                for (uint64_t a = 1; a <= 3; ++a)
                    for (int r = 0; r < 3; ++r) {
                        const float numeric = (Fp[a][r] - Fm[a][r]) / (2 * eps);
                        EXPECT_NEAR(Jx(a, b)(r, c), numeric, 2e-3f * scale) << a << b << r << c;
                    }
            }
    }
}

TEST(Strand, StretchedFoldKeepsBendingOpen) {
    // Edges at rest length 1, then folded back past straight and stretched:
    // e0 . e1 < -r0 r1, where an unguarded denominator turns negative and
    // the force would close the fold instead of opening it.
    auto s = makeStrand(straight(2, 2));
    s->positions[2] = Vec4(0, 0, -1.1f, 1);
    s->positions[3] = Vec4(0.1f, 0, 0, 1);
    sml::BlockVector4f F;
    sml::BandMatrix4f Jx, Jv;
    F.setup(s->N);
    Jx.setup(s->N, 2, 2);
    Jv.setup(s->N, 2, 2);
    s->bendingSprings[1].addForcesAndJacobians(F, Jx, Jv, 1.f, 0.f);
    EXPECT_TRUE(std::isfinite(F[3][0]));
    EXPECT_GT(F[3][0], 0.f); // the tip is pushed away from the edge it folded onto
}

TEST(Strand, StepThatCannotTakeTimeTakesThePoseAsATeleport) {
    for (float dt : {0.f, -0.01f, NAN, INFINITY}) {
        auto s = makeStrand(bent(10, 5));
        s->setPose(Vec4(0, 0, 5, 1), Quat());
        const auto before = s->positions;
        EXPECT_FALSE(s->simulate(Vec4(4, 0, 5, 1), aboutX(0.5f), 3, dt)) << dt;
        EXPECT_TRUE(same(s->positions, before)) << dt;
        EXPECT_EQ(s->handlePosition.previous[0], 4.f) << dt;
        EXPECT_EQ(s->handlePosition.current[0], 4.f) << dt;
        // The next real step measures its velocity from the new pose.
        EXPECT_TRUE(s->simulate(Vec4(4, 0, 5, 1), aboutX(0.5f), 1, kDt)) << dt;
        EXPECT_EQ(s->handleVelocity.current.lengthSquared(), 0.f) << dt;
    }
}

TEST(Strand, UnusablePoseKeepsThePreviousOne) {
    auto s = makeStrand(bent(10, 5));
    s->setPose(Vec4(1, 2, 5, 1), aboutX(0.3f));
    s->simulate(Vec4(NAN, 0, 5, 1), Quat(0, 0, 0, 0), 2, kDt);
    EXPECT_EQ(s->handlePosition.current[0], 1.f);
    EXPECT_FLOAT_EQ(s->handleRotation.current[0], std::sin(0.15f));
    for (uint64_t i = 0; i < s->N; ++i)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(s->positions[i][c]));
}

TEST(Strand, NonFiniteStepReturnsTheStrandToRest) {
    auto s = makeStrand(bent(10, 5));
    s->setPose(Vec4(0, 0, 20, 1), Quat());
    s->simulate(Vec4(0, 0, 20, 1), Quat(), 3, kDt); // moving under gravity
    s->gravity = Vec4(0, 0, INFINITY, 0);
    EXPECT_FALSE(s->simulate(Vec4(0, 0, 20, 1), Quat(), 3, kDt));
    EXPECT_TRUE(same(s->positions, s->restPositions));
    for (uint64_t i = 0; i < s->N; ++i) EXPECT_EQ(s->velocities[i].lengthSquared(), 0.f);
}

TEST(Strand, DegenerateRestShapesHoldStill) {
    const Vec4 o(0, 0, 0, 1), down(0, 0, -1, 1);
    const std::vector<std::vector<Vec4>> shapes = {
        {o},                               // a root and no segment
        {o, o, o},                         // zero total length
        {o, down, down, down * 2.f - o},   // a zero-length edge
        {o, Vec4(0, NAN, -1, 1), down * 2.f - o}, // a vertex that is not finite
    };
    for (size_t k = 0; k < shapes.size(); ++k) {
        auto s = makeStrand(shapes[k]);
        EXPECT_FALSE(s->canMove()) << k;
        const auto before = s->positions;
        s->setPose(Vec4(0, 0, 0.5f, 1), Quat());
        EXPECT_TRUE(s->simulate(Vec4(10, 0, 0.5f, 1), aboutX(1.f), 3, kDt)) << k;
        EXPECT_TRUE(same(s->positions, before)) << k;
    }
}

TEST(Strand, TinyBristleStaysStableWithoutRescue) {
    // 0.02 mm in five segments: edges of 4 micrometres, the smallest bristle
    // the panel can make. A fixed 1e-4 mm^2 regulariser underestimates the
    // stretch Jacobian 7-fold here and the step blows up.
    auto s = makeStrand(straight(0.02f, 5, 0.4f));
    s->setPose(Vec4(0, 0, 0.005f, 1), Quat());
    for (int k = 1; k <= 60; ++k)
        ASSERT_TRUE(s->simulate(Vec4(0.05f * k, 0, 0.005f, 1), aboutX(0.01f * k), 3, kDt)) << k;
    for (size_t e = 0; e < s->lengths.size(); ++e)
        EXPECT_NEAR(s->lengths[e], s->restLengths[e], 0.5f * s->restLengths[e]) << e;
}
