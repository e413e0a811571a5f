// synthesisHelper: the engine's stateless utility class, reached through its
// single static instance synthesisHelper::_instance.
#pragma once

#include <iosfwd>
#include <vector>

class stylusStrokeSample;

class synthesisHelper {
public:
    static synthesisHelper _instance;

    // |Pressure(a) - Pressure(b)| of the input values.
    double pressureDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const;
    // Length of the (XTilt, YTilt) difference of the input values.
    double tiltDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const;
    // Length of the (XRotation, YRotation) difference of the input values.
    double rotationDiff(const stylusStrokeSample* a, const stylusStrokeSample* b) const;

    // (cos, sin) of an angle in degrees.
    void rotationAngle2Vector(double degrees, double& c, double& s) const;
    // Angle in degrees in [0, 360) of a (cos, sin) pair.
    double rotationVector2Angle(double c, double s) const;
    // Scales (x, y) to unit length when it is longer than 1e-5.
    void normalizeVector(double& x, double& y) const;

    // Normalised hand-pose difference of two samples (input values), each of
    // the pressure, tilt and rotation differences standardised by the given
    // mean and deviation (a term counts 0 when its deviation is below 1e-5).
    double samplePoseDiff(const stylusStrokeSample* a, const stylusStrokeSample* b,
                          double meanPressure, double stdPressure, double meanTilt, double stdTilt,
                          double meanRotation, double stdRotation) const;

    // Fills the four role lists from row synthesisType (0 or 1) of
    // typeOfSynthesis, in ascending attribute order, and prints them on
    // standard output (printAttributeRoles).
    void determineRelatedAttributeIndices(int synthesisType, std::vector<int>& unknownList,
                                          std::vector<int>& knownList, std::vector<int>& bothList,
                                          std::vector<int>& synList) const;
    // Writes the role lists as the engine prints them at start-up.
    void printAttributeRoles(std::ostream& out, const std::vector<int>& unknownList,
                             const std::vector<int>& knownList, const std::vector<int>& bothList,
                             const std::vector<int>& synList) const;
    // Length of the weighted part of a feature vector.
    int determineSearchDimension(int numKnown, int numUnknown, int numBoth) const;
    // Weight of the two valid-window count columns (endMatchImportance).
    double determineValidSampleWeight() const;
};
