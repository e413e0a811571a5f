// Small fixed-size math for the brush engine: vectors, 4 x 4 matrices,
// quaternions and rotations.
//
// Every type is a template over the element type, the size and a layout
// (gml::STRATEGY). The plain layout is an array of elements and every
// operation a loop. The SIMD layout keeps the storage of every 4-float row
// 16-byte aligned, and the float instances work on whole rows with SSE: the
// strand solver and the stamp geometry run per bristle per sub-step, so the
// operations here are inline and never allocate.
//
// Programming errors (null raw pointers, overlapping outputs, bad counts)
// throw the character string "Assertion failed!".
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <xmmintrin.h>

namespace gml {

// Layout of a type's storage: plain arrays, or 16-byte aligned rows that the
// float operations process four at a time.
enum STRATEGY { STRATEGY_PLAIN = 0, STRATEGY_SIMD = 1 };

namespace detail {

[[noreturn]] inline void fail() { throw "Assertion failed!"; }
inline void check(bool ok) {
    if (!ok) fail();
}

// True when the n elements at a and the k elements at b share memory.
template <typename T>
inline bool overlaps(const T* a, std::size_t n, const T* b, std::size_t k) {
    auto pa = reinterpret_cast<std::uintptr_t>(a);
    auto pb = reinterpret_cast<std::uintptr_t>(b);
    return pa < pb + k * sizeof(T) && pb < pa + n * sizeof(T);
}

template <int N, typename T, int S>
constexpr bool simd4() {
    return S == STRATEGY_SIMD && N == 4 && std::is_same<T, float>::value;
}

template <typename T, int S>
constexpr std::size_t alignment() {
    return S == STRATEGY_SIMD ? 16 : alignof(T);
}

// Lanes (a[i0], a[i1], b[i2], b[i3]).
template <int i0, int i1, int i2, int i3>
inline __m128 shuffle(__m128 a, __m128 b) {
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(i3, i2, i1, i0));
}
template <int i0, int i1, int i2, int i3>
inline __m128 swizzle(__m128 a) {
    return shuffle<i0, i1, i2, i3>(a, a);
}
template <int i>
inline __m128 broadcast(__m128 a) {
    return shuffle<i, i, i, i>(a, a);
}

// The sum of the four lanes, in every lane.
inline __m128 sum4(__m128 a) {
    __m128 s = _mm_add_ps(a, swizzle<1, 0, 3, 2>(a));
    return _mm_add_ps(s, swizzle<2, 3, 0, 1>(s));
}

// Scalar quaternion normalisation shared by the rotations: a length that is
// zero or not finite gives the identity instead of NaNs.
template <typename T>
inline void normalizeOrIdentity(T* q) {
    T len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (len > T(0) && std::isfinite(len)) {
        for (int i = 0; i < 4; ++i) q[i] /= len;
    } else {
        q[0] = q[1] = q[2] = T(0);
        q[3] = T(1);
    }
}

// The element storage and accessors shared by vectors and quaternions.
template <int N, typename T, int S>
struct Components {
    alignas(alignment<T, S>()) T v[N] = {};

    T& operator[](int i) { return v[i]; }
    const T& operator[](int i) const { return v[i]; }
    T* data() { return v; }
    const T* data() const { return v; }
    T& x() { return v[0]; }
    T& y() { return v[1]; }
    T& z() { return v[2]; }
    T& w() { return v[3]; }
    const T& x() const { return v[0]; }
    const T& y() const { return v[1]; }
    const T& z() const { return v[2]; }
    const T& w() const { return v[3]; }

    // Copies N elements from raw storage, which must not be null.
    void set(const T* src) {
        check(src != nullptr);
        for (int i = 0; i < N; ++i) v[i] = src[i];
    }
};

} // namespace detail

template <int N, typename T, int S = STRATEGY_PLAIN>
class Matrix;

// Four approximate reciprocal square roots refined by one Newton-Raphson
// step: r = 0.5 r0 (3 - x r0^2). Relative error about 1e-7 for normal x.
inline __m128 RSqrtNR_ps(const __m128& x) {
    const __m128 r0 = _mm_rsqrt_ps(x);
    const __m128 xr2 = _mm_mul_ps(_mm_mul_ps(x, r0), r0);
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r0), _mm_sub_ps(_mm_set1_ps(3.0f), xr2));
}

