// Velocity integration, turning points, line-fit anchors, semantic ends and
// the least-squares trajectory fit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <gtest/gtest.h>

#include "FileLoader.h"
#include "anchor_reference.h"
#include "engine_fixtures.h"
#include "trajectoryModification.h"

namespace {

using pointList = trajectoryModification::pointList;
using indexList = trajectoryModification::indexList;

const double kPi = std::acos(-1.0);

// Step i is point i minus point i-1 and step 0 is (0, 0), so the list is as long as the points;
// the turning-point, anchor and constraint functions below take steps in this form.
pointList stepsOf(const pointList& p)
{
    pointList steps(p.size(), {0.0, 0.0});
    for (size_t i = 1; i < p.size(); ++i)
        steps[i] = {p[i].first - p[i - 1].first, p[i].second - p[i - 1].second};
    return steps;
}

// A polyline from `start` along the given headings (degrees, y down), one
// step of `step` per heading.
pointList polyline(const std::vector<double>& headings, double step = 0.003,
                   std::pair<double, double> start = {0.2, 0.3})
{
    // Headings are in degrees with y pointing down, so 90 steps along +y; n headings give n + 1
    // points, and no headings give just the start.
    pointList p{start};
    for (double h : headings)
        p.push_back({p.back().first + step * std::cos(h * kPi / 180),
                     p.back().second + step * std::sin(h * kPi / 180)});
    return p;
}

std::vector<double> repeat(double heading, int count)
{
    return std::vector<double>(count, heading);
}

std::vector<double> concat(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A library of one evenly timed stroke (10 ms steps) through the given
// points, every pose field with its own varying value, derived.
std::unique_ptr<stylusStrokeLibrary> libraryOf(const std::vector<pointList>& strokes)
{
    // Samples are 0.01 s apart, and pressure, rotation and both tilts change with the sample
    // index, so a fit that altered any of them would show.
    auto library = std::make_unique<stylusStrokeLibrary>(0);
    for (const pointList& points : strokes) {
        std::vector<recordedSample> samples;
        for (size_t i = 0; i < points.size(); ++i)
            samples.push_back({0.01 * i, points[i].first, points[i].second, 0.3 + 0.001 * i,
                               40.0 + i, 0.1 + 0.002 * i, -0.2 + 0.003 * i});
        library->addStylusStroke(makeStroke(samples));
    }
    // Derivation fills the input velocities that setResultVelocities reads.
    library->deriveRelatedAttributes();
    return library;
}

// Synthesised velocities: the drawn ones turned by `degrees` and scaled.
void setResultVelocities(stylusStroke* stroke, double degrees, double scale)
{
    // Rotates each drawn velocity through the standard rotation matrix and multiplies it by scale,
    // so 90 degrees turns (1, 0) into (0, scale); only the result array changes.
    const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
    for (stylusStrokeSample* sample : stroke->_strokeSamples) {
        const double vx = sample->_input[attr::XVelocity], vy = sample->_input[attr::YVelocity];
        sample->_result[attr::XVelocity] = scale * (c * vx - s * vy);
        sample->_result[attr::YVelocity] = scale * (s * vx + c * vy);
    }
}

pointList resultPositions(const stylusStroke* stroke)
{
    pointList p;
    for (const stylusStrokeSample* s : stroke->_strokeSamples)
        p.push_back({s->_result[attr::XCoord], s->_result[attr::YCoord]});
    return p;
}

double distance(std::pair<double, double> a, std::pair<double, double> b)
{
    return std::hypot(a.first - b.first, a.second - b.second);
}

// Runs integration and the fit quietly; returns what the fit printed.
std::string integrateAndOptimize(trajectoryModification& tm, stylusStrokeLibrary* library)
{
    // Integration runs without its report; only the fit's standard output is captured and
    // returned.
    tm.velocityIntegration(library, false);
    ::testing::internal::CaptureStdout();
    tm.optimizeTrajectory(library);
    return ::testing::internal::GetCapturedStdout();
}

// The drawn positions of the real handwriting strokes (at their physical
// size on the canvas); empty without the recordings.
std::vector<pointList> realStrokes()
{
    // The loader's own output is swallowed; a missing recording leaves the library empty and the
    // result empty, which the callers turn into a skip.
    stylusStrokeLibrary library(0);
    ::testing::internal::CaptureStdout();
    FileLoader().loadStylusInputFromCynFile(&library,
                                            QM_SOURCE_DIR "/tests/engine/data/realdata-queries.cyn");
    ::testing::internal::GetCapturedStdout();
    std::vector<pointList> result;
    for (const stylusStroke* st : library._strokes) {
        pointList p;
        for (const stylusStrokeSample* s : st->_strokeSamples)
            p.push_back({s->_input[attr::XCoord], s->_input[attr::YCoord]});
        result.push_back(p);
    }
    return result;
}

// ---------------------------------------------------------------- integration

TEST(VelocityIntegration, FollowsTheVelocitiesFromTheDrawnStart)
{
    // The synthesised velocities are the drawn ones turned 30 degrees and doubled. Integration
    // starts at the drawn first point with arc length 0, and each later position adds the result
    // velocity times the library's mean interval, the sum the loop repeats. VelMag is a step
    // length, not a speed: each drawn step is 0.003, so 0.006, and ten steps give an arc length of
    // 0.06.
    auto library = libraryOf({polyline(concat(repeat(0, 5), repeat(90, 5)))});
    stylusStroke* stroke = library->stroke(0);
    setResultVelocities(stroke, 30, 2.0);
    const double dt = library->_meanTimeInterval;
    trajectoryModification().velocityIntegration(library.get(), false);

    EXPECT_EQ(stroke->sample(0)->_result[attr::XCoord], stroke->sample(0)->_input[attr::XCoord]);
    EXPECT_EQ(stroke->sample(0)->_result[attr::Arclength], 0.0);
    double x = stroke->sample(0)->_input[attr::XCoord], y = stroke->sample(0)->_input[attr::YCoord];
    double length = 0;
    for (int i = 1; i < stroke->numSamples(); ++i) {
        const attributeArray& r = stroke->sample(i)->_result;
        x += r[attr::XVelocity] * dt;
        y += r[attr::YVelocity] * dt;
        length += std::hypot(r[attr::XVelocity], r[attr::YVelocity]) * dt;
        EXPECT_NEAR(r[attr::XCoord], x, 1e-15);
        EXPECT_NEAR(r[attr::YCoord], y, 1e-15);
        EXPECT_NEAR(r[attr::VelMag], 2 * 0.003, 1e-15);
    }
    EXPECT_NEAR(stroke->lastSample()->_result[attr::Arclength], length, 1e-15);
    EXPECT_NEAR(length, 2 * 0.003 * 10, 1e-14);
}

TEST(VelocityIntegration, ReportsOnlyWhenAskedAndSkipsEmptyStrokes)
{
    // The second stroke has no samples and must break neither pass; only the verbose pass prints,
    // and rfind at 0 checks that its text begins with the header.
    auto library = libraryOf({polyline(repeat(0, 3)), {}});
    trajectoryModification tm;
    ::testing::internal::CaptureStdout();
    tm.velocityIntegration(library.get(), false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ::testing::internal::CaptureStdout();
    tm.velocityIntegration(library.get(), true);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("\nperforming velocity integration\n\nVelocity Integration takes ", 0), 0u) << out;
}

// ------------------------------------------------------------ turning points

TEST(StrongTurningPoints, Cases)
{
    // The L-shape turns 90 degrees at point 5, between its fifth and sixth steps, and the
    // three-point reversal turns at point 1. A 40-degree corner does not count as a strong turn,
    // and fewer than three points give nothing.
    struct turningCase {
        const char* name;
        pointList points;
        indexList expected;
    };
    const std::vector<turningCase> cases = {
        {"L-shape", polyline(concat(repeat(0, 5), repeat(90, 5)), 0.01), {5}},
        {"straight", polyline(repeat(20, 30)), {}},
        {"two samples", polyline(repeat(0, 1)), {}},
        {"one sample", polyline({}), {}},
        {"three samples, reversal", polyline({0, 180}), {1}},
        {"40-degree corner", polyline(concat(repeat(0, 15), repeat(40, 15))), {}},
    };
    trajectoryModification tm;
    for (const turningCase& c : cases) {
        indexList turning;
        tm.extractStrongTurningPoints(stepsOf(c.points), turning);
        EXPECT_EQ(turning, c.expected) << c.name;
    }
}

TEST(StrongTurningPoints, StandingStillGivesOneTurningPointPerRunOfCandidates)
{
    // A pause of four samples: the two runs of standing-still candidates
    // (angles of exactly pi/2) each give their first index.
    pointList p = polyline(repeat(0, 10), 0.01);
    // Points 11 to 14 repeat point 10, so their steps are zero.
    for (int k = 0; k < 4; ++k)
        p.push_back(p.back());  // steps 11..14 are zero
    const pointList rest = polyline(repeat(0, 10), 0.01, p.back());
    // Starting at rest.begin() + 1 skips rest's first point, which would repeat p.back() once
    // more.
    p.insert(p.end(), rest.begin() + 1, rest.end());
    indexList turning;
    trajectoryModification().extractStrongTurningPoints(stepsOf(p), turning);
    EXPECT_EQ(turning, (indexList{10, 13}));
}

TEST(StrongTurningPoints, ExactReversalsAreAlwaysTurningPoints)
{
    // Rounding can make the cosine of an exact reversal slightly less than -1.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    trajectoryModification tm;
    for (int trial = 0; trial < 200; ++trial) {
        // h is any angle and a and b lengths from 0.001 to 0.011, so the second step points
        // exactly back along the first at another length.
        const double h = 360 * u(rng), a = 0.001 + 0.01 * u(rng), b = 0.001 + 0.01 * u(rng);
        const double c = std::cos(h), s = std::sin(h);
        const pointList steps{{0, 0}, {a * c, a * s}, {-b * c, -b * s}};
        indexList turning;
        tm.extractStrongTurningPoints(steps, turning);
        ASSERT_EQ(turning, indexList{1}) << "trial " << trial;
    }
}

// ------------------------------------------------------------------ line fit

TEST(LineFit, ResidualOfStraightRunsIsZeroInEveryDirection)
{
    // Each run has 30 points at 0.003 spacing. The index-list form over all points and the
    // prefix-sum form over points 0 to 29 inclusive must both give a residual of 0.
    trajectoryModification tm;
    for (double heading : {0.0, 90.0, 270.0, 30.0, 135.0}) {
        // x = 0.5 makes the covariance of a vertical run exactly 0.
        const pointList p = polyline(repeat(heading, 29), 0.003, {0.5, 0.5});
        indexList all(p.size());
        std::iota(all.begin(), all.end(), 0);
        EXPECT_NEAR(tm.lineFit(p, all), 0.0, 1e-18) << heading;
        // The sums are built once from the whole point list and then answer any range given by its
        // first and last index.
        const trajectoryModification::lineFitSums sums(p);
        EXPECT_NEAR(tm.lineFit(sums, 0, 29), 0.0, 1e-18) << heading;
    }
}

// lineFit is the smaller eigenvalue of the covariance of the points in the range, divided by the
// point count rather than count - 1; SelfAdjointEigenSolver sorts eigenvalues upwards, so index 0
// is the smaller. The range varies per trial, first from 0 to 9 and last from 33 to 39, and both
// forms must also agree with anchorReference.
TEST(LineFit, IsTheSmallerEigenvalueOfTheCovariance)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    trajectoryModification tm;
    for (int trial = 0; trial < 50; ++trial) {
        pointList p;
        for (int i = 0; i < 40; ++i)
            p.push_back({0.3 + 0.1 * u(rng), 0.6 + 0.02 * u(rng) + 0.05 * i / 40});
        const int first = trial % 10, last = 39 - trial % 7;
        Eigen::Matrix2d cov = Eigen::Matrix2d::Zero();
        Eigen::Vector2d mean = Eigen::Vector2d::Zero();
        for (int i = first; i <= last; ++i)
            mean += Eigen::Vector2d(p[i].first, p[i].second);
        mean /= last - first + 1;
        for (int i = first; i <= last; ++i) {
            const Eigen::Vector2d d = Eigen::Vector2d(p[i].first, p[i].second) - mean;
            cov += d * d.transpose();
        }
        cov /= last - first + 1;
        const double expected = Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d>(cov).eigenvalues()[0];
        indexList range(last - first + 1);
        std::iota(range.begin(), range.end(), first);
        const trajectoryModification::lineFitSums sums(p);
        EXPECT_NEAR(tm.lineFit(p, range), expected, 1e-15);
        EXPECT_NEAR(tm.lineFit(sums, first, last), expected, 1e-15);
        EXPECT_NEAR(tm.lineFit(sums, first, last), anchorReference::lineFit(p, first, last), 1e-15);
    }
}

// ---------------------------------------------------------------- anchors

TEST(LineFitAnchors, Cases)
{
    // Strong turning points come first, and the line fit places further anchors inside the runs
    // between them. A 40-degree corner gets an anchor at point 15, straight lines in any direction
    // get none, and the L-shape is split at its turning point 20 with nothing left over. In the
    // last case the 90-degree change at 30 is the turning point, and the 35-degree changes at 15
    // and 45 become anchors, one in each run.
    struct anchorCase {
        const char* name;
        pointList points;
        indexList turning, anchors;
    };
    const std::vector<anchorCase> cases = {
        {"40-degree corner", polyline(concat(repeat(0, 15), repeat(40, 15))), {}, {15}},
        {"vertical line", polyline(repeat(90, 29), 0.003, {0.5, 0.2}), {}, {}},
        {"horizontal line", polyline(repeat(0, 29), 0.003, {0.2, 0.5}), {}, {}},
        {"slanted line", polyline(repeat(-35, 29)), {}, {}},
        {"L-shape", polyline(concat(repeat(0, 20), repeat(90, 20))), {20}, {}},
        {"two samples", polyline(repeat(0, 1)), {}, {}},
        {"one sample", polyline({}), {}, {}},
        // A corner on either side of an L-turn, each in its own run.
        {"corners beside a turn",
         polyline(concat(concat(concat(repeat(0, 15), repeat(35, 15)), repeat(125, 15)),
                         repeat(160, 15))),
         {30},
         {15, 45}},
    };
    trajectoryModification tm;
    for (const anchorCase& c : cases) {
        indexList turning, anchors;
        tm.extractAnchorPoints(c.points, stepsOf(c.points), turning, anchors);
        EXPECT_EQ(turning, c.turning) << c.name;
        EXPECT_EQ(anchors, c.anchors) << c.name;
    }
}

TEST(LineFitAnchors, TinyPiecesAndOffset)
{
    trajectoryModification tm;
    // Pieces of 0, 1 and 2 points get no anchor.
    for (size_t m : {0, 1, 2}) {
        pointList p = polyline(repeat(0, 1));
        p.resize(m);
        std::vector<int> flags(m, 0);
        indexList anchors;
        tm.extractOtherAnchorPoints(p, flags, anchors, 7);
        EXPECT_TRUE(anchors.empty()) << m;
    }
    // The last argument is added to each index found, and anchors are appended to the list as
    // given, so the corner at 15 comes out as 115 after the existing 3. flags is marked at the
    // local index 15.
    const pointList corner = polyline(concat(repeat(0, 15), repeat(40, 15)));
    std::vector<int> flags(corner.size(), 0);
    indexList anchors{3};
    tm.extractOtherAnchorPoints(corner, flags, anchors, 100);
    EXPECT_EQ(anchors, (indexList{3, 115}));
    EXPECT_EQ(flags[15], 1);
}

// The flag list must have one entry per point; a mismatch stops the process with an assertion
// naming numPoints == pos.size(), which the regular expression matches.
TEST(LineFitAnchorsDeathTest, FlagListOfAnotherLengthStops)
{
    trajectoryModification tm;
    const pointList p = polyline(repeat(0, 5));
    std::vector<int> flags(3, 0);
    indexList anchors;
    EXPECT_DEATH(tm.extractOtherAnchorPoints(p, flags, anchors, 0),
                 "trajectoryModification.*numPoints == pos.size\\(\\)");
}

// The fast search must choose the same break points as the plain one.
void expectSameAnchorsAsReference(const pointList& p, double penalty, const std::string& what,
                                  int& anchorCount)
{
    // _anchorPenalty is the cost the search charges per anchor, and the reference search gets the
    // same value so their choices can be compared exactly. anchorCount adds up the anchors so the
    // callers can require that the comparison covered enough of them.
    trajectoryModification tm;
    tm._anchorPenalty = penalty;
    std::vector<int> flags(p.size(), 0);
    indexList anchors;
    tm.extractOtherAnchorPoints(p, flags, anchors, 0);
    EXPECT_EQ(anchors, anchorReference::anchors(p, penalty)) << what;
    anchorCount += static_cast<int>(anchors.size());
}

TEST(LineFitAnchors, SameAsPlainSearchOnRandomStrokes)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int anchorCount = 0;
    for (int trial = 0; trial < 40; ++trial) {
        // A wandering stroke: the heading drifts, sometimes in bursts.
        const int m = 20 + trial * 4;
        std::vector<double> headings;
        double h = 180 * u(rng), turn = 0;
        for (int i = 0; i < m; ++i) {
            if (i % 12 == 0)
                turn = 8 * u(rng);
            h += turn + 2 * u(rng);
            headings.push_back(h);
        }
        const pointList p = polyline(headings, 0.002 + 0.002 * (u(rng) + 1));
        expectSameAnchorsAsReference(p, trial % 2 ? 1e-5 : 1e-6, "trial " + std::to_string(trial),
                                     anchorCount);
    }
    EXPECT_GT(anchorCount, 60);
}

