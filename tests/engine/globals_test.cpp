/*
 * Checks the engine's global tables and the synthesisHelper role logic against fixed expected
 * text. Each table is flattened by joined into one comma-separated string, so a wrong value, a
 * wrong count or a wrong order all fail the same comparison. The role test starts from stale role
 * vectors, captures stdout around determineRelatedAttributeIndices, and compares both the printed
 * text and the four lists. It then passes the list sizes to determineSearchDimension.
 */
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "globals.h"
#include "helpers.h"

namespace {

// N is deduced from the array reference, so only true arrays compile here, not pointers; the
// separator is skipped after the last element, e.g. {8, 7} gives "8,7".
template <typename T, size_t N>
std::string joined(const T (&values)[N])
{
    std::ostringstream out;
    for (size_t i = 0; i < N; ++i)
        out << values[i] << (i + 1 < N ? "," : "");
    return out.str();
}

TEST(EngineTables, NamesAndValuesInTableOrder)
{
    EXPECT_EQ(joined(attributeNames),
              "Time,XCoord,YCoord,ZCoord,Pressure,Rotation,XTilt,YTilt,Thumbwheel,Arclength,"
              "XVelocity,YVelocity,Stage,XRotation,YRotation,TimeInterval,VelMag,PoseDiff,"
              "PressureDiff,TiltDiff,RotationDiff,Theta,Phi");
    EXPECT_EQ(joined(intParaNames),
              "pastNumSample,futureNumSample,numNearest,filterType,synthesisType,"
              "neighbourHandleType,numCrossFade");
    EXPECT_EQ(joined(intParaValues), "8,7,100,1,0,5,6");
    EXPECT_EQ(joined(doubleParaNames),
              "pastTimeWindow,futureTimeWindow,alphaForTriangle,timeDecayBase,endMatchImportance,"
              "targetEndArcLengthRatio,queryEndArcLengthRatio,turning_angle,endPosWeight,"
              "midPosWeight,midTanWeight,numAnchorPenalty");
    EXPECT_EQ(joined(doubleParaValues), "0.13,0.13,1.1,1.2,0.5,15,15,1.0472,0.3,0.2,2,1e-05");
    // The joined text shows turning_angle rounded to 1.0472 by the stream's default six
    // significant digits, so the exact value, pi / 3, is checked separately.
    EXPECT_DOUBLE_EQ(doubleParaValues[dpara::turning_angle], std::acos(-1.0) / 3);
    EXPECT_EQ(joined(dynamicParaNamesForPose),
              "pose_repeatCost,pose_skipCost,pose_jumpCost,pose_diffPenalty,pose_startendCost,"
              "pose_shortCost");
    EXPECT_EQ(joined(dynamicParaValuesForPose), "3,3,10,80,6,3");
    EXPECT_EQ(joined(dynamicParaNamesForVelocity),
              "velocity_repeatCost,velocity_skipCost,velocity_jumpCost,velocity_diffPenalty,"
              "velocity_startendCost,velocity_shortCost");
    EXPECT_EQ(joined(dynamicParaValuesForVelocity), "6,6,20,80,5,3");
    // One weight per attribute name above, 23 in all; the ones fall on Pressure through YTilt (4
    // to 7), XVelocity and YVelocity (10, 11), and XRotation and YRotation (13, 14).
    EXPECT_EQ(joined(userAttributeWeights), "0,0,0,0,1,1,1,1,0,0,1,1,0,1,1,0,0,0,0,0,0,0,0");
    EXPECT_EQ(joined(gType), "velocity,pose,both");
    EXPECT_EQ(joined(gTypeOfSynthesisString),
              "closest,average,sampling,analogy,averageAll,dynamic,naive,random,");
    EXPECT_STREQ(gDebugFolder, "../../../../debugInfo/");
    EXPECT_STREQ(gResultFolder, "../../../../results/");
    EXPECT_FALSE(gEnrichLibrary);
    EXPECT_FALSE(gDebugOutput);
    EXPECT_TRUE(gSmoothTransitionBoundary);
}

// One expected outcome per synthesisType: the four role lists, the exact stdout text and the
// search dimension computed from the list sizes.
struct roleCase {
    int synthesisType;
    std::vector<int> unknown, known, both, syn;
    std::string printed;
    int searchDim;
};

TEST(EngineTables, RoleListsArePrintedAndSizeTheFeatureVector)
{
    // Type 0 yields sizes known 0, unknown 0, both 2 and a dimension of 30; type 1 yields known 2,
    // unknown 4, both 0 and a dimension of 58. The two types print different headings and put
    // their line breaks differently.
    const roleCase cases[] = {
        {0, {}, {}, {10, 11}, {4, 5, 6, 7},
         "\nBoth Known and Unknown Attributes : XVelocity YVelocity \n"
         "\nTo be synthesized Attributes : Pressure Rotation XTilt YTilt \n",
         30},
        {1, {4, 5, 6, 7}, {10, 11}, {}, {},
         "\nKnown Attributes : XVelocity YVelocity "
         "\nUnknown Attributes : Pressure Rotation XTilt YTilt \n\n",
         58},
    };
    const synthesisHelper& h = synthesisHelper::_instance;
    for (const roleCase& c : cases) {
        SCOPED_TRACE(c.synthesisType);
        // Stale entries must be cleared.
        std::vector<int> unknown{1}, known{2}, both{3}, syn{0};
        ::testing::internal::CaptureStdout();
        h.determineRelatedAttributeIndices(c.synthesisType, unknown, known, both, syn);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(unknown, c.unknown);
        EXPECT_EQ(known, c.known);
        EXPECT_EQ(both, c.both);
        EXPECT_EQ(syn, c.syn);
        EXPECT_EQ(h.determineSearchDimension(int(known.size()), int(unknown.size()),
                                             int(both.size())),
                  c.searchDim);
    }
    // The valid sample weight is checked once, after the loop, since it takes no synthesis type.
    EXPECT_DOUBLE_EQ(h.determineValidSampleWeight(), 0.5);
}

TEST(EngineTables, EmptyRoleListsPrintOnlyTheTwoFixedLineEnds)
{
    std::ostringstream out;
    // printAttributeRoles writes to the stream it is given, so it can be tested without capturing
    // stdout.
    synthesisHelper::_instance.printAttributeRoles(out, {}, {}, {}, {});
    EXPECT_EQ(out.str(), "\n\n");
}

}  // namespace