// Four approximate reciprocals refined by one Newton step: r = 2 r0 - x r0^2.
inline __m128 RcpNR_ps(const __m128& x) {
    const __m128 r0 = _mm_rcp_ps(x);
    return _mm_sub_ps(_mm_add_ps(r0, r0), _mm_mul_ps(x, _mm_mul_ps(r0, r0)));
}

// ---------------------------------------------------------------------------
// Vector

template <int N, typename T, int S = STRATEGY_PLAIN>
class Vector : public detail::Components<N, T, S> {
    using Base = detail::Components<N, T, S>;
    static constexpr bool kSimd = detail::simd4<N, T, S>();

public:
    using value_type = T;
    static constexpr int size = N;
    using Base::set;
    using Base::v;

    Vector() = default;
    Vector(T x, T y) {
        static_assert(N == 2, "two components");
        v[0] = x, v[1] = y;
    }
    Vector(T x, T y, T z) {
        static_assert(N == 3, "three components");
        v[0] = x, v[1] = y, v[2] = z;
    }
    Vector(T x, T y, T z, T w) {
        static_assert(N == 4, "four components");
        set(x, y, z, w);
    }
    // The same vector in the other layout.
    template <int S2, typename = std::enable_if_t<S2 != S>>
    explicit Vector(const Vector<N, T, S2>& o) {
        for (int i = 0; i < N; ++i) v[i] = o.v[i];
    }

    void set(const Vector& o) { *this = o; }
    void set(T x, T y, T z, T w) {
        static_assert(N == 4, "four components");
        v[0] = x, v[1] = y, v[2] = z, v[3] = w;
    }
    void setZero() { *this = Vector(); }

    Vector& operator+=(const Vector& o) {
        if constexpr (kSimd) {
            store(_mm_add_ps(load(), o.load()));
        } else {
            for (int i = 0; i < N; ++i) v[i] += o.v[i];
        }
        return *this;
    }
    Vector& operator-=(const Vector& o) {
        if constexpr (kSimd) {
            store(_mm_sub_ps(load(), o.load()));
        } else {
            for (int i = 0; i < N; ++i) v[i] -= o.v[i];
        }
        return *this;
    }
    Vector& operator*=(T s) {
        if constexpr (kSimd) {
            store(_mm_mul_ps(load(), _mm_set1_ps(s)));
        } else {
            for (int i = 0; i < N; ++i) v[i] *= s;
        }
        return *this;
    }
    Vector operator+(const Vector& o) const { return Vector(*this) += o; }
    Vector operator-(const Vector& o) const { return Vector(*this) -= o; }
    Vector operator*(T s) const { return Vector(*this) *= s; }
    Vector operator-() const { return Vector(*this) *= T(-1); }
    friend Vector operator*(T s, const Vector& a) { return a * s; }

    // Sum of the products of all N components.
    T dot(const Vector& o) const {
        if constexpr (kSimd) {
            return _mm_cvtss_f32(detail::sum4(_mm_mul_ps(load(), o.load())));
        } else {
            T s = T(0);
            for (int i = 0; i < N; ++i) s += v[i] * o.v[i];
            return s;
        }
    }
    T lengthSquared() const { return dot(*this); }
    T length() const { return std::sqrt(lengthSquared()); }

    // Three-dimensional cross product of x, y, z (a fourth component is 0).
    Vector cross(const Vector& o) const {
        static_assert(N == 3 || N == 4, "cross product of 3 or 4 components");
        Vector r;
        r.v[0] = v[1] * o.v[2] - v[2] * o.v[1];
        r.v[1] = v[2] * o.v[0] - v[0] * o.v[2];
        r.v[2] = v[0] * o.v[1] - v[1] * o.v[0];
        return r;
    }

