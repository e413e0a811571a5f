#include "strand.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace strnd {

namespace {

// Square roots inside the damping coefficients are taken in double.
float sqrtd(float x) { return float(std::sqrt(double(x))); }

// Negative or NaN coefficients would take square roots of negative numbers
// or pump energy into the strand; they act as 0.
float nonNegative(float x) { return std::max(0.f, x); }

// s a b^T (column c is a times s b_c).
Block scaledOuter(const Vec4& a, const Vec4& b, float s) {
    Block m;
    for (int c = 0; c < 4; ++c) _mm_store_ps(m.m + 4 * c, _mm_mul_ps(_mm_load_ps(a.v), _mm_set1_ps(s * b[c])));
    return m;
}

// diag(d) m: every row r of m scaled by d_r.
Block rowScaled(const Block& m, const Vec4& d) {
    Block r;
    const __m128 s = _mm_load_ps(d.v);
    for (int c = 0; c < 4; ++c) _mm_store_ps(r.m + 4 * c, _mm_mul_ps(_mm_load_ps(m.m + 4 * c), s));
    return r;
}

// dst += s m
void addScaled(Block& dst, const Block& m, float s) {
    const __m128 k = _mm_set1_ps(s);
    for (int c = 0; c < 4; ++c)
        _mm_store_ps(dst.m + 4 * c, _mm_add_ps(_mm_load_ps(dst.m + 4 * c), _mm_mul_ps(_mm_load_ps(m.m + 4 * c), k)));
}

Vec4 diagonalOf(const Block& m) { return Vec4(m(0, 0), m(1, 1), m(2, 2), m(3, 3)); }

// Component-wise product.
Vec4 times(const Vec4& a, const Vec4& b) {
    Vec4 r;
    _mm_store_ps(r.v, _mm_mul_ps(_mm_load_ps(a.v), _mm_load_ps(b.v)));
    return r;
}

// a b for blocks whose fourth rows and columns are zero (cross-product
// matrices and their products): the fourth column and row are skipped.
Block mul3(const Block& a, const Block& b) {
    Block r;
    const __m128 a0 = _mm_load_ps(a.m), a1 = _mm_load_ps(a.m + 4), a2 = _mm_load_ps(a.m + 8);
    for (int c = 0; c < 3; ++c) {
        const float* bc = b.m + 4 * c;
        __m128 s = _mm_mul_ps(a0, _mm_set1_ps(bc[0]));
        s = _mm_add_ps(s, _mm_mul_ps(a1, _mm_set1_ps(bc[1])));
        s = _mm_add_ps(s, _mm_mul_ps(a2, _mm_set1_ps(bc[2])));
        _mm_store_ps(r.m + 4 * c, s);
    }
    return r;
}

Vec4 withW(Vec4 v, float w) {
    v[3] = w;
    return v;
}

Vec4 toVec(const Quat& q) { return Vec4(q[0], q[1], q[2], q[3]); }
Quat toQuat(const Vec4& v) { return Quat(v[0], v[1], v[2], v[3]); }

// The regulariser of the stretch spring's squared length. A fixed 1e-4 mm^2
// would swamp the Jacobian of edges shorter than about 0.01 mm and make the
// implicit step blow up, so it shrinks with the square of the rest length
// below 1 mm.
float stretchRegulariser(float rest) { return 1e-4f * std::min(1.f, rest * rest); }

// The stretch spring's stiffness k and damping c for its rest length.
struct StretchCoefficients {
    float k, c;
    StretchCoefficients(const Strand& s, float rest, float ks, float ksd)
        : k(ks * 50000.f * s.density * s.L / (rest + 1e-4f)),
          c(ksd * sqrtd(ks * 50000.f * s.L) * s.density * s.L / (rest + 1e-4f)) {}
};

} // namespace

bool sanitizePose(Vec4& pos, Quat& rot, const Vec4& fallbackPos, const Quat& fallbackRot) {
    bool usable = true;
    if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2])) {
        pos = fallbackPos;
        usable = false;
    }
    pos[3] = 1.f;
    const float len = rot.length();
    if (len > 0.f && std::isfinite(len)) {
        rot /= len;
    } else {
        rot = fallbackRot;
        usable = false;
    }
    return usable;
}

// ---------------------------------------------------------------------------
// Force elements

