// Pen-sample arithmetic: interpolation, resampling, records, timed lookup,
// animation runs, stamp size and the brush pose.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app_fakes.h"

using apptest::at;
using apptest::line;

namespace {

// Time between spaced samples: one brush step split evenly over its samples.
const float kDt = kBrushDt / kSamplesPerStep;

// Rotations are in degrees and wrap at 360: 350 to 10 at u 0.5 passes 360, read as 0, and at u
// 0.25 gives 355; 0 to 180, half a turn apart, goes the direct way to 90.
TEST(Lerp, RotationTakesTheShortWayRound)
{
    struct Case {
        float a, b, u, expected;
    } cases[] = {
        {350, 10, 0.5f, 0}, {10, 350, 0.5f, 0}, {350, 10, 0.25f, 355},
        {10, 350, 0.25f, 5}, {100, 200, 0.5f, 150}, {0, 180, 0.5f, 90},
    };
    for (const Case& c : cases) {
        sample_t a = at(0, 0), b = at(0, 0);
        a.rotation = c.a;
        b.rotation = c.b;
        EXPECT_NEAR(lerp(a, b, c.u).rotation, c.expected, 1e-4) << c.a << " -> " << c.b << " at " << c.u;
    }
}

TEST(Lerp, InterpolatesValuesAndJoinsPoses)
{
    // Fields in order: x, y, pressure, tiltX, tiltY, rotation, t, hasPose.
    sample_t a = {0, 10, 0.2f, -1, 1, 0, 0, false};
    sample_t b = {10, 20, 0.6f, 1, -1, 0, 1, true};
    const sample_t s = lerp(a, b, 0.25f);
    EXPECT_FLOAT_EQ(s.x, 2.5f);
    EXPECT_FLOAT_EQ(s.y, 12.5f);
    EXPECT_FLOAT_EQ(s.pressure, 0.3f);
    EXPECT_FLOAT_EQ(s.tiltX, -0.5f);
    EXPECT_FLOAT_EQ(s.tiltY, 0.5f);
    EXPECT_FLOAT_EQ(s.t, 0.25f);
    EXPECT_TRUE(s.hasPose);
    // The result has a pose if either end has one.
    EXPECT_FALSE(lerp(a, a, 0.5f).hasPose);
}

// At spacing 1 a 10.95 line gives samples 0 to 10 plus the end, as the leftover 0.95 is beyond
// nine tenths; at 10.85 the leftover 0.85 drops the end, and a 0.5 line keeps only its start.
TEST(DoSpacing, StraightLinesKeepTheEndOnlyBeyondNineTenths)
{
    struct Case {
        float length;
        std::size_t count;
        float lastX;
    } cases[] = {{10, 11, 10}, {10.95f, 12, 10.95f}, {10.85f, 11, 10}, {0.5f, 1, 0}, {0.95f, 2, 0.95f}};
    for (const Case& c : cases) {
        Stroke out;
        DoSpacing({at(0, 0), at(c.length, 0)}, out, 1, kDt);
        ASSERT_EQ(out.size(), c.count) << "length " << c.length;
        EXPECT_FLOAT_EQ(out.back().x, c.lastX) << "length " << c.length;
    }
}

TEST(DoSpacing, FollowsAPolylineAndRetimes)
{
    Stroke out;
    // Spacing 3 over the corner path of length 8 gives points 0, 3 and 6 along it, the last being
    // (4,2); the leftover 2 is two thirds of a spacing, so the end is dropped, and the closing
    // zero-length segment adds nothing.
    DoSpacing({at(0, 0, 5), at(4, 0, 6), at(4, 4, 7), at(4, 4, 8)}, out, 3, kDt);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[1].x, 3);
    EXPECT_FLOAT_EQ(out[1].y, 0);
    EXPECT_FLOAT_EQ(out[2].x, 4);
    EXPECT_FLOAT_EQ(out[2].y, 2);

    Stroke longer;
    DoSpacing({at(0, 0, 3), at(10, 0, 9)}, longer, 1, kDt);
    // Output times step evenly from 0, ignoring the input times 3 and 9.
    const float times[] = {0, 0.00556666637f, 0.0111333327f, 0.0166999996f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(longer[std::size_t(i)].t, times[i]);
}

TEST(DoSpacing, OneSampleOrCoincidingSamplesGiveOneSampleAtTimeZero)
{
    // A single sample and a run of samples at one point both give one sample with its time reset
    // to 0; no input gives no output.
    for (const Stroke& in : {Stroke{at(3, 4, 0.5f)}, Stroke{at(3, 4, 0.5f), at(3, 4, 0.6f), at(3, 4, 0.7f)}}) {
        Stroke out;
        DoSpacing(in, out, 1, kDt);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].x, 3);
        EXPECT_EQ(out[0].t, 0);
    }
    Stroke out;
    DoSpacing({}, out, 1, kDt);
    EXPECT_TRUE(out.empty());
}

TEST(DoSpacing, SkipsNonFiniteSegmentsAndEndsOnHugeOnes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Stroke out;
    DoSpacing({at(0, 0), at(nan, 0), at(2, 0), at(4, 0)}, out, 1, kDt);
    // The segments touching the NaN sample are skipped; (2,0)-(4,0) is walked.
    const float expected[] = {0, 3, 4};
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].x, expected[i]) << i;
        EXPECT_EQ(out[i].y, 0) << i;
    }

    // However long the segment, even infinite, the sample count stays within kMaxSpacedSamples +
    // 1.
    for (float far : {inf, 1e30f, 3e7f}) {
        Stroke big;
        DoSpacing({at(0, 0), at(far, 0), at(far, 5)}, big, 1, kDt);
        EXPECT_LE(big.size(), kMaxSpacedSamples + 1) << far;
    }
}

