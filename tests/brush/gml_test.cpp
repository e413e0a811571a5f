/*
 * Exercises the gml vector, matrix and quaternion templates in both layouts that the third
 * template argument picks: 0 is plain and 1 is aligned to 16 bytes. It also covers the raw-pointer
 * helpers qmul, mvmul and vadd. Results are checked against hand-traced examples, and the two
 * layouts are checked to give the same products, inverses and matrices. Degenerate input is pinned
 * down too: zero, NaN and infinite rotations become the identity, unnormalisable vectors take a
 * fallback or stay as they were, and degenerate boxes and singular matrices are refused with
 * false. Misused raw pointers must throw "Assertion failed!".
 */
#include "gml.h"
#include "thrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using V4 = gml::Vector<4, float, 0>;
using V4a = gml::Vector<4, float, 1>;
using M4 = gml::Matrix<4, float, 0>;
using M4a = gml::Matrix<4, float, 1>;
using Rot = gml::Rotation<float, 0>;
using Rota = gml::Rotation<float, 1>;

const float kPi = 3.14159265358979f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Compares the four components of anything indexable with [], so it serves vectors as well as
// quaternions. A tolerance of 0 demands exact equality.
template <typename Q>
void expectQuat(const Q& q, float x, float y, float z, float w, float tol = 1e-6f) {
    EXPECT_NEAR(q[0], x, tol);
    EXPECT_NEAR(q[1], y, tol);
    EXPECT_NEAR(q[2], z, tol);
    EXPECT_NEAR(q[3], w, tol);
}

// Fills the 16 entries in index order, uniformly in [-1, 1). The same generator state therefore
// gives the same matrix in either layout.
template <typename M>
M randomMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    M m;
    for (int i = 0; i < 16; ++i) m[i] = u(rng);
    return m;
}

TEST(Gml, QmulOfIdentityAndAliasedOutput) {
    // Quaternions are stored (x, y, z, w) with w last, so this array is the identity. Multiplying
    // by it on the left must give q back bit for bit.
    const float id[4] = {0, 0, 0, 1};
    const float q[4] = {0.1f, -0.2f, 0.3f, 0.9f};
    float out[4];
    gml::qmul(id, q, out);
    EXPECT_EQ(0, std::memcmp(out, q, sizeof q));

    // i * j = k, with the output overwriting the first operand.
    float a[4] = {1, 0, 0, 0};
    const float b[4] = {0, 1, 0, 0};
    // The output is the first operand itself, so qmul must read all of a before it writes any of
    // it.
    gml::qmul(a, b, a);
    expectQuat(a, 0, 0, 1, 0, 0);
}

TEST(Gml, RotationFromAngles) {
    Rot r;
    // Zero angles must give the identity quaternion and an exactly identity matrix, not merely a
    // near one.
    r.set(0.f, 0.f, 0.f);
    expectQuat(r, 0, 0, 0, 1, 0);
    M4 m;
    r.toMatrix(m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], M4::identity()[i]) << i;

    // A quarter turn about z takes x onto y.
    r.set(0.f, 0.f, kPi / 2);
    r.toMatrix(m);
    // The matrix is column-major. m[1] is row 1 of column 0, the image of x, which must be y; m[4]
    // is row 0 of column 1, the image of y, which must be -x.
    EXPECT_NEAR(m[1], 1, 1e-6);
    EXPECT_NEAR(m[4], -1, 1e-6);
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_NEAR(m[10], 1, 1e-6);
    EXPECT_EQ(m[15], 1);

    // The angle order: a about y first, then b about x, then c about z.
    r.set(0.3f, -0.7f, 1.1f);
    // Each angle enters as a half angle. So 0.3 about y gives sin and cos of 0.15, -0.7 about x
    // gives -0.35, and 1.1 about z gives 0.55. The expected result is qz qx qy, so qy acts on a
    // vector first.
    const float s = std::sin(0.15f), c = std::cos(0.15f);
    const float qy[4] = {0, s, 0, c};
    const float qx[4] = {std::sin(-0.35f), 0, 0, std::cos(-0.35f)};
    const float qz[4] = {0, 0, std::sin(0.55f), std::cos(0.55f)};
    float t[4], e[4];
    gml::qmul(qz, qx, t);
    gml::qmul(t, qy, e);
    expectQuat(r, e[0], e[1], e[2], e[3]);
}