template <class BV>
void LinearSpring::addForces(BV& F, float ks, float ksd) const {
    const Strand& s = *strand;
    const Vec4 d = s.positions[j] - s.positions[i];
    const float dd = d.dot(d);
    const float len = std::sqrt(dd);
    const StretchCoefficients sc(s, rest, ks, ksd);
    const float f = sc.k * (len - rest) / (len + 1e-4f) +
                    sc.c * (s.velocities[j] - s.velocities[i]).dot(d) / (dd + stretchRegulariser(rest));
    const Vec4 fd = d * f;
    F[i] += fd;
    F[j] -= fd;
}

template <class BM>
void LinearSpring::addJacobians(BM& Jx, BM& Jv, float ks, float ksd) const {
    const Strand& s = *strand;
    const Vec4 d = s.positions[j] - s.positions[i];
    const auto [k, c] = StretchCoefficients(s, rest, ks, ksd);
    const Block K = scaledOuter(d, d, 1.f / (d.dot(d) + stretchRegulariser(rest)));
    addScaled(Jx(i, i), K, -k);
    addScaled(Jx(j, j), K, -k);
    addScaled(Jx(i, j), K, k);
    addScaled(Jx(j, i), K, k);
    addScaled(Jv(i, i), K, -c);
    addScaled(Jv(j, j), K, -c);
    addScaled(Jv(i, j), K, c);
    addScaled(Jv(j, i), K, c);
}

template <class BV, class BM>
void IsoBendingSpring::addForcesAndJacobians(BV& F, BM& Jx, BM& Jv, float kb, float kbd) const {
    const Strand& s = *strand;
    const Vec4 e0 = s.positions[j] - s.positions[i];
    const Vec4 e1 = s.positions[k] - s.positions[j];
    // Folded edges (e0 . e1 near -r0 r1) would make D vanish or turn
    // negative and reverse the curvature; it stays at a small positive value,
    // and while it is held there it no longer depends on the positions.
    const float Dfree = r0 * r1 + e0.dot(e1) + 1e-4f, Dmin = 1e-4f * std::min(1.f, r0 * r1);
    const bool held = !(Dfree >= Dmin);
    const float D = held ? Dmin : Dfree;
    const float invD = 1.f / D;
    const Vec4 kappa = e0.cross(e1) * (2.f * invD);
    const float sigmaRoot = 2.f * s.L / (r0 + r1 + 1e-4f);
    const float sigma = sigmaRoot * sigmaRoot * sigmaRoot;
    const float sb = kb * 10000.f * s.density * sigma;
    const float db = kbd * sqrtd(kb * 10000.f * s.L) * s.density * sigma / 20.f;

    const Vec4 fi = e0.cross(kappa) * sb;
    const Vec4 fk = e1.cross(kappa) * sb;
    F[i] += fi;
    F[k] += fk;
    F[j] -= fi + fk;

    // Derivatives of kappa with respect to x_i and x_k (that for x_j is
    // minus their sum), and B_ab, the derivative of the elastic force on
    // vertex a with respect to x_b divided by sb.
    const Block c0 = Block::crossMatrix(e0), c1 = Block::crossMatrix(e1), ck = Block::crossMatrix(kappa);
    const float dD = held ? 0.f : 1.f; // weight of D's own derivative
    const Block Gi = (c1 * 2.f + scaledOuter(kappa, e1, dD)) * invD;
    const Block Gk = (c0 * 2.f - scaledOuter(kappa, e0, dD)) * invD;
    const Block P = mul3(c0, Gi), Q = mul3(c0, Gk), R = mul3(c1, Gi), T = mul3(c1, Gk);
    Block B[3][3]; // rows and columns: i, j, k
    B[0][0] = P + ck;
    B[0][2] = Q;
    B[0][1] = Block() - P - Q - ck;
    B[2][0] = R;
    B[2][2] = T - ck;
    B[2][1] = ck - R - T;
    for (int b = 0; b < 3; ++b) B[1][b] = Block() - B[0][b] - B[2][b];

    const uint64_t idx[3] = {i, j, k};
    for (int a = 0; a < 3; ++a) {
        Vec4 damping;
        for (int b = 0; b < 3; ++b) {
            addScaled(Jx(idx[a], idx[b]), B[a][b], sb);
            addScaled(Jv(idx[a], idx[b]), B[a][b], db);
            damping += B[a][b] * s.velocities[idx[b]];
        }
        F[idx[a]] += damping * db;
    }
}