TEST(LineFitAnchors, SameAsPlainSearchOnRealHandwriting)
{
    const std::vector<pointList> strokes = realStrokes();
    // Skipped when the recordings are absent; otherwise every recorded stroke is searched at four
    // penalties, and over 100 anchors must be found in total.
    if (strokes.empty())
        GTEST_SKIP() << "real handwriting strokes not found";
    int anchorCount = 0;
    for (size_t s = 0; s < strokes.size(); ++s)
        for (double penalty : {1e-5, 1e-6, 1e-7, 1e-8})
            expectSameAnchorsAsReference(strokes[s], penalty, "stroke " + std::to_string(s),
                                         anchorCount);
    EXPECT_GT(anchorCount, 100);
}

// ------------------------------------------------------------ semantic ends

TEST(SemanticEnds, TurningPointsNearTheEndsBecomeTheEnds)
{
    // A hook of 2 steps, 28 steps right, a right-angle turn, 26 steps down,
    // and a hook of 2 steps at the end: 58 steps, so the ends lie within
    // 58/15 ~ 3.9 steps of arc length.
    const pointList p = polyline(
        concat(concat(concat(repeat(-90, 2), repeat(0, 28)), repeat(90, 26)), repeat(0, 2)));
    // The hook corners at points 2 and 56 lie near enough to the ends to replace 0 and 58 as the
    // semantic ends of both the query and the target. The right-angle turn at 30 is the only
    // strong turning point, and the target's turning points list the ends with it.
    auto library = libraryOf({p});
    trajectoryModification tm;
    integrateAndOptimize(tm, library.get());
    EXPECT_EQ(tm._queryEndPointsIndex[0], (indexList{2, 56}));
    EXPECT_EQ(tm._queryStrongTurningPointsIndex[0], (indexList{30}));
    EXPECT_EQ(tm._targetEndPointsIndex[0], (indexList{2, 56}));
    EXPECT_EQ(tm._targetTurningPointsIndex[0], (indexList{2, 30, 56}));
}