    // Scales the vector to unit length when its squared length q is at least
    // eps (and finite and positive); otherwise it becomes *fallback, or stays
    // as it is when fallback is null. Returns whether it was normalised.
    // The SIMD layout multiplies by a refined approximate 1/sqrt(q).
    bool normalize(const Vector* fallback, T eps) {
        if constexpr (kSimd) {
            const __m128 a = load();
            const __m128 q = detail::sum4(_mm_mul_ps(a, a));
            if (normalizable(_mm_cvtss_f32(q), eps)) {
                store(_mm_mul_ps(a, RSqrtNR_ps(q)));
                return true;
            }
        } else {
            const T q = lengthSquared();
            if (normalizable(q, eps)) {
                *this *= T(1) / std::sqrt(q);
                return true;
            }
        }
        if (fallback) *this = *fallback;
        return false;
    }
    bool normalize(const Vector& fallback, T eps) { return normalize(&fallback, eps); }

private:
    static bool normalizable(T q, T eps) {
        return q >= eps && q >= std::numeric_limits<T>::min() && q <= std::numeric_limits<T>::max();
    }
    __m128 load() const { return _mm_load_ps(v); }
    void store(__m128 a) { _mm_store_ps(v, a); }

    template <int, typename, int>
    friend class Matrix;
};

// ---------------------------------------------------------------------------
// Matrix: 4 x 4, column-major (row r, column c at index r + 4c).

template <int N, typename T, int S>
class Matrix {
    static_assert(N == 4, "only 4 x 4 matrices");
    static constexpr bool kSimd = detail::simd4<N, T, S>();

public:
    using value_type = T;
    using vector_type = Vector<4, T, S>;

    alignas(detail::alignment<T, S>()) T m[16] = {};

    Matrix() = default; // all zero
    template <int S2, typename = std::enable_if_t<S2 != S>>
    explicit Matrix(const Matrix<4, T, S2>& o) {
        for (int i = 0; i < 16; ++i) m[i] = o.m[i];
    }

    static Matrix identity() { return diagonal(1, 1, 1, 1); }
    static Matrix diagonal(T a, T b, T c, T d) {
        Matrix r;
        r.m[0] = a, r.m[5] = b, r.m[10] = c, r.m[15] = d;
        return r;
    }
    // u v^T
    static Matrix outer(const vector_type& u, const vector_type& v) {
        Matrix r;
        for (int c = 0; c < 4; ++c) r.setColumn(c, u * v[c]);
        return r;
    }
    // The cross-product matrix [a] of a's x, y, z: [a] y = a x y.
    static Matrix crossMatrix(const vector_type& a) {
        Matrix r;
        r(0, 1) = -a[2], r(0, 2) = a[1];
        r(1, 0) = a[2], r(1, 2) = -a[0];
        r(2, 0) = -a[1], r(2, 1) = a[0];
        return r;
    }

    T& operator[](int i) { return m[i]; }
    const T& operator[](int i) const { return m[i]; }
    T& operator()(int r, int c) { return m[r + 4 * c]; }
    const T& operator()(int r, int c) const { return m[r + 4 * c]; }
    T* data() { return m; }
    const T* data() const { return m; }

    vector_type column(int c) const {
        vector_type r;
        for (int i = 0; i < 4; ++i) r[i] = m[4 * c + i];
        return r;
    }
    void setColumn(int c, const vector_type& v) {
        for (int i = 0; i < 4; ++i) m[4 * c + i] = v[i];
    }

    void set(const Matrix& o) { *this = o; }
    void setZero() { *this = Matrix(); }
    void setIdentity() { *this = identity(); }
    // Translation column (elements 12, 13, 14).
    void setTranslation(T x, T y, T z) { m[12] = x, m[13] = y, m[14] = z; }