template <class BV, class BM>
void PosePenalty::addForcesAndJacobians(BV& F, BM& Jx, BM& Jv, float strength, float damping) const {
    const Strand& s = *strand;
    const Vec4 r = s.restPositions[i] - s.positions[i];
    const float n = float(s.N);
    const float k = strength * 50000.f * s.density * n;
    const float c = damping * sqrtd(s.L * strength * 50000.f) * s.density * n;
    const float rr = r.dot(r) + 1e-4f;
    F[i] += r * k + r * (c * (-s.velocities[i]).dot(r) / rr);
    const Block K = scaledOuter(r, r, 1.f / rr);
    addScaled(Jx(i, i), K, -k);
    addScaled(Jv(i, i), K, -c);
}

template <class BV, class BM>
void CollisionPenalty::addForcesAndJacobians(BV& F, BM& Jx, BM& Jv, float rate, float damping, const Vec4& n,
                                             float d) {
    const Strand& s = *strand;
    const float eta = n.dot(s.positions[i]) + d;
    normalForceOverMass = 0;
    if (!(eta < 0.f || eta / s.L < 0.1f)) return;
    const float count = float(s.N);
    const float k = rate * 100000.f * s.density * count;
    const float c = damping * sqrtd(s.L * rate * 100000.f) * s.density * count;
    const float vn = n.dot(s.velocities[i]);
    // Below the canvas a spring pushes out; within a tenth of the rest
    // length above it only the damping acts.
    const float f = eta < 0.f ? -k * eta - c * vn : -c * vn;
    F[i] += n * f;
    const Block nn = scaledOuter(n, n, 1.f);
    addScaled(Jx(i, i), nn, -k);
    addScaled(Jv(i, i), nn, -c);
    normalForceOverMass = f / s.masses[i];
}

template void LinearSpring::addForces(BlockVector&, float, float) const;
template void LinearSpring::addJacobians(BandMatrix&, BandMatrix&, float, float) const;
template void IsoBendingSpring::addForcesAndJacobians(BlockVector&, BandMatrix&, BandMatrix&, float, float) const;
template void PosePenalty::addForcesAndJacobians(BlockVector&, BandMatrix&, BandMatrix&, float, float) const;
template void CollisionPenalty::addForcesAndJacobians(BlockVector&, BandMatrix&, BandMatrix&, float, float,
                                                      const Vec4&, float);

// ---------------------------------------------------------------------------
// Strand

void* Strand::operator new(std::size_t size) {
    unsigned char* raw = static_cast<unsigned char*>(::operator new(size + 16));
    const std::size_t advance = 16 - (reinterpret_cast<std::uintptr_t>(raw) & 15);
    unsigned char* p = raw + advance;
    p[-1] = static_cast<unsigned char>(advance);
    return p;
}

void Strand::operator delete(void* p) noexcept {
    if (!p) return;
    unsigned char* q = static_cast<unsigned char*>(p);
    ::operator delete(q - q[-1]);
}

void Strand::create(uint64_t n, float thick, float dens) {
    destroy();
    kb = 0.1f, kbd = 0.01f, drag = 0.5f;
    collisionsEnabled = true;
    canvasPlane = Vec4(0, 0, 1, 0);
    friction = 0.5f, ks = 1.f, ksd = 0.75f, collisionRate = 0.1f;
    gravity = Vec4(0, 0, -10000, 0);
    poseStrength = 0, poseDamping = 0;

    N = n;
    thickness = thick;
    // Far outside these bounds masses and forces would leave float's range;
    // within them every density gives the same motion.
    density = dens > 0.f && std::isfinite(dens) ? std::min(std::max(dens, 1e-6f), 1e6f) : 1.f;

    positions.setup(n);
    velocities.setup(n);
    restPositions.setup(n);
    masses.assign(n, 0.f);
    const uint64_t edgeCount = n > 0 ? n - 1 : 0;
    for (auto* a : {&edges, &tangents, &bishopU, &bishopV}) a->assign(edgeCount, Vec4());
    lengths.assign(edgeCount, 0.f);
    restLengths.assign(edgeCount, 0.f);

    for (uint64_t e = 0; e < edgeCount; ++e) linearSprings.push_back({this, e, e + 1, 0.f});
    for (uint64_t e = 0; e + 2 < n; ++e) bendingSprings.push_back({this, e, e + 1, e + 2, 0.f, 0.f});
    for (uint64_t v = 0; v < n; ++v) {
        collisionPenalties.push_back({this, v, 0.f});
        posePenalties.push_back({this, v});
    }

    invMass.setup(n, 0, 0);
    S.setup(n, 0, 0);
    S.setDiagonal(1.f);
    for (uint64_t v = 0; v < std::min<uint64_t>(n, 2); ++v) S(v, v) = Block::diagonal(0, 0, 0, 1);
    Jx.setup(n, 2, 2);
    Jv.setup(n, 2, 2);
    A.setup(n, 2, 2);
    F.setup(n);
    frictionDv.setup(n);
    dv.setup(n);
}

