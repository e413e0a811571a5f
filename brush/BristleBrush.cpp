/*
 * Implements the bristle brush: free helpers turn a caller's pose into the shifted handle pose,
 * BristlePhysics builds one strand per rest polyline, and BristleBrush ties the strand bundle
 * physics, the packet channel and the output together. A Modeler shape goes through setBrushShape
 * to buildBristles, which resets the pose and stands the brush upright. setBrush teleports to a
 * shifted pose, while moveBrush only stores it as the target that stepPhysics moves toward. During
 * a stroke every physics step sends a packet marked 1 (first), 2 (running) or 3 (finishing) for
 * the output to read. init must run before shapes or poses take effect.
 */
#include "BristleBrush.h"

#include "Modeler.h"
#include "ParamValue.h"

#include <algorithm>
#include <cmath>

namespace tuftix_0000000110000 {

namespace {

// 0..1; NaN gives 0.
float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// All four components must be finite; init rejects a polyline with any vertex that fails this.
bool finite(const BrushVertex& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()) && std::isfinite(v.w());
}

// The rigid transform of a handle pose.
BrushMatrix poseMatrix(const BrushRotation& q, const BrushVertex& p) {
    BrushMatrix m;
    q.toMatrix(m);
    m.setTranslation(p.x(), p.y(), p.z());
    return m;
}

} // namespace

// Rotates the unit z vector as a pure quaternion, q z q*. For the identity rotation the result is
// (0, 0, 1, 0).
BrushVertex brushAxis(const BrushRotation& q) {
    const float z[4] = {0, 0, 1, 0};
    const gml::Quaternion<float, 0> inv = q.conjugate();
    float t[4], r[4];
    gml::qmul(q.data(), z, t);
    gml::qmul(t, inv.data(), r);
    return BrushVertex(r[0], r[1], r[2], 0);
}

void shiftPose(BrushVertex& pos, const BrushRotation& q, float a, float L, float c, float s) {
    const BrushVertex r = brushAxis(q);
    pos.x() += L * r.x();
    pos.y() += L * r.y();
    pos.w() = 1;
    float h = L * r.z() * pos.z() + a;
    if (h <= c) {
        // A stiff shape keeps the handle at the reach of its resting tips;
        // a soft one lets it press below.
        const float t = clamp01(2 * s - 1);
        h = (1 - t) * h + t * c;
    }
    pos.z() = h;
}

void unshiftPose(BrushVertex& pos, const BrushRotation& q, float a, float L) {
    const BrushVertex r = brushAxis(q);
    pos.x() -= L * r.x();
    pos.y() -= L * r.y();
    // Undoes h = L r.z z + a. With the numbers above, (12.5 - 2.5) / (10 * 1) = 1.
    const float z = (pos.z() - a) / (L * r.z());
    pos.z() = std::isfinite(z) ? z : 0.f;
    pos.w() = 1;
}

// ---------------------------------------------------------------------------
// BristlePhysics

bool BristlePhysics<StrandPhysicsModel>::init(int index, const std::vector<BrushVertex>& polyline, float length,
                                              float thickness, float density, const BrushMatrix& M,
                                              BristleBrush<StrandPhysicsModel>* owner) {
    // Nothing is stored before this check, so a rejected bristle is left untouched for the caller
    // to delete.
    if (!owner || polyline.size() < 2 || !std::all_of(polyline.begin(), polyline.end(), finite)) return false;
    owner_ = owner;
    index_ = index;
    vertices_ = int(polyline.size());
    segments_ = vertices_ - 1;
    density_ = density;
    length_ = length;
    thickness_ = thickness;
    rest_ = polyline;

    // The right vector: square to the first segment, from x unless the
    // segment runs (nearly) along x.
    const BrushVertex zero;
    BrushVertex d = polyline[1] - polyline[0];
    d.normalize(zero, 1e-6f);
    BrushVertex e(1, 0, 0, 0);
    // A dot above 0.99 means d lies within about 8 degrees of +x, where the cross product with x
    // would be too short to normalise reliably.
    if (e.dot(d) > 0.99f) e = BrushVertex(0, 1, 0, 0);
    right_ = d.cross(e);
    right_.normalize(zero, 1e-6f);

    // The strand is made in the owner's bundle, so the owner's physics must already be created.
    // setBrushShape does this before building.
    StrandBristleModel::create({segments_, length_, thickness_, density_}, &owner->physics());
    setDefaultPosition(M);
    setRest();
    return true;
}

