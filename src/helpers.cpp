#include "helpers.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "globals.h"
#include "qm_assert.h"
#include "stylusStrokeSample.h"

synthesisHelper synthesisHelper::_instance;

namespace {
constexpr double kPi = 3.14159265358979323846;

// 0 when the deviation is too small to standardise by.
double standardised(double value, double mean, double deviation)
{
    return deviation < 1e-5 ? 0.0 : (value - mean) / deviation;
}
}  // namespace

double synthesisHelper::pressureDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const
{
    return std::fabs(a->_input[attr::Pressure] - b->_input[attr::Pressure]);
}

double synthesisHelper::tiltDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const
{
    return std::hypot(a->_input[attr::XTilt] - b->_input[attr::XTilt],
                      a->_input[attr::YTilt] - b->_input[attr::YTilt]);
}

double synthesisHelper::rotationDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const
{
    return std::hypot(a->_input[attr::XRotation] - b->_input[attr::XRotation],
                      a->_input[attr::YRotation] - b->_input[attr::YRotation]);
}

void synthesisHelper::rotationAngle2Vector(double degrees, double& c, double& s) const
{
    const double r = degrees / 180.0 * kPi;
    c = std::cos(r);
    s = std::sin(r);
}

double synthesisHelper::rotationVector2Angle(double c, double s) const
{
    // Rounding can push a unit vector's components just past +-1.
    const double a = std::acos(std::clamp(c, -1.0, 1.0));
    const double b = std::asin(std::clamp(s, -1.0, 1.0));
    if (b < 0 && a < kPi / 2)
        return (2 * kPi + b) * 180.0 / kPi;
    if (b < 0)
        return (2 * kPi - a) * 180.0 / kPi;
    return a * 180.0 / kPi;
}

void synthesisHelper::normalizeVector(double& x, double& y) const
{
    const double length = std::sqrt(x * x + y * y);
    if (length > 1e-5) {
        x /= length;
        y /= length;
    }
}

double synthesisHelper::samplePoseDiff(const stylusStrokeSample* a, const stylusStrokeSample* b,
                                       double meanPressure, double stdPressure, double meanTilt,
                                       double stdTilt, double meanRotation, double stdRotation) const
{
    const double p = standardised(pressureDiff(a, b), meanPressure, stdPressure);
    const double t = standardised(tiltDiff(a, b), meanTilt, stdTilt);
    const double r = standardised(rotationDiff(a, b), meanRotation, stdRotation);
    return std::sqrt(p * p + t * t + r * r);
}

void synthesisHelper::determineRelatedAttributeIndices(int synthesisType,
                                                       std::vector<int>& unknownList,
                                                       std::vector<int>& knownList,
                                                       std::vector<int>& bothList,
                                                       std::vector<int>& synList) const
{
    QM_ASSERT(synthesisType >= 0 && synthesisType < kNumSynthesisTypes);
    unknownList.clear();
    knownList.clear();
    bothList.clear();
    synList.clear();
    for (int a = 0; a < kNumAttributes; ++a) {
        switch (typeOfSynthesis[synthesisType][a]) {
        case role::Known: knownList.push_back(a); break;
        case role::Unknown: unknownList.push_back(a); break;
        case role::Both: bothList.push_back(a); break;
        case role::Synthesized: synList.push_back(a); break;
        default: break;
        }
    }
    printAttributeRoles(std::cout, unknownList, knownList, bothList, synList);
}

void synthesisHelper::printAttributeRoles(std::ostream& out, const std::vector<int>& unknownList,
                                          const std::vector<int>& knownList,
                                          const std::vector<int>& bothList,
                                          const std::vector<int>& synList) const
{
    auto names = [&out](const std::vector<int>& list) {
        for (int a : list)
            out << attributeNames[a] << ' ';
    };
    if (!knownList.empty()) {
        out << "\nKnown Attributes : ";
        names(knownList);
    }
    if (!unknownList.empty()) {
        out << "\nUnknown Attributes : ";
        names(unknownList);
    }
    if (!bothList.empty()) {
        out << "\nBoth Known and Unknown Attributes : ";
        names(bothList);
    }
    out << '\n';
    if (!synList.empty()) {
        out << "\nTo be synthesized Attributes : ";
        names(synList);
    }
    out << '\n';
}

int synthesisHelper::determineSearchDimension(int numKnown, int numUnknown, int numBoth) const
{
    const int P = intParaValues[ipara::pastNumSample];
    const int F = intParaValues[ipara::futureNumSample];
    return (F + 1) * numKnown + (P + F) * numBoth + (P - 1) * (numUnknown + numKnown);
}

double synthesisHelper::determineValidSampleWeight() const
{
    return doubleParaValues[dpara::endMatchImportance];
}