void Strand::destroy() {
    N = 0;
    L = 0;
    movable_ = false;
    positions.clear();
    velocities.clear();
    restPositions.clear();
    masses.clear();
    for (auto* a : {&edges, &tangents, &bishopU, &bishopV}) a->clear();
    lengths.clear();
    restLengths.clear();
    linearSprings.clear();
    bendingSprings.clear();
    collisionPenalties.clear();
    posePenalties.clear();
    for (auto* m : {&invMass, &S, &Jx, &Jv, &A}) m->clear();
    F.clear();
    frictionDv.clear();
    dv.clear();
}

void Strand::init() {
    recomputeEdges(true);
    recomputeBishop();
    for (LinearSpring& s : linearSprings) s.rest = (positions[s.j] - positions[s.i]).length();
    for (IsoBendingSpring& s : bendingSprings) {
        s.r0 = (positions[s.j] - positions[s.i]).length();
        s.r1 = (positions[s.k] - positions[s.j]).length();
    }

    movable_ = N >= 3 && std::isfinite(L);
    for (uint64_t v = 0; movable_ && v < N; ++v) movable_ = finite(positions[v]);
    if (movable_) {
        const float meanEdge = L / float(N - 1);
        movable_ = meanEdge >= 1e-5f;
        for (float r : restLengths) movable_ = movable_ && r >= 1e-3f * meanEdge;
    }
}

void Strand::recomputeEdges(bool rest) {
    if (rest) {
        L = 0;
        std::fill(masses.begin(), masses.end(), 0.f);
        restPositions.blocks = positions.blocks;
    }
    const Vec4 zero;
    for (uint64_t e = 0; e + 1 < N; ++e) {
        edges[e] = positions[e + 1] - positions[e];
        tangents[e] = edges[e];
        tangents[e].normalize(zero, 1e-6f);
        lengths[e] = edges[e].length();
        if (rest) {
            restLengths[e] = lengths[e];
            L += lengths[e];
            const float half = density * 0.5f * lengths[e];
            masses[e] += half;
            masses[e + 1] += half;
        }
    }
}

void Strand::recomputeBishop() {
    if (N < 2) return;
    const Vec4 zero;
    Vec4 u = right - tangents[0] * right.dot(tangents[0]);
    u[3] = 0;
    u.normalize(zero, 1e-6f);
    bishopU[0] = u;
    // Parallel transport: each frame is the previous one turned by the
    // rotation that takes the previous edge onto this one.
    for (uint64_t k = 1; k + 1 < N; ++k) {
        const Vec4 b = edges[k - 1].cross(edges[k]);
        const float bb = b.dot(b);
        const Vec4& prev = bishopU[k - 1];
        if (bb >= 1e-6f) {
            const float bl = std::sqrt(bb);
            const float ll = lengths[k - 1] * lengths[k];
            const float cosA = edges[k - 1].dot(edges[k]) / ll;
            const float sinA = bl / ll;
            const Vec4 axis = b * (1.f / bl);
            bishopU[k] = prev * cosA + axis.cross(prev) * sinA + axis * (axis.dot(prev) * (1.f - cosA));
        } else {
            bishopU[k] = prev;
        }
    }
    for (uint64_t k = 0; k + 1 < N; ++k) bishopV[k] = tangents[k].cross(bishopU[k]);
}

void Strand::updateConfiguration(bool rest) {
    recomputeEdges(rest);
    recomputeBishop();
}

