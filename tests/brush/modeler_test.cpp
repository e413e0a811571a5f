/*
 * Tests the brush modeler and its parts: the Tuftix_RNG generator, Map2D sampling and border
 * clamping, Curve2D construction, and the Modeler's defaults, bristle layout, parameter checks,
 * copying and binary records, plus blend. Layouts are compared in unit form. Tests that edit
 * brushData() directly call setDirty(), so the next read lays the bristles out again, while
 * setters of size, length and thickness only rescale the existing layout. Complaints go to stderr;
 * the tests capture it to check that a message appears exactly when the input is bad.
 */
#include "../captured_output.h"
#include "BinaryIO.h"
#include "Modeler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace tuftix_0000000110000;

namespace {

using Polylines = std::vector<std::vector<IBrush::vertex_t>>;

// The unit layout (size and length 1) of a modeler.
Polylines unitLayout(Modeler& m)
{
    // Size and length are saved and restored around the read. Since these setters only rescale,
    // the call leaves the modeler as it was and two calls on an unchanged modeler match exactly.
    const float size = m.getBrushSize(), length = m.getBristleLength();
    m.setBrushSize(1);
    m.setBristleLength(1);
    Polylines lines;
    m.getBristleAbsolutePositions(lines);
    m.setBrushSize(size);
    m.setBristleLength(length);
    return lines;
}

bool sameLayout(const Polylines& a, const Polylines& b)
{
    // Layouts must match exactly: the same number of bristles, the same number of vertices in
    // each, and bit-equal x, y, z and w.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (size_t j = 0; j < a[i].size(); ++j)
            if (a[i][j].x != b[i][j].x || a[i][j].y != b[i][j].y || a[i][j].z != b[i][j].z || a[i][j].w != b[i][j].w)
                return false;
    }
    return true;
}

float distance(const IBrush::vertex_t& a, const IBrush::vertex_t& b)
{
    // Only x, y and z count; w is ignored.
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// All four curves as one straight segment at the angle `angle`, `length` long.
void setCurves(Modeler& m, float angle, float length)
{
    for (Curve2D& c : m.brushData().curves)
        c.create({{0, 0}, {length * std::cos(angle), length * std::sin(angle)}});
    // The curves were edited through brushData(), so the modeler has to be told to lay its
    // bristles out again.
    m.setDirty();
}

} // namespace

TEST(TuftixRNG, FollowsTheMinimalStandardSequence)
{
    // This is the minimal standard generator, which multiplies by 16807 modulo 2^31 - 1. State 0
    // is read as 666, and 16807 × 666 = 11193462.
    Tuftix_RNG::setState(0); // read as 666
    EXPECT_EQ(Tuftix_RNG::private_rand(), 11193462);
    EXPECT_EQ(Tuftix_RNG::private_rand(), 1297438545);
    EXPECT_EQ(Tuftix_RNG::private_rand(), 500674177);
    EXPECT_EQ(Tuftix_RNG::private_rand(), 989963893);

    // 2147483647 is the modulus itself, so the first product is 0. The next step starts from 0,
    // read again as 666, and repeats the sequence above.
    Tuftix_RNG::setState(2147483647);
    EXPECT_EQ(Tuftix_RNG::private_rand(), 0);
    EXPECT_EQ(Tuftix_RNG::private_rand(), 11193462);

    Tuftix_RNG::setState(0);
    // uniform divides the first value by the modulus: 11193462 / 2147483647 ≈ 0.0052124.
    EXPECT_NEAR(Tuftix_RNG::uniform(), 0.0052124f, 1e-7);
}