    Matrix& operator+=(const Matrix& o) {
        if constexpr (kSimd) {
            for (int c = 0; c < 4; ++c) storeCol(c, _mm_add_ps(col(c), o.col(c)));
        } else {
            for (int i = 0; i < 16; ++i) m[i] += o.m[i];
        }
        return *this;
    }
    Matrix& operator-=(const Matrix& o) {
        if constexpr (kSimd) {
            for (int c = 0; c < 4; ++c) storeCol(c, _mm_sub_ps(col(c), o.col(c)));
        } else {
            for (int i = 0; i < 16; ++i) m[i] -= o.m[i];
        }
        return *this;
    }
    Matrix& operator*=(T s) {
        if constexpr (kSimd) {
            const __m128 k = _mm_set1_ps(s);
            for (int c = 0; c < 4; ++c) storeCol(c, _mm_mul_ps(col(c), k));
        } else {
            for (int i = 0; i < 16; ++i) m[i] *= s;
        }
        return *this;
    }
    Matrix operator+(const Matrix& o) const { return Matrix(*this) += o; }
    Matrix operator-(const Matrix& o) const { return Matrix(*this) -= o; }
    Matrix operator*(T s) const { return Matrix(*this) *= s; }
    friend Matrix operator*(T s, const Matrix& a) { return a * s; }

    vector_type operator*(const vector_type& x) const {
        vector_type r;
        if constexpr (kSimd) {
            r.store(mulColumns(x.load()));
        } else {
            for (int i = 0; i < 4; ++i)
                r[i] = m[i] * x[0] + m[i + 4] * x[1] + m[i + 8] * x[2] + m[i + 12] * x[3];
        }
        return r;
    }
    Matrix operator*(const Matrix& o) const {
        Matrix r;
        if constexpr (kSimd) {
            for (int c = 0; c < 4; ++c) r.storeCol(c, mulColumns(o.col(c)));
        } else {
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < 4; ++i)
                    r.m[i + 4 * c] = m[i] * o.m[4 * c] + m[i + 4] * o.m[4 * c + 1] +
                                     m[i + 8] * o.m[4 * c + 2] + m[i + 12] * o.m[4 * c + 3];
        }
        return r;
    }

    Matrix transposed() const {
        Matrix r;
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 4; ++i) r.m[c + 4 * i] = m[i + 4 * c];
        return r;
    }

    // This becomes the inverse of a, computed by cofactors; it is written
    // whatever the determinant, so a singular a gives non-finite elements.
    // Returns whether |det a| exceeds eps. The SIMD layout scales by a
    // refined approximate reciprocal of the determinant.
    bool invert(const Matrix& a, T eps) {
        if constexpr (kSimd) {
            return invertSimd(a, eps);
        } else {
            return invertPlain(a, eps);
        }
    }