// -------------------------------------------------------------- optimisation

TEST(OptimizeTrajectory, TrajectoryThatAlreadyFollowsTheDrawnStrokeStaysPut)
{
    // The result velocities stay as derived, so integration retraces the drawn points, and the fit
    // must then move no point by more than 1e-9.
    const std::vector<std::pair<const char*, pointList>> cases = {
        {"straight", polyline(repeat(10, 39))},
        {"40-degree corner", polyline(concat(repeat(0, 15), repeat(40, 15)))},
        {"hooks and a turn",
         polyline(concat(concat(concat(repeat(-90, 2), repeat(0, 28)), repeat(90, 26)),
                         repeat(0, 2)))},
        {"wave of 150 samples", [] {
             std::vector<double> h;
             for (int i = 0; i < 149; ++i)
                 h.push_back(50 * std::sin(i / 9.0));
             return polyline(h);
         }()},
    };
    for (const auto& [name, p] : cases) {
        auto library = libraryOf({p});
        trajectoryModification tm;
        integrateAndOptimize(tm, library.get());
        const pointList result = resultPositions(library->stroke(0));
        double worst = 0;
        for (size_t i = 0; i < p.size(); ++i)
            worst = std::max(worst, distance(result[i], p[i]));
        EXPECT_LT(worst, 1e-9) << name;
    }
}

