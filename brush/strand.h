// One bristle as a chain of point masses: the strand, its force elements and
// its linearly implicit time step.
//
// Vertex 0 is a ghost vertex that continues the chain above the root, vertex
// 1 is the root held by the handle, vertices 2 .. N-1 move freely. The strand
// lives in the handle frame, where ghost and root never move; the handle's
// motion enters through gravity, the canvas plane and friction, all carried
// into that frame at every sub-step. Units: millimetres, seconds, mm/s^2;
// mass is density times rest length. Every vertex quantity is an aligned
// 4-float vector (positions with w = 1, everything else w = 0), and every
// array and matrix is sized by create(), so a sub-step allocates nothing.
#pragma once

#include "gml.h"
#include "sml.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace strnd {

using Vec4 = gml::Vector<4, float, gml::STRATEGY_SIMD>;
using Quat = gml::Quaternion<float, gml::STRATEGY_SIMD>;
using Block = sml::Block4f;
using BandMatrix = sml::BandMatrix4f;
using BlockVector = sml::BlockVector4f;

class Strand;

// Whether every component of a vector is finite.
template <class V>
bool finite(const V& v) {
    for (int c = 0; c < V::size; ++c)
        if (!std::isfinite(v[c])) return false;
    return true;
}

// Makes a handle pose usable: a position with a non-finite coordinate
// becomes fallbackPos, a rotation whose length is zero or not finite becomes
// fallbackRot, any other rotation is divided by its length. The position's
// fourth component becomes 1. Returns whether the pose was usable as given.
bool sanitizePose(Vec4& pos, Quat& rot, const Vec4& fallbackPos, const Quat& fallbackRot);

// Stretch spring between vertices i and j.
struct LinearSpring {
    Strand* strand = nullptr;
    uint64_t i = 0, j = 0;
    float rest = 0;

    template <class BV>
    void addForces(BV& F, float ks, float ksd) const;
    template <class BM>
    void addJacobians(BM& Jx, BM& Jv, float ks, float ksd) const;
};

// Bending spring over the edges (i, j) and (j, k), driving them toward a
// straight line; r0 and r1 are their rest lengths.
struct IsoBendingSpring {
    Strand* strand = nullptr;
    uint64_t i = 0, j = 0, k = 0;
    float r0 = 0, r1 = 0;

    template <class BV, class BM>
    void addForcesAndJacobians(BV& F, BM& Jx, BM& Jv, float kb, float kbd) const;
};

// Pull of vertex i toward its rest position.
struct PosePenalty {
    Strand* strand = nullptr;
    uint64_t i = 0;

    template <class BV, class BM>
    void addForcesAndJacobians(BV& F, BM& Jx, BM& Jv, float strength, float damping) const;
};

// Contact of vertex i with the canvas plane (unit normal n, offset d in the
// handle frame). Keeps the normal force over the vertex mass for friction.
struct CollisionPenalty {
    Strand* strand = nullptr;
    uint64_t i = 0;
    float normalForceOverMass = 0;

    template <class BV, class BM>
    void addForcesAndJacobians(BV& F, BM& Jx, BM& Jv, float rate, float damping, const Vec4& n, float d);
};

// Previous and current value of one handle quantity.
struct History {
    Vec4 previous, current;
    bool empty = true;

    // Into an empty history the value becomes previous and current alike.
    void push(const Vec4& value) {
        previous = empty ? value : current;
        current = value;
        empty = false;
    }
    void set(const Vec4& value) {
        previous = current = value;
        empty = false;
    }
    Vec4 lerp(float alpha) const { return previous + (current - previous) * alpha; }
};

class Strand {
public:
    // Physical parameters, written by the owner after create().
    float kb = 0.1f, kbd = 0.01f, drag = 0.5f;
    bool collisionsEnabled = true;
    // World plane (a, b, c, d): the height of p above it is (a, b, c) . p + d.
    Vec4 canvasPlane{0, 0, 1, 0};
    float friction = 0.5f, ks = 1.f, ksd = 0.75f, collisionRate = 0.1f;
    Vec4 gravity{0, 0, -10000, 0};
    float poseStrength = 0, poseDamping = 0;

    uint64_t N = 0;
    float thickness = 0, density = 0;
    // Reference direction of the first Bishop frame (handle frame).
    Vec4 right;

    BlockVector positions, velocities, restPositions;
    float L = 0; // total rest length, ghost edge included
    std::vector<float> masses;

    // Per edge e, joining vertices e and e + 1.
    std::vector<Vec4> edges, tangents, bishopU, bishopV;
    std::vector<float> lengths, restLengths;

    History handlePosition, handleRotation, handleVelocity, handleAngularVelocity;
    Block worldToHandle;

    std::vector<LinearSpring> linearSprings;
    std::vector<IsoBendingSpring> bendingSprings;
    std::vector<CollisionPenalty> collisionPenalties;
    std::vector<PosePenalty> posePenalties;

    BandMatrix invMass, S, Jx, Jv, A;
    BlockVector F, frictionDv, dv;

    Strand() = default;
    Strand(const Strand&) = delete; // the force elements point at their strand
    Strand& operator=(const Strand&) = delete;

    // 16-byte aligned storage; the advance to the boundary (1 to 16 bytes)
    // is kept in the byte before the object.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    // Empties the strand and rebuilds it for n vertices with the default
    // parameters. Density scales every mass and every force alike, so it
    // never changes the motion: one that is not a positive finite number
    // becomes 1, and the rest are kept within 1e-6 .. 1e6, where masses and
    // forces stay well inside float's range.
    void create(uint64_t n, float thickness, float density);
    // Empties every array, element list and matrix (capacity kept).
    void destroy();
    // Takes the current positions as the rest shape.
    void init();
    // Teleports the handle: the pose histories both hold (p, q).
    void setPose(const Vec4& p, const Quat& q);
    // Records the handle pose at the end of a step of length dt, derives the
    // handle velocities and takes `substeps` sub-steps toward it. A dt that
    // is not positive and finite cannot give velocities: the pose is taken
    // as a teleport and false returned. Also false when a sub-step had to
    // reset the strand.
    bool simulate(const Vec4& p, const Quat& q, uint64_t substeps, float dt);
    // One sub-step of length h at the fraction alpha of the handle's motion
    // from the previous to the current pose. A sub-step that leaves a vertex
    // not finite or more than ten rest lengths from the root puts the strand
    // back into its rest shape with zero velocity and returns false.
    bool step_BDF(float alpha, float h);

    // Edge vectors, lengths and tangents of the current positions; with rest
    // true also the rest positions, rest lengths, L and the masses.
    void recomputeEdges(bool rest);
    // Bishop frames by parallel transport from the right vector.
    void recomputeBishop();
    void updateConfiguration(bool rest);
    // The engine has no debug drawing: nothing to do.
    void drawFrames() {}

    // Whether the rest shape can be simulated: at least one free vertex,
    // finite positions, no edge shorter than a thousandth of the mean edge,
    // and a mean edge of at least 1e-5 mm. Any other strand holds still.
    bool canMove() const { return movable_; }

private:
    void assemble(const Vec4& normal, float height);
    void applyFriction(float h, const Vec4& normal, const Vec4& handleVelocity, const Vec4& handleAngularVelocity);
    void buildSystem(float h, const Vec4& g);
    bool integrate(float h);
    void resetToRest();
    // A pose that is not usable falls back on the handle's current one.
    void makeUsable(Vec4& pos, Quat& rot) const;

    bool movable_ = false;
};

} // namespace strnd
