// The range of values a pen sample can sensibly hold. Stroke files and the
// online records are checked against it before anything is computed from
// them: a far-off coordinate would make arc-length resampling allocate
// without bound, and values near the limits of a double overflow the
// statistics and the trajectory solve.
//
//   Time                 -1e10 to 1e10 seconds (about 317 years: time stamps
//                        counted from a machine's start or from 1970 fit)
//   XCoord, YCoord       -10 to 10 (the canvas spans 0 to 1)
//   Pressure             -10 to 10 (a pen reports 0 to 1)
//   XTilt, YTilt         -10 to 10 (a pen reports about -1 to 1)
//   Rotation             -1e4 to 1e4 degrees
//
// Every real recording and every file the program writes lies well inside.
#pragma once

#include <cmath>

#include "globals.h"

namespace sampleLimits {

// The largest magnitude a recorded attribute may have; 0 for the others.
inline double bound(int attribute)
{
    switch (attribute) {
    case attr::Time:
        return 1e10;
    case attr::XCoord:
    case attr::YCoord:
    case attr::Pressure:
    case attr::XTilt:
    case attr::YTilt:
        return 10.0;
    case attr::Rotation:
        return 1e4;
    default:
        return 0.0;
    }
}

// True when `value` is a finite number within the attribute's range.
inline bool sane(int attribute, double value)
{
    return std::isfinite(value) && std::fabs(value) <= bound(attribute);
}

}  // namespace sampleLimits
