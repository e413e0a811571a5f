#include "BristleBrushOutput.h"

#include "BristleBrush.h"
#include "ParamValue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace tuftix_0000000110000 {

// OpenGL's texture unit constant GL_TEXTURE2, and its primitive modes for
// separate lines and quads.
static const int kUnitFlow = 33986;
static const int kLines = 1;
static const int kQuads = 7;
// A sweep is cut into slices of at most this many pixels of tip travel, and
// into no more than kMaxSlices slices: a deliberate guard, so that a tip that
// jumps far cannot turn one sweep into millions of draw calls.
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
    // Packets at the same time, out of order or at times that are not
    // finite give the later one.
    const float span = n.time - c.time;
    const float a = span > 0 && std::isfinite(span) ? (t - c.time) / span : 1.f;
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
        for (BristleRender* b : bristles_) {
            renderer_->Begin(kQuads);
            renderer_->MultiTexCoord4fv(kUnitFlow, flow);
            renderer_->Color4fv(color0_);
            b->drawSweep(s, slices, drawExtraPixel_, *renderer_);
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
    if (float* f = floatValue(name)) {
        paramSetFinite(value, *f);
        return true;
    }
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
        if (paramSetFinite(value, bristleThickness_) && vectorizer_) vectorizer_->setBristleWidth(bristleThickness_);
        return true;
    }
    // The threshold divides heights and the dpi the stamp scale: a value
    // that would not keep them positive and finite is ignored.
    if (name == "deposit_threshold") {
        if (value > 0 && std::isfinite(value)) depositThreshold_ = value;
        return true;
    }
    if (name == "dpi") {
        const float mm = 25.4f / value;
        if (value > 0 && std::isfinite(value) && std::isnormal(mm)) mmPerPixel_ = mm;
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
        *value = stampsQuads() ? 0.f : 1.f;
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Stamps

namespace {

const IBrush::rect_t kEmptyRect = {2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1};

float randJitter() { return float(std::rand()) * 9.3132255e-12f - 0.01f; }

StampJitterSource jitterSource = randJitter;

// 2 unless v > 2, else the smaller of v and hi: not-a-number becomes 2.
float clampCoord(float v, float hi) { return v > 2 ? std::min(v, hi) : 2.f; }

// Keeps vertices inside [2, w - 3] x [2, h - 3], where a line's
// anti-aliased rim and a triangle's fill stay inside the buffer.
void clampToStamp(BristleBrushOutput::Vertex& v, int w, int h) {
    v.x() = clampCoord(v.x(), float(w - 3));
    v.y() = clampCoord(v.y(), float(h - 3));
}

// The fraction along an edge where it crosses the threshold: 0 unless
// above 0 (not-a-number included), at most 1.
float crossing(float t) { return t > 0 ? std::min(t, 1.f) : 0.f; }

// Keeps what lies at or above depth -1 (no higher than the threshold).
void depthClipLines(const std::vector<BristleBrushOutput::Vertex>& in, std::vector<BristleBrushOutput::Vertex>& out) {
    out.clear();
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        const auto &p = in[i], &q = in[i + 1];
        const float zp = p.z(), zq = q.z();
        if (zp >= -1 && zq >= -1) {
            out.push_back(p);
            out.push_back(q);
        } else if (zp < -1 && zq < -1) {
            continue;
        } else if (zp > zq) {
            const float t = crossing((-1 - zp) / (zq - zp));
            out.push_back(p);
            out.push_back(p * (1 - t) + q * t);
        } else {
            const float t = crossing((-1 - zq) / (zp - zq));
            out.push_back(p * t + q * (1 - t));
            out.push_back(q);
        }
    }
}

// Quads (c0, c1, c2, c3) have c0, c1 at one end of a segment and c2, c3 at
// the other; the end that lies above the threshold is cut back to it.
void depthClipQuads(const std::vector<BristleBrushOutput::Vertex>& in, std::vector<BristleBrushOutput::Vertex>& out) {
    out.clear();
    for (std::size_t i = 0; i + 3 < in.size(); i += 4) {
        const auto *c = &in[i];
        const bool in0 = c[0].z() >= -1, in1 = c[1].z() >= -1, in2 = c[2].z() >= -1, in3 = c[3].z() >= -1;
        if (in0 && in1 && in2 && in3) {
            out.insert(out.end(), c, c + 4);
        } else if (c[0].z() < -1 && c[1].z() < -1 && c[2].z() < -1 && c[3].z() < -1) {
            continue;
        } else if (c[1].z() > c[2].z()) {
            const float t = crossing((-1 - c[1].z()) / (c[2].z() - c[1].z()));
            out.push_back(c[0]);
            out.push_back(c[1]);
            out.push_back(c[1] + (c[2] - c[1]) * t);
            out.push_back(c[0] + (c[3] - c[0]) * t);
        } else {
            const float t = crossing((-1 - c[2].z()) / (c[1].z() - c[2].z()));
            out.push_back(c[3] + (c[0] - c[3]) * t);
            out.push_back(c[2] + (c[1] - c[2]) * t);
            out.push_back(c[2]);
            out.push_back(c[3]);
        }
    }
}

// A buffer the stamp can be drawn into: the clamp band [2, w - 3] needs
// 5 pixels a side, rows must not overlap, and the scale divides.
bool stampUsable(const u8* buf, int w, int h, int stride, int scale) {
    return buf && w >= 5 && h >= 5 && stride >= w && scale >= 1;
}

} // namespace