private:
    __m128 col(int c) const { return _mm_load_ps(m + 4 * c); }
    void storeCol(int c, __m128 a) { _mm_store_ps(m + 4 * c, a); }
    // Sum of the columns weighted by the four lanes of x.
    __m128 mulColumns(__m128 x) const {
        __m128 r = _mm_mul_ps(col(0), detail::broadcast<0>(x));
        r = _mm_add_ps(r, _mm_mul_ps(col(1), detail::broadcast<1>(x)));
        r = _mm_add_ps(r, _mm_mul_ps(col(2), detail::broadcast<2>(x)));
        return _mm_add_ps(r, _mm_mul_ps(col(3), detail::broadcast<3>(x)));
    }

    // Laplace expansion over the 2 x 2 minors of the first two and the last
    // two columns.
    bool invertPlain(const Matrix& a, T eps) {
        auto e = [&a](int r, int c) { return a.m[r + 4 * c]; };
        const T s0 = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
        const T s1 = e(0, 0) * e(2, 1) - e(2, 0) * e(0, 1);
        const T s2 = e(0, 0) * e(3, 1) - e(3, 0) * e(0, 1);
        const T s3 = e(1, 0) * e(2, 1) - e(2, 0) * e(1, 1);
        const T s4 = e(1, 0) * e(3, 1) - e(3, 0) * e(1, 1);
        const T s5 = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
        const T c5 = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
        const T c4 = e(1, 2) * e(3, 3) - e(3, 2) * e(1, 3);
        const T c3 = e(1, 2) * e(2, 3) - e(2, 2) * e(1, 3);
        const T c2 = e(0, 2) * e(3, 3) - e(3, 2) * e(0, 3);
        const T c1 = e(0, 2) * e(2, 3) - e(2, 2) * e(0, 3);
        const T c0 = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
        const T det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
        const T k = T(1) / det;
        Matrix r;
        r(0, 0) = (e(1, 1) * c5 - e(2, 1) * c4 + e(3, 1) * c3) * k;
        r(0, 1) = (-e(0, 1) * c5 + e(2, 1) * c2 - e(3, 1) * c1) * k;
        r(0, 2) = (e(0, 1) * c4 - e(1, 1) * c2 + e(3, 1) * c0) * k;
        r(0, 3) = (-e(0, 1) * c3 + e(1, 1) * c1 - e(2, 1) * c0) * k;
        r(1, 0) = (-e(1, 0) * c5 + e(2, 0) * c4 - e(3, 0) * c3) * k;
        r(1, 1) = (e(0, 0) * c5 - e(2, 0) * c2 + e(3, 0) * c1) * k;
        r(1, 2) = (-e(0, 0) * c4 + e(1, 0) * c2 - e(3, 0) * c0) * k;
        r(1, 3) = (e(0, 0) * c3 - e(1, 0) * c1 + e(2, 0) * c0) * k;
        r(2, 0) = (e(1, 3) * s5 - e(2, 3) * s4 + e(3, 3) * s3) * k;
        r(2, 1) = (-e(0, 3) * s5 + e(2, 3) * s2 - e(3, 3) * s1) * k;
        r(2, 2) = (e(0, 3) * s4 - e(1, 3) * s2 + e(3, 3) * s0) * k;
        r(2, 3) = (-e(0, 3) * s3 + e(1, 3) * s1 - e(2, 3) * s0) * k;
        r(3, 0) = (-e(1, 2) * s5 + e(2, 2) * s4 - e(3, 2) * s3) * k;
        r(3, 1) = (e(0, 2) * s5 - e(2, 2) * s2 + e(3, 2) * s1) * k;
        r(3, 2) = (-e(0, 2) * s4 + e(1, 2) * s2 - e(3, 2) * s0) * k;
        r(3, 3) = (e(0, 2) * s3 - e(1, 2) * s1 + e(2, 2) * s0) * k;
        *this = r;
        return std::fabs(det) > eps;
    }

    // The same cofactors in 2 x 2 blocks: with a = [A B; C D] (2 x 2 blocks,
    // each held in one register as its own column-major 2 x 2) and P# the
    // adjugate of a 2 x 2 P,
    //   |a| = |A||D| + |B||C| - tr((A#B)(D#C)),
    //   a^-1 = [X# Y#; Z# W#] / |a|, where
    //   X = |D|A - B(D#C), Y = |B|C - D(A#B)#, Z = |C|B - A(D#C)#,
    //   W = |A|D - C(A#B).
    // These are polynomial identities, so they hold whether or not any
    // block is invertible.
    bool invertSimd(const Matrix& a, T eps) {
        using namespace detail;
        const __m128 c0 = a.col(0), c1 = a.col(1), c2 = a.col(2), c3 = a.col(3);
        const __m128 A = _mm_movelh_ps(c0, c1); // rows 0-1 of columns 0-1
        const __m128 B = _mm_movelh_ps(c2, c3); // rows 0-1 of columns 2-3
        const __m128 C = _mm_movehl_ps(c1, c0); // rows 2-3 of columns 0-1
        const __m128 D = _mm_movehl_ps(c3, c2); // rows 2-3 of columns 2-3

        // (|A|, |C|, |B|, |D|) at once: p00 p11 - p10 p01 of each block.
        const __m128 dets = _mm_sub_ps(_mm_mul_ps(shuffle<0, 2, 0, 2>(c0, c2), shuffle<1, 3, 1, 3>(c1, c3)),
                                       _mm_mul_ps(shuffle<1, 3, 1, 3>(c0, c2), shuffle<0, 2, 0, 2>(c1, c3)));
        const __m128 detA = broadcast<0>(dets), detC = broadcast<1>(dets);
        const __m128 detB = broadcast<2>(dets), detD = broadcast<3>(dets);

        const __m128 DC = adjMul2(D, C);
        const __m128 AB = adjMul2(A, B);
        const __m128 X = _mm_sub_ps(_mm_mul_ps(detD, A), mul2(B, DC));
        const __m128 W = _mm_sub_ps(_mm_mul_ps(detA, D), mul2(C, AB));
        const __m128 Y = _mm_sub_ps(_mm_mul_ps(detB, C), mulAdj2(D, AB));
        const __m128 Z = _mm_sub_ps(_mm_mul_ps(detC, B), mulAdj2(A, DC));

        // tr(PQ) = sum of P(0,2,1,3) * Q lane by lane.
        const __m128 tr = sum4(_mm_mul_ps(swizzle<0, 2, 1, 3>(AB), DC));
        const __m128 det = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(detA, detD), _mm_mul_ps(detB, detC)), tr);
        const __m128 r = RcpNR_ps(det);

        // P# = (p11, -p10, -p01, p00): each output column takes two lanes of
        // the adjugate of an upper block and two of the lower one.
        const __m128 even = _mm_mul_ps(r, _mm_setr_ps(1.f, -1.f, 1.f, -1.f));
        const __m128 odd = _mm_mul_ps(r, _mm_setr_ps(-1.f, 1.f, -1.f, 1.f));
        storeCol(0, _mm_mul_ps(shuffle<3, 1, 3, 1>(X, Z), even));
        storeCol(1, _mm_mul_ps(shuffle<2, 0, 2, 0>(X, Z), odd));
        storeCol(2, _mm_mul_ps(shuffle<3, 1, 3, 1>(Y, W), even));
        storeCol(3, _mm_mul_ps(shuffle<2, 0, 2, 0>(Y, W), odd));
        return std::fabs(_mm_cvtss_f32(det)) > eps;
    }

    // 2 x 2 products on registers holding (p00, p10, p01, p11).
    static __m128 mul2(__m128 p, __m128 q) { // P Q
        using namespace detail;
        return _mm_add_ps(_mm_mul_ps(swizzle<0, 1, 0, 1>(p), swizzle<0, 0, 2, 2>(q)),
                          _mm_mul_ps(swizzle<2, 3, 2, 3>(p), swizzle<1, 1, 3, 3>(q)));
    }
    static __m128 adjMul2(__m128 p, __m128 q) { // P# Q
        using namespace detail;
        return _mm_sub_ps(_mm_mul_ps(swizzle<3, 0, 3, 0>(p), q),
                          _mm_mul_ps(swizzle<2, 1, 2, 1>(p), swizzle<1, 0, 3, 2>(q)));
    }
    static __m128 mulAdj2(__m128 p, __m128 q) { // P Q#
        using namespace detail;
        return _mm_sub_ps(_mm_mul_ps(p, swizzle<3, 3, 0, 0>(q)),
                          _mm_mul_ps(swizzle<2, 3, 0, 1>(p), swizzle<1, 1, 2, 2>(q)));
    }
};

