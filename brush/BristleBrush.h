// The bristle brush: elastic bristles hanging from a handle that the caller
// drives by poses. The physics steps along the caller's clock toward the
// latest pose and sends a state packet after every step; the output is
// stepped to the caller's drawing times and interpolates between packets.
//
// A caller's pose is a point on the paper (mm), a relative height 0..1 and a
// rotation. The brush works with the shifted pose of the handle: the point
// moved by the bristle length along the brush axis, at the height
// L r.z h + deposit threshold above the paper (see shiftPose).
#pragma once

#include "BristleBrushOutput.h"
#include "StrandPhysicsModel.h"
#include "comm.h"
#include "gml.h"
#include "tuftix.h"

#include <memory>
#include <string>
#include <vector>

namespace tuftix_0000000110000 {

// Selects strand physics for the brush and its bristles.
struct StrandPhysicsModel {};

template <class Model>
class BristleBrush;
template <class Model>
class BristlePhysics;

using BrushVertex = gml::Vector<4, float, 0>;
using BrushRotation = gml::Rotation<float, 0>;
using BrushMatrix = gml::Matrix<4, float, 0>;

// The brush frame's z axis under rotation q, in world coordinates (fourth
// component 0).
BrushVertex brushAxis(const BrushRotation& q);

// Moves the caller's pose pos = (x, y, height, 1) to the handle: a the
// deposit threshold, L the bristle length, c the reach of the resting tips
// along the axis and s the shape's stiffness. A handle at or below the reach
// c is raised toward it by the weight 2s - 1 (clamped to 0..1).
void shiftPose(BrushVertex& pos, const BrushRotation& q, float a, float L, float c, float s);

// The inverse of the shift's first two steps: back to the paper point and
// relative height. The raise toward the tips' reach is not undone. An axis
// parallel to the paper or a zero length has no height: it comes back 0.
void unshiftPose(BrushVertex& pos, const BrushRotation& q, float a, float L);

// One bristle: its strand physics and its rest shape in the brush frame.
template <>
class BristlePhysics<StrandPhysicsModel> : public StrandBristleModel {
public:
    // Builds the bristle's strand from its rest polyline (brush frame, root
    // first) and places it under the handle matrix M. A polyline of fewer
    // than two vertices or with a vertex that is not finite has no shape:
    // nothing is built and the answer is false.
    bool init(int index, const std::vector<BrushVertex>& polyline, float length, float thickness, float density,
              const BrushMatrix& M, BristleBrush<StrandPhysicsModel>* owner);

    // Every strand vertex takes its rest position (the strand works in the
    // brush frame, so M changes nothing); velocities are kept.
    void setDefaultPosition(const BrushMatrix& M);

    int index() const { return index_; }
    int segmentCount() const { return segments_; }
    int vertexCount() const { return vertices_; }
    const std::vector<BrushVertex>& restPolyline() const { return rest_; }
    const BrushVertex& rightVector() const { return right_; }

private:
    BristleBrush<StrandPhysicsModel>* owner_ = nullptr;
    int index_ = 0;
    int segments_ = 0;
    int vertices_ = 0;
    float length_ = 0;
    float thickness_ = 0;
    float density_ = 0;
    std::vector<BrushVertex> rest_;
    BrushVertex right_;
};

template <>
class BristleBrush<StrandPhysicsModel> : public IBrush, private StrandBundleModel::Owner {
public:
    // "substeps" is kept within 0 .. kMaxSubsteps: a thousand implicit steps
    // per physics step is far finer than any stroke needs.
    static constexpr int kMaxSubsteps = 1000;

    BristleBrush();
    ~BristleBrush() override;
    BristleBrush(const BristleBrush&) = delete;
    BristleBrush& operator=(const BristleBrush&) = delete;