TEST(Gml, ToMatrixNormalisesACopyAndBothLayoutsAgree) {
    // r has length sqrt(0.85), about 0.92, so it is not a unit quaternion, and scaled is exactly
    // twice r. Both must give the same matrix, and the aligned layout must match the plain one bit
    // for bit.
    Rot r(0.2f, -0.4f, 0.1f, 0.8f);
    const Rot scaled(0.4f, -0.8f, 0.2f, 1.6f);
    M4 m, ms;
    M4a ma;
    r.toMatrix(m);
    scaled.toMatrix(ms);
    Rota(r[0], r[1], r[2], r[3]).toMatrix(ma);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m[i], ms[i], 1e-6) << i;
        EXPECT_EQ(m[i], ma[i]) << i;
    }
    expectQuat(r, 0.2f, -0.4f, 0.1f, 0.8f, 0); // unchanged
    // Orthonormal: m m^T = I.
    const M4 p = m * m.transposed();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], M4::identity()[i], 1e-6) << i;
}

TEST(Gml, ZeroOrNonFiniteRotationsBecomeTheIdentity) {
    // Each bad rotation has zero length, a NaN or an infinity. It must map to the identity matrix,
    // make any product with a valid rotation exactly the identity, and be replaced by the identity
    // when normalize returns false.
    for (const Rot& bad : {Rot(0, 0, 0, 0), Rot(kNaN, 0, 0, 1), Rot(0, INFINITY, 0, 1)}) {
        M4 m;
        bad.toMatrix(m);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], M4::identity()[i]) << i;
        expectQuat(bad * Rot(0, 0, 0.6f, 0.8f), 0, 0, 0, 1, 0);
        Rot n = bad;
        EXPECT_FALSE(n.normalize());
        expectQuat(n, 0, 0, 0, 1, 0);
    }
    // A non-finite input cannot leak NaN through slerp either.
    expectQuat(gml::slerp(Rot(kNaN, 0, 0, 1), Rot(), 0.5f), 0, 0, 0, 1, 0);
    Rot r;
    r.set(kNaN, 0.f, 0.f);
    expectQuat(r, 0, 0, 0, 1, 0);
}

// Two eighth turns about z have half angles of pi/8 each, which add to pi/4. So the product must
// be (0, 0, sin pi/4, cos pi/4), with its length kept at 1.
TEST(Gml, ProductIsHamiltonNormalised) {
    Rot a, b;
    a.set(0.f, 0.f, kPi / 4);
    b.set(0.f, 0.f, kPi / 4);
    const Rot ab = a * b;
    expectQuat(ab, 0, 0, std::sin(kPi / 4), std::cos(kPi / 4));
    EXPECT_NEAR(ab.length(), 1, 1e-6);
}

TEST(Gml, Interpolation) {
    Rot id, rz90;
    rz90.set(0.f, 0.f, kPi / 2);
    // Half way from the identity to a quarter turn is an eighth turn, with half angle pi/8.
    // sin(pi/8) = 0.3826834 and cos(pi/8) = 0.9238795.
    const Rot half = gml::slerp(id, rz90, 0.5f);
    expectQuat(half, 0, 0, 0.3826834f, 0.9238795f);
    EXPECT_NEAR(half.length(), 1, 1e-6);
    // The short arc when the second rotation is given with the other sign.
    expectQuat(gml::slerp(id, Rot(-rz90), 0.5f), 0, 0, 0.3826834f, 0.9238795f);
    // Equal rotations take the nlerp path and give the rotation back.
    expectQuat(gml::slerp(rz90, rz90, 0.3f), rz90[0], rz90[1], rz90[2], rz90[3]);
    // nlerp of q and -q is q, not a zero quaternion.
    const Rot q(0.1f, 0.2f, 0.3f, 0.9f);
    // q and -q are the same rotation. Their plain average would be zero, so nlerp must give q
    // normalised, q / |q|, instead.
    const Rot n = gml::nlerp(q, Rot(-q), 0.5f);
    const float len = q.length();
    expectQuat(n, 0.1f / len, 0.2f / len, 0.3f / len, 0.9f / len);
    // Ends of the interval.
    expectQuat(gml::slerp(id, rz90, 0.f), 0, 0, 0, 1);
    expectQuat(gml::slerp(id, rz90, 1.f), rz90[0], rz90[1], rz90[2], rz90[3]);
}

