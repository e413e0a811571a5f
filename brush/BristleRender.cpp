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
    segments_ = segments > 0 ? segments : 0;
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
        const float along = segments_ > 0 ? float(k) / float(segments_) : 1.f;
        texCoords_[k] = Vertex(float(index), 1 + (along - 1) * t, 0, 0);
    }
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