    void init() override;
    void setRenderer(Renderer* r) override { output_->setRenderer(r); }
    void setVectorizer(IVectorizer* v) override { output_->setVectorizer(v); }
    // Rebuilds every bristle from a Modeler shape; anything else, and any
    // shape before init, is ignored.
    void setBrushShape(IModeler* m) override;
    const char* getLabel() const override { return label_.c_str(); }
    void getBrushPose(float& x, float& y, float& z, float& qx, float& qy, float& qz, float& qw) override;
    void getBrushPoseUnshifted(float& x, float& y, float& z, float& qx, float& qy, float& qz, float& qw) override;
    // Starting while a stroke runs abandons it: its queued packets are
    // dropped and the output waits for the new stroke's first packet.
    void startStroke() override;
    void finishStroke() override;
    bool isStroking() override { return strokeState_ != 0; }
    // One physics step to time t. A time that is not after the physics time
    // (or not finite) has nothing to integrate: the handle takes the target
    // pose at once, every bristle keeps its shape and contact in the handle
    // frame (moving rigidly with it), and the physics time stays.
    void stepPhysics(float t) override;
    void stepOutput(float t) override { output_->stepOutput(t); }
    void stepOutput(float t, float x, float y, float z, float qx, float qy, float qz, float qw) override;
    float getPhysicsTime() const override { return physicsTime_; }
    float getOutputTime() const override { return output_->getOutputTime(); }
    // Teleports handle and bristles to the pose; nothing before init. A
    // height outside 0..1 (NaN included) is clamped, a rotation of zero
    // length or not finite keeps the current rotation, and a point that is
    // not finite leaves the brush as it is.
    void setBrush(float x, float y, float z, float qx, float qy, float qz, float qw) override;
    // Sets the pose the next physics step moves to, read as setBrush reads it.
    void moveBrush(float x, float y, float z, float qx, float qy, float qz, float qw) override;
    void getStamp(unsigned char* buf, int w, int h, int stride, rect_t& rect, int scale) override {
        output_->getStamp(buf, w, h, stride, rect, scale);
    }
    void getStampAndIndirection(unsigned char* buf, int w, int h, int stride, float* indirection, rect_t& rect,
                                int scale) override {
        output_->getStampAndIndirection(buf, w, h, stride, indirection, rect, scale);
    }
    // The cursor works on the physics' current state, not the output's.
    void getCursorStamp(unsigned char* buf, int w, int h, int stride, rect_t& rect) override;
    void getCursorPaths(std::vector<std::vector<vertex_t>>& paths) override;
    // The tunable values by name: the brush's own, then the output's, then
    // the physics'. The answer is whether some level knows the name. A value
    // that is not finite, a "deposit_threshold" <= 0 and a "dpi" <= 0 are
    // ignored (the old value stays); a negative physical coefficient is
    // stored as 0; "substeps" is kept within 0 .. kMaxSubsteps (1000).
    // "create_brush" answers true also when createBrush refuses the layout.
    bool setParameter(const char* name, float value) override;
    bool getParameter(const char* name, float* value) override;
    const comm::packet_t* getGeometry() const override;

    void destroy();
    // How far the resting tips reach below the handle along the axis of q.
    float computeMaxLengthNormalToCanvas(const BrushRotation& q) const;
    void setBrushShifted(const BrushVertex& pos, const BrushRotation& q);
    void fillStatePacket(comm::packet_t& p) const;
    void restoreRestShape();
    // Lays the bristles out procedurally from "brush_type", "brush_seed",
    // "brush_radius", "bristle_length", "num_bristles" and
    // "max_links_per_bristle". A layout those values cannot make (no
    // segments, a round brush of no radius, absurd counts) is refused before
    // anything changes: false.
    bool createBrush();

    StrandBundleModel& physics() { return physics_; }
    BristleBrushOutput& output() { return *output_; }
    const std::vector<BristlePhysics<StrandPhysicsModel>*>& bristles() const { return bristles_; }
    void getTargetPose(BrushVertex& pos, BrushRotation& rot) const { pos = targetPos_, rot = targetRot_; }
    float stiffness() const { return stiffness_; }
    int strokeState() const { return strokeState_; }

private:
    // StrandBundleModel::Owner
    void physicsTargetPose(BrushVertex& position, BrushRotation& rotation) const override;
    int physicsSubsteps() const override { return substeps_; }
    void setPhysicsStiffness(float s) override { stiffness_ = s; }

    // The shifted handle pose for a caller's pose; false when the point is
    // not usable. A rotation that is not usable is replaced by fallbackRot.
    bool shiftedPose(float x, float y, float z, float qx, float qy, float qz, float qw,
                     const BrushRotation& fallbackRot, BrushVertex& pos, BrushRotation& rot) const;
    // Builds the bristles from rest polylines and gives the output their
    // records; then places the brush as a new shape is placed.
    void buildBristles(const std::vector<std::vector<BrushVertex>>& polylines, const std::vector<float>& lengths,
                       float thickness, const std::vector<float>& densities);
    // The brush-level values by name; null for other names.
    float* floatValue(const std::string& name);
    int* intValue(const std::string& name);

    StrandBundleModel physics_;
    std::string label_ = "BristleBrush< StrandPhysicsModel >";
    BrushVertex pos_{0, 0, 0, 1};
    BrushRotation rot_;
    BrushVertex targetPos_{0, 0, 0, 1};
    BrushRotation targetRot_;
    std::vector<BristlePhysics<StrandPhysicsModel>*> bristles_;
    bool initialised_ = false;
    float depositThreshold_ = 2.5f;
    int brushType_ = 0;
    int brushSeed_ = 1;
    float brushLength_ = 50;
    float brushRadius_ = 1;
    float density_ = 1;
    float bristleLength_ = 10;
    float bristleThickness_ = 0.1f;
    int bristleCount_ = 1;
    int segmentsPerBristle_ = 2;
    float stiffness_ = 1;
    bool simulate_ = true;
    int substeps_ = 3;
    int strokeState_ = 0;
    float physicsTime_ = -1;
    std::unique_ptr<comm::channel_t> channel_;
    mutable comm::packet_t packet_;
    mutable bool geometryChanged_ = true;
    std::unique_ptr<BristleBrushOutput> output_;
};

} // namespace tuftix_0000000110000
