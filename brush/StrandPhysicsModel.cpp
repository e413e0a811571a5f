/*
 * Simulates a brush's bristles as strands that follow the handle. StrandBundleModel holds the
 * handle pose, its matrix H and the named parameters, and steps each registered bristle. Each
 * StrandBristleModel owns one strand: create builds it, then setPosition, setRight,
 * positionsUpdated and setRest shape it, and updatePhysics loads the parameters. step then
 * advances it and mirrors its vertices into world coordinates through H. init must come before
 * step does anything, and bristles read the pose, H and sub-step count that the bundle stores
 * before stepping them.
 */
#include "StrandPhysicsModel.h"

#include <algorithm>
#include <cmath>

namespace tuftix_0000000110000 {

namespace {

using Vec4 = StrandBundleModel::Vec4;
using Rotation4 = StrandBundleModel::Rotation4;
using Matrix4 = StrandBundleModel::Matrix4;

// Converts the plain-layout pose types into the strand library's types.
strnd::Vec4 simd(const Vec4& v) { return strnd::Vec4(v); }
strnd::Quat simd(const Rotation4& r) { return strnd::Quat(r[0], r[1], r[2], r[3]); }

// The strand's bending stiffness for the brush's kb: kb clamped to 0.01 .. 1
// and mapped exponentially onto exp(-4.95) (about 0.007) .. 1.
float strandBendingStiffness(float kb) {
    // Worked values: kb 0.1 gives exp(-4.5), about 0.011, and kb 1 or above gives 1. Any kb at or
    // below 0.01, NaN included, takes the else branch and gives exp(-4.95).
    return kb > 0.01f ? std::exp(5.f * (std::min(kb, 1.f) - 1.f)) : std::exp(5.f * (0.01f - 1.f));
}

using Parameters = StrandBundleModel::Parameters;

// The member pointer lets setParameter and getParameter share one table instead of repeating a
// name-by-name chain.
struct FloatParameter {
    const char* name;
    float Parameters::*field;
    bool nonNegative; // stiffnesses, dampings and rates
};

// gravity may be negative, and kb is left unclamped because strandBendingStiffness clamps it when
// strands load it.
const FloatParameter kFloatParameters[] = {
    {"collision_rate", &Parameters::collisionRate, true}, {"gravity", &Parameters::gravity, false},
    {"ks", &Parameters::ks, true},                        {"ksd", &Parameters::ksd, true},
    {"kb", &Parameters::kb, false},                       {"kbd", &Parameters::kbd, true},
    {"drag", &Parameters::drag, true},                    {"friction", &Parameters::friction, true},
    {"pose_strength", &Parameters::poseStrength, true},
};

const char* const kCollisions = "enable_collisions";

} // namespace

// ---------------------------------------------------------------------------
// StrandBundleModel

void StrandBundleModel::init(Owner* owner) {
    owner_ = owner;
    initialised_ = true;
}

void StrandBundleModel::addBristle(StrandBristleModel* bristle) {
    // A bristle listed twice would be stepped twice per step.
    if (bristle && std::find(bristles_.begin(), bristles_.end(), bristle) == bristles_.end())
        bristles_.push_back(bristle);
}

// sanitizePose receives the current pose as its fallback. H is rebuilt as the rotation matrix with
// the position as translation, so world = H local.
void StrandBundleModel::takePose(const Vec4& position, const Rotation4& rotation) {
    strnd::Vec4 p = simd(position);
    strnd::Quat q = simd(rotation);
    strnd::sanitizePose(p, q, simd(position_), simd(rotation_));
    position_ = Vec4(p);
    rotation_ = Rotation4(q[0], q[1], q[2], q[3]);
    rotation_.toMatrix(H_);
    H_.setTranslation(position_[0], position_[1], position_[2]);
}

void StrandBundleModel::setPose(const Vec4& position, const Rotation4& rotation) {
    takePose(position, rotation);
    for (StrandBristleModel* b : bristles_) b->setBrushPose();
}

void StrandBundleModel::getPose(Vec4& position, Rotation4& rotation) const {
    position = position_;
    rotation = rotation_;
}

// The target pose starts as the current pose, so an owner that leaves it alone keeps the handle
// still.
void StrandBundleModel::step(float dt) {
    if (!initialised_ || !owner_) return;
    Vec4 p = position_;
    Rotation4 q = rotation_;
    owner_->physicsTargetPose(p, q);
    // Written as !(dt > 0) so that NaN also lands here.
    if (!(dt > 0.f) || !std::isfinite(dt)) {
        setPose(p, q);
        return;
    }
    // The pose and sub-step count are stored before any bristle steps, because each bristle reads
    // them back through getPose, handleMatrix and substeps.
    takePose(p, q);
    // A negative count would be a near-endless loop once widened to unsigned.
    substeps_ = std::max(0, owner_->physicsSubsteps());
    // Each bristle whose step reports unsound counts as one reset.
    for (StrandBristleModel* b : bristles_)
        if (!b->step(dt)) ++instabilityResets_;
}

void StrandBundleModel::updateBristlesPhysics() {
    if (owner_) owner_->setPhysicsStiffness(params_.kb);
    for (StrandBristleModel* b : bristles_) b->updatePhysics();
}

bool StrandBundleModel::setParameter(const std::string& name, float value) {
    if (name == kCollisions) {
        // Any non-zero value switches collisions on, NaN included, as paramIsOn does.
        params_.collisions = value != 0.f;
        return true;
    }
    for (const FloatParameter& p : kFloatParameters) {
        if (name != p.name) continue;
        // A value that is not finite is ignored. A stiffness, damping or
        // rate below 0 has no physical meaning (and would feed square roots
        // of negative numbers): it becomes 0.
        if (!std::isfinite(value)) return true;
        if (p.nonNegative) value = std::max(value, 0.f);
        params_.*p.field = value;
        // kb also goes to the owner, as updateBristlesPhysics does.
        if (p.field == &Parameters::kb && owner_) owner_->setPhysicsStiffness(value);
        return true;
    }
    return false;
}

bool StrandBundleModel::getParameter(const std::string& name, float* value) const {
    if (!value) return false;
    if (name == kCollisions) {
        *value = params_.collisions ? 1.f : 0.f;
        return true;
    }
    for (const FloatParameter& p : kFloatParameters) {
        if (name != p.name) continue;
        *value = params_.*p.field;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// StrandBristleModel

StrandBristleModel::~StrandBristleModel() { destroy(); }

void StrandBristleModel::create(const Shape& shape, StrandBundleModel* model) {
    model_ = model;
    if (model) model->addBristle(this);

    // The strand: the ghost, then every polyline vertex (at least the root,
    // so that a bristle of no segments still has a strand to carry).
    const uint64_t vertices = shape.segments >= 0 ? uint64_t(shape.segments) + 1 : 0;
    // Strand vertex count: the ghost plus the polyline vertices, at least one of them. Segments 3
    // gives 4 vertices and n 5. Segments 0 or negative gives n 2, with world_ holding 1 or 0
    // entries.
    const uint64_t n = std::max<uint64_t>(vertices, 1) + 1;
    if (!strand_) strand_.reset(new strnd::Strand);
    strnd::Strand& s = *strand_;
    s.create(n, shape.thickness, shape.density);
    world_.assign(vertices, Vec4(0, 0, 0, 1));

    // A provisional straight shape; the bristle's rest polyline replaces it.
    float l = shape.segments > 0 ? shape.length / float(shape.segments) : 0.f;
    if (!std::isfinite(l)) l = 0.f;
    const strnd::Vec4 root(0, 0, 0, 1), dir = simd(DEFAULT_DIR);
    // With length 10 and segments 2, l is 5: the ghost sits at -5 along DEFAULT_DIR, and the
    // vertices sit at 0, 5 and 10.
    s.positions[0] = root - dir * l;
    for (uint64_t k = 1; k < n; ++k) s.positions[k] = root + dir * (float(k - 1) * l);
    s.right = simd(DEFAULT_U);
    s.velocities.setZero();
    // Per setRest, init makes this provisional shape the rest shape until the real polyline is set
    // and setRest runs again.
    s.init();
    updatePhysics();
}

void StrandBristleModel::setPosition(uint64_t i, const Vec4& p, const Matrix4&) {
    // Strand index i + 1 skips the ghost, and w is forced to 1 so the value stays a point.
    if (!strand_ || i + 1 >= strand_->N || !strnd::finite(p)) return;
    strand_->positions[i + 1] = strnd::Vec4(p[0], p[1], p[2], 1.f);
}

void StrandBristleModel::setRight(const Vec4& r, const Matrix4&) {
    if (!strand_ || !strnd::finite(r)) return;
    // w is forced to 0 so the value stays a direction.
    strand_->right = strnd::Vec4(r[0], r[1], r[2], 0.f);
}

void StrandBristleModel::positionsUpdated() {
    if (!strand_ || strand_->N < 2) return;
    strnd::Strand& s = *strand_;
    // The ghost is the mirror of vertex 2 through the root (2 p1 - p2). With only the root present
    // it coincides with the root.
    s.positions[0] = s.N >= 3 ? s.positions[1] * 2.f - s.positions[2] : s.positions[1];
}

void StrandBristleModel::setRest() {
    if (strand_) strand_->init();
}

void StrandBristleModel::updatePhysics() {
    if (!strand_ || !model_) return;
    const StrandBundleModel::Parameters& p = model_->parameters();
    strnd::Strand& s = *strand_;
    s.kb = strandBendingStiffness(p.kb);
    s.kbd = p.kbd;
    s.ks = p.ks;
    s.ksd = p.ksd;
    s.drag = p.drag;
    s.collisionsEnabled = p.collisions;
    s.collisionRate = p.collisionRate;
    s.friction = p.friction;
    s.poseStrength = p.poseStrength;
    // The canvas is the plane z = 0, and gravity pulls along -z.
    s.canvasPlane = strnd::Vec4(0, 0, 1, 0);
    s.gravity = strnd::Vec4(0, 0, -p.gravity, 0);
}

void StrandBristleModel::setBrushPose() {
    if (!strand_ || !model_) return;
    Vec4 p;
    Rotation4 q;
    model_->getPose(p, q);
    strand_->setPose(simd(p), simd(q));
    updateWorldCoords();
}

bool StrandBristleModel::step(float dt) {
    if (!strand_ || !model_) return true;
    Vec4 p;
    Rotation4 q;
    model_->getPose(p, q);
    // The cast is of a count that step has already kept at 0 or above.
    const bool sound = strand_->simulate(simd(p), simd(q), uint64_t(model_->substeps()), dt);
    updateWorldCoords();
    return sound;
}

void StrandBristleModel::updateWorldCoords() {
    if (!strand_ || !model_) return;
    const Matrix4& H = model_->handleMatrix();
    const strnd::Strand& s = *strand_;
    // Bounded by both sizes: world entry i comes from strand vertex i + 1, skipping the ghost.
    for (uint64_t i = 0; i < world_.size() && i + 1 < s.N; ++i) world_[i] = H * Vec4(s.positions[i + 1]);
    worldRight_ = H * Vec4(s.right);
}

void StrandBristleModel::position(uint64_t i, Vec4& p) const {
    if (i < world_.size()) p = world_[i];
}

} // namespace tuftix_0000000110000