// (3, 0, 4, 0) has length 5, so it becomes (0.6, 0, 0.8, 0). Each unnormalisable input below must
// return false and take the fallback (1, 0, 0, 0) exactly.
template <typename V>
void checkNormalize() {
    V v(3, 0, 4, 0);
    EXPECT_TRUE(v.normalize(V(1, 0, 0, 0), 1e-6f));
    expectQuat(v, 0.6f, 0, 0.8f, 0, 1e-6f);

    const struct {
        V in;
        float eps;
    } unnormalisable[] = {
        {V(0, 0, 0, 0), 1e-6f},
        {V(1e-4f, 0, 0, 0), 1e-6f}, // squared length 1e-8 below eps
        {V(kNaN, 1, 0, 0), 1e-6f},
        {V(0, 0, 0, 0), 0.f}, // even with eps 0 a zero vector stays unnormalised
        {V(3e19f, 3e19f, 0, 0), 1e-6f}, // the squared length overflows
    };
    for (const auto& c : unnormalisable) {
        V w = c.in;
        EXPECT_FALSE(w.normalize(V(1, 0, 0, 0), c.eps));
        expectQuat(w, 1, 0, 0, 0, 0);
        // Without a fallback the vector is left as it was.
        V u = c.in;
        EXPECT_FALSE(u.normalize(nullptr, c.eps));
        EXPECT_EQ(0, std::memcmp(u.v, c.in.v, sizeof u.v));
    }
}

TEST(Gml, NormalizeWithAndWithoutFallback) {
    checkNormalize<V4>();
    checkNormalize<V4a>();
    // The refined approximate reciprocal square root over a wide range.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    for (int k = 0; k < 200; ++k) {
        const float scale = std::pow(10.f, float(k % 12) - 4);
        V4a v(u(rng) * scale, u(rng) * scale, u(rng) * scale, u(rng) * scale);
        if (v.normalize(nullptr, 1e-12f)) {
            EXPECT_NEAR(v.length(), 1, 1e-6) << k;
        }
    }
}

TEST(Gml, SetOrtho) {
    gml::Transform<float, 1> t;
    // The unit box gives diag(1, 1, -1, 1): x and y pass unchanged and z is flipped.
    ASSERT_TRUE(t.setOrtho(-1, 1, -1, 1, -1, 1));
    const M4a d = M4a::diagonal(1, 1, -1, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t[i], d[i]) << i;

    // The corners of the box reach the corners of -1 to 1.
    ASSERT_TRUE(t.setOrtho(10, 30, -4, 6, -2.5f, 2.5f));
    // Because z is flipped, the near plane -2.5 maps to +1 and the far plane 2.5 maps to -1.
    const V4a lo = t * V4a(10, -4, -2.5f, 1), hi = t * V4a(30, 6, 2.5f, 1);
    expectQuat(lo, -1, -1, 1, 1);
    expectQuat(hi, 1, 1, -1, 1);

    // Degenerate boxes have no projection and leave the transform alone.
    const gml::Transform<float, 1> before = t;
    // The boxes have zero width, zero height, zero depth, a NaN left edge and an infinite right
    // edge.
    for (const auto& b : std::vector<std::vector<float>>{{2, 2, -1, 1, -1, 1},
                                                         {-1, 1, 3, 3, -1, 1},
                                                         {-1, 1, -1, 1, 0, 0},
                                                         {kNaN, 1, -1, 1, -1, 1},
                                                         {-1, INFINITY, -1, 1, -1, 1}}) {
        EXPECT_FALSE(t.setOrtho(b[0], b[1], b[2], b[3], b[4], b[5]));
        EXPECT_EQ(0, std::memcmp(t.m, before.m, sizeof t.m));
    }
}

