// The synthesis engine's global tables and switches: attribute names, the
// integer and real parameters, the path costs, the feature weights and the
// attribute roles. One instance of each exists in the process; all of them
// hold their values before main() runs.
#pragma once

#include <string>
#include <vector>

// Index of every per-sample attribute. The same index is the slot in every
// per-sample array and in every list of attribute indices.
namespace attr {
enum : int {
    Time = 0,
    XCoord,
    YCoord,
    ZCoord,
    Pressure,
    Rotation,
    XTilt,
    YTilt,
    Thumbwheel,
    Arclength,
    XVelocity,
    YVelocity,
    Stage,
    XRotation,
    YRotation,
    TimeInterval,
    VelMag,
    PoseDiff,
    PressureDiff,
    TiltDiff,
    RotationDiff,
    Theta,
    Phi,
    Count
};
}  // namespace attr

constexpr int kNumAttributes = attr::Count;  // 23

// Index into intParaNames / intParaValues.
namespace ipara {
enum : int {
    pastNumSample = 0,
    futureNumSample,
    numNearest,
    filterType,
    synthesisType,
    neighbourHandleType,
    numCrossFade,
    Count
};
}  // namespace ipara

// Index into doubleParaNames / doubleParaValues.
namespace dpara {
enum : int {
    pastTimeWindow = 0,
    futureTimeWindow,
    alphaForTriangle,
    timeDecayBase,
    endMatchImportance,
    targetEndArcLengthRatio,
    queryEndArcLengthRatio,
    turning_angle,
    endPosWeight,
    midPosWeight,
    midTanWeight,
    numAnchorPenalty,
    Count
};
}  // namespace dpara

// Index into the two path-cost tables (pose and velocity).
namespace pathcost {
enum : int {
    repeatCost = 0,
    skipCost,
    jumpCost,
    diffPenalty,
    startendCost,
    shortCost,
    Count
};
}  // namespace pathcost

constexpr int kNumIntParas = ipara::Count;       // 7
constexpr int kNumDoubleParas = dpara::Count;    // 12
constexpr int kNumPathCosts = pathcost::Count;   // 6
constexpr int kNumSynthesisTypes = 2;

// Role codes of typeOfSynthesis.
namespace role {
enum : int { None = 0, Known = 1, Unknown = 2, Both = 3, Synthesized = 4 };
}  // namespace role

extern const char* const attributeNames[kNumAttributes];

extern const char* const intParaNames[kNumIntParas];
extern int intParaValues[kNumIntParas];

extern const char* const doubleParaNames[kNumDoubleParas];
extern double doubleParaValues[kNumDoubleParas];

extern const char* const dynamicParaNamesForPose[kNumPathCosts];
extern double dynamicParaValuesForPose[kNumPathCosts];
extern const char* const dynamicParaNamesForVelocity[kNumPathCosts];
extern double dynamicParaValuesForVelocity[kNumPathCosts];

// Feature weight of every attribute.
extern double userAttributeWeights[kNumAttributes];

// Role of every attribute (role::*) per synthesis type.
extern const int typeOfSynthesis[kNumSynthesisTypes][kNumAttributes];

// Attribute role lists, filled by synthesisHelper::determineRelatedAttributeIndices.
extern std::vector<int> gKnownList;
extern std::vector<int> gUnknownList;
extern std::vector<int> gBothList;
extern std::vector<int> gSynList;

// Labels of the kind of synthesis in progress: 0 velocity, 1 pose, 2 both.
extern const char* const gType[3];
// Names of the neighbour handlers, indexed by neighbourHandleType.
extern const char* const gTypeOfSynthesisString[9];
// Name of the search method last used; written into result files.
extern std::string gTypeOfSearchingMethod;

// Folders relative to the working directory; the engine creates neither.
extern const char* const gDebugFolder;
extern const char* const gResultFolder;

extern bool gEnrichLibrary;             // enrich the example library after loading it
extern bool gDebugOutput;               // timing/debug lines and the neighbour listing
extern bool gSmoothTransitionBoundary;  // cross-fade at path joins
extern int gResampleType;               // 1 arc-length, 0 time-step resampling of a library