TEST(Map2D, SamplesChannelZeroBilinearlyFromTheBorderOn)
{
    // 5 x 5 x 2: channel 0 of pixel (r, c) is 10 r + c, channel 1 is 255.
    Map2D map(5, 5, 2);
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t c = 0; c < 5; ++c) {
            map.at(r, c, 0) = static_cast<unsigned char>(10 * r + c);
            map.at(r, c, 1) = 255;
        }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float u, v, expected;
    } cases[] = {
        {0, 0, 0},         // the border corner
        {0.1f, 0, 0.2f},   // fx = 0.2 lies before the first interior column
        {0.25f, 0, 1.5f},  // fx = 0.5: columns 1 and 2, weights from fx itself
        {0.75f, 0.75f, 27.5f},
        {1, 1, 22},        // the far edge reads the second-to-last interior pixel
        {nan, -3, 0},      // out of range is clamped into the map
        {7, 0.5f, 12},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(map.sample(c.u, c.v) * 255, c.expected) << "u " << c.u << " v " << c.v;

    // A width of 2 leaves no interior column, and zero channels leave nothing to read; both must
    // sample as 0.
    EXPECT_EQ(Map2D(2, 5, 1, 255).sample(0.5f, 0.5f), 0.0f);
    EXPECT_EQ(Map2D(5, 5, 0).sample(0.5f, 0.5f), 0.0f);
}

TEST(Map2D, ClampBoundaryCopiesTheNearestInteriorPixel)
{
    // The map is 4 wide and 5 high, and only interior rows 1 to 3 and columns 1 to 2 are set. Each
    // border pixel, corners included, must take the value of its nearest interior pixel.
    Map2D map(4, 5, 1);
    for (uint32_t r = 1; r < 4; ++r)
        for (uint32_t c = 1; c < 3; ++c)
            map.at(r, c) = static_cast<unsigned char>(10 * r + c);
    map.clampBoundary();
    const unsigned char expected[5][4] = {
        {11, 11, 12, 12}, {11, 11, 12, 12}, {21, 21, 22, 22}, {31, 31, 32, 32}, {31, 31, 32, 32}};
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(map.at(r, c), expected[r][c]) << r << "," << c;
}

TEST(Curve2D, CreateAlwaysGivesAtLeastOneSegment)
{
    Curve2D c;
    // An empty point list still gives one unit segment, from the origin along x.
    c.create({});
    ASSERT_EQ(c.segments.size(), 1u);
    EXPECT_EQ(c.segments[0].start.x, 0);
    EXPECT_EQ(c.segments[0].direction.x, 1);
    EXPECT_EQ(c.totalLength, 1);

    c.create({{3, 4}});
    ASSERT_EQ(c.segments.size(), 1u);
    EXPECT_EQ(c.segments[0].start.x, 3);
    EXPECT_EQ(c.segments[0].start.y, 4);
    EXPECT_EQ(c.segments[0].length, 1);
    EXPECT_EQ(c.segments[0].tip().x, 4);

    // The segments are 5 long from (0, 0) to (3, 4), then 0.0005, then 1.9995, which add to a
    // total of 7.
    c.create({{0, 0}, {3, 4}, {3, 4.0005f}, {3, 6}});
    ASSERT_EQ(c.segments.size(), 3u);
    EXPECT_FLOAT_EQ(c.segments[0].direction.x, 0.6f);
    EXPECT_FLOAT_EQ(c.segments[0].direction.y, 0.8f);
    // The degenerate middle segment points along x and keeps its tiny length.
    EXPECT_EQ(c.segments[1].direction.x, 1);
    EXPECT_NEAR(c.segments[1].length, 0.0005f, 1e-6);
    EXPECT_NEAR(c.totalLength, 7, 1e-5);
}