TEST(OptimizeTrajectory, PullsADriftingTrajectoryOntoTheDrawnStroke)
{
    // Velocities turned 12 degrees and 15% too long make 80 steps of 0.003 drift more than 0.05
    // from the drawn end. The fit must cut that miss to a quarter, keep the 35-degree corner at
    // point 40 within 0.02 and find it as the one line-fit anchor.
    const pointList p = polyline(concat(repeat(0, 40), repeat(35, 40)));
    auto library = libraryOf({p});
    stylusStroke* stroke = library->stroke(0);
    setResultVelocities(stroke, 12, 1.15);
    trajectoryModification tm;
    tm.velocityIntegration(library.get(), false);
    const double missBefore = distance(resultPositions(stroke).back(), p.back());
    ::testing::internal::CaptureStdout();
    tm.optimizeTrajectory(library.get());
    ::testing::internal::GetCapturedStdout();
    const pointList result = resultPositions(stroke);
    EXPECT_GT(missBefore, 0.05);
    EXPECT_LT(distance(result.back(), p.back()), missBefore / 4);
    EXPECT_LT(distance(result[40], p[40]), 0.02);  // the anchor at the corner
    EXPECT_EQ(tm._queryOtherAnchorPointsIndex[0], indexList{40});
}

TEST(OptimizeTrajectory, BringsDriftingRealHandwritingBackToItsEnds)
{
    const std::vector<pointList> strokes = realStrokes();
    if (strokes.empty())
        GTEST_SKIP() << "real handwriting strokes not found";
    // Every recorded stroke is turned 6 degrees and made 10% longer. After the fit each must end
    // at most half as far from its drawn end as before, with every point finite.
    auto library = libraryOf(strokes);
    for (stylusStroke* stroke : library->_strokes)
        setResultVelocities(stroke, 6, 1.1);
    trajectoryModification tm;
    tm.velocityIntegration(library.get(), false);
    std::vector<double> missBefore;
    for (size_t s = 0; s < strokes.size(); ++s)
        missBefore.push_back(distance(resultPositions(library->stroke(s)).back(), strokes[s].back()));
    ::testing::internal::CaptureStdout();
    tm.optimizeTrajectory(library.get());
    ::testing::internal::GetCapturedStdout();
    for (size_t s = 0; s < strokes.size(); ++s) {
        const pointList result = resultPositions(library->stroke(s));
        for (const auto& q : result)
            ASSERT_TRUE(std::isfinite(q.first) && std::isfinite(q.second)) << "stroke " << s;
        EXPECT_LT(distance(result.back(), strokes[s].back()), missBefore[s] / 2) << "stroke " << s;
    }
}

TEST(OptimizeTrajectory, PrintsCountAndSolverPerStrokeAndSkipsEmptyStrokes)
{
    struct sizeCase {
        int samples;
        const char* solver;
    };
    // Each non-empty stroke prints its sample count and the solver used, and every size from 1 to
    // 100 goes through the banded solve. The empty second stroke prints nothing but still gets an
    // end-point entry, so there are two.
    for (const sizeCase& c : std::vector<sizeCase>{
             {1, "banded LU"}, {2, "banded LU"}, {7, "banded LU"}, {99, "banded LU"},
             {100, "banded LU"}}) {
        std::vector<double> headings;
        for (int i = 0; i + 1 < c.samples; ++i)
            headings.push_back(30 * std::sin(i / 7.0));
        auto library = libraryOf({polyline(headings), {}});
        setResultVelocities(library->stroke(0), 5, 1.1);
        trajectoryModification tm;
        EXPECT_EQ(integrateAndOptimize(tm, library.get()),
                  "number samples: " + std::to_string(c.samples) + "\nusing " + c.solver + "\n");
        EXPECT_EQ(tm._queryEndPointsIndex.size(), 2u);
        for (const auto& q : resultPositions(library->stroke(0)))
            ASSERT_TRUE(std::isfinite(q.first) && std::isfinite(q.second)) << c.samples;
    }
}

