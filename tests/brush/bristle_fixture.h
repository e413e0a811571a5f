// Small brushes for the physics tests: a brush stand-in that owns a
// StrandBundleModel and drives it the way the bristle brush does, with
// bristles built from rest polylines that hang from the handle.
#pragma once

#include "StrandPhysicsModel.h"

#include <cmath>
#include <memory>
#include <vector>

namespace fixture {

using tuftix_0000000110000::StrandBristleModel;
using tuftix_0000000110000::StrandBundleModel;
using Vec4 = StrandBundleModel::Vec4;
using Rotation4 = StrandBundleModel::Rotation4;
using Matrix4 = StrandBundleModel::Matrix4;

// Rotation by angle radians about the x axis.
inline Rotation4 aboutX(float angle) { return Rotation4(std::sin(angle / 2), 0, 0, std::cos(angle / 2)); }

// A straight polyline from the root (x, y, 0) of the given length, leaning
// outward by `lean` radians from straight down (-z).
inline std::vector<Vec4> hanging(float x, float y, float length, int segments, float lean = 0.f) {
    const float r = std::sqrt(x * x + y * y);
    const float ex = r > 0 ? x / r : 1.f, ey = r > 0 ? y / r : 0.f;
    const Vec4 dir(ex * std::sin(lean), ey * std::sin(lean), -std::cos(lean), 0);
    std::vector<Vec4> p;
    for (int k = 0; k <= segments; ++k) p.push_back(Vec4(x, y, 0, 1) + dir * (length * float(k) / float(segments)));
    return p;
}

struct Owner : StrandBundleModel::Owner {
    Vec4 target{0, 0, 0, 1};
    Rotation4 targetRot;
    int substeps = 3;
    float stiffness = -1;

    void physicsTargetPose(Vec4& p, Rotation4& q) const override {
        p = target;
        q = targetRot;
    }
    int physicsSubsteps() const override { return substeps; }
    void setPhysicsStiffness(float s) override { stiffness = s; }
};

// Builds a bristle in the brush's calling order: create, the rest polyline,
// the right vector, the ghost, the rest shape.
inline void buildBristle(StrandBristleModel& b, StrandBundleModel& model, const std::vector<Vec4>& polyline,
                         float density = 1.f) {
    float length = 0;
    for (size_t i = 1; i < polyline.size(); ++i) length += (polyline[i] - polyline[i - 1]).length();
    b.create({int(polyline.size()) - 1, length, 0.1f, density}, &model);
    const Matrix4 I = Matrix4::identity();
    for (size_t i = 0; i < polyline.size(); ++i) b.setPosition(i, polyline[i], I);
    b.setRight(Vec4(1, 0, 0, 0), I);
    b.positionsUpdated();
    b.setRest();
}

struct Brush {
    Owner owner;
    StrandBundleModel model;
    std::vector<std::unique_ptr<StrandBristleModel>> bristles;

    Brush() { model.init(&owner); }

    StrandBristleModel& add(const std::vector<Vec4>& polyline, float density = 1.f) {
        bristles.push_back(std::make_unique<StrandBristleModel>());
        buildBristle(*bristles.back(), model, polyline, density);
        return *bristles.back();
    }
    // A round tuft of `count` bristles with roots within a tenth of their
    // length of the axis, leaning outward.
    void tuft(int count, float length, int segments, float density = 1.f) {
        for (int i = 0; i < count; ++i) {
            const float a = 2.399963f * float(i), r = std::sqrt((i + 0.5f) / float(count));
            const float R = 0.1f * length * r;
            add(hanging(R * std::cos(a), R * std::sin(a), length, segments, 0.2f * r), density);
        }
    }
    void teleport(const Vec4& p, const Rotation4& q = Rotation4()) {
        owner.target = p;
        owner.targetRot = q;
        model.setPose(p, q);
    }
    void moveTo(const Vec4& p, const Rotation4& q, float dt) {
        owner.target = p;
        owner.targetRot = q;
        model.step(dt);
    }
    // Lowest world height over every bristle vertex.
    float lowest() const {
        float z = INFINITY;
        for (const auto& b : bristles)
            for (uint64_t i = 0; i < b->vertexCount(); ++i) {
                Vec4 p;
                b->position(i, p);
                z = std::min(z, p[2]);
            }
        return z;
    }
    bool allFinite() const {
        for (const auto& b : bristles)
            for (uint64_t i = 0; i < b->vertexCount(); ++i) {
                Vec4 p;
                b->position(i, p);
                for (int c = 0; c < 4; ++c)
                    if (!std::isfinite(p[c])) return false;
            }
        return true;
    }
};

} // namespace fixture