TEST(Modeler, DefaultShapeAndParameters)
{
    Modeler m;
    EXPECT_EQ(m.getMaxBristleCount(), 100u);
    EXPECT_EQ(m.getNumSegments(), 5u);
    EXPECT_EQ(m.getBrushName(), "Untitled");
    EXPECT_EQ(m.getBrushIndex(), -1);
    EXPECT_EQ(m.getBrushSize(), 10);
    EXPECT_EQ(m.getBristleLength(), 1);
    EXPECT_EQ(m.getBristleDensity(), 1);
    EXPECT_FLOAT_EQ(m.getBristleThickness(), 0.9f);
    EXPECT_EQ(m.getBristleStiffness(), 1);
    EXPECT_EQ(m.getBristleClumping(), 0);
    EXPECT_EQ(m.getBristlePoseStrength(), 0);

    const Map2D& mask = m.brushData().mask;
    ASSERT_EQ(mask.width, 66u);
    ASSERT_EQ(mask.height, 66u);
    int set = 0;
    for (uint32_t r = 1; r <= 64; ++r)
        for (uint32_t c = 1; c <= 64; ++c)
            set += mask.at(r, c) == 255;
    // 3000 of the 64 × 64 interior pixels are 255. The 66 × 66 map holds a border of one pixel
    // around them.
    EXPECT_EQ(set, 3000);
    EXPECT_EQ(mask.at(0, 33), mask.at(1, 33)); // the border repeats the interior
    EXPECT_EQ(mask.at(33, 65), mask.at(33, 64));

    unsigned int w, h, ch;
    std::vector<unsigned char> icon;
    m.getBrushIcon(w, h, ch, icon);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 128u);
    EXPECT_EQ(ch, 3u);
    ASSERT_EQ(icon.size(), 128u * 128u * 3u);
    // The default icon is 128 × 128 with 3 channels, and every byte is 127.
    EXPECT_EQ(std::count(icon.begin(), icon.end(), 127), long(icon.size()));

    EXPECT_TRUE(m.brushData().radial);
    for (const Curve2D& c : m.brushData().curves) {
        ASSERT_EQ(c.segments.size(), 1u);
        EXPECT_EQ(c.segments[0].length, 2);
        EXPECT_EQ(c.totalLength, 2);
    }
}

TEST(Modeler, DefaultLayoutIsAHundredInwardLeaningBristlesInTheDisc)
{
    Modeler m;
    EXPECT_EQ(m.getBristleAbsoluteCount(), 100u);
    // A bristle is 2 units long, which becomes 20 at length 1 and size 10. Each has six vertices,
    // one more than the five segments.
    EXPECT_FLOAT_EQ(m.getBristleAbsoluteLength(), 20); // 2 units x length 1 x size 10
    // Spacing 2 sqrt(area / n / pi) with the disc's area of about pi 0.49^2.
    EXPECT_NEAR(m.getBristleAbsoluteThickness(), 2 * std::sqrt(0.49f * 0.49f / 100) * 0.9f * 10, 0.02);

    const Polylines lines = unitLayout(m);
    const float spacing = m.getBristleAbsoluteThickness() / (0.9f * 10);
    int farApart = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        ASSERT_EQ(line.size(), 6u);
        const IBrush::vertex_t root = line.front(), tip = line.back();
        EXPECT_EQ(root.z, 0);
        // Roots are centred on 0 while sample takes coordinates in 0 to 1, so the root is shifted
        // by 0.5 before the mask is read.
        EXPECT_GE(m.brushData().mask.sample(root.x + 0.5f, root.y + 0.5f), 0.5f);
        EXPECT_NEAR(distance(root, tip), 2, 1e-5);
        EXPECT_LT(tip.z, -1.9f);
        // A root very near the centre has no inward direction to test, so it is skipped. Every
        // other tip must lie nearer the axis than its root.
        if (std::hypot(root.x, root.y) > 0.05f) {
            EXPECT_LT(std::hypot(tip.x, tip.y), std::hypot(root.x, root.y));
        }
        for (const auto& v : line)
            EXPECT_EQ(v.w, 1);
        bool apart = true;
        for (size_t j = 0; j < i; ++j)
            apart = apart && distance(root, lines[j].front()) >= spacing * 0.75f;
        farApart += apart;
    }
    // Only a bristle that ran out of tries may sit closer to the others.
    EXPECT_GE(farApart, 95);

    std::vector<IBrush::vertex_t> one;
    m.getBristleAbsolutePositions(0, one);
    ASSERT_EQ(one.size(), 6u);
    // The one-bristle call gives absolute positions: the unit layout times size 10, with length 1.
    // Index 100, one past the last bristle, gives an empty vector.
    EXPECT_FLOAT_EQ(one[5].x, lines[0][5].x * 10);
    EXPECT_FLOAT_EQ(one[5].z, lines[0][5].z * 10);
    m.getBristleAbsolutePositions(100, one);
    EXPECT_TRUE(one.empty());
}