// ---------------------------------------------------------------------------
// Quaternions, stored x, y, z, w (w the scalar part).

template <typename T, int S>
class Quaternion;

// out = a * b, the Hamilton product of two quaternions stored x, y, z, w.
// out may be a or b.
template <int S = STRATEGY_PLAIN, int N = 4, typename T>
inline void qmul(const T* a, const T* b, T* out) {
    static_assert(N == 4, "quaternions have four components");
    detail::check(a && b && out);
    const T x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const T y = a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2];
    const T z = a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0];
    const T w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

template <typename T, int S = STRATEGY_PLAIN>
class Quaternion : public detail::Components<4, T, S> {
    using Base = detail::Components<4, T, S>;

public:
    using value_type = T;
    using Base::set;
    using Base::v;

    Quaternion() { v[3] = 1; } // the identity
    Quaternion(T x, T y, T z, T w) { set(x, y, z, w); }
    template <int S2, typename = std::enable_if_t<S2 != S>>
    explicit Quaternion(const Quaternion<T, S2>& o) {
        set(o.v);
    }

    void set(const Quaternion& q) { *this = q; }
    void set(T x, T y, T z, T w) { v[0] = x, v[1] = y, v[2] = z, v[3] = w; }

    T dot(const Quaternion& q) const { return v[0] * q.v[0] + v[1] * q.v[1] + v[2] * q.v[2] + v[3] * q.v[3]; }
    T length() const { return std::sqrt(dot(*this)); }
    Quaternion conjugate() const { return Quaternion(-v[0], -v[1], -v[2], v[3]); }