void BristlePhysics<StrandPhysicsModel>::setDefaultPosition(const BrushMatrix& M) {
    // All vertices are placed first; positionsUpdated follows once, after the right vector is set
    // too.
    for (std::size_t i = 0; i < rest_.size(); ++i) setPosition(i, rest_[i], M);
    setRight(right_, M);
    positionsUpdated();
}

// ---------------------------------------------------------------------------
// BristleBrush

BristleBrush<StrandPhysicsModel>::BristleBrush()
    : channel_(new comm::channel_t(20)), output_(new BristleBrushOutput(channel_.get())) {}

BristleBrush<StrandPhysicsModel>::~BristleBrush() { destroy(); }

void BristleBrush<StrandPhysicsModel>::init() {
    initialised_ = true;
    physics_.init(this);
    output_->init();
}

// Clearing bristles_ lets destroy run twice, once explicitly and again from the destructor,
// without deleting anything twice.
void BristleBrush<StrandPhysicsModel>::destroy() {
    for (auto* b : bristles_) delete b;
    bristles_.clear();
    physics_.destroy();
    output_->destroy();
}

// The physics reads this pose during step as the pose it moves the handle toward.
void BristleBrush<StrandPhysicsModel>::physicsTargetPose(BrushVertex& position, BrushRotation& rotation) const {
    position = targetPos_;
    rotation = targetRot_;
}