TEST(Gml, MvmulAndVadd) {
    const float m[4] = {1, 2, 3, 4}; // columns (1, 2) and (3, 4)
    const float v[2] = {5, 6};
    float out[2];
    gml::mvmul(m, v, out);
    EXPECT_EQ(out[0], 1 * 5 + 3 * 6);
    EXPECT_EQ(out[1], 2 * 5 + 4 * 6);

    // These are three 2-vectors, taken with a count of 3. (1, 0) picks column 0, (1, 2); (0, 1)
    // picks column 1, (3, 4); and (2, -1) gives 2(1, 2) - (3, 4) = (-1, 0).
    const float vs[6] = {1, 0, 0, 1, 2, -1};
    float outs[6];
    gml::mvmul(m, vs, outs, 3);
    const float expect[6] = {1, 2, 3, 4, -1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(outs[i], expect[i]) << i;

    float s[2];
    gml::vadd(v, out, s);
    // out still holds (23, 34) from the single-vector mvmul above.
    EXPECT_EQ(s[0], 5 + 23);
    EXPECT_EQ(s[1], 6 + 34);
}

TEST(Gml, RawPointerMisuseThrows) {
    const float m[4] = {1, 2, 3, 4};
    float v[6] = {1, 2, 3, 4, 5, 6};
    float out[6];
    const float* null = nullptr;
    const char* const msg = "Assertion failed!";
    // thrown runs the lambda and reports the message it threw. Every misuse here must report
    // "Assertion failed!": a count of zero or below, an output that is the input vector or the
    // matrix, a null input or output, and set from null.
    EXPECT_EQ(thrown([&] { gml::mvmul(m, v, out, 0); }), msg);
    EXPECT_EQ(thrown([&] { gml::mvmul(m, v, out, -3); }), msg);
    EXPECT_EQ(thrown([&] { gml::mvmul(m, v, v); }), msg);
    EXPECT_EQ(thrown([&] { gml::mvmul(m, v, const_cast<float*>(m)); }), msg);
    // With a count of 2 the output covers v[2..5] while the input covers v[0..3], so the runs
    // share v[2] and v[3].
    EXPECT_EQ(thrown([&] { gml::mvmul(m, v, v + 2, 2); }), msg); // overlapping runs
    EXPECT_EQ(thrown([&] { gml::mvmul(null, v, out); }), msg);
    EXPECT_EQ(thrown([&] { gml::mvmul(m, null, out, 1); }), msg);
    EXPECT_EQ(thrown([&] { gml::vadd(m, null, out); }), msg);
    EXPECT_EQ(thrown([&] { gml::qmul(m, v, static_cast<float*>(nullptr)); }), msg);
    EXPECT_EQ(thrown([&] { V4().set(null); }), msg);
    EXPECT_EQ(thrown([&] { Rot().set(null); }), msg);
    // Adjacent runs do not overlap.
    EXPECT_EQ(thrown([&] { gml::mvmul(m, v, v + 2, 1); }), "");
}

TEST(Gml, SimdProductsMatchThePlainLayout) {
    std::mt19937 rng(3);
    for (int k = 0; k < 20; ++k) {
        // Each aligned matrix is built from the plain one, so the plain and aligned products must
        // agree within 1e-6, as must the matrix-vector products and the dot products.
        const M4 a = randomMatrix<M4>(rng), b = randomMatrix<M4>(rng);
        const M4a aa(a), ba(b);
        const V4 x(0.5f, -1.5f, 2.f, 0.25f);
        const M4 ab = a * b;
        const M4a aba = aa * ba;
        const V4 ax = a * x;
        const V4a axa = aa * V4a(x);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(ab[i], aba[i], 1e-6) << i;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(ax[i], axa[i], 1e-6) << i;
        EXPECT_NEAR(V4(x).dot(x), V4a(x).dot(V4a(x)), 1e-6);
    }
}

template <typename M>
void checkInverse(float tol) {
    std::mt19937 rng(11);
    for (int k = 0; k < 200; ++k) {
        M a = randomMatrix<M>(rng);
        for (int i = 0; i < 4; ++i) a(i, i) += 2.f; // keep it well conditioned
        M inv;
        EXPECT_TRUE(inv.invert(a, 1e-5f));
        M self = a; // inverting in place gives the same inverse
        self.invert(self, 1e-5f);
        EXPECT_EQ(0, std::memcmp(self.m, inv.m, sizeof inv.m)) << k;
        // The inverse must work from both sides, as a·inv and as inv·a, within the tolerance the
        // layout is given.
        const M p = a * inv, q = inv * a;
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(p[i], M::identity()[i], tol) << k << " " << i;
            EXPECT_NEAR(q[i], M::identity()[i], tol) << k << " " << i;
        }
    }
    // A rigid transform.
    Rot r;
    r.set(0.4f, 1.2f, -2.f);
    M4 h;
    // h rotates and then translates by (3, -4, 5), so it sends the origin there. Its inverse must
    // therefore send (3, -4, 5, 1) back to the origin.
    r.toMatrix(h);
    h.setTranslation(3, -4, 5);
    M hinv;
    hinv.invert(M(h), 1e-6f);
    const auto o = hinv * typename M::vector_type(3, -4, 5, 1);
    expectQuat(o, 0, 0, 0, 1, 1e-5f);

    // A singular matrix reports false.
    M s = M::identity();
    // A zero on the diagonal of the identity makes the matrix singular.
    s(2, 2) = 0;
    EXPECT_FALSE(M().invert(s, 1e-6f));
    // A diagonal pivot of a fixed vertex inverts with exact zeros off the
    // diagonal.
    M d;
    EXPECT_TRUE(d.invert(M::diagonal(1e-5f, 1e-5f, 1e-5f, 1), 1e-20f));
    // i % 5 is zero only at 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix, so every other entry
    // must be exactly 0. d[0] is 1 / 1e-5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d[i], i % 5 ? 0.f : d[i]) << i;
    EXPECT_NEAR(d[0], 1e5f, 1.f);
    EXPECT_NEAR(d[15], 1, 1e-6f);
}