    Quaternion& operator/=(T s) {
        for (T& c : v) c /= s;
        return *this;
    }
    Quaternion& operator*=(T s) {
        for (T& c : v) c *= s;
        return *this;
    }
    Quaternion& operator+=(const Quaternion& q) {
        for (int i = 0; i < 4; ++i) v[i] += q.v[i];
        return *this;
    }
    Quaternion& operator-=(const Quaternion& q) {
        for (int i = 0; i < 4; ++i) v[i] -= q.v[i];
        return *this;
    }
    Quaternion operator+(const Quaternion& q) const { return Quaternion(*this) += q; }
    Quaternion operator-(const Quaternion& q) const { return Quaternion(*this) -= q; }
    Quaternion operator*(T s) const { return Quaternion(*this) *= s; }
    Quaternion operator-() const { return Quaternion(-v[0], -v[1], -v[2], -v[3]); }
    friend Quaternion operator*(T s, const Quaternion& q) { return q * s; }
};

// A quaternion used as a rotation. Its own operations keep it at unit
// length; one whose length is zero or not finite becomes the identity.
template <typename T, int S = STRATEGY_PLAIN>
class Rotation : public Quaternion<T, S> {
    using Base = Quaternion<T, S>;

public:
    using Base::Base;
    using Base::set;
    using Base::operator*;
    using Base::v;

    Rotation() = default;
    explicit Rotation(const Base& q) : Base(q) {}

    // qZ(c) qX(b) qY(a): a about y, then b about x, then c about z
    // (radians), normalised.
    void set(T a, T b, T c) {
        const T qy[4] = {0, std::sin(a / 2), 0, std::cos(a / 2)};
        const T qx[4] = {std::sin(b / 2), 0, 0, std::cos(b / 2)};
        const T qz[4] = {0, 0, std::sin(c / 2), std::cos(c / 2)};
        T t[4];
        qmul<S>(qz, qx, t);
        qmul<S>(t, qy, v);
        normalize();
    }

    // Divides by the length, or becomes the identity when it is zero or not
    // finite; returns whether the rotation was usable.
    bool normalize() {
        const T len = Base::length();
        detail::normalizeOrIdentity(v);
        return len > T(0) && std::isfinite(len);
    }

    // The Hamilton product this * r, normalised.
    Rotation operator*(const Rotation& r) const {
        Rotation out;
        qmul<S>(v, r.v, out.v);
        out.normalize();
        return out;
    }

    // The rotation matrix of this rotation normalised (this is unchanged),
    // with a zero translation.
    template <int S2>
    void toMatrix(Matrix<4, T, S2>& m) const {
        T q[4] = {v[0], v[1], v[2], v[3]};
        detail::normalizeOrIdentity(q);
        const T x = q[0], y = q[1], z = q[2], w = q[3];
        m.setZero();
        m[0] = 1 - 2 * y * y - 2 * z * z;
        m[1] = 2 * x * y + 2 * z * w;
        m[2] = 2 * x * z - 2 * y * w;
        m[4] = 2 * x * y - 2 * z * w;
        m[5] = 1 - 2 * x * x - 2 * z * z;
        m[6] = 2 * y * z + 2 * x * w;
        m[8] = 2 * x * z + 2 * y * w;
        m[9] = 2 * y * z - 2 * x * w;
        m[10] = 1 - 2 * x * x - 2 * y * y;
        m[15] = 1;
    }
};

// A 4 x 4 matrix used as a projection; the identity by default.
template <typename T, int S = STRATEGY_PLAIN>
class Transform : public Matrix<4, T, S> {
public:
    Transform() : Matrix<4, T, S>(Matrix<4, T, S>::identity()) {}