TEST(Modeler, BristleCountFollowsDensityAndRefusesNonsense)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float density;
        unsigned expected;
    } cases[] = {
        {0, 1}, {0.004f, 1}, {0.1f, 10}, {0.5f, 50}, {-2, 100}, {nan, 100}, {INFINITY, 100},
    };
    // The count is density times the maximum of 100, and never below one: 0.004 gives 0.4, which
    // becomes 1. Negative, NaN and infinite densities are refused with a message and leave the
    // count at 100.
    for (const auto& c : cases) {
        Modeler m;
        testing::internal::CaptureStderr();
        m.setBristleDensity(c.density);
        const bool complained = !testing::internal::GetCapturedStderr().empty();
        EXPECT_EQ(m.getBristleAbsoluteCount(), c.expected) << c.density;
        EXPECT_EQ(complained, !(c.density >= 0 && std::isfinite(c.density))) << c.density;
    }

    Modeler m;
    testing::internal::CaptureStderr();
    // 4000000000 is clamped to kMaxBristles, 0 segments become 1, and a NaN size is ignored so
    // that the size stays 10; at least one of these must complain.
    m.setMaxBristleCount(4000000000u);
    m.setNumSegments(0);
    m.setBrushSize(nan);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m.getMaxBristleCount(), Modeler::kMaxBristles);
    EXPECT_EQ(m.getNumSegments(), 1u);
    EXPECT_EQ(m.getBrushSize(), 10);

    testing::internal::CaptureStderr();
    m.setNumSegments(1000);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m.getNumSegments(), Modeler::kMaxSegments);
}

TEST(Modeler, AbsurdDensityIsCapped)
{
    Modeler m;
    // 1e30 times the maximum would overflow any count, so the count must stop at kMaxBristles with
    // a message.
    EXPECT_NE(stderrOf([&] {
                  m.setBristleDensity(1e30f);
                  EXPECT_EQ(m.getBristleAbsoluteCount(), Modeler::kMaxBristles);
              }),
              "");
}

TEST(Modeler, SeedZeroIsReproducibleAndLargeSeedsContinueTheSequence)
{
    Modeler m;
    const Polylines first = unitLayout(m);
    // With seed 0 the layout restarts the generator from its seed, so advancing the shared
    // generator by 17 steps beforehand must not change the rebuilt layout.
    for (int i = 0; i < 17; ++i)
        Tuftix_RNG::private_rand();
    m.setDirty();
    EXPECT_TRUE(sameLayout(unitLayout(m), first));

    Modeler other;
    other.setRandomNumberGeneratorSeed(12345);
    EXPECT_FALSE(sameLayout(unitLayout(other), first));

    // With seed 2^31 a rebuild continues from wherever the generator stands, so two rebuilds in a
    // row must differ.
    m.setRandomNumberGeneratorSeed(2147483648u);
    const Polylines a = unitLayout(m);
    m.setDirty();
    EXPECT_FALSE(sameLayout(unitLayout(m), a));
}

TEST(Modeler, SegmentsFollowTheRelativeLength)
{
    const struct {
        unsigned segments;
        unsigned char length;
        size_t expectedSegments;
    } cases[] = {
        {5, 255, 5}, {5, 128, 3}, {5, 51, 1}, {4, 32, 1}, {1, 128, 1}, {12, 255, 12},
    };
    // The segment count scales with length / 255 and never falls below one: 5 × 128/255 ≈ 2.5
    // gives 3, 5 × 51/255 gives 1, and 4 × 32/255 ≈ 0.5 gives 1. A density of 0.2 gives 20
    // bristles, each 2 × length/255 long.
    for (const auto& c : cases) {
        Modeler m;
        m.brushData().lengthMap = Map2D(3, 3, 1, c.length);
        m.setNumSegments(c.segments);
        m.setBristleDensity(0.2f);
        const Polylines lines = unitLayout(m);
        ASSERT_EQ(lines.size(), 20u);
        for (const auto& line : lines) {
            ASSERT_EQ(line.size(), c.expectedSegments + 1) << c.segments << " " << int(c.length);
            EXPECT_NEAR(distance(line.front(), line.back()), 2 * c.length / 255.0f, 1e-5);
        }
    }
}

