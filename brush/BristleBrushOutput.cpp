#include "BristleBrushOutput.h"

#include "ParamValue.h"

#include <algorithm>
#include <cmath>

namespace tuftix_0000000110000 {

// OpenGL's texture unit constant GL_TEXTURE2, and its quads primitive.
static const int kUnitFlow = 33986;
static const int kQuads = 7;
// A sweep is cut into slices of at most this many pixels of tip travel, and
// into no more than kMaxSlices slices.
static const float kSlicePixels = 0.75f;
static const int kMaxSlices = 1024;

BristleBrushOutput::BristleBrushOutput(comm::channel_t* channel) : channel_(channel) {}

BristleBrushOutput::~BristleBrushOutput() { destroy(); }

void BristleBrushOutput::init() {
    current_ = &packetA_;
    next_ = &packetB_;
    resetPackets();
    initialised_ = true;
}

void BristleBrushOutput::resetPackets() {
    packetA_.time = -1;
    packetB_.time = -1;
    outputTime_ = 0;
    outputState_ = 0;
}

void BristleBrushOutput::create(int n, const std::vector<int>& segments, float length) {
    destroy();
    count_ = std::max(n, 0);
    bristleLength_ = length;
    bristles_.reserve(count_);
    for (int i = 0; i < count_; ++i) {
        BristleRender* b = new BristleRender();
        b->init(i, std::size_t(i) < segments.size() ? segments[i] : 0, this);
        bristles_.push_back(b);
    }
    if (vectorizer_) {
        vectorizer_->setNumBristles(count_);
        vectorizer_->setBristleWidth(bristleThickness_);
    }
}

void BristleBrushOutput::destroy() {
    for (BristleRender* b : bristles_) delete b;
    bristles_.clear();
}

void BristleBrushOutput::setVectorizer(IVectorizer* v) {
    vectorizer_ = v;
    if (v) {
        v->setNumBristles(count_);
        v->setBristleWidth(bristleThickness_);
    }
}

void BristleBrushOutput::abandonStroke() {
    for (BristleRender* b : bristles_) b->finishStroke();
    if (vectorizer_) vectorizeFinish();
    resetPackets();
}

void BristleBrushOutput::stepOutput(float t) { step(t, false, pos_, rot_); }

void BristleBrushOutput::stepOutput(float t, float x, float y, float z, float qx, float qy, float qz,
                                    float qw) {
    Vertex pos(x, y, z, 1);
    Rotation rot(qx, qy, qz, qw);
    const bool usable = std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && rot.normalize();
    if (!usable) {
        step(t, false, pos_, rot_);
        return;
    }
    step(t, true, pos, rot);
}

void BristleBrushOutput::step(float t, bool repose, const Vertex& pos, const Rotation& rot) {
    if (!initialised_ || !std::isfinite(t)) return;

    // The first step of a stroke loads its first packet as the geometry.
    // Until the brush has sent one there is nothing to load.
    if (outputState_ == 0) {
        if (channel_->empty()) return;
        swapPackets();
        channel_->recv(*next_);
        setToPacket(next_);
        outputState_ = 2;
    }

    // Move on until the next packet lies at or after t. Should the queue run
    // dry first (the physics has not reached t), the geometry, pose and time
    // stay as they are.
    while (t > next_->time) {
        if (channel_->empty()) return;
        swapPackets();
        channel_->recv(*next_);
    }

    outputState_ = next_->state;
    switch (outputState_) {
    case 3: // the stroke's finishing packet
        abandonStroke();
        break;
    case 2:
        for (BristleRender* b : bristles_) b->storePose();
        interpFromPackets(t);
        if (repose && (renderer_ || vectorizer_)) transformPose(pos, rot);
        if (vectorizer_) vectorizeGeometry();
        break;
    default: // 1: the next packet is the stroke's first; keep the geometry
        break;
    }
}

void BristleBrushOutput::setToPacket(const comm::packet_t* p) {
    if (!p) return;
    const std::size_t n = std::min(bristles_.size(), p->vertices.size());
    for (std::size_t i = 0; i < n; ++i) {
        BristleRender& b = *bristles_[i];
        const auto& src = p->vertices[i];
        const int m = std::min(b.vertexCount(), int(src.size()));
        for (int j = 0; j < m; ++j) b.position(j) = src[j];
    }
    pos_ = p->pos;
    rot_ = p->rot;
    outputTime_ = p->time;
}

void BristleBrushOutput::interpFromPackets(float t) {
    const comm::packet_t& c = *current_;
    const comm::packet_t& n = *next_;
    // Packets at the same time (or out of order) give the later one; times
    // outside the interval give its ends rather than extrapolating.
    const float span = n.time - c.time;
    float a = span > 0 ? (t - c.time) / span : 1.f;
    a = std::min(std::max(a, 0.f), 1.f);
    const float b = 1 - a;

    // A packet sent before a shape change may hold other counts: interpolate
    // what both packets and the bristles have.
    const std::size_t count = std::min({bristles_.size(), c.vertices.size(), n.vertices.size()});
    for (std::size_t i = 0; i < count; ++i) {
        BristleRender& r = *bristles_[i];
        const auto& cv = c.vertices[i];
        const auto& nv = n.vertices[i];
        const int m = std::min({r.vertexCount(), int(cv.size()), int(nv.size())});
        for (int j = 0; j < m; ++j) r.position(j) = cv[j] * b + nv[j] * a;
    }
    pos_ = c.pos * b + n.pos * a;
    rot_ = gml::nlerp(c.rot, n.rot, a);
    outputTime_ = t;
}

// The rigid transform of a handle pose: rotation q, translation p.xyz.
static gml::Matrix<4, float, 0> poseMatrix(const gml::Rotation<float, 0>& q, const gml::Vector<4, float, 0>& p) {
    gml::Matrix<4, float, 0> m;
    q.toMatrix(m);
    m.setTranslation(p.x(), p.y(), p.z());
    return m;
}

void BristleBrushOutput::transformPose(const Vertex& newPos, const Rotation& newRot) {
    // Inverse of the output pose: the conjugate rotation, then the conjugate
    // applied to -pos as translation.
    const Rotation inv(rot_.conjugate());
    gml::Matrix<4, float, 0> back;
    inv.toMatrix(back);
    const Vertex t = back * Vertex(-pos_.x(), -pos_.y(), -pos_.z(), 0);
    back.setTranslation(t.x(), t.y(), t.z());

    const gml::Matrix<4, float, 0> T = poseMatrix(newRot, newPos) * back;
    for (BristleRender* b : bristles_)
        for (int j = 0; j < b->vertexCount(); ++j) b->position(j) = T * b->position(j);
    pos_ = newPos;
    rot_ = newRot;
}

void BristleBrushOutput::vectorizeGeometry() {
    if (!vectorizer_) return;
    for (std::size_t i = 0; i < bristles_.size(); ++i) {
        Vertex tip, crossing;
        const bool touching = bristles_[i]->findIntersectionWithThresh(depositThreshold_, tip, crossing);
        if (touching)
            vectorizer_->bristleContact(int(i), tip.x(), tip.y(), crossing.x(), crossing.y());
        else
            vectorizer_->bristleLift(int(i), tip.x(), tip.y());
    }
}

void BristleBrushOutput::vectorizeFinish() {
    if (!vectorizer_) return;
    for (std::size_t i = 0; i < bristles_.size(); ++i) vectorizer_->bristleLift(int(i), 0, 0);
}

void BristleBrushOutput::renderSweptGeometry() {
    if (!renderer_) return;
    const auto scale = gml::Matrix<4, float, 0>::diagonal(1 / mmPerPixel_, 1 / mmPerPixel_, 1 / depositThreshold_, 1);
    renderer_->LoadMatrixf(scale.data());

    int slices = 1;
    if (sliceSweeps_) {
        float m = 0;
        for (const BristleRender* b : bristles_) {
            const int tip = b->vertexCount() - 1;
            if (tip >= 0) m = std::max(m, (b->position(tip) - b->previous(tip)).length());
        }
        const float step = kSlicePixels * mmPerPixel_;
        if (m > step) slices = int(std::min(std::ceil(double(m) / step), double(kMaxSlices)));
    }

    const float flow[4] = {flow_, 1, opacity_, float(count_)};
    for (int s = 0; s < slices; ++s) {
        for (const BristleRender* b : bristles_) {
            renderer_->Begin(kQuads);
            renderer_->MultiTexCoord4fv(kUnitFlow, flow);
            renderer_->Color4fv(color0_);
            b->drawSweep(s, slices, *renderer_);
            renderer_->End();
        }
    }
}

bool BristleBrushOutput::getNextPacket() {
    if (!initialised_ || channel_->empty()) return false;
    swapPackets();
    return channel_->recv(*next_);
}

// ---------------------------------------------------------------------------
// Tunable values

float* BristleBrushOutput::floatValue(const std::string& name) {
    if (name == "pickup_rate") return &pickupRate_;
    if (name == "drying_rate") return &dryingRate_;
    if (name == "flow") return &flow_;
    if (name == "opacity") return &opacity_;
    static const char* const kColors[8] = {"color0_red", "color0_green", "color0_blue", "color0_alpha",
                                           "color1_red", "color1_green", "color1_blue", "color1_alpha"};
    for (int k = 0; k < 8; ++k)
        if (name == kColors[k]) return k < 4 ? &color0_[k] : &color1_[k - 4];
    return nullptr;
}

bool* BristleBrushOutput::switchValue(const std::string& name) {
    if (name == "auto_refill") return &autoRefill_;
    if (name == "draw_extra_pixel") return &drawExtraPixel_;
    if (name == "slice_sweeps") return &sliceSweeps_;
    if (name == "nonuniform_color") return &nonuniformColor_;
    return nullptr;
}

bool BristleBrushOutput::setParameter(const std::string& name, float value) {
    if (float* f = floatValue(name)) return paramSetFinite(value, *f);
    if (bool* b = switchValue(name)) {
        *b = paramIsOn(value);
        return true;
    }
    // Paint is not simulated: refilling and cleaning have nothing to do.
    if (name == "refill_brush" || name == "clean_brush") return true;
    if (name == "deposit_mode") {
        depositMode_ = paramToInt(value);
        return true;
    }
    if (name == "bristle_thickness") {
        if (!paramSetFinite(value, bristleThickness_)) return false;
        if (vectorizer_) vectorizer_->setBristleWidth(bristleThickness_);
        return true;
    }
    // The threshold divides heights and the dpi the stamp scale: both must
    // stay positive.
    if (name == "deposit_threshold") {
        if (!(value > 0) || !std::isfinite(value)) return false;
        depositThreshold_ = value;
        return true;
    }
    if (name == "dpi") {
        const float mm = 25.4f / value;
        if (!(value > 0) || !std::isfinite(value) || !std::isnormal(mm)) return false;
        mmPerPixel_ = mm;
        return true;
    }
    return false;
}

bool BristleBrushOutput::getParameter(const std::string& name, float* value) const {
    if (!value) return false;
    auto* self = const_cast<BristleBrushOutput*>(this); // lookup only
    if (const float* f = self->floatValue(name)) {
        *value = *f;
        return true;
    }
    if (const bool* b = self->switchValue(name)) {
        *value = *b ? 1.f : 0.f;
        return true;
    }
    if (name == "deposit_mode") {
        *value = float(depositMode_);
    } else if (name == "bristle_thickness") {
        *value = bristleThickness_;
    } else if (name == "deposit_threshold") {
        *value = depositThreshold_;
    } else if (name == "dpi") {
        *value = 25.4f / mmPerPixel_;
    } else if (name == "filtered") {
        // Bristles no wider than a pixel are stamped as lines.
        *value = bristleThickness_ / mmPerPixel_ <= BRISTLE_THICKNESS_LINE_THRESHOLD ? 1.f : 0.f;
    } else {
        return false;
    }
    return true;
}

} // namespace tuftix_0000000110000