void BristleBrush<StrandPhysicsModel>::setBrushShape(IModeler* m) {
    // The physics' link to this brush, which "kb" below reaches the
    // stiffness through, is made by init.
    Modeler* shape = dynamic_cast<Modeler*>(m);
    if (!shape || !initialised_) return;

    // Old bristles and bundle are removed before the bundle is recreated, so every strand built
    // below lives in the new bundle.
    destroy();
    physics_.create();
    const float stiffness = shape->getBristleStiffness();
    // Stiffness is doubled and clamped: 0.3 gives kb = 0.6, and anything from 0.5 up gives 1.
    physics_.setParameter("kb", clamp01(2 * stiffness));
    stiffness_ = stiffness;

    std::vector<std::vector<IBrush::vertex_t>> lines;
    shape->getBristleAbsolutePositions(lines);
    std::vector<std::vector<BrushVertex>> polylines(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (const IBrush::vertex_t& v : lines[i]) polylines[i].emplace_back(v.x, v.y, v.z, 1.f);

    brushRadius_ = shape->getBrushSize() * 0.5f;
    segmentsPerBristle_ = int(shape->getNumSegments());
    bristleLength_ = shape->getBristleAbsoluteLength();
    bristleThickness_ = shape->getBristleAbsoluteThickness();
    density_ = shape->getBristleDensity();
    // Every bristle gets the same length and density, and the thickness is shared.
    buildBristles(polylines, std::vector<float>(polylines.size(), bristleLength_), bristleThickness_,
                  std::vector<float>(polylines.size(), density_));
    output_->setParameter("bristle_thickness", bristleThickness_);
}

void BristleBrush<StrandPhysicsModel>::buildBristles(const std::vector<std::vector<BrushVertex>>& polylines,
                                                     const std::vector<float>& lengths, float thickness,
                                                     const std::vector<float>& densities) {
    // Starting from the origin and identity rotation makes M the identity, so bristles are first
    // placed in the brush frame.
    pos_ = targetPos_ = BrushVertex(0, 0, 0, 1);
    rot_ = targetRot_ = BrushRotation();
    const BrushMatrix M = poseMatrix(rot_, pos_);

    // Polylines without a shape (fewer than two vertices) make no bristle.
    std::vector<int> segments;
    for (std::size_t i = 0; i < polylines.size(); ++i) {
        auto* b = new BristlePhysics<StrandPhysicsModel>();
        // The index is the count built so far, so indices stay contiguous when a polyline is
        // skipped.
        if (!b->init(int(bristles_.size()), polylines[i], lengths[i], thickness, densities[i], M, this)) {
            delete b;
            continue;
        }
        bristles_.push_back(b);
        segments.push_back(b->segmentCount());
    }
    // The real count, which may be smaller than the number of polylines.
    bristleCount_ = int(bristles_.size());
    output_->create(bristleCount_, segments, bristleLength_);

    // A new shape stands upright at full height; the threshold of that
    // placement is the old one, the new one follows from the length.
    setBrush(0, 0, 1.1f, 0, 0, 0, 1);
    // A bristle length of 10 gives a threshold of 2.5. A length of 0 gives 0, which setParameter
    // ignores, so the old threshold stays.
    setParameter("deposit_threshold", bristleLength_ * 0.25f);
    // Forces the next packet to carry the new bristles' vertices.
    geometryChanged_ = true;
}

float BristleBrush<StrandPhysicsModel>::computeMaxLengthNormalToCanvas(const BrushRotation& q) const {
    const BrushVertex r = brushAxis(q);
    float c = 0;
    // The tip is the last rest vertex. r has w = 0, so the tip's w does not count. A tip at (0, 0,
    // -10, 1) under the identity rotation gives c = 10. The start value 0 also covers a brush with
    // no bristles.
    for (const auto* b : bristles_) c = std::max(c, -b->restPolyline().back().dot(r));
    return c;
}

bool BristleBrush<StrandPhysicsModel>::shiftedPose(float x, float y, float z, float qx, float qy, float qz,
                                                   float qw, const BrushRotation& fallbackRot, BrushVertex& pos,
                                                   BrushRotation& rot) const {
    // Only the point must be finite; the height is clamped instead, with NaN giving 0.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    rot = BrushRotation(qx, qy, qz, qw);
    if (!rot.normalize()) rot = fallbackRot;
    pos = BrushVertex(x, y, clamp01(z), 1);
    shiftPose(pos, rot, depositThreshold_, bristleLength_, computeMaxLengthNormalToCanvas(rot), stiffness_);
    return true;
}

void BristleBrush<StrandPhysicsModel>::setBrush(float x, float y, float z, float qx, float qy, float qz,
                                                float qw) {
    if (!initialised_) return;
    BrushVertex pos;
    BrushRotation rot;
    // setBrush falls back to the current rotation, moveBrush to the target rotation.
    if (shiftedPose(x, y, z, qx, qy, qz, qw, rot_, pos, rot)) setBrushShifted(pos, rot);
}

void BristleBrush<StrandPhysicsModel>::moveBrush(float x, float y, float z, float qx, float qy, float qz,
                                                 float qw) {
    BrushVertex pos;
    BrushRotation rot;
    // Unlike setBrush this does not wait for init; it only stores the target.
    if (!shiftedPose(x, y, z, qx, qy, qz, qw, targetRot_, pos, rot)) return;
    targetPos_ = pos;
    targetRot_ = rot;
}

void BristleBrush<StrandPhysicsModel>::setBrushShifted(const BrushVertex& pos, const BrushRotation& q) {
    // The target is set too, so the next physics step does not pull the handle back toward an
    // older target.
    pos_ = targetPos_ = pos;
    rot_ = targetRot_ = q;
    physics_.setPose(pos, q);
    const BrushMatrix M = poseMatrix(q, pos);
    for (auto* b : bristles_) b->setDefaultPosition(M);
    geometryChanged_ = true;
}

void BristleBrush<StrandPhysicsModel>::getBrushPose(float& x, float& y, float& z, float& qx, float& qy, float& qz,
                                                    float& qw) {
    x = pos_.x(), y = pos_.y(), z = pos_.z();
    qx = rot_.x(), qy = rot_.y(), qz = rot_.z(), qw = rot_.w();
}

void BristleBrush<StrandPhysicsModel>::getBrushPoseUnshifted(float& x, float& y, float& z, float& qx, float& qy,
                                                             float& qz, float& qw) {
    BrushVertex p = pos_;
    unshiftPose(p, rot_, depositThreshold_, bristleLength_);
    x = p.x(), y = p.y(), z = p.z();
    qx = rot_.x(), qy = rot_.y(), qz = rot_.z(), qw = rot_.w();
}

void BristleBrush<StrandPhysicsModel>::stepOutput(float t, float x, float y, float z, float qx, float qy, float qz,
                                                  float qw) {
    // The normalised rotation, or rot_ as fallback, is used only for the shift. The output
    // receives the raw components and checks them itself.
    BrushRotation q(qx, qy, qz, qw);
    if (!q.normalize()) q = rot_;
    BrushVertex pos(x, y, z, 1);
    shiftPose(pos, q, depositThreshold_, bristleLength_, computeMaxLengthNormalToCanvas(q), stiffness_);
    output_->stepOutput(t, pos.x(), pos.y(), pos.z(), qx, qy, qz, qw);
}

void BristleBrush<StrandPhysicsModel>::startStroke() {
    // Packets of an unfinished stroke would come out before the new ones,
    // with later times.
    if (strokeState_ != 0 || !channel_->empty() || output_->outputState() != 0) {
        // Queued packets are dropped; the output is told only if it has been initialised.
        channel_->clear();
        if (output_->initialised()) output_->abandonStroke();
    }
    strokeState_ = 1;
    // Each stroke's clock restarts at 0. Its first packet carries state 1, and later packets carry
    // 2.
    physicsTime_ = 0;
    fillStatePacket(packet_);
    channel_->send(packet_);
    strokeState_ = 2;
}

void BristleBrush<StrandPhysicsModel>::finishStroke() {
    if (strokeState_ == 0) return;
    strokeState_ = 3;
    // The finishing packet lies far beyond any time of the stroke. Stepping the output to it makes
    // the output reach state 3 and finish its bristles.
    physicsTime_ += 100000;
    fillStatePacket(packet_);
    channel_->send(packet_);
    strokeState_ = 0;
    output_->stepOutput(physicsTime_);
}

void BristleBrush<StrandPhysicsModel>::stepPhysics(float t) {
    const float dt = t - physicsTime_;
    // For example, physicsTime_ = 0.5 and t = 0.5 give dt = 0, which takes the teleport branch.
    const bool forward = std::isfinite(dt) && dt > 0;
    if (!simulate_) {
        // With simulation off, every step teleports to the target and resets the bristles to rest,
        // whatever dt is.
        setBrushShifted(targetPos_, targetRot_);
    } else if (forward && initialised_) {
        // The bundle reads the target through physicsTargetPose and the sub-step count through
        // physicsSubsteps.
        physics_.step(dt);
        physics_.getPose(pos_, rot_);
    } else {
        // No time to integrate over: a teleport of the handle, which the
        // bristles follow rigidly with no handle velocity from the jump.
        physics_.setPose(targetPos_, targetRot_);
        physics_.getPose(pos_, rot_);
    }
    // The time only moves forward: an equal or earlier t leaves it as it was.
    if (forward) physicsTime_ = t;
    geometryChanged_ = true;
    // Packets are sent only between startStroke and finishStroke.
    if (strokeState_ != 0) {
        fillStatePacket(packet_);
        channel_->send(packet_);
    }
}

void BristleBrush<StrandPhysicsModel>::fillStatePacket(comm::packet_t& p) const {
    p.state = strokeState_;
    p.time = physicsTime_;
    p.pos = pos_;
    p.rot = rot_;
    // Without a geometry change the vertex lists are left as they are; for packet_ these are the
    // ones last copied.
    if (!geometryChanged_) return;
    p.vertices.resize(bristles_.size());
    for (std::size_t i = 0; i < bristles_.size(); ++i) {
        const auto* b = bristles_[i];
        auto& out = p.vertices[i];
        out.resize(b->restPolyline().size());
        for (std::size_t j = 0; j < out.size(); ++j) b->position(j, out[j]);
    }
    // Both the flag and packet_ are mutable, so the const getters can refresh the packet.
    geometryChanged_ = false;
}

// The pointer refers to a member that the next fill overwrites.
const comm::packet_t* BristleBrush<StrandPhysicsModel>::getGeometry() const {
    fillStatePacket(packet_);
    return &packet_;
}

void BristleBrush<StrandPhysicsModel>::getCursorStamp(unsigned char* buf, int w, int h, int stride, rect_t& rect) {
    fillStatePacket(packet_);
    output_->getCursorStamp(packet_, buf, w, h, stride, rect);
}

void BristleBrush<StrandPhysicsModel>::getCursorPaths(std::vector<std::vector<vertex_t>>& paths) {
    fillStatePacket(packet_);
    output_->getCursorPaths(packet_, paths);
}

// The bristles are reset to rest under the current handle pose, not the origin.
void BristleBrush<StrandPhysicsModel>::restoreRestShape() {
    const BrushMatrix M = poseMatrix(rot_, pos_);
    for (auto* b : bristles_) {
        b->setDefaultPosition(M);
        b->setRest();
    }
    geometryChanged_ = true;
}

// ---------------------------------------------------------------------------
// Tunable values: the brush's own, then its output's, then its physics'.

float* BristleBrush<StrandPhysicsModel>::floatValue(const std::string& name) {
    // Returning member pointers lets setParameter and getParameter share one name lookup.
    if (name == "brush_length") return &brushLength_;
    if (name == "brush_radius") return &brushRadius_;
    if (name == "bristle_length") return &bristleLength_;
    return nullptr;
}

int* BristleBrush<StrandPhysicsModel>::intValue(const std::string& name) {
    if (name == "brush_type") return &brushType_;
    // buildBristles overwrites this with the number of bristles actually built.
    if (name == "num_bristles") return &bristleCount_;
    if (name == "max_links_per_bristle") return &segmentsPerBristle_;
    if (name == "brush_seed") return &brushSeed_;
    if (name == "substeps") return &substeps_;
    return nullptr;
}

bool BristleBrush<StrandPhysicsModel>::setParameter(const char* cname, float value) {
    if (!cname) return false;
    const std::string name(cname);
    if (float* f = floatValue(name)) {
        paramSetFinite(value, *f);
        return true;
    }
    if (int* i = intValue(name)) {
        *i = paramToInt(value);
        // A negative count of sub-steps would loop nearly for ever once
        // widened to unsigned, and an absurdly large one would freeze every
        // step just the same.
        if (i == &substeps_) substeps_ = std::min(std::max(substeps_, 0), kMaxSubsteps);
        return true;
    }
    if (name == "simulate") {
        simulate_ = paramIsOn(value);
        return true;
    }
    if (name == "create_brush") {
        createBrush(); // a layout it refuses leaves the brush as it was
        return true;
    }
    if (name == "restore_shape") {
        restoreRestShape();
        return true;
    }
    if (name == "deposit_threshold") {
        // It divides heights: a value that would not keep it positive and
        // finite is ignored.
        if (value > 0 && std::isfinite(value)) {
            depositThreshold_ = value;
            // The output gets the same value, so both levels scale heights by one threshold.
            output_->setParameter(name, value);
        }
        return true;
    }
    // The output is asked first; a name it knows never reaches the physics.
    return output_->setParameter(name, value) || physics_.setParameter(name, value);
}

bool BristleBrush<StrandPhysicsModel>::getParameter(const char* cname, float* value) {
    // A null name or a null destination answers false without reading anything.
    if (!cname || !value) return false;
    const std::string name(cname);
    if (const float* f = floatValue(name)) {
        *value = *f;
    } else if (const int* i = intValue(name)) {
        *value = float(*i);
    } else if (name == "simulate") {
        *value = simulate_ ? 1.f : 0.f;
    } else if (name == "deposit_threshold") {
        *value = depositThreshold_;
    } else {
        return output_->getParameter(name, value) || physics_.getParameter(name, value);
    }
    return true;
}

} // namespace tuftix_0000000110000
