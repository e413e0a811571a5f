#include "BristleRender.h"

#include "BristleBrushOutput.h"
#include "tuftix.h"

#include <cmath>
#include <cstdint>

namespace tuftix_0000000110000 {

// OpenGL's texture unit constants GL_TEXTURE1 and GL_TEXTURE3.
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
    for (std::size_t i = current_.size() - 1; i > 0; --i) {
        const Vertex& lo = current_[i];
        const Vertex& hi = current_[i - 1];
        if (lo.z() < a && a <= hi.z()) {
            const float s = (a - lo.z()) / (hi.z() - lo.z());
            crossing = lo * (1 - s) + hi * s;
            break;
        }
    }
    return true;
}

void BristleRender::drawSweep(int slice, int slices, Renderer& r) const {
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
}

} // namespace tuftix_0000000110000