    // The orthographic projection of the box [l, r] x [b, t] x [n, f] onto
    // normalised device coordinates -1 to 1 (z negated). A box with an
    // empty or non-finite extent has no projection: the transform is left
    // as it was and the result is false.
    bool setOrtho(T l, T r, T b, T t, T n, T f) {
        const T w = r - l, h = t - b, d = f - n;
        const T e[6] = {T(2) / w, T(2) / h, T(-2) / d, -(r + l) / w, -(t + b) / h, -(f + n) / d};
        for (T x : e)
            if (!std::isfinite(x)) return false;
        Matrix<4, T, S>& m = *this;
        m.setZero();
        m[0] = e[0], m[5] = e[1], m[10] = e[2];
        m[12] = e[3], m[13] = e[4], m[14] = e[5];
        m[15] = 1;
        return true;
    }
};

// ---------------------------------------------------------------------------
// Free functions on raw element storage.

// out = m v for an N x N column-major matrix: out[i] = sum_j m[i + N j] v[j].
// out may not share memory with m or v.
template <int S = STRATEGY_PLAIN, int N = 2, typename T>
inline void mvmul(const T* m, const T* v, T* out) {
    detail::check(m && v && out);
    detail::check(!detail::overlaps(out, N, m, N * N) && !detail::overlaps(out, N, v, N));
    for (int i = 0; i < N; ++i) {
        T s = T(0);
        for (int j = 0; j < N; ++j) s += m[i + N * j] * v[j];
        out[i] = s;
    }
}

// The same for count N-vectors stored one after another in v and out.
template <int S = STRATEGY_PLAIN, int N = 2, typename T>
inline void mvmul(const T* m, const T* v, T* out, int count) {
    detail::check(m && v && out && count >= 1);
    const std::size_t len = std::size_t(count) * N;
    detail::check(!detail::overlaps(out, len, m, N * N) && !detail::overlaps(out, len, v, len));
    for (int k = 0; k < count; ++k) {
        const T* vk = v + std::size_t(k) * N;
        T* ok = out + std::size_t(k) * N;
        for (int i = 0; i < N; ++i) {
            T s = T(0);
            for (int j = 0; j < N; ++j) s += m[i + N * j] * vk[j];
            ok[i] = s;
        }
    }
}

// out = a + b, N components; out may be a or b.
template <int S = STRATEGY_PLAIN, int N = 2, typename T>
inline void vadd(const T* a, const T* b, T* out) {
    detail::check(a && b && out);
    for (int i = 0; i < N; ++i) out[i] = a[i] + b[i];
}

// Normalised linear interpolation from q1 toward q2, or toward -q2 when the
// two lie in opposite hemispheres, so the path takes the short arc.
template <typename T, int S>
inline Rotation<T, S> nlerp(const Rotation<T, S>& q1, const Rotation<T, S>& q2,
                            typename Rotation<T, S>::value_type t) {
    Rotation<T, S> r;
    if (q1.dot(q2) < T(0)) {
        for (int i = 0; i < 4; ++i) r[i] = q1[i] - t * (q1[i] + q2[i]);
    } else {
        for (int i = 0; i < 4; ++i) r[i] = q1[i] + t * (q2[i] - q1[i]);
    }
    r.normalize();
    return r;
}

// Spherical linear interpolation along the short arc; nearly equal
// rotations (cosine above 0.995) fall back to nlerp. A result that is not
// finite (non-finite input) gives the identity.
template <typename T, int S>
inline Rotation<T, S> slerp(const Rotation<T, S>& q1, const Rotation<T, S>& q2,
                            typename Rotation<T, S>::value_type t) {
    const T d = q1.dot(q2);
    const T s = d > T(0) ? T(1) : T(-1);
    const T c = s * d;
    if (c > T(0.995)) return nlerp(q1, q2, t);
    const T theta = std::acos(c);
    const T k = std::sqrt(1 - c * c);
    const T a = std::sin((1 - t) * theta) / k;
    const T b = s * std::sin(t * theta) / k;
    Rotation<T, S> r;
    bool finite = true;
    for (int i = 0; i < 4; ++i) {
        r[i] = a * q1[i] + b * q2[i];
        finite = finite && std::isfinite(r[i]);
    }
    if (!finite) r = Rotation<T, S>();
    return r;
}

} // namespace gml