TEST(OptimizeTrajectory, OneSampleStaysWhereItWasDrawn)
{
    // A single point has nothing to fit and stays where it was drawn.
    auto library = libraryOf({pointList{{0.6, 0.7}}});
    trajectoryModification tm;
    integrateAndOptimize(tm, library.get());
    EXPECT_NEAR(library->stroke(0)->sample(0)->_result[attr::XCoord], 0.6, 1e-15);
    EXPECT_NEAR(library->stroke(0)->sample(0)->_result[attr::YCoord], 0.7, 1e-15);
}

TEST(OptimizeTrajectory, ChangesOnlyPositionsAndVelocities)
{
    auto library = libraryOf({polyline(concat(repeat(-90, 3), concat(repeat(0, 30), repeat(70, 30))))});
    stylusStroke* stroke = library->stroke(0);
    setResultVelocities(stroke, -8, 0.9);
    // Each sample is copied before the fit and compared byte by byte afterwards. The input array
    // must not change at all, and in the result array only positions, velocities, VelMag and
    // Arclength may. memcmp also counts identical NaN bits as equal, where == would report a
    // difference.
    std::vector<stylusStrokeSample> before;
    for (const stylusStrokeSample* s : stroke->_strokeSamples)
        before.push_back(*s);
    trajectoryModification tm;
    integrateAndOptimize(tm, library.get());

    const std::vector<int> changed = {attr::XCoord, attr::YCoord, attr::XVelocity, attr::YVelocity,
                                      attr::VelMag, attr::Arclength};
    for (int i = 0; i < stroke->numSamples(); ++i) {
        const stylusStrokeSample& now = *stroke->sample(i);
        ASSERT_EQ(std::memcmp(now._input.data(), before[i]._input.data(), sizeof(attributeArray)), 0);
        for (int a = 0; a < kNumAttributes; ++a) {
            if (std::find(changed.begin(), changed.end(), a) != changed.end())
                continue;
            ASSERT_EQ(std::memcmp(&now._result[a], &before[i]._result[a], sizeof(double)), 0)
                << attributeNames[a] << " of sample " << i;
        }
    }
    // The first sample's x velocity is reset, its y velocity kept.
    EXPECT_EQ(stroke->sample(0)->_result[attr::XVelocity], 0.0);
    EXPECT_EQ(stroke->sample(0)->_result[attr::YVelocity], before[0]._result[attr::YVelocity]);
    // After the fit each velocity is the backward difference of the fitted positions over the mean
    // interval, and VelMag is the step length without the division.
    const double dt = library->_meanTimeInterval;
    const attributeArray& r5 = stroke->sample(5)->_result;
    const attributeArray& r4 = stroke->sample(4)->_result;
    EXPECT_NEAR(r5[attr::XVelocity], (r5[attr::XCoord] - r4[attr::XCoord]) / dt, 1e-12);
    EXPECT_NEAR(r5[attr::VelMag],
                std::hypot(r5[attr::XCoord] - r4[attr::XCoord], r5[attr::YCoord] - r4[attr::YCoord]),
                1e-15);
}

TEST(OptimizeTrajectory, StandingStillTrajectoryStaysFinite)
{
    // Synthesised velocities of 0: the integrated trajectory has no length
    // and no direction to re-shape the ends by.
    auto library = libraryOf({polyline(concat(repeat(-90, 3), repeat(0, 30)))});
    setResultVelocities(library->stroke(0), 0, 0.0);
    trajectoryModification tm;
    integrateAndOptimize(tm, library.get());
    for (const auto& q : resultPositions(library->stroke(0)))
        ASSERT_TRUE(std::isfinite(q.first) && std::isfinite(q.second));
}

TEST(OptimizeTrajectory, UnusableMeanTimeStepFallsBackToTheDefault)
{
    // A mean interval of zero, below zero or not a number must give way to the default step. An
    // arc length above 0.05 over 33 drawn steps of 0.003 shows that the integration still moved
    // the points.
    for (double dt : {0.0, -0.01, std::nan("")}) {
        auto library = libraryOf({polyline(concat(repeat(-90, 3), repeat(0, 30)))});
        setResultVelocities(library->stroke(0), 5, 1.0);
        library->_meanTimeInterval = dt;
        trajectoryModification tm;
        integrateAndOptimize(tm, library.get());
        const stylusStrokeSample* last = library->stroke(0)->lastSample();
        EXPECT_GT(last->_result[attr::Arclength], 0.05) << dt;
        EXPECT_TRUE(std::isfinite(last->_result[attr::XVelocity])) << dt;
    }
}

TEST(OptimizeTrajectory, EndTangentTermsStayInsideShortStrokes)
{
    // With end tangents on, strokes of 2 to 9 points must still give finite positions.
    for (int samples : {2, 3, 4, 5, 9}) {
        auto library = libraryOf({polyline(repeat(15, samples - 1))});
        setResultVelocities(library->stroke(0), 3, 1.0);
        trajectoryModification tm;
        tm._useEndTangent = true;
        integrateAndOptimize(tm, library.get());
        for (const auto& q : resultPositions(library->stroke(0)))
            ASSERT_TRUE(std::isfinite(q.first) && std::isfinite(q.second)) << samples;
    }
    // Terms whose indices leave the stroke add nothing.
    trajectoryModification tm;
    const pointList steps = stepsOf(polyline(repeat(15, 3)));
    // A is a dense 4 x 4 matrix stored by rows for the 4 points, and b holds one right-hand side
    // per coordinate; none of the calls below may change them.
    std::vector<double> A(16, 0.0);
    std::vector<std::vector<double>> b(2, std::vector<double>(4, 0.0));
    tm.startTangentConstraint(A, b, 3, 1, steps);
    tm.startTangentConstraint(A, b, 1, 3, steps);
    tm.endTangentConstraint(A, b, 0, 1, steps);
    tm.endTangentConstraint(A, b, 2, -1, steps);
    tm.midpointTangentConstraint(A, b, steps, 2.0, 0, 1);
    tm.midpointTangentConstraint(A, b, steps, 2.0, 3, 1);
    tm.midpointTangentConstraint(A, b, steps, 2.0, 1, 3);
    EXPECT_EQ(A, std::vector<double>(16, 0.0));
    EXPECT_EQ(b[0], std::vector<double>(4, 0.0));
}