void setStampJitterSource(StampJitterSource source) { jitterSource = source ? source : randJitter; }

float stampJitter() { return jitterSource(); }

namespace {

// floor(v) and ceil(v) clamped to 0 .. size - 1. Clamping first keeps the
// conversions to int defined, and on values of at least 0 the truncation of
// the conversion is the floor.
int floorIn(float v, int size) {
    const float hi = float(size - 1);
    return int(v > 0 ? (v < hi ? v : hi) : 0.f);
}
int ceilIn(float v, int size) {
    const float hi = float(size - 1);
    const float c = v > 0 ? (v < hi ? v : hi) : 0.f;
    const int i = int(c);
    return float(i) < c ? i + 1 : i;
}

} // namespace

void updateBounds(IBrush::rect_t& rect, const float* v, const IBrush::rect_t& limits) {
    if (std::isnan(v[0]) || std::isnan(v[1])) return;
    rect.xmin = std::min(rect.xmin, floorIn(v[0], limits.xmax));
    rect.xmax = std::max(rect.xmax, ceilIn(v[0], limits.xmax));
    rect.ymin = std::min(rect.ymin, floorIn(v[1], limits.ymax));
    rect.ymax = std::max(rect.ymax, ceilIn(v[1], limits.ymax));
}

void BristleBrushOutput::getBristleLines(std::vector<Vertex>& out) const {
    for (const BristleRender* b : bristles_) b->getLines(out);
}

void BristleBrushOutput::getBristleLines(const comm::packet_t& packet, std::vector<Vertex>& out) const {
    const std::size_t n = std::min(bristles_.size(), packet.vertices.size());
    for (std::size_t i = 0; i < n; ++i) BristleRender::getLines(packet.vertices[i], out);
}

void BristleBrushOutput::getBristleQuads(std::vector<Vertex>& out) const {
    for (BristleRender* b : bristles_) b->getQuads(out);
}

void BristleBrushOutput::getBristleQuads(const comm::packet_t& packet, std::vector<Vertex>& out) const {
    const std::size_t n = std::min(bristles_.size(), packet.vertices.size());
    for (std::size_t i = 0; i < n; ++i) bristles_[i]->getQuads(packet.vertices[i], out);
}

