#include "BristleRender.h"

#include "BristleBrushOutput.h"
#include "tuftix.h"

#include <cmath>
#include <cstdint>

namespace tuftix_0000000110000 {

// OpenGL's texture unit constants GL_TEXTURE0, GL_TEXTURE1 and GL_TEXTURE3.
static const int kUnitStamp = 33984;
static const int kUnitSweep = 33985;
static const int kUnitTexCoord = 33987;

void BristleRender::init(int index, int segments, BristleBrushOutput* owner) {
    owner_ = owner;
    index_ = index;
    segments_ = segments > 1 ? segments : 1;
    const int n = segments_ + 1;
    current_.assign(n, Vertex(0, 0, 0, 1));
    previous_.assign(n, Vertex(0, 0, 0, 1));

    // Every bristle gets its own initial fallback direction, spread round
    // the circle by index.
    const int g = int((int64_t(index) * 179) % 359);
    const float alpha = float(g) * 3.1415927f / 180.f;
    fallback_ = Vertex(float(std::cos(double(alpha))), float(std::sin(double(alpha))), 0, 0);

    const float t = owner ? owner->loadTextureScale() : 1.f;
    texCoords_.resize(n);
    for (int k = 0; k < n; ++k) {
        texCoords_[k] = Vertex(float(index), 1 + (float(k) / float(segments_) - 1) * t, 0, 0);
    }
}

namespace {

using Vertex = BristleRender::Vertex;

// The unit direction of v in the paper plane (z and w dropped), or fallback
// when its squared length there is at most 1e-6 (or not finite).
Vertex planarDirection(const Vertex& v, const Vertex& fallback) {
    const float q = v.x() * v.x() + v.y() * v.y();
    if (!(q > 1e-6f) || !std::isfinite(q)) return fallback;
    const float s = 1 / std::sqrt(q);
    return Vertex(v.x() * s, v.y() * s, 0, 0);
}

// e turned a quarter left in the paper plane.
Vertex leftOf(const Vertex& e) { return Vertex(-e.y(), e.x(), 0, 0); }

// Appends the N - 1 segment quads (A, B, B', A') of the ribbon of half
// width h along p[0 .. n-1]: A and B lie either side of the segment's start,
// B' and A' of its end, offset along the mitred normal of the joint. e is
// the first segment's unit direction; fallback stands in for any direction
// that degenerates.
void appendSegmentQuads(const Vertex* p, int n, float h, Vertex e, const Vertex& fallback,
                        std::vector<Vertex>& out) {
    Vertex normal = leftOf(e);
    Vertex a = p[0] + normal * h, b = p[0] - normal * h;
    for (int i = 1; i < n; ++i) {
        const Vertex e2 = i < n - 1 ? planarDirection(p[i + 1] - p[i], fallback) : e;
        const Vertex normal2 = leftOf(e2);
        const Vertex m = planarDirection(normal + normal2, fallback) * h;
        const Vertex a2 = p[i] + m, b2 = p[i] - m;
        out.push_back(a);
        out.push_back(b);
        out.push_back(b2);
        out.push_back(a2);
        a = a2, b = b2, e = e2, normal = normal2;
    }
}

} // namespace

void BristleRender::getLines(const std::vector<Vertex>& p, std::vector<Vertex>& out) {
    for (std::size_t i = 1; i < p.size(); ++i) {
        out.push_back(p[i - 1]);
        out.push_back(p[i]);
    }
}

void BristleRender::getQuads(const std::vector<Vertex>& p, std::vector<Vertex>& out) {
    const int n = int(p.size());
    if (n < 2) return;
    const float h = (owner_ ? owner_->bristleThickness() : 1.f) * 0.5f;
    const Vertex d = planarDirection(p[n - 1] - p[0], fallback_);
    fallback_ = d;
    appendSegmentQuads(p.data(), n, h, planarDirection(p[1] - p[0], d), d, out);

    // End cap: a square of side 2h centred on the tip, turned along d.
    const Vertex t = d * h, q = leftOf(t);
    const Vertex& tip = p[n - 1];
    out.push_back(tip - t + q);
    out.push_back(tip - t - q);
    out.push_back(tip + t - q);
    out.push_back(tip + t + q);
}

void BristleRender::storePose() { previous_ = current_; }

int BristleRender::thresholdCrossing(float a, float& t) const {
    for (std::size_t i = current_.size() - 1; i > 0; --i) {
        const float lo = current_[i].z(), hi = current_[i - 1].z();
        if (lo < a && a <= hi) {
            t = (a - lo) / (hi - lo);
            return int(i);
        }
    }
    return 0;
}

bool BristleRender::findIntersectionWithThresh(float a, Vertex& tip, Vertex& crossing) const {
    if (current_.empty()) return false;
    const Vertex& t = current_.back();
    tip = t;
    if (t.z() >= a) {
        crossing = t;
        return false;
    }
    if (current_.front().z() < a) {
        crossing = current_.front();
        return true;
    }
    float s = 0;
    if (const int i = thresholdCrossing(a, s)) crossing = current_[i] * (1 - s) + current_[i - 1] * s;
    return true;
}

float BristleRender::findDepositAmount() const {
    if (current_.size() < 2 || previous_.size() != current_.size() || !owner_) return 0;
    const float a = owner_->depositThreshold();
    const float travel = (current_.back() - previous_.back()).length();
    if (current_.back().z() >= a) return 0;
    if (current_.front().z() < a) return travel;
    float t = 0;
    const int i = thresholdCrossing(a, t);
    if (i == 0) return 0;
    return float(segments_ - i + t) / float(segments_) * travel;
}

void BristleRender::drawSweep(int slice, int slices, bool extra, Renderer& r) {
    if (slices < 1 || current_.size() < 2 || previous_.size() != current_.size()) return;
    const float a0 = float(slice) / float(slices);
    const float a1 = float(slice + 1) / float(slices);
    auto at = [this](std::size_t k, float a) { return previous_[k] * (1 - a) + current_[k] * a; };
    for (std::size_t i = 0; i + 1 < current_.size(); ++i) {
        const Vertex e = current_[i + 1] - current_[i];
        for (std::size_t k : {i, i + 1}) {
            const Vertex d = current_[k] - previous_[k];
            const float sweep[4] = {d.x(), d.y(), e.x(), e.y()};
            r.MultiTexCoord4fv(kUnitSweep, sweep);
            r.MultiTexCoord4fv(kUnitTexCoord, texCoords_[k].data());
            // The quad runs Q_i, R_i, R_(i+1), Q_(i+1).
            const Vertex first = at(k, k == i ? a0 : a1);
            const Vertex second = at(k, k == i ? a1 : a0);
            r.Vertex4fv(first.data());
            r.Vertex4fv(second.data());
        }
    }
    if (extra) drawExtraPixel(slice, slices, r);
}

void BristleRender::drawExtraPixel(int slice, int slices, Renderer& r) {
    // A tip needs a segment behind it.
    if (slices < 1 || current_.size() < 2 || previous_.size() != current_.size()) return;
    const std::size_t S = current_.size() - 1;
    const Vertex d = current_[S] - previous_[S];
    const Vertex e = current_[S] - current_[S - 1];
    const float sweep[4] = {d.x(), d.y(), e.x(), e.y()};
    r.MultiTexCoord4fv(kUnitSweep, sweep);

    const float t = owner_ ? owner_->loadTextureScale() : 1.f;
    const int width = owner_ ? owner_->loadTextureWidth() : 128;
    const float s = float(S);
    const float tex[4] = {(float(index_) + 0.5f) / float(width), 1 + ((s - 0.5f) / s - 1) * t, 0, 0};
    r.MultiTexCoord4fv(kUnitTexCoord, tex);

    const float a0 = float(slice) / float(slices);
    const float a1 = float(slice + 1) / float(slices);
    auto at = [this](std::size_t k, float a) { return previous_[k] * (1 - a) + current_[k] * a; };
    if (!extraPixel_.started) {
        extraPixel_.lastTip = at(S, a0);
        extraPixel_.lastSegmentStart = at(S - 1, a0);
        extraPixel_.started = true;
    }
    const float pixel = owner_ ? owner_->millimetresPerPixel() : 25.4f / 72;
    extraPixel_.draw(at(S, a1), at(S - 1, a1), 1, pixel, r);
}

void BristleRender::drawIntoStamp(Renderer& r) const {
    if (current_.size() < 2) return;
    const Vertex zero(0, 0, 0, 0);
    const float h = (owner_ ? owner_->bristleThickness() : 1.f) * 0.5f;
    std::vector<Vertex> quads;
    appendSegmentQuads(current_.data(), int(current_.size()), h, planarDirection(current_[1] - current_[0], zero),
                       zero, quads);
    // Quad i - 1 joins vertex i - 1 (A, B) to vertex i (B', A').
    for (std::size_t q = 0; q * 4 < quads.size(); ++q) {
        for (int c = 0; c < 4; ++c) {
            r.MultiTexCoord4fv(kUnitStamp, texCoords_[c < 2 ? q : q + 1].data());
            r.Vertex4fv(quads[4 * q + c].data());
        }
    }
}

// ---------------------------------------------------------------------------
// ExtraPixelHelper

namespace {

Vertex flat(Vertex v) {
    v.z() = 0;
    return v;
}

} // namespace

void ExtraPixelHelper::correctPerpendicular(Vertex& p, const Vertex& b, bool hasReference, const Vertex& reference) {
    const Vertex fallback(-1, -1, 0, 0);
    const float pb = p.dot(b), pr = p.dot(reference);
    const Vertex& guide = std::fabs(pb) >= DOT_THRESH ? b
                          : hasReference && std::fabs(pr) >= DOT_THRESH ? reference
                                                                          : fallback;
    if (p.dot(guide) < 0) p = -p;
}

void ExtraPixelHelper::draw(const Vertex& tipIn, const Vertex& segIn, float width, float pixel, Renderer& r) {
    const Vertex tip = flat(tipIn), seg = flat(segIn);
    const Vertex last = flat(lastTip), lastSeg = flat(lastSegmentStart);
    const Vertex m = tip - last;
    const float mm = m.lengthSquared();
    // Also false for a travel that is not a number.
    if (!(mm >= pixel * 0.01f * pixel)) return;

    Vertex u = m;
    u.normalize(Vertex(0, 0, 0, 0), 1e-6f);
    Vertex p(u.y(), -u.x(), 0, 0);
    correctPerpendicular(p, last - lastSeg, hasPrevious, lastP);
    Vertex q = p;
    correctPerpendicular(q, tip - seg, true, p);

    Vertex c = p;
    if (hasPrevious) {
        c = p.dot(lastP) >= 0 ? p + lastP : p - lastP;
        c.normalize(Vertex(0, 0, 0, 0), 1e-6f);
        if (c.dot(lastU) < 0) c = lastP;
    }

    // The joint's corner lies f along c, so that the piece keeps its width
    // W across p; square to p (k = 0) the corner is held at the cap.
    const float W = width * pixel;
    const float k = c.dot(p);
    const float cap = pixel + W;
    float f = cap;
    if (k != 0) {
        const float ratio = W / k;
        f = std::min(std::fabs(ratio), cap);
        if (ratio < 0) f = -f;
    }

    const Vertex corner = last + c * f;
    const Vertex piece[4] = {last, corner, tip + q * W, tip};
    for (const Vertex& v : piece) r.Vertex4fv(v.data());
    if (hasPrevious) {
        const Vertex wedge[4] = {last, last, last + lastP * W, corner};
        for (const Vertex& v : wedge) r.Vertex4fv(v.data());
    }
    lastTip = tip;
    lastSegmentStart = seg;
    lastU = u;
    lastP = p;
    hasPrevious = true;
}

} // namespace tuftix_0000000110000