// ------------------------------------------------------------ banded solve

// The system of one stroke built whole and as its band, from the drawn
// points and synthesised steps that wander off them, with every kind of
// term (end tangents included) at the given anchors and ends.
struct bothSystems {
    // The dense matrix is n x n stored by rows; b and bandB hold the x and y right-hand sides of
    // the dense and banded builds.
    std::vector<double> dense;
    trajectoryModification::bandMatrix band;
    std::vector<std::vector<double>> b, bandB;
};

bothSystems buildBoth(trajectoryModification& tm, const pointList& drawn, std::mt19937& rng,
                      const indexList& anchors)
{
    const int n = static_cast<int>(drawn.size());
    const pointList drawnSteps = stepsOf(drawn);
    std::normal_distribution<double> noise(0.0, 0.001);
    // The synthesised steps stretch x by 1.1, shrink y by 0.9 and add noise with a spread of
    // 0.001, so they no longer match the drawn points.
    pointList synthesisedSteps = drawnSteps;
    for (size_t i = 1; i < synthesisedSteps.size(); ++i)
        synthesisedSteps[i] = {1.1 * synthesisedSteps[i].first + noise(rng),
                               0.9 * synthesisedSteps[i].second + noise(rng)};
    const int last = n - 1;
    // Ends, turning point and anchors are set directly, not extracted, and min and max keep them
    // inside short strokes: one point gives query ends {0, 0}, two give {1, 0}.
    tm._queryEndPointsIndex = {{std::min(1, last), std::max(0, last - 1)}};
    tm._targetEndPointsIndex = {{0, last}};
    tm._queryStrongTurningPointsIndex = {{last / 2}};
    tm._queryOtherAnchorPointsIndex = {anchors};
    bothSystems s;
    // Each term is added to both forms in the same order, so the two can be compared entry by
    // entry.
    tm.velocityMatchingConstraint(s.dense, s.b, synthesisedSteps);
    tm.velocityMatchingConstraint(s.band, s.bandB, synthesisedSteps);
    tm.endpointPositionConstraint(0, s.dense, s.b, drawn);
    tm.endpointPositionConstraint(0, s.band, s.bandB, drawn);
    tm.midpointPositionConstraint(0, s.dense, s.b, drawn);
    tm.midpointPositionConstraint(0, s.band, s.bandB, drawn);
    tm.midpointTangentConstraint(0, s.dense, s.b, drawnSteps);
    tm.midpointTangentConstraint(0, s.band, s.bandB, drawnSteps);
    tm.endpointTangentConstraint(0, s.dense, s.b, drawnSteps);
    tm.endpointTangentConstraint(0, s.band, s.bandB, drawnSteps);
    return s;
}

// The band holds the whole matrix, and its solution is the dense solve's
// within 1e-9 (relative to the size of the answer).
void expectBandedEqualsDense(const bothSystems& s, const std::string& name)
{
    const int n = s.band.size();
    // The right-hand sides must be identical, and band(r, c) must equal the dense entry
    // everywhere, zeros outside the band included. The dense reference is solved by
    // column-pivoting QR, and each coordinate must agree within 1e-9 times one plus the answer's
    // largest magnitude.
    ASSERT_EQ(s.bandB, s.b) << name;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            ASSERT_EQ(s.band(r, c), s.dense[static_cast<size_t>(r) * n + c]) << name << " " << r << "," << c;
    std::vector<double> x, y;
    ASSERT_TRUE(trajectoryModification::solveBanded(s.band, s.b, x, y)) << name;
    using matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    const Eigen::Map<const matrix> A(s.dense.data(), n, n);
    const Eigen::ColPivHouseholderQR<matrix> qr(A);
    for (int k = 0; k < 2; ++k) {
        const Eigen::VectorXd expected = qr.solve(Eigen::Map<const Eigen::VectorXd>(s.b[k].data(), n));
        const std::vector<double>& got = k == 0 ? x : y;
        const double scale = 1.0 + expected.cwiseAbs().maxCoeff();
        for (int r = 0; r < n; ++r)
            ASSERT_NEAR(got[r], expected[r], 1e-9 * scale) << name << " sample " << r;
    }
}

TEST(BandedSolve, SameAsDenseSolveOnRandomStrokes)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> turn(-40, 40);
    for (int n : {1, 2, 3, 4, 7, 8, 99, 100, 101, 400}) {
        std::vector<double> headings(std::max(0, n - 1));
        for (double& h : headings)
            h = turn(rng);
        // Anchors wherever they fit, some of them close together.
        indexList anchors;
        // Anchors start at 1, lie 1 to 9 apart and never take the last point.
        for (int a = 1; a + 1 < n; a += 1 + static_cast<int>(rng() % 9))
            anchors.push_back(a);
        trajectoryModification tm;
        expectBandedEqualsDense(buildBoth(tm, polyline(headings), rng, anchors),
                                "random, " + std::to_string(n) + " samples");
    }
}

TEST(BandedSolve, SameAsDenseSolveOnRealHandwriting)
{
    std::mt19937 rng(4);
    int solved = 0;
    for (const pointList& drawn : realStrokes()) {
        if (drawn.empty())
            continue;
        const pointList steps = stepsOf(drawn);
        indexList anchors, turningPoints;
        trajectoryModification tm;
        // Anchors come from extractAnchorPoints on the recorded stroke; this test fails, rather
        // than skips, when no recording was solved.
        tm.extractAnchorPoints(drawn, steps, turningPoints, anchors);
        expectBandedEqualsDense(buildBoth(tm, drawn, rng, anchors),
                                "real stroke of " + std::to_string(drawn.size()) + " samples");
        ++solved;
    }
    EXPECT_GT(solved, 0) << "no recordings";
}