void Strand::makeUsable(Vec4& pos, Quat& rot) const {
    const Vec4 fallbackPos = handlePosition.empty ? Vec4(0, 0, 0, 1) : handlePosition.current;
    const Quat fallbackRot = handleRotation.empty ? Quat() : toQuat(handleRotation.current);
    sanitizePose(pos, rot, fallbackPos, fallbackRot);
}

void Strand::setPose(const Vec4& p, const Quat& q) {
    Vec4 pos = p;
    Quat rot = q;
    makeUsable(pos, rot);
    handlePosition.set(pos);
    handleRotation.set(toVec(rot));
}

bool Strand::simulate(const Vec4& p, const Quat& q, uint64_t substeps, float dt) {
    if (!(dt > 0.f) || !std::isfinite(dt)) {
        setPose(p, q);
        return false;
    }
    Vec4 pos = p;
    Quat rot = q;
    makeUsable(pos, rot);
    handlePosition.push(pos);
    handleRotation.push(toVec(rot));

    const float invDt = 1.f / dt;
    handleVelocity.push(withW((handlePosition.current - handlePosition.previous) * invDt, 0.f));

    // Take the previous rotation on the same side as the current one, so
    // that q and -q (the same orientation) give no angular velocity.
    Vec4& prev = handleRotation.previous;
    const Vec4& cur = handleRotation.current;
    const float xyzDot = prev[0] * cur[0] + prev[1] * cur[1] + prev[2] * cur[2];
    if (xyzDot < 0.f && std::fabs(xyzDot) > 0.01f) prev = -prev;
    const Vec4 d = withW((cur - prev) * (0.5f * invDt), 0.f);
    const Vec4 curXyz = withW(cur, 0.f);
    handleAngularVelocity.push(withW((d * cur[3] + curXyz.cross(d)) * 2.f, 0.f));

    if (substeps == 0) return true;
    bool ok = true;
    const float h = dt / float(substeps);
    for (uint64_t k = 1; k <= substeps; ++k) ok = step_BDF(float(k) / float(substeps), h) && ok;
    return ok;
}

bool Strand::step_BDF(float alpha, float h) {
    if (!(h > 0.f) || !std::isfinite(h)) return false;
    if (!movable_) return true;

    // The handle pose at alpha: position by linear interpolation, rotation
    // by spherical interpolation along the shorter arc.
    const Vec4 p = withW(handlePosition.lerp(alpha), 1.f);
    const Vec4 q0 = handleRotation.previous * (1.f / handleRotation.previous.length());
    const Vec4 q1 = handleRotation.current * (1.f / handleRotation.current.length());
    const float dot = q0.dot(q1);
    const float sign = dot > 0.f ? 1.f : -1.f;
    Vec4 q;
    if (sign * dot > 0.995f) {
        q = q0 + (q1 * sign - q0) * alpha;
    } else {
        const float theta = std::acos(sign * dot);
        q = (q0 * std::sin((1.f - alpha) * theta) + q1 * (sign * std::sin(alpha * theta))) *
            (1.f / std::sqrt(1.f - dot * dot));
    }
    q = q * (1.f / q.length());

    Block H;
    gml::Rotation<float, gml::STRATEGY_SIMD>(toQuat(q)).toMatrix(H);
    H.setTranslation(p[0], p[1], p[2]);
    worldToHandle.invert(H, 1e-6f);

    const Vec4 zero;
    const Vec4 plane = withW(canvasPlane, 0.f);
    Vec4 normal = worldToHandle * plane;
    normal.normalize(zero, 1e-6f);
    const float height = canvasPlane[3] + plane.dot(p);
    const Vec4 g = worldToHandle * withW(gravity, 0.f);
    const Vec4 vh = withW(worldToHandle * withW(handleVelocity.lerp(alpha), 0.f), 0.f);
    const Vec4 wh = withW(worldToHandle * withW(handleAngularVelocity.lerp(alpha), 0.f), 0.f);

    assemble(normal, height);
    applyFriction(h, normal, vh, wh);
    buildSystem(h, g);
    Solve_BlockPentadiagonal(A, S, F, dv);
    return integrate(h);
}