TEST(Modeler, FootprintWithoutPassingPointsStillEnds)
{
    // An empty mask, and a length map too short for even one segment: the
    // draws are bounded and every bristle takes the full-length fallback.
    Modeler emptyMask;
    emptyMask.brushData().mask = Map2D(66, 66, 1, 0);
    Modeler tooShort;
    tooShort.brushData().lengthMap = Map2D(3, 3, 1, 25);
    for (Modeler* m : {&emptyMask, &tooShort}) {
        // A density of 0.05 gives 5 bristles. Each keeps the default five segments, so it has six
        // vertices, and the reported thickness is 0.
        m->setBristleDensity(0.05f);
        m->setDirty();
        testing::internal::CaptureStderr();
        const Polylines lines = unitLayout(*m);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("no footprint"), std::string::npos);
        ASSERT_EQ(lines.size(), 5u);
        for (const auto& line : lines)
            EXPECT_EQ(line.size(), 6u);
        EXPECT_EQ(m->getBristleAbsoluteThickness(), 0);
    }
}

TEST(Modeler, AlmostEmptyFootprintIsLaidOutWithinTheDrawBudget)
{
    // A 512 x 512 length map too short everywhere but on 2 x 2 pixels at its
    // centre: the roots fit there only a few at a time, and every other try
    // used to draw about 65000 candidates per passing one, 10000 tries per
    // bristle (minutes at the program's 10 bristles). Now the layout stops
    // after its draw budget of 2^22 candidates, two generator steps each.
    Modeler m;
    Map2D& lengthMap = m.brushData().lengthMap;
    lengthMap = Map2D(514, 514, 1, 0);
    for (uint32_t r = 256; r <= 257; ++r)
        for (uint32_t c = 256; c <= 257; ++c)
            lengthMap.at(r, c) = 255;
    // A density of 0.1 gives 10 bristles, the count the expected message names.
    m.setBristleDensity(0.1f);
    m.setDirty();
    testing::internal::CaptureStderr();
    const Polylines lines = unitLayout(m);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("too little footprint for 10 bristles"), std::string::npos) << printed;
    ASSERT_EQ(lines.size(), 10u);
    for (const auto& line : lines)
        for (const IBrush::vertex_t& v : line)
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    // The first root passes: it lies on the short pixels' patch.
    EXPECT_LT(std::fabs(lines[0][0].x), 0.01f);
    EXPECT_LT(std::fabs(lines[0][0].y), 0.01f);

    // Count the generator's steps from the seed to where the layout left it.
    const int32_t end = Tuftix_RNG::state();
    Tuftix_RNG::setState(0);
    // This is the draw budget at two generator steps per candidate, plus two steps for each of the
    // 10 bristles. The loop also stops past the limit, so a state that is never reached still ends
    // it.
    const uint64_t limit = 2 * (uint64_t(1) << 22) + 2 * 10;
    uint64_t steps = 0;
    while (Tuftix_RNG::state() != end && steps <= limit) {
        Tuftix_RNG::private_rand();
        ++steps;
    }
    EXPECT_LE(steps, limit);
}

TEST(Modeler, SizeLengthAndThicknessRescaleWithoutNewLayout)
{
    Modeler m;
    // With this seed a layout rebuild would differ, so matching positions prove that the setters
    // below only rescale.
    m.setRandomNumberGeneratorSeed(2147483648u); // a rebuild would differ
    const Polylines unit = unitLayout(m);
    const float thickness = m.getBristleAbsoluteThickness();

    m.setBrushSize(4);
    m.setBristleLength(0.5f);
    m.setBristleThickness(1.8f);
    m.setBristleStiffness(0.3f);
    m.setBristleClumping(0.25f);
    Polylines scaled;
    m.getBristleAbsolutePositions(scaled);
    ASSERT_EQ(scaled.size(), unit.size());
    for (size_t i = 0; i < unit.size(); ++i)
        for (size_t j = 0; j < unit[i].size(); ++j) {
            // x and y scale with size 4, and z scales with size times length, 4 × 0.5 = 2. The
            // thickness scales from 0.9 × 10 to 1.8 × 4.
            EXPECT_FLOAT_EQ(scaled[i][j].x, unit[i][j].x * 4);
            EXPECT_FLOAT_EQ(scaled[i][j].y, unit[i][j].y * 4);
            EXPECT_FLOAT_EQ(scaled[i][j].z, unit[i][j].z * 2);
        }
    EXPECT_FLOAT_EQ(m.getBristleAbsoluteLength(), 2 * 0.5f * 4);
    EXPECT_FLOAT_EQ(m.getBristleAbsoluteThickness(), thickness / (0.9f * 10) * 1.8f * 4);
}