// A non-symmetric banded system with a zero in the first pivot place: the
// elimination must swap rows to solve it.
TEST(BandedSolve, SolvesASystemThatNeedsRowSwaps)
{
    const std::vector<std::vector<double>> rows = {
        {0, 2, 1, 0, 0},
        {3, 1, 0, -1, 0},
        {1, 0, 4, 2, 1},
        {0, 2, 1, 0, 3},
        {0, 0, -2, 1, 5},
    };
    const int n = static_cast<int>(rows.size());
    trajectoryModification::bandMatrix A;
    A.assign(n);
    std::vector<std::vector<double>> b(2, std::vector<double>(n, 0.0));
    const std::vector<double> expectedX = {1, -2, 3, 0.5, -1}, expectedY = {-4, 0, 2, 7, 1};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // Only nonzero entries go into the band, and b is built from known solutions, so the
            // solve must find them to within 1e-12.
            if (rows[r][c] == 0.0)
                continue;
            A(r, c) = rows[r][c];
            b[0][r] += rows[r][c] * expectedX[c];
            b[1][r] += rows[r][c] * expectedY[c];
        }
    std::vector<double> x, y;
    ASSERT_TRUE(trajectoryModification::solveBanded(A, b, x, y));
    for (int r = 0; r < n; ++r) {
        EXPECT_NEAR(x[r], expectedX[r], 1e-12) << r;
        EXPECT_NEAR(y[r], expectedY[r], 1e-12) << r;
    }
}

// Strokes are fitted side by side, a group at a time; each comes out as it
// does alone, and what they print comes in stroke order.
TEST(OptimizeTrajectory, StrokesFittedTogetherComeOutAsAloneInStrokeOrder)
{
    std::vector<pointList> strokes;
    std::string lines;
    // The 300 strokes have 4 to 43 points, and each is expected to print its two lines in stroke
    // order. Every 37th stroke is then fitted alone with the same mean interval, and its positions
    // and anchors must equal the grouped ones exactly.
    for (int s = 0; s < 300; ++s) {
        std::vector<double> headings;
        for (int i = 0; i < 3 + s % 40; ++i)
            headings.push_back(40 * std::sin((i + s) / 5.0));
        strokes.push_back(polyline(headings));
        lines += "number samples: " + std::to_string(headings.size() + 1) + "\nusing banded LU\n";
    }
    auto together = libraryOf(strokes);
    for (int s = 0; s < 300; ++s)
        setResultVelocities(together->stroke(s), 3, 1.0 + 0.001 * s);
    trajectoryModification tm;
    EXPECT_EQ(integrateAndOptimize(tm, together.get()), lines);
    for (int s = 0; s < 300; s += 37) {
        SCOPED_TRACE(s);
        auto alone = libraryOf({strokes[s]});
        setResultVelocities(alone->stroke(0), 3, 1.0 + 0.001 * s);
        alone->_meanTimeInterval = together->_meanTimeInterval;
        trajectoryModification single;
        integrateAndOptimize(single, alone.get());
        EXPECT_EQ(resultPositions(alone->stroke(0)), resultPositions(together->stroke(s)));
        EXPECT_EQ(single._queryOtherAnchorPointsIndex[0], tm._queryOtherAnchorPointsIndex[s]);
    }
}

// Without position terms the system only knows the steps: it is singular
// (the whole stroke can move). The banded solve refuses it and the dense
// solver of the stroke's size gives its answer.
TEST(BandedSolve, SingularSystemGoesToTheDenseSolver)
{
    for (const auto& [samples, solver] :
         std::vector<std::pair<int, std::string>>{{5, "JacobiSVD"}, {120, "ColPivHouseholderQR"}}) {
        auto library = libraryOf({polyline(repeat(20, samples - 1))});
        setResultVelocities(library->stroke(0), 4, 1.0);
        trajectoryModification tm;
        // With end positions, mid positions and mid tangents off, only the step terms remain, so
        // the band is singular and solveBanded returns false. optimizeTrajectory then uses
        // JacobiSVD for 5 points and ColPivHouseholderQR for 120, as its printed line shows, and
        // the positions stay finite.
        tm._useEndPosition = tm._useMidPosition = tm._useMidTangent = false;
        tm.velocityIntegration(library.get(), false);
        std::vector<std::vector<double>> b;
        trajectoryModification::bandMatrix band;
        tm.velocityMatchingConstraint(band, b, stepsOf(resultPositions(library->stroke(0))));
        std::vector<double> x, y;
        EXPECT_FALSE(trajectoryModification::solveBanded(band, b, x, y)) << samples;
        EXPECT_EQ(integrateAndOptimize(tm, library.get()),
                  "number samples: " + std::to_string(samples) + "\nusing " + solver + "\n");
        for (const auto& q : resultPositions(library->stroke(0)))
            ASSERT_TRUE(std::isfinite(q.first) && std::isfinite(q.second)) << samples;
    }
}

TEST(OptimizeTrajectory, BrokenVelocityIsReportedAndNotSolved)
{
    auto library = libraryOf({polyline(repeat(0, 20))});
    // A non-number velocity at sample 5 leaves no finite solution. optimizeTrajectory reports it
    // on stderr and keeps the integrated positions, which at sample 3, before the bad velocity,
    // still match the drawn ones.
    library->stroke(0)->sample(5)->_result[attr::XVelocity] = std::nan("");
    trajectoryModification tm;
    tm.velocityIntegration(library.get(), false);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    tm.optimizeTrajectory(library.get());
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("stroke 0 has no finite solution"),
              std::string::npos);
    EXPECT_EQ(library->stroke(0)->sample(3)->_result[attr::XCoord],
              library->stroke(0)->sample(3)->_input[attr::XCoord]);
}

// ------------------------------------------------------ segment reshaping

// A stroke whose result positions follow `positions`.
std::unique_ptr<stylusStrokeLibrary> resultLibrary(const pointList& positions)
{
    // Builds the library from the points, then writes the same points as its result positions.
    auto library = libraryOf({positions});
    for (size_t i = 0; i < positions.size(); ++i) {
        library->stroke(0)->sample(i)->_result[attr::XCoord] = positions[i].first;
        library->stroke(0)->sample(i)->_result[attr::YCoord] = positions[i].second;
    }
    return library;
}

