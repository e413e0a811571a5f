/*
 * Tests the neighbour handlers of stylusEnhancement: closest, averaging, analogy, intelligent
 * selection, naive and random pose, and the neighbour listing file. The handler numbers used (0
 * closest, 1 average, 3 analogy, 6 naive, 7 random) follow the order of gTypeOfSynthesisString.
 * The fixture builds a library whose values encode their own stroke, sample and attribute, so any
 * result shows where it was copied from. Query strokes come from makeQueryStroke with preset
 * neighbour rows, so most tests run no search. PoseHandlers and NeighbourListing extend this
 * fixture; GreedySynthesis runs a full search.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "search_fixtures.h"
#include "stylusEnhancement.h"

namespace {

using samplePair = std::pair<int, int>;
using neighbourRow = std::vector<std::pair<samplePair, double>>;

// Every attribute value of library sample (s, j) names it: a + 0.1 s + 0.001 j.
double libraryValue(int s, int j, int a)
{
    // For example, libraryValue(1, 5, 4) = 4 + 0.1 + 0.005 = 4.105; the encoding can be decoded
    // while s < 10 and j < 100, which holds for strokes of at most 16 samples.
    return a + 0.1 * s + 0.001 * j;
}

// Difference of two angles in degrees, across 360.
double angleBetween(double a, double b)
{
    // Folds the difference into the shorter way round the circle, e.g. angleBetween(350, 10) =
    // min(340, 20) = 20.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// Library strokes of 16, 16 and 3 samples whose values name their sample,
// both as input and as result values.
class NeighbourHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Roles are reset before the strokes are built, so the attribute lists do not depend on
        // which test ran earlier.
        useDefaultRoles();
        for (int s = 0; s < 3; ++s)
            library.addStylusStroke(makeNamedStroke(s, s < 2 ? 16 : 3));
    }

    static stylusStroke* makeNamedStroke(int s, int n)
    {
        auto* stroke = new stylusStroke();
        for (int j = 0; j < n; ++j) {
            auto* sample = new stylusStrokeSample();
            for (int a = 0; a < kNumAttributes; ++a)
                sample->setBoth(a, libraryValue(s, j, a));
            stroke->addStrokeSample(sample);
        }
        return stroke;
    }

    // Runs a handler the way a synthesis does: paths, then smoothing.
    void findPath(int handler, int kind, const std::vector<int>& attributes)
    {
        // The handler type is bound through scopedValue for this scope only; the run's stdout is
        // captured so each test can compare the handler's banner.
        scopedValue<int> h(intParaValues[ipara::neighbourHandleType], handler);
        ::testing::internal::CaptureStdout();
        enhancement.findTransitionPath(&library, &query, kind, attributes, dynamicParaValuesForPose);
        // gType[kind] gives the type name for kind 0, 1 and 2 as velocity, pose and both, matching
        // the order checked in globals_test.
        enhancement.postProcessing(&library, &query, false, attributes, gType[kind]);
        printed = ::testing::internal::GetCapturedStdout();
    }

    stylusStrokeLibrary library{0}, query{1};
    stylusEnhancement enhancement;
    std::string printed;
};

// Ten query samples whose nearest neighbour alternates between library
// strokes 0 and 1; the other stroke's sample of the same number is a close
// second.
void addHoppingStroke(stylusStrokeLibrary& query)
{
    // In row i, stroke i % 2 is nearest at 1.0 and the other 16-sample stroke is second at 1.1,
    // followed by (2, 0) at 1.2 and a far (2, 2) at 9.0. For example, i = 3 gives (1, 3) and then
    // (0, 3).
    std::vector<neighbourRow> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back({{{i % 2, i}, 1.0}, {{(i + 1) % 2, i}, 1.1}, {{2, 0}, 1.2}, {{2, 2}, 9.0}});
    query.addStylusStroke(makeQueryStroke(rows));
}

TEST_F(NeighbourHandlers, ClosestTakesTheNearestNeighbourEvenWhenItHops)
{
    addHoppingStroke(query);
    // A path left from an earlier run must not be smoothed into this one.
    enhancement._bestTransitionPaths = {std::vector<samplePair>(10, {2, 1})};
    // Handler 0 runs as kind 1 (pose) over the synthesized attributes.
    findPath(0, 1, gSynList);
    EXPECT_EQ(printed, "\nGreedily finding transition path using CLOSEST\n");
    EXPECT_TRUE(enhancement._bestTransitionPaths.empty());
    const stylusStroke* st = query.stroke(0);
    for (int i = 0; i < 10; ++i) {
        const stylusStrokeSample* s = st->sample(i);
        EXPECT_EQ(s->_source, samplePair(i % 2, i)) << i;
        // The source changes stroke at every step, so each sample starts its own segment, giving
        // ten segments of one sample each.
        EXPECT_EQ(s->_segmentID, i) << i;
        for (int a : gSynList)
            EXPECT_EQ(s->_result[a], libraryValue(i % 2, i, a)) << i;
        // A pose run leaves the velocity results at the zero they started with.
        EXPECT_EQ(s->_result[attr::XVelocity], 0.0) << i;
    }
    EXPECT_EQ(enhancement._sumSegmentLength, 10.0);
}

TEST_F(NeighbourHandlers, AnalogyStaysOnTheStrokeItStarted)
{
    addHoppingStroke(query);
    // Analogy runs as kind 0 (velocity). Sample 0's nearest neighbour is on stroke 0, and every
    // later sample follows stroke 0 as one segment even though its nearest neighbour alternates.
    findPath(3, 0, gBothList);
    EXPECT_EQ(printed, "\nGreedily finding transition path using BRUSH ANALOGY\n");
    const stylusStroke* st = query.stroke(0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(st->sample(i)->_source, samplePair(0, i)) << i;
        EXPECT_EQ(st->sample(i)->_segmentID, 0) << i;
        EXPECT_EQ(st->sample(i)->_result[attr::XVelocity], libraryValue(0, i, attr::XVelocity));
        // Only velocity attributes are written, so pressure stays 0.
        EXPECT_EQ(st->sample(i)->_result[attr::Pressure], 0.0);
    }
}

TEST_F(NeighbourHandlers, IntelligentSelection)
{
    // Distances {1, 2, 3, 6}: deviation sqrt(3.5), threshold 1 + 1.5 x 1.87 = 3.81.
    const samplePair prev(1, 4);
    struct selectionCase {
        const char* what;
        int i;
        samplePair previous;
        neighbourRow neighbours;
        samplePair expected;
    } cases[] = {
        {"nearest continues", 3, prev, {{{1, 5}, 1}, {{2, 0}, 2}}, {1, 5}},
        {"continuation before repeat", 3, prev,
         {{{2, 0}, 1}, {{1, 4}, 2}, {{1, 5}, 3}, {{0, 1}, 6}}, {1, 5}},
        {"repeat before skip", 3, prev, {{{2, 0}, 1}, {{1, 6}, 2}, {{1, 4}, 3}, {{0, 1}, 6}}, {1, 4}},
        {"skip when continuation is too far", 3, prev,
         {{{2, 0}, 1}, {{1, 6}, 2}, {{0, 3}, 3}, {{1, 5}, 6}}, {1, 6}},
        {"other strokes do not continue", 3, prev,
         {{{2, 0}, 1}, {{0, 5}, 2}, {{0, 4}, 3}, {{1, 5}, 6}}, {2, 0}},
        {"a single neighbour", 3, prev, {{{2, 0}, 1}}, {2, 0}},
        {"first sample", 0, prev, {{{2, 0}, 1}, {{1, 5}, 2}}, {2, 0}},
        {"no previous source", 3, {-1, -1}, {{{2, 0}, 1}, {{1, 5}, 2}}, {2, 0}},
        {"last samples continue", 7, prev, {{{2, 0}, 1}, {{0, 3}, 2}}, {1, 5}},
        {"and stop at the stroke's end", 9, {1, 15}, {{{2, 0}, 1}, {{0, 3}, 2}}, {1, 15}},
        {"fifth from the end is free", 5, prev, {{{2, 0}, 1}, {{0, 3}, 2}}, {2, 0}},
        {"no neighbours", 3, prev, {}, {-1, -1}},
    };
    for (const selectionCase& c : cases) {
        stylusStrokeLibrary q(1);
        // Each case builds a fresh ten-sample query in which only row c.i has neighbours; the
        // previous source is set only when a previous sample exists.
        std::vector<neighbourRow> rows(10);
        rows[c.i] = c.neighbours;
        q.addStylusStroke(makeQueryStroke(rows));
        if (c.i > 0)
            q.stroke(0)->sample(c.i - 1)->_source = c.previous;
        EXPECT_EQ(enhancement.intelligentSelectionAmongNeighbours(0, c.i, &library, &q), c.expected)
            << c.what;
    }
}

TEST_F(NeighbourHandlers, IntelligentSelectionUsesAtMostNumNearestNeighbours)
{
    // Threshold 6.43 over all four distances: the continuation at 2.1 wins;
    // with two neighbours it is not seen.
    query.addStylusStroke(makeQueryStroke(
        {{}, {{{2, 0}, 1}, {{0, 3}, 2}, {{1, 5}, 2.1}, {{0, 9}, 10}}, {}, {}, {}, {}, {}, {}}));
    // Sample 0's source (1, 4) makes (1, 5) at distance 2.1 the continuation.
    query.stroke(0)->sample(0)->_source = {1, 4};
    EXPECT_EQ(enhancement.intelligentSelectionAmongNeighbours(0, 1, &library, &query), samplePair(1, 5));
    // With numNearest at 2, only (2, 0) and (0, 3) are seen, so there is no continuation and the
    // nearest neighbour is taken.
    scopedValue<int> k(intParaValues[ipara::numNearest], 2);
    EXPECT_EQ(enhancement.intelligentSelectionAmongNeighbours(0, 1, &library, &query), samplePair(2, 0));
}

TEST_F(NeighbourHandlers, AveragingWeights)
{
    const double p0 = libraryValue(0, 0, attr::Pressure), p1 = libraryValue(1, 0, attr::Pressure);
    struct weightCase {
        double d0, d1, w0;
    } cases[] = {
        {1, 4, 0.941176},
        {0, 0, 0.5},     // exact matches share the weight
        {0, 1e-5, 0.5},  // and count as 1e-5
        {4, 4, 0.5},
    };
    for (const weightCase& c : cases) {
        // The stroke is not added to a library, so the unique_ptr owns it; 100 is the neighbour
        // limit passed to the average.
        const std::unique_ptr<stylusStroke> st(makeQueryStroke({{{{0, 0}, c.d0}, {{1, 0}, c.d1}}}));
        const double p =
            enhancement.weightedAverageOnKNNResults(attr::Pressure, st->sample(0), &library, 100);
        EXPECT_NEAR(p, c.w0 * p0 + (1 - c.w0) * p1, 1e-6) << c.d0 << " " << c.d1;
    }
    EXPECT_NEAR(enhancement.weightFunction(1), 1 / (1.00001 * 1.00001), 1e-15);
}

TEST_F(NeighbourHandlers, AveragedRotations)
{
    struct rotationCase {
        std::vector<double> angles, dists;
        double expected;
    } cases[] = {
        {{0, 90}, {1, 1}, 45},
        {{350, 30}, {1, 1}, 10},
        {{340, 20}, {2, 2}, 0},
        {{0, 0, 0}, {1, 2, 3}, 0},
        {{90, 270}, {1, 1}, 90},  // no direction: the sum is kept as it is
        {{0, 90}, {1, 4}, std::atan2(0.0588235, 0.941176) * 180 / M_PI},
    };
    for (const rotationCase& c : cases) {
        neighbourRow row;
        for (size_t m = 0; m < c.angles.size(); ++m) {
            // Only the library's result rotation is set, which shows that the average reads
            // results.
            library.stroke(0)->sample(static_cast<int>(m))->_result[attr::Rotation] = c.angles[m];
            row.push_back({{0, static_cast<int>(m)}, c.dists[m]});
        }
        const std::unique_ptr<stylusStroke> st(makeQueryStroke({row}));
        const double r =
            enhancement.weightedAverageOnKNNResults(attr::Rotation, st->sample(0), &library, 100);
        // The result must lie within [0, 360], and it is compared by angular distance, so 0 and
        // 360 count as equal.
        EXPECT_TRUE(r >= 0 && r <= 360) << r;
        EXPECT_NEAR(angleBetween(r, c.expected), 0, 1e-4) << c.angles[0] << ", " << c.angles[1];
    }
}

TEST_F(NeighbourHandlers, AveragingWritesTheAttributesOfItsKind)
{
    struct kindCase {
        int kind;
        bool velocity, pose;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}};
    for (const kindCase& c : cases) {
        query.clearStrokes();
        query.addStylusStroke(makeQueryStroke({{{{0, 3}, 1}, {{1, 5}, 1}}, {}}));
        stylusStroke* st = query.stroke(0);
        for (int i = 0; i < 2; ++i)
            st->sample(i)->_source = {0, 0};
        // A stale two-entry path is planted so the test can check that averaging clears it.
        enhancement._bestTransitionPaths = {{{0, 0}, {0, 9}}};
        // The attribute list is empty, so which attributes are written depends on the kind alone.
        findPath(1, c.kind, {});
        EXPECT_EQ(printed, "\nGreedyAveraging\n");
        EXPECT_TRUE(enhancement._bestTransitionPaths.empty());
        for (int a : {attr::Pressure, attr::Rotation, attr::XTilt, attr::YTilt, attr::XVelocity,
                      attr::YVelocity}) {
            // Among the six attributes checked, those from XVelocity on are velocity attributes;
            // the rest are pose attributes.
            const bool written = (a >= attr::XVelocity) ? c.velocity : c.pose;
            const double mid = (libraryValue(0, 3, a) + libraryValue(1, 5, a)) / 2;
            if (a == attr::Rotation)  // 5.003 and 5.105 degrees
                EXPECT_NEAR(st->sample(0)->_result[a], written ? mid : 0.0, 1e-9) << c.kind;
            else
                EXPECT_EQ(st->sample(0)->_result[a], written ? mid : 0.0) << c.kind << " " << a;
            // A sample without neighbours keeps its values.
            EXPECT_EQ(st->sample(1)->_result[a], 0.0) << c.kind << " " << a;
        }
        // Averaging resets every source to (-1, -1), including the source of the sample without
        // neighbours.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(st->sample(i)->_source, samplePair(-1, -1));
    }
}

TEST_F(NeighbourHandlers, AveragingUsesAtMostNumNearestNeighbours)
{
    const std::unique_ptr<stylusStroke> st(makeQueryStroke({{{{0, 3}, 1}, {{1, 5}, 1}}}));
    // A limit of 1 takes only (0, 3); a limit of 7 takes both neighbours, and their equal
    // distances give a plain mean.
    EXPECT_EQ(enhancement.weightedAverageOnKNNResults(attr::Pressure, st->sample(0), &library, 1),
              libraryValue(0, 3, attr::Pressure));
    EXPECT_EQ(enhancement.weightedAverageOnKNNResults(attr::Pressure, st->sample(0), &library, 7),
              (libraryValue(0, 3, attr::Pressure) + libraryValue(1, 5, attr::Pressure)) / 2);
}

// The pose handlers need no search: the query samples have no neighbours.
class PoseHandlers : public NeighbourHandlers {
protected:
    void SetUp() override
    {
        NeighbourHandlers::SetUp();
        library._totalNumSamples = 35;  // counted as deriving would, which keeps the named values
        // The mean pressure is a worked sum: stroke 0 gives 64.12, stroke 1 gives 65.72 and stroke
        // 2 gives 12.603, for 142.443 over 35 samples.
        library.calculateAttributeMeanStdVar(0);
        // The query has fifty samples and no neighbours.
        query.addStylusStroke(makeQueryStroke(std::vector<neighbourRow>(50)));
    }

    void synthesize(int handler)
    {
        scopedValue<int> h(intParaValues[ipara::neighbourHandleType], handler);
        ::testing::internal::CaptureStderr();
        enhancement.synthesizePose(&library, &query);
        errors = ::testing::internal::GetCapturedStderr();
    }

    std::string errors;
};

TEST_F(PoseHandlers, NaivePoseIsTheLibraryMean)
{
    synthesize(6);
    EXPECT_NEAR(library._mean[attr::Pressure], 142.443 / 35, 1e-12);
    for (const stylusStrokeSample* s : query.stroke(0)->_strokeSamples) {
        for (int a : gSynList)
            EXPECT_EQ(s->_result[a], library._mean[a]);
        EXPECT_EQ(s->_result[attr::XVelocity], 0.0);
        // Phi is above zero, as it would be if it were recomputed from the new tilts.
        EXPECT_GT(s->_result[attr::Phi], 0.0);  // recomputed from the new tilts
    }
    EXPECT_EQ(errors, "");
}

TEST_F(PoseHandlers, RandomPoseIsTheInputPoseOfOneLibrarySample)
{
    // A corrupted result value would show up if results were copied, because the expected values
    // come from the inputs.
    library.stroke(1)->sample(4)->_result[attr::Pressure] = -1;  // results are not read
    // Strokes without samples are never drawn.
    library.insertStylusStroke(new stylusStroke(), 0);
    library.addStylusStroke(new stylusStroke());
    std::srand(7);
    synthesize(7);
    std::set<samplePair> drawn;
    for (const stylusStrokeSample* s : query.stroke(0)->_strokeSamples) {
        // Decodes the source from the pressure; for example, p = 0.105 gives ls = round(1.05) = 1
        // and lj = round(0.005 x 1000) = 5.
        const double p = s->_result[attr::Pressure] - attr::Pressure;
        const int ls = static_cast<int>(std::lround(p * 10));
        const int lj = static_cast<int>(std::lround((p - 0.1 * ls) * 1000));
        ASSERT_TRUE(ls >= 0 && ls < 3 && lj >= 0 && lj < (ls < 2 ? 16 : 3)) << p;
        for (int a : gSynList)
            EXPECT_NEAR(s->_result[a], libraryValue(ls, lj, a), 1e-12) << a;
        drawn.insert({ls, lj});
    }
    // More than twenty distinct sources among fifty draws from 35 samples shows the draws are
    // spread out.
    EXPECT_GT(drawn.size(), 20u);
    EXPECT_EQ(errors, "");
}

TEST_F(PoseHandlers, DrawsFollowTheProcessGenerator)
{
    // Seeding std::srand with the same value must reproduce the draws, and a different seed must
    // change them.
    auto drawnPressures = [&](unsigned seed) {
        std::srand(seed);
        synthesize(7);
        std::vector<double> p;
        for (const stylusStrokeSample* s : query.stroke(0)->_strokeSamples)
            p.push_back(s->_result[attr::Pressure]);
        return p;
    };
    const std::vector<double> first = drawnPressures(11);
    EXPECT_EQ(drawnPressures(11), first);
    EXPECT_NE(drawnPressures(12), first);
}

TEST_F(PoseHandlers, LibraryWithoutSamplesLeavesThePose)
{
    // Both pose handlers must leave a planted value in place and report one stderr line, whether
    // the library has no strokes or only an empty stroke.
    for (int handler : {6, 7}) {
        for (bool withEmptyStroke : {false, true}) {
            library.clearStrokes();
            if (withEmptyStroke)
                library.addStylusStroke(new stylusStroke());
            query.stroke(0)->sample(3)->_result[attr::Pressure] = 0.25;
            synthesize(handler);
            EXPECT_EQ(query.stroke(0)->sample(3)->_result[attr::Pressure], 0.25) << handler;
            EXPECT_EQ(errors, "The example library has no samples: the pose is left unchanged\n");
        }
    }
}

// The closest and analogy handlers through a whole synthesis: a query equal
// to the library's only stroke finds every sample itself (among fewer rows
// than numNearest).
TEST(GreedySynthesis, QueryEqualToTheLibraryTakesItsOwnPose)
{
    useDefaultRoles();
    std::mt19937 rng(5);
    stylusStrokeLibrary library(0), query(1);
    library.addStylusStroke(makeWanderingStroke(rng, 40));
    query.addStylusStroke(new stylusStroke(*library.stroke(0)));
    // Both copies are prepared in the same way, so each query sample has an exact match in the
    // library.
    prepareLibrary(library);
    prepareLibrary(query);
    stylusEnhancement e;
    e.buildStrokeLibrary(&library);
    for (int handler : {0, 3}) {
        // Pressures are zeroed before each handler runs, so a match has to write its pressure
        // back.
        for (stylusStrokeSample* s : query.stroke(0)->_strokeSamples)
            s->_result[attr::Pressure] = 0;
        scopedValue<int> h(intParaValues[ipara::neighbourHandleType], handler);
        ::testing::internal::CaptureStdout();
        e.synthesizePose(&library, &query);
        ::testing::internal::GetCapturedStdout();
        for (int i = 0; i < 40; ++i) {
            const stylusStrokeSample* s = query.stroke(0)->sample(i);
            EXPECT_EQ(s->_source, samplePair(0, i)) << handler;
            // The written pressure must equal the sample's own input pressure.
            EXPECT_EQ(s->_result[attr::Pressure], s->_input[attr::Pressure]) << handler << " " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// The neighbour listing

// Runs the test in scratch/1/2/3/4, so that the listing's folder
// "../../../../debugInfo/" is scratch/debugInfo.
class NeighbourListing : public NeighbourHandlers {
protected:
    void SetUp() override
    {
        NeighbourHandlers::SetUp();
        saved = std::filesystem::current_path();
        std::filesystem::create_directories(scratch.path() / "1/2/3/4");
        // Four levels down, the fixed relative debug folder resolves into the scratch directory;
        // TearDown restores the working directory so later tests are unaffected.
        std::filesystem::current_path(scratch.path() / "1/2/3/4");
    }
    void TearDown() override { std::filesystem::current_path(saved); }

    std::string write()
    {
        ::testing::internal::CaptureStdout();
        enhancement.writeNeighbourData(&library, &query);
        return ::testing::internal::GetCapturedStdout();
    }
    std::filesystem::path folder() const { return scratch.path() / "debugInfo"; }
    std::string listing() const
    {
        std::ifstream in(folder() / "neighbour.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    scratchDir scratch;
    std::filesystem::path saved;
};

TEST_F(NeighbourListing, ExactText)
{
    // Stroke 0 has two samples with neighbours; stroke 1 has one sample with none. Each group
    // shows stroke, sample and the length of that library stroke, with a length of 0 for the
    // source (-1, -1) and for stroke 7, which lies outside the library.
    query.addStylusStroke(makeQueryStroke({{{{1, 2}, 0.5}, {{0, 10}, 12.345678}}, {{{2, 1}, 1e-7}}}));
    query.addStylusStroke(makeQueryStroke({{}}));
    query.stroke(0)->sample(0)->_source = {1, 2};
    query.stroke(0)->sample(1)->_source = {-1, -1};
    query.stroke(1)->sample(0)->_source = {7, 0};
    std::filesystem::create_directory(folder());
    {
        // A longer existing file is planted; the expected text shows it is replaced, not appended
        // to.
        std::ofstream old(folder() / "neighbour.txt");
        old << std::string(1000, 'x');
    }
    // A successful write prints nothing to stdout.
    EXPECT_EQ(write(), "");
    EXPECT_EQ(listing(),
              "stroke 0\n"
              "    0      (    1,   2,  16)   (    1,   2,  16,       0.5)   "
              "(    0,  10,  16,   12.3457)   \n"
              "    1      (   -1,  -1,   0)   (    2,   1,   3,     1e-07)   \n"
              "stroke 1\n"
              "    0      (    7,   0,   0)   \n");
}

TEST_F(NeighbourListing, AtMostTenNeighboursPerLine)
{
    neighbourRow row;
    for (int m = 0; m < 12; ++m)
        row.push_back({{0, m}, 0.5 * m});
    query.addStylusStroke(makeQueryStroke({row}));
    // A neighbour without a distance is not listed.
    query.addStylusStroke(makeQueryStroke({{{{0, 1}, 1}}}));
    // The extra neighbour has no distance, so it is left out: the line holds the source group plus
    // one neighbour, giving the count of 2.
    query.stroke(1)->sample(0)->_neighbours.push_back({0, 2});
    std::filesystem::create_directory(folder());
    write();
    std::istringstream lines(listing());
    std::string line;
    std::vector<size_t> groups;
    while (std::getline(lines, line))
        if (line.rfind("stroke", 0) != 0)
            groups.push_back(std::count(line.begin(), line.end(), '('));
    // Twelve neighbours give the source group plus ten neighbour groups, 11 in all.
    EXPECT_EQ(groups, (std::vector<size_t>{11, 2}));
}

TEST_F(NeighbourListing, MissingFolderGivesOneLineAndNoFile)
{
    addHoppingStroke(query);
    EXPECT_EQ(write(), "Cannot open ../../../../debugInfo/neighbour.txt for write\n");
    // A failed open prints one line and creates no folder.
    EXPECT_FALSE(std::filesystem::exists(folder()));
}

}  // namespace
