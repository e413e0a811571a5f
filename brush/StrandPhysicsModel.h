// The physics of a whole brush: the handle pose and the physical parameters
// (StrandBundleModel), and per bristle a wrapper (StrandBristleModel) that
// owns the bristle's strand, builds it from the bristle's rest polyline,
// copies the brush's parameters into it, drives it with the handle's pose and
// time step and hands out its vertices in world coordinates.
//
// The handle frame is the bristles' rest frame; world coordinates are
// millimetres on the paper, z the height above it, world = H local with H the
// handle's rotation matrix and its position as translation.
#pragma once

#include "gml.h"
#include "strand.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tuftix_0000000110000 {

// Direction of a freshly made straight strand, and the right vector it
// starts with (DEFAULT_V completes the frame).
inline const gml::Vector<4, float, 0> DEFAULT_DIR{0, 0, 1, 0};
inline const gml::Vector<4, float, 0> DEFAULT_U{1, 0, 0, 0};
inline const gml::Vector<4, float, 0> DEFAULT_V{0, 1, 0, 0};

class StrandBristleModel;

class StrandBundleModel {
public:
    using Vec4 = gml::Vector<4, float, gml::STRATEGY_PLAIN>;
    using Rotation4 = gml::Rotation<float, gml::STRATEGY_PLAIN>;
    using Matrix4 = gml::Matrix<4, float, gml::STRATEGY_PLAIN>;

    // What the model needs of the brush that owns it: the handle pose the
    // next step moves to, the number of sub-steps per step, and the shape
    // stiffness that "kb" also sets.
    class Owner {
    public:
        virtual void physicsTargetPose(Vec4& position, Rotation4& rotation) const = 0;
        virtual int physicsSubsteps() const = 0;
        virtual void setPhysicsStiffness(float stiffness) = 0;

    protected:
        ~Owner() = default;
    };

    struct Parameters {
        float gravity = 10000.f; // mm/s^2 along world -z
        float ks = 1.f, ksd = 0.75f;
        float kb = 0.1f, kbd = 0.01f;
        float drag = 0.5f;
        bool collisions = true;
        float collisionRate = 0.1f;
        float friction = 0.5f;
        float poseStrength = 0.f;
    };

    // Stores the owner and marks the model initialised; no step before it.
    void init(Owner* owner);
    bool initialised() const { return initialised_; }

    // Both empty the bristle list; the brush owns the bristles.
    void create() { bristles_.clear(); }
    void destroy() { bristles_.clear(); }
    // Appends a bristle once; adding it again changes nothing.
    void addBristle(StrandBristleModel* bristle);
    const std::vector<StrandBristleModel*>& bristles() const { return bristles_; }

    // Teleports the handle and every bristle with it: the bristles keep
    // their handle-frame shape and the jump adds no handle velocity.
    void setPose(const Vec4& position, const Rotation4& rotation);
    void getPose(Vec4& position, Rotation4& rotation) const;
    const Matrix4& handleMatrix() const { return H_; }
    int substeps() const { return substeps_; }

    // Moves every bristle by dt seconds toward the owner's target pose. A dt
    // that is not positive and finite gives no velocities to integrate: the
    // target pose is then taken as by setPose.
    void step(float dt);
    // How many bristle steps ended with the strand put back into its rest
    // shape because a sub-step left it unsound (a vertex not finite or far
    // out of reach). Sound physics never does it.
    uint64_t instabilityResets() const { return instabilityResets_; }

    // Sets the owner's stiffness to kb and reloads every bristle's strand.
    void updateBristlesPhysics();

    // The physical parameters by name ("gravity", "ks", "ksd", "kb", "kbd",
    // "drag", "enable_collisions", "collision_rate", "friction",
    // "pose_strength"); the answer is whether the name is one of these. A
    // value that is not finite is ignored (the old one is kept), and one
    // below 0 for any but "gravity" and "kb" is stored as 0. Strands take
    // the values when they are built.
    bool setParameter(const std::string& name, float value);
    bool getParameter(const std::string& name, float* value) const;
    const Parameters& parameters() const { return params_; }

private:
    // Stores a pose and rebuilds H; a position or rotation that is not
    // usable keeps the current one.
    void takePose(const Vec4& position, const Rotation4& rotation);

    bool initialised_ = false;
    Owner* owner_ = nullptr;
    Vec4 position_{0, 0, 0, 1};
    Rotation4 rotation_;
    Matrix4 H_ = Matrix4::identity();
    int substeps_ = 0;
    uint64_t instabilityResets_ = 0;
    Parameters params_;
    std::vector<StrandBristleModel*> bristles_;
};

class StrandBristleModel {
public:
    using Vec4 = StrandBundleModel::Vec4;
    using Rotation4 = StrandBundleModel::Rotation4;
    using Matrix4 = StrandBundleModel::Matrix4;

    // What a strand is built from: the bristle's segment count, its
    // absolute length and thickness in millimetres and its density.
    struct Shape {
        int segments = 0;
        float length = 0, thickness = 0, density = 0;
    };

    StrandBristleModel() = default;
    StrandBristleModel(const StrandBristleModel&) = delete;
    StrandBristleModel& operator=(const StrandBristleModel&) = delete;
    ~StrandBristleModel();

    // Builds the strand (reusing the existing one) with a provisional
    // straight shape of shape.length along DEFAULT_DIR and registers with
    // the model. A bristle needs at least one segment to move: with fewer,
    // its root (if any) is carried rigidly by the handle.
    void create(const Shape& shape, StrandBundleModel* model);
    // Handle-frame position of polyline vertex i (strand vertex i + 1); a
    // point that is not finite or an index out of range is ignored. The
    // matrix is not applied.
    void setPosition(uint64_t i, const Vec4& p, const Matrix4& m);
    void setRight(const Vec4& r, const Matrix4& m);
    // Places the ghost vertex on the line through root and first vertex.
    void positionsUpdated();
    // The current shape becomes the rest shape.
    void setRest();
    // Copies the model's parameters into the strand.
    void updatePhysics();
    void setBrushPose();
    // Steps the strand toward the model's pose; false when it could not
    // integrate: dt not positive and finite (the pose is taken as a
    // teleport), or a sub-step had to put the strand back into its rest
    // shape.
    bool step(float dt);
    void updateWorldCoords();

    // World position of polyline vertex i (0 = the root); out of range
    // leaves p unchanged.
    void position(uint64_t i, Vec4& p) const;
    void right(Vec4& r) const { r = worldRight_; }
    uint64_t vertexCount() const { return world_.size(); }

    void destroy() { strand_.reset(); }
    strnd::Strand* strand() { return strand_.get(); }
    const strnd::Strand* strand() const { return strand_.get(); }

private:
    StrandBundleModel* model_ = nullptr;
    std::unique_ptr<strnd::Strand> strand_;
    std::vector<Vec4> world_;
    Vec4 worldRight_;
};

} // namespace tuftix_0000000110000
