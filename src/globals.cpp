/*
 * Defines the storage for the tables and switches declared in globals.h. Each array is indexed by
 * the matching enum in the header, so the order of entries here must follow the enum order
 * exactly. For example, attributeNames[attr::Pressure] is "Pressure". Everything is statically
 * initialised. The names are fixed, while the value arrays and switches can be changed at run
 * time. The four role lists start empty.
 */
#include "globals.h"

const char* const attributeNames[kNumAttributes] = {
    "Time",      "XCoord",    "YCoord",       "ZCoord",       "Pressure",     "Rotation",
    "XTilt",     "YTilt",     "Thumbwheel",   "Arclength",    "XVelocity",    "YVelocity",
    "Stage",     "XRotation", "YRotation",    "TimeInterval", "VelMag",       "PoseDiff",
    "PressureDiff", "TiltDiff", "RotationDiff", "Theta",      "Phi"};

const char* const intParaNames[kNumIntParas] = {
    "pastNumSample", "futureNumSample",     "numNearest",  "filterType",
    "synthesisType", "neighbourHandleType", "numCrossFade"};
// Defaults in ipara order. For example, intParaValues[ipara::numNearest] is 100 and
// intParaValues[ipara::neighbourHandleType] is 5.
int intParaValues[kNumIntParas] = {8, 7, 100, 1, 0, 5, 6};

const char* const doubleParaNames[kNumDoubleParas] = {
    "pastTimeWindow",          "futureTimeWindow",       "alphaForTriangle", "timeDecayBase",
    "endMatchImportance",      "targetEndArcLengthRatio", "queryEndArcLengthRatio",
    "turning_angle",           "endPosWeight",           "midPosWeight",     "midTanWeight",
    "numAnchorPenalty"};
// Defaults in dpara order. The eighth value, at turning_angle, is π/3, about 1.047.
double doubleParaValues[kNumDoubleParas] = {
    0.13, 0.13, 1.1, 1.2, 0.5, 15, 15, 3.14159265358979323846 / 3, 0.3, 0.2, 2.0, 1e-05};

const char* const dynamicParaNamesForPose[kNumPathCosts] = {
    "pose_repeatCost",  "pose_skipCost",      "pose_jumpCost",
    "pose_diffPenalty", "pose_startendCost",  "pose_shortCost"};
// In pathcost order, repeat through short, so jumpCost is 10 for pose here and 20 for velocity
// below.
double dynamicParaValuesForPose[kNumPathCosts] = {3, 3, 10, 80, 6, 3};

const char* const dynamicParaNamesForVelocity[kNumPathCosts] = {
    "velocity_repeatCost",  "velocity_skipCost",     "velocity_jumpCost",
    "velocity_diffPenalty", "velocity_startendCost", "velocity_shortCost"};
double dynamicParaValuesForVelocity[kNumPathCosts] = {6, 6, 20, 80, 5, 3};

// 1 for Pressure, Rotation, XTilt, YTilt, XVelocity, YVelocity, XRotation, YRotation.
double userAttributeWeights[kNumAttributes] = {
    0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};

// Type 0: pose (4-7) to be synthesised, velocity (10-11) both known and
// unknown. Type 1: velocity known, pose unknown.
const int typeOfSynthesis[kNumSynthesisTypes][kNumAttributes] = {
    {0, 0, 0, 0, 4, 4, 4, 4, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 2, 2, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Hold attr indices and stay empty until filled, so code reading them earlier finds no attributes.
std::vector<int> gKnownList;
std::vector<int> gUnknownList;
std::vector<int> gBothList;
std::vector<int> gSynList;

const char* const gType[3] = {"velocity", "pose", "both"};
// Indexed by neighbourHandleType. Its default of 5 selects "dynamic", and the ninth entry is
// empty.
const char* const gTypeOfSynthesisString[9] = {
    "closest", "average", "sampling", "analogy", "averageAll", "dynamic", "naive", "random", ""};
// Empty until a search method records its name.
std::string gTypeOfSearchingMethod;

// Both end in a slash, so a file name can be appended without a separator. They resolve against
// the working directory at the time of use.
const char* const gDebugFolder = "../../../../debugInfo/";
const char* const gResultFolder = "../../../../results/";

// Defaults: no enrichment, no debug output, cross-fading on, and time-step resampling.
bool gEnrichLibrary = false;
bool gDebugOutput = false;
bool gSmoothTransitionBoundary = true;
int gResampleType = 0;