TEST(Modeler, FourCurveProfileLeansByTheCurveAngles)
{
    Modeler m;
    // With radial off, the four curves shape the bristles.
    m.brushData().radial = false;
    m.setBristleDensity(0.3f);

    // All four curves are straight, 1.5 long, at angle 0, so every tip must lie straight below its
    // root at z = -1.5.
    setCurves(m, 0, 1.5f);
    for (const auto& line : unitLayout(m)) {
        EXPECT_NEAR(line.back().x, line.front().x, 1e-6);
        EXPECT_NEAR(line.back().y, line.front().y, 1e-6);
        EXPECT_FLOAT_EQ(line.back().z, -1.5f);
    }

    // Curves 0 and 1 at 0.3 rad, 2 and 3 straight: every bristle leans the
    // same way in x; the longest first segment sets the length.
    setCurves(m, 0.3f, 1.0f);
    m.brushData().curves[2].create({{0, 0}, {2, 0}});
    m.brushData().curves[3].create({{0, 0}, {2, 0}});
    m.setDirty();
    for (const auto& line : unitLayout(m)) {
        // The lean is 2 sin 0.3 in x with no y component, and z is -2 cos 0.3. The absolute length
        // is 2 × 1 × 10 = 20.
        EXPECT_NEAR(line.back().x - line.front().x, 2 * std::sin(0.3f), 1e-5);
        EXPECT_NEAR(line.back().y - line.front().y, 0, 1e-6);
        EXPECT_NEAR(line.back().z, -2 * std::cos(0.3f), 1e-5);
    }
    EXPECT_FLOAT_EQ(m.getBristleAbsoluteLength(), 20);
}

TEST(Modeler, AssignmentCopiesShapesOnly)
{
    Modeler source;
    source.setBrushName("flat");
    source.setBrushIndex(4);
    source.setMaxBristleCount(40);
    source.setNumSegments(3);
    source.setBristleThickness(0.5f);
    source.brushData().mask.at(1, 1) = 7;

    Modeler target;
    target = source;
    EXPECT_EQ(target.getBrushName(), "flat");
    EXPECT_EQ(target.getBrushIndex(), 4);
    EXPECT_EQ(target.getNumSegments(), 3u);
    EXPECT_EQ(target.getBristleThickness(), 0.5f);
    EXPECT_EQ(target.brushData().mask.data, source.brushData().mask.data);
    EXPECT_TRUE(sameLayout(unitLayout(target), unitLayout(source)));

    const Modeler copy(source);
    EXPECT_EQ(copy.getMaxBristleCount(), 40u);
    EXPECT_EQ(copy.brushData().mask.data, source.brushData().mask.data);

    // Through the interface: a Modeler is copied, anything else ignored,
    // and the target is then not even marked out of date.
    IModeler& asInterface = target;
    Modeler other;
    other.setBrushName("other");
    // Assignment from a Modeler seen as an IModeler copies its shape.
    asInterface = static_cast<const IModeler&>(other);
    EXPECT_EQ(target.getBrushName(), "other");

    struct Bare : IModeler {
    } bare;
    // With this seed any rebuild would change the layout, so an unchanged layout after assigning
    // the bare interface shows that the target was not marked out of date.
    target.setRandomNumberGeneratorSeed(2147483648u);
    const Polylines before = unitLayout(target);
    asInterface = bare;
    EXPECT_EQ(target.getBrushName(), "other");
    EXPECT_TRUE(sameLayout(unitLayout(target), before));

    // Assigning a shape to itself keeps it whole.
    Modeler& self = target;
    // Self-assignment must keep the mask, which target took from other, and the 100 bristles.
    target = self;
    EXPECT_EQ(target.brushData().mask.data, other.brushData().mask.data);
    EXPECT_EQ(target.getBristleAbsoluteCount(), 100u);
}