void BristleBrushOutput::getStamp(u8* buf, int w, int h, int stride, IBrush::rect_t& rect, int scale) const {
    const bool quads = stampsQuads();
    std::size_t room = 0;
    for (const BristleRender* b : bristles_) room += vertexRoom(std::size_t(b->vertexCount()), quads);

    if (!buf) {
        if (!renderer_) return;
        renderList_.clear();
        renderList_.reserve(room);
        if (quads)
            getBristleQuads(renderList_);
        else
            getBristleLines(renderList_);
        commonRenderStamp(renderList_, quads);
        return;
    }
    if (quads) {
        if (!stampQuads_) stampQuads_.reset(new QuadRasterizer());
        stampQuads_->geometry.clear();
        stampQuads_->geometry.reserve(room);
        getBristleQuads(stampQuads_->geometry);
        commonGetStampQuads(pos_, rot_, buf, w, h, stride, rect, scale, true, *stampQuads_);
    } else {
        if (!stampLines_) stampLines_.reset(new LineRasterizer());
        stampLines_->geometry.clear();
        stampLines_->geometry.reserve(room);
        getBristleLines(stampLines_->geometry);
        commonGetStampLines(pos_, rot_, buf, w, h, stride, rect, scale, true, *stampLines_);
    }
}

void BristleBrushOutput::getStampAndIndirection(u8* buf, int, int, int, float* indirection, IBrush::rect_t&,
                                                int) const {
    if (buf && indirection) throw "getStampAndIndirection is disabled!";
}

void BristleBrushOutput::getCursorStamp(comm::packet_t& packet, u8* buf, int w, int h, int stride,
                                        IBrush::rect_t& rect) const {
    const bool quads = stampsQuads();
    std::size_t room = 0;
    for (const auto& polyline : packet.vertices) room += vertexRoom(polyline.size(), quads);
    if (quads) {
        if (!cursorQuads_) cursorQuads_.reset(new QuadRasterizer());
        cursorQuads_->geometry.clear();
        cursorQuads_->geometry.reserve(room);
        getBristleQuads(packet, cursorQuads_->geometry);
        commonGetStampQuads(packet.pos, packet.rot, buf, w, h, stride, rect, 1, false, *cursorQuads_);
    } else {
        if (!cursorLines_) cursorLines_.reset(new LineRasterizer());
        cursorLines_->geometry.clear();
        cursorLines_->geometry.reserve(room);
        getBristleLines(packet, cursorLines_->geometry);
        commonGetStampLines(packet.pos, packet.rot, buf, w, h, stride, rect, 1, false, *cursorLines_);
    }
}

void BristleBrushOutput::getCursorPaths(comm::packet_t& packet, std::vector<std::vector<IBrush::vertex_t>>& paths) {
    paths.resize(bristles_.size());
    std::vector<Vertex> quads;
    for (std::size_t i = 0; i < bristles_.size(); ++i) {
        std::vector<IBrush::vertex_t>& path = paths[i];
        path.clear();
        if (i >= packet.vertices.size()) continue;
        quads.clear();
        bristles_[i]->getQuads(packet.vertices[i], quads);
        // N vertices give N - 1 segment quads (A, B, B', A') and the cap.
        const std::size_t n = quads.size() / 4;
        if (n < 2) continue;
        auto put = [&path](const Vertex& v) { path.push_back({v.x(), v.y(), v.z(), v.w()}); };
        put(quads[1]);
        for (std::size_t k = 0; k + 1 < n; ++k) put(quads[4 * k + 2]);
        for (std::size_t k = n - 1; k-- > 0;) put(quads[4 * k + 3]);
        put(quads[0]);
    }
}

bool BristleBrushOutput::transformVertsToStampCoords(int w, int h, int scale, const Vertex& pos, const Rotation& rot,
                                                     const std::vector<Vertex>& in, std::vector<Vertex>& out) const {
    Vertex centre = pos;
    unshiftPose(centre, rot, depositThreshold_, bristleLength_);
    const float f = mmPerPixel_ * 0.5f / float(scale);
    const float ex = float(w) * f, ey = float(h) * f;
    const float a = depositThreshold_;
    gml::Transform<float, 0> ortho;
    if (!ortho.setOrtho(centre.x() - ex, centre.x() + ex, centre.y() - ey, centre.y() + ey, -a, a)) return false;
    gml::Matrix<4, float, 0> viewport = gml::Matrix<4, float, 0>::diagonal(0.5f * float(w), 0.5f * float(h), 1, 1);
    viewport.setTranslation(0.5f * float(w), 0.5f * float(h), 0);
    const gml::Matrix<4, float, 0> M = viewport * ortho;
    out.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = M * in[i];
    return true;
}