void Strand::assemble(const Vec4& normal, float height) {
    F.setZero();
    Jx.setZero();
    Jv.setZero();
    const float kS = nonNegative(ks), kSd = nonNegative(ksd);
    const float kB = nonNegative(kb), kBd = nonNegative(kbd);
    for (const LinearSpring& s : linearSprings) {
        s.addForces(F, kS, kSd);
        s.addJacobians(Jx, Jv, kS, kSd);
    }
    for (const IsoBendingSpring& s : bendingSprings) s.addForcesAndJacobians(F, Jx, Jv, kB, kBd);
    // With both coefficients 0 (the usual case) the pull adds only zeros.
    const float pose = nonNegative(poseStrength) * kB, poseD = nonNegative(poseDamping);
    if (pose != 0.f || poseD != 0.f)
        for (const PosePenalty& p : posePenalties) p.addForcesAndJacobians(F, Jx, Jv, pose, poseD);
    for (CollisionPenalty& c : collisionPenalties) {
        if (collisionsEnabled) {
            c.addForcesAndJacobians(F, Jx, Jv, nonNegative(collisionRate), 0.5f, normal, height);
        } else {
            c.normalForceOverMass = 0;
        }
    }

    const float c = 25.f * nonNegative(drag) * density * L / float(N);
    const Block dragBlock = Block::diagonal(c, c, c, 0);
    for (uint64_t i = 0; i < N; ++i) {
        F[i] -= velocities[i] * c;
        Jv(i, i) -= dragBlock;
    }
    for (uint64_t i = 0; i < N; ++i) {
        const float inv = 1.f / masses[i];
        invMass(i, i) = Block::diagonal(inv, inv, inv, 0);
    }
}

void Strand::applyFriction(float h, const Vec4& n, const Vec4& handleVel, const Vec4& handleAngVel) {
    frictionDv.setZero();
    if (!collisionsEnabled) return;
    const float mu = nonNegative(friction);
    for (uint64_t i = 0; i < N; ++i) {
        // The vertex's velocity over the canvas: the handle's own velocity at
        // the vertex, taken tangential, plus the vertex's velocity in the
        // handle frame, taken tangential.
        const float f = collisionPenalties[i].normalForceOverMass;
        if (f == 0.f) continue; // not in contact: phi = 1, no change
        const Vec4 w = handleVel + handleAngVel.cross(positions[i]);
        const Vec4 a = (w - n * n.dot(w)) + velocities[i];
        const Vec4 vt = a - n * n.dot(a);
        const float phi = std::max(0.f, 1.f - h * mu * f / (vt.length() + 1e-4f));
        frictionDv[i] = vt * (phi - 1.f);
    }
}

void Strand::buildSystem(float h, const Vec4& g) {
    // The inverse mass and the filter are diagonal: their products scale
    // rows. A = I - h S M^-1 Jv - h^2 S M^-1 Jx, written block by block.
    const float h2 = h * h;
    const Block identity = Block::identity();
    for (uint64_t i = 0; i < N; ++i) {
        const Vec4 invM = diagonalOf(invMass(i, i));
        const Vec4 jxv = Jx.mul(velocities, i);
        F[i] = (times(invM, F[i] + jxv * h) + g) * h + frictionDv[i];
        const Vec4 sm = times(diagonalOf(S(i, i)), invM);
        const Vec4 smv = sm * h, smx = sm * h2;
        for (uint64_t j = A.firstColumn(i); j < A.endColumn(i); ++j)
            A(i, j) = (j == i ? identity : Block()) - (rowScaled(Jv(i, j), smv) + rowScaled(Jx(i, j), smx));
    }
}

bool Strand::integrate(float h) {
    bool sound = true;
    const float reach = 10.f * L;
    for (uint64_t i = 0; i < N; ++i) {
        // S: ghost and root keep zero velocity, the others take the change.
        const Vec4 v = i < 2 ? Vec4() : withW(velocities[i], 0.f) + withW(dv[i], 0.f);
        velocities[i] = v;
        positions[i] += v * h;
        sound = sound && finite(positions[i]) && finite(v) &&
                (positions[i] - positions[1]).lengthSquared() <= reach * reach;
    }
    if (!sound) {
        resetToRest();
        return false;
    }
    recomputeEdges(false);
    recomputeBishop();
    return true;
}

void Strand::resetToRest() {
    positions.blocks = restPositions.blocks;
    velocities.setZero();
    recomputeEdges(false);
    recomputeBishop();
}

} // namespace strnd