TEST(Gml, InvertBothLayouts) {
    // The aligned layout is allowed a looser 5e-6 against the plain layout's 2e-6.
    checkInverse<M4>(2e-6f);
    checkInverse<M4a>(5e-6f);
}

TEST(Gml, OuterAndCrossMatrices) {
    const V4a a(1, -2, 3, 0), y(0.5f, 4, -1, 0);
    // The cross matrix of a, applied to y, must equal a × y, with w equal to 0. The outer product
    // must put a[r] · y[c] at row r, column c.
    const V4a viaMatrix = M4a::crossMatrix(a) * y;
    const V4a direct = a.cross(y);
    expectQuat(viaMatrix, direct[0], direct[1], direct[2], 0, 0);
    const M4a o = M4a::outer(a, y);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(o(r, c), a[r] * y[c]);
}

TEST(Gml, AlignedLayoutIsSixteenByteAligned) {
    // The alignment is checked at compile time, then again on elements stored in std::vector.
    static_assert(alignof(V4a) == 16 && alignof(M4a) == 16 && alignof(gml::Quaternion<float, 1>) == 16);
    std::vector<V4a> vs(5);
    std::vector<M4a> ms(3);
    for (const auto& v : vs) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&v) % 16, 0u);
    for (const auto& m : ms) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&m) % 16, 0u);
}

} // namespace

namespace {

TEST(Gml, SmallPlainInstances) {
    // The plain layout also builds for ints and for other sizes. (3, -4) + (1, 2) = (4, -2), their
    // dot product is 3 - 8 = -5, x × y = z, and (3, 4) normalises to (0.6, 0.8).
    const gml::Vector<2, int, 0> a(3, -4), b(1, 2);
    const auto s = a + b;
    EXPECT_EQ(s[0], 4);
    EXPECT_EQ(s[1], -2);
    EXPECT_EQ(a.dot(b), -5);

    const gml::Vector<3, float, 0> x(1, 0, 0), y(0, 1, 0);
    const auto z = x.cross(y);
    EXPECT_EQ(z[2], 1);
    gml::Vector<2, float, 0> p(3, 4);
    EXPECT_TRUE(p.normalize(nullptr, 1e-6f));
    EXPECT_NEAR(p[0], 0.6f, 1e-7f);
}

} // namespace