template <class Raster>
bool BristleBrushOutput::prepareStamp(const Vertex& pos, const Rotation& rot, u8* buf, int w, int h, int stride,
                                      IBrush::rect_t& rect, int scale, bool clip, Raster& r) const {
    // No buffer: nothing to draw, and the caller's rectangle stays as it was.
    if (!buf) return false;
    rect = kEmptyRect;
    if (!stampUsable(buf, w, h, stride, scale)) return false;
    r.buffer = buf;
    r.width = w;
    r.height = h;
    r.rowStride = stride;
    r.rect = kEmptyRect;
    r.drawValue = 255;
    // A deliberate guard: when no projection can be built (a scale so large
    // that the view has no extent, or a pose that is not finite) the stamp
    // draws nothing and returns the empty rectangle.
    if (!transformVertsToStampCoords(w, h, scale, pos, rot, r.geometry, r.projected)) return false;
    if (!clip)
        r.geometry.assign(r.projected.begin(), r.projected.end());
    else if constexpr (std::is_same<Raster, LineRasterizer>::value)
        depthClipLines(r.projected, r.geometry);
    else
        depthClipQuads(r.projected, r.geometry);
    return true;
}

void BristleBrushOutput::commonGetStampLines(const Vertex& pos, const Rotation& rot, u8* buf, int w, int h,
                                             int stride, IBrush::rect_t& rect, int scale, bool clip,
                                             LineRasterizer& r) const {
    if (!prepareStamp(pos, rot, buf, w, h, stride, rect, scale, clip, r)) return;
    r.pixelStride = 1;
    const IBrush::rect_t limits = {0, w, 0, h};
    for (std::size_t i = 0; i + 1 < r.geometry.size(); i += 2) {
        Vertex& p = r.geometry[i];
        Vertex& q = r.geometry[i + 1];
        clampToStamp(p, w, h);
        clampToStamp(q, w, h);
        // A line of no length would draw nothing: nudge its first end.
        if (p.x() == q.x() && p.y() == q.y())
            for (int c = 0; c < 4; ++c) p[c] += stampJitter();
        r.drawLine(p.data(), q.data());
        updateBounds(r.rect, p.data(), limits);
        updateBounds(r.rect, q.data(), limits);
    }
    rect = r.rect;
}

void BristleBrushOutput::commonGetStampQuads(const Vertex& pos, const Rotation& rot, u8* buf, int w, int h,
                                             int stride, IBrush::rect_t& rect, int scale, bool clip,
                                             QuadRasterizer& r) const {
    if (!prepareStamp(pos, rot, buf, w, h, stride, rect, scale, clip, r)) return;
    const IBrush::rect_t limits = {0, w, 0, h};
    for (std::size_t i = 0; i + 3 < r.geometry.size(); i += 4) {
        Vertex* c = &r.geometry[i];
        for (int k = 0; k < 4; ++k) clampToStamp(c[k], w, h);
        r.triangle4f(c[0].data(), c[3].data(), c[2].data());
        r.triangle4f(c[2].data(), c[1].data(), c[0].data());
        for (int k = 0; k < 4; ++k) updateBounds(r.rect, c[k].data(), limits);
    }
    rect = r.rect;
}

void BristleBrushOutput::commonRenderStamp(const std::vector<Vertex>& list, bool quads) const {
    if (!renderer_) return;
    renderer_->Begin(quads ? kQuads : kLines);
    for (const Vertex& v : list) renderer_->Vertex4fv(v.data());
    renderer_->End();
}

} // namespace tuftix_0000000110000