TEST(Records, FlipYAndRoundTrip)
{
    Stroke s = {{512, 1024, 0.5f, 0.1f, -0.2f, 90, 0.25f, true}, {0, 0, 1, 0, 0, 0, 0, true}};
    std::vector<float> r;
    toRecords(s, r);
    // Seven floats per sample: with these numbers x 512 becomes 0.5 and y 1024 becomes 0, while y
    // 0 becomes 1; pressure, tilts, rotation and time pass unchanged.
    ASSERT_EQ(r.size(), 14u);
    const float first[7] = {0.5f, 0, 0.5f, 0.1f, -0.2f, 90, 0.25f};
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(r[std::size_t(i)], first[i]);
    EXPECT_FLOAT_EQ(r[8], 1);  // the bottom row is y = 1 for the engine

    Stroke back;
    // Reading back with false gives samples without a pose and y back at 1024.
    fromRecords(r.data(), 2, false, back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_FLOAT_EQ(back[0].y, 1024);
    EXPECT_FLOAT_EQ(back[0].rotation, 90);
    EXPECT_FALSE(back[0].hasPose);
}

// Time 0.25 lies halfway between 0.2 and 0.3, so x is halfway between 10 and 20; the last sample's
// own time 0.3 already counts as beyond.
TEST(GetStrokeSampleAt, FirstBeforeInterpolatedInsideNoneBeyond)
{
    const Stroke s = {at(0, 0, 0.1f), at(10, 0, 0.2f), at(20, 0, 0.3f)};
    sample_t out;
    ASSERT_TRUE(GetStrokeSampleAt(s, 0.0f, out));
    EXPECT_FLOAT_EQ(out.x, 0);
    ASSERT_TRUE(GetStrokeSampleAt(s, 0.25f, out));
    EXPECT_NEAR(out.x, 15, 1e-4);
    EXPECT_FALSE(GetStrokeSampleAt(s, 0.3f, out));
    EXPECT_FALSE(GetStrokeSampleAt({}, 0.0f, out));
}

TEST(RunEnd, PaintsVelocityPixelsOfPath)
{
    Stroke out;
    DoSpacing(line(0, 30, 0, 2), out, 1, kDt);
    // A limit of 10 ends the run at index 10 and a limit beyond the path at its size; one step
    // longer than the limit still gives 1, so the run does not stall there.
    EXPECT_EQ(runEnd(out, 10), 10u);
    EXPECT_EQ(runEnd(out, 100), out.size());
    EXPECT_EQ(runEnd({at(0, 0), at(50, 0)}, 10), 1u);  // one long step still moves on
    EXPECT_EQ(runEnd({}, 10), 0u);
    // The first segment is 52.9999962 long in single precision (std::hypot
    // gives 53), so 53 pixels are reached only in the second.
    EXPECT_EQ(runEnd({at(0, 0), at(4.6f, 52.8f), at(4.6f, 60)}, 53), 2u);
}

TEST(TurnedSquare, CornersCounterClockwise)
{
    float c[4][2];
    // Size 4 about (10, 20), unturned, puts corner 0 at offset (-2, -2) and corner 2 at (+2, +2).
    turnedSquare(10, 20, 4, 0, c);
    EXPECT_FLOAT_EQ(c[0][0], 8);
    EXPECT_FLOAT_EQ(c[0][1], 18);
    EXPECT_FLOAT_EQ(c[2][0], 12);
    EXPECT_FLOAT_EQ(c[2][1], 22);
    turnedSquare(10, 20, 4, 90, c);  // (-2, -2) turns to (2, -2)
    EXPECT_NEAR(c[0][0], 12, 1e-5);
    EXPECT_NEAR(c[0][1], 18, 1e-5);
}

TEST(StampSize, TwoPointTwoBristleLengthsRoundedUp)
{
    EXPECT_EQ(stampSizeFor(1.5f), 10);  // 1.5 / 0.35277778 * 2.2 = 9.35
    // 10 / 0.35277778 * 2.2 is about 62.4, rounded up to 63; zero and NaN give 0, and a huge size
    // is capped at 4096.
    EXPECT_EQ(stampSizeFor(10.0f), 63);
    EXPECT_EQ(stampSizeFor(0.0f), 0);
    EXPECT_EQ(stampSizeFor(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(stampSizeFor(1e30f), 4096);
}

TEST(BrushPose, FromTiltAndRotation)
{
    struct Case {
        float tiltX, tiltY, rotation;
        float q[4];
    } cases[] = {
        {0, 0, 0, {0, 0, 0, -1}},
        {1, 0, 0, {0, -0.529919f, 0, -0.848048f}},
        {0, 1, 0, {-0.529919f, 0, 0, -0.848048f}},
        {0, 0, 90, {0, 0, 0.707107f, -0.707107f}},
    };
    for (const Case& c : cases) {
        sample_t s = {100, 200, 0.25f, c.tiltX, c.tiltY, c.rotation, 0, true};
        gml::Vector<3, float> p;
        gml::Rotation<float> q;
        computeTuftixPoseFromSample(s, p, q);
        // No tilt or rotation gives (0, 0, 0, -1); 90 degrees of rotation gives z 0.707107 and w
        // -0.707107, and a full tilt on one axis shows up in the other axis's component.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(q[i], c.q[i], 1e-5) << "tilt " << c.tiltX << "," << c.tiltY << " rot " << c.rotation;
        // Position scales x and y by the same factor, 100 to 35.277778, and sets z to 1 minus the
        // pressure 0.25.
        EXPECT_FLOAT_EQ(p[0], 35.277778f);
        EXPECT_FLOAT_EQ(p[1], 70.555556f);
        EXPECT_FLOAT_EQ(p[2], 0.75f);
    }
}

}  // namespace