TEST(Modeler, RecordRoundTripsThroughAStream)
{
    Modeler source;
    source.setBrushName("round pointed");
    source.setBrushIndex(7);
    source.brushData().lengthMap = Map2D(4, 5, 2, 200);
    source.brushData().radial = false;
    source.brushData().curves[1].create({{0, 0}, {1, 2}, {3, 3}});

    std::stringstream file;
    // err is preset, so a successful save must clear it.
    std::string err = "stale";
    ASSERT_TRUE(source.save_bin(1, file, err));
    EXPECT_EQ(err, "");
    // Text after the record checks that load_bin reads exactly one record and stops.
    file << "next record";

    Modeler copy;
    ASSERT_TRUE(copy.load_bin(1, file, err)) << err;
    std::string rest;
    file >> rest;
    EXPECT_EQ(rest, "next"); // the stream stops after the record

    EXPECT_EQ(copy.getBrushName(), "round pointed");
    EXPECT_EQ(copy.getBrushIndex(), 7);
    const Map2D& lm = copy.brushData().lengthMap;
    EXPECT_EQ(lm.width, 4u);
    EXPECT_EQ(lm.height, 5u);
    EXPECT_EQ(lm.channels, 2u);
    EXPECT_EQ(lm.data, source.brushData().lengthMap.data);
    EXPECT_FALSE(copy.brushData().radial);
    ASSERT_EQ(copy.brushData().curves[1].segments.size(), 2u);
    EXPECT_EQ(copy.brushData().curves[1].segments[1].start.x, 1);
    EXPECT_FLOAT_EQ(copy.brushData().curves[1].segments[1].tip().x, 3);

    // A stream that cannot seek (a pipe) is read just the same.
    struct PipeBuf : std::stringbuf {
        using std::stringbuf::stringbuf;
        // Both seek functions fail, as they do on a pipe, so the load must not depend on seeking.
        pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return -1; }
        pos_type seekpos(pos_type, std::ios_base::openmode) override { return -1; }
    } pipe(file.str());
    std::istream piped(&pipe);
    Modeler fromPipe;
    ASSERT_TRUE(fromPipe.load_bin(1, piped, err)) << err;
    EXPECT_EQ(fromPipe.getBrushName(), "round pointed");
    EXPECT_EQ(fromPipe.brushData().lengthMap.data, source.brushData().lengthMap.data);

    // A cut record is refused and changes nothing.
    const std::string bytes = file.str();
    // Half of the record is refused: err is set, nothing is printed, and the earlier contents of
    // copy stay.
    std::istringstream cut(bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(copy.load_bin(1, cut, err)); }), "");
    EXPECT_NE(err, "");
    EXPECT_EQ(copy.brushData().lengthMap.data, source.brushData().lengthMap.data);
}

TEST(Blend, TurnsADirectionPartWayTowardAnother)
{
    using V = gml::Vector<4, float>;
    const V x(1, 0, 0, 0), y(0, 1, 0, 0);
    const struct {
        float t;
        V expected;
    } cases[] = {
        {0, x}, {1, y}, {0.5f, V(0.70710678f, 0.70710678f, 0, 0)}, {1.0f / 3, V(0.8660254f, 0.5f, 0, 0)},
    };
    for (const auto& c : cases) {
        // blend turns a toward b by the fraction t of the angle between them. A third of 90° is
        // 30°, which gives (cos 30°, sin 30°) = (0.8660254, 0.5).
        const V r = blend(x, y, c.t);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(r[i], c.expected[i], 1e-5) << "t " << c.t << " component " << i;
    }
    // Opposite directions: no rotation is defined, a comes back as it was.
    const V back = blend(x, -x, 0.5f);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 0);
    EXPECT_EQ(back[2], 0);
}