TEST(SegmentReshaping, EndSegmentsTurnFromTheIntegratedToTheSolvedDirection)
{
    // Solved: a hook of two steps, then steps along +y; integrated: along +x
    // next to the ends. Steps outside the semantic ends turn by +90 degrees
    // and double (length ratio 2); the semantic ends stay where they are.
    const int n = 12, t = 2, te = 9;
    // Solved steps are (0.002, 0.001) outside the semantic ends (j <= 2 or j > 9) and (0, 0.003)
    // between them, while every synthesised step points along +x.
    pointList solved{{0.5, 0.5}};
    for (int j = 1; j < n; ++j) {
        const bool outside = j <= t || j > te;
        solved.push_back({solved.back().first + (outside ? 0.002 : 0.0),
                          solved.back().second + (outside ? 0.001 : 0.003)});
    }
    const pointList newSteps = stepsOf(solved);
    const pointList synthesisedSteps = stepsOf(polyline(repeat(0, n - 1)));
    for (bool atStart : {true, false}) {
        auto library = resultLibrary(solved);
        stylusStroke* stroke = library->stroke(0);
        pointList positions = solved;
        trajectoryModification tm;
        if (atStart)
            tm.correctStartSegment(stroke, newSteps, synthesisedSteps, positions, t, t, 3, 1, 2.0);
        else
            tm.correctEndSegment(stroke, newSteps, synthesisedSteps, positions, te, te, 3, 1, 2.0);
        const pointList result = resultPositions(stroke);
        // The positions list passed in is updated to match the stroke's result positions.
        EXPECT_EQ(result, positions);
        const pointList steps = stepsOf(result);
        for (int j = 1; j < n; ++j) {
            const bool reshaped = atStart ? j <= t : j > te;
            // A step (x, y) turned by +90 degrees and doubled becomes (-2y, 2x).
            const std::pair<double, double> expected =
                reshaped ? std::make_pair(-2 * newSteps[j].second, 2 * newSteps[j].first) : newSteps[j];
            EXPECT_NEAR(steps[j].first, expected.first, 1e-15) << atStart << " step " << j;
            EXPECT_NEAR(steps[j].second, expected.second, 1e-15) << atStart << " step " << j;
        }
        // The semantic end itself keeps its solved position.
        EXPECT_EQ(result[atStart ? t : te], solved[atStart ? t : te]);
    }
}

TEST(SegmentReshaping, NeedsEightSamplesALengthAndADirection)
{
    struct reshapeCase {
        const char* name;
        int samples;
        double integratedLength;
        double synthesisedStep;
        bool reshaped;
    };
    // Eight samples with a nonzero integrated length and a nonzero synthesised step next to the
    // start get reshaped. Seven samples, a zero length or a standing start leave the solved
    // positions untouched, and every case stays finite.
    const std::vector<reshapeCase> cases = {
        {"eight samples", 8, 0.02, 0.003, true},
        {"seven samples", 7, 0.02, 0.003, false},
        {"integrated to no length", 8, 0.0, 0.003, false},
        {"standing still next to the start", 8, 0.02, 0.0, false},
    };
    for (const reshapeCase& c : cases) {
        // Two steps right and the rest down put the corner at the semantic end 2.
        const pointList solved = polyline(concat(repeat(0, 2), repeat(90, c.samples - 3)));
        const pointList synthesised = polyline(repeat(0, c.samples - 1), c.synthesisedStep);
        auto library = resultLibrary(solved);
        trajectoryModification tm;
        tm._targetEndPointsIndex = {{2, c.samples - 1}};
        tm._queryEndPointsIndex = {{2, c.samples - 1}};
        std::vector<double> x, y;
        for (const auto& q : solved) {
            x.push_back(q.first);
            y.push_back(q.second);
        }
        tm.correctSegments(0, library->stroke(0), x.data(), y.data(), stepsOf(synthesised),
                           c.integratedLength);
        const pointList result = resultPositions(library->stroke(0));
        EXPECT_EQ(result != solved, c.reshaped) << c.name;
        for (const auto& q : result)
            ASSERT_TRUE(std::isfinite(q.first) && std::isfinite(q.second)) << c.name;
    }
}

// ------------------------------------------------------- uncalled utilities

TEST(AlignEndPoint, TurnsAndScalesTheTrajectoryOntoTheDrawnEnd)
{
    auto library = libraryOf({polyline(concat(repeat(0, 10), repeat(60, 10)))});
    stylusStroke* stroke = library->stroke(0);
    setResultVelocities(stroke, 25, 1.4);
    trajectoryModification tm;
    tm.velocityIntegration(library.get(), false);
    // alignEndPoint turns and scales the integrated trajectory so its last point lands on the
    // drawn last point.
    tm.alignEndPoint(stroke);
    const attributeArray& last = stroke->lastSample()->_result;
    EXPECT_NEAR(last[attr::XCoord], stroke->lastSample()->_input[attr::XCoord], 1e-12);
    EXPECT_NEAR(last[attr::YCoord], stroke->lastSample()->_input[attr::YCoord], 1e-12);

    // A drawn stroke that ends where it starts leaves nothing to align to.
    auto closed = libraryOf({polyline(concat(repeat(0, 5), repeat(180, 5)))});
    setResultVelocities(closed->stroke(0), 25, 1.4);
    tm.velocityIntegration(closed.get(), false);
    // Five steps right and five back end on the start, so the positions stay as integrated.
    const pointList before = resultPositions(closed->stroke(0));
    tm.alignEndPoint(closed->stroke(0));
    EXPECT_EQ(resultPositions(closed->stroke(0)), before);
}

TEST(AddErrorBack, SpreadsTheMissOverTheTrajectory)
{
    auto library = libraryOf({polyline(repeat(0, 10)), polyline({})});
    stylusStroke* stroke = library->stroke(0);
    setResultVelocities(stroke, 10, 1.0);
    trajectoryModification tm;
    tm.velocityIntegration(library.get(), false);
    // addErrorBack moves the trajectory so its last point reaches the drawn last point, while the
    // first point stays where it was drawn.
    tm.addErrorBack(stroke);
    EXPECT_NEAR(stroke->lastSample()->_result[attr::XCoord], stroke->lastSample()->_input[attr::XCoord], 1e-15);
    EXPECT_NEAR(stroke->lastSample()->_result[attr::YCoord], stroke->lastSample()->_input[attr::YCoord], 1e-15);
    EXPECT_EQ(stroke->sample(0)->_result[attr::XCoord], stroke->sample(0)->_input[attr::XCoord]);
    tm.addErrorBack(library->stroke(1));  // one sample: nothing to spread over
    EXPECT_EQ(library->stroke(1)->sample(0)->_result[attr::XCoord], 0.2);
}

}  // namespace
