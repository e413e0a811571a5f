/*
 * Turns raw tablet valuator data into PenValues. axisRoleForLabel maps a device's valuator labels
 * to roles, PenAxes keeps the matching Axis ranges and reports capability bits, and applyValuators
 * walks one event's mask, scaling each value with scalePressure, scaleTilt or scaleRotation.
 * PenProximity infers whether the pen entered or left from which kind of device sent each pointer
 * event. Each scaler returns 0 for a non-finite value or an empty or inverted range.
 */
#include "pen_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qmw {

AxisRole axisRoleForLabel(const char* label)
{
    if (!label)
        return AxisRole::None;
    if (std::strcmp(label, "Abs Pressure") == 0)
        return AxisRole::Pressure;
    if (std::strcmp(label, "Abs Tilt X") == 0)
        return AxisRole::TiltX;
    if (std::strcmp(label, "Abs Tilt Y") == 0)
        return AxisRole::TiltY;
    if (std::strcmp(label, "Abs Wheel") == 0 || std::strcmp(label, "Abs Rotary Z") == 0)
        return AxisRole::Rotation;
    return AxisRole::None;
}

void PenAxes::assign(AxisRole role, const Axis& axis)
{
    switch (role) {
    case AxisRole::Pressure: pressure = axis; break;
    case AxisRole::TiltX: tiltX = axis; break;
    case AxisRole::TiltY: tiltY = axis; break;
    case AxisRole::Rotation: rotation = axis; break;
    case AxisRole::None: break;
    }
}

int PenAxes::capabilities() const
{
    return (pressure.present() ? CapPressure : 0) | (tiltX.present() ? CapTiltX : 0) |
           (tiltY.present() ? CapTiltY : 0) | (rotation.present() ? CapRotation : 0);
}

namespace {

bool usableRange(double value, const Axis& a)
{
    return std::isfinite(value) && std::isfinite(a.min) && std::isfinite(a.max) && a.max > a.min;
}

}  // namespace

float scalePressure(double v, const Axis& a)
{
    if (!usableRange(v, a))
        return 0.0f;
    // For a range of 0..2047, a raw value of 1024 gives 1024 / 2047, about 0.5.
    return static_cast<float>(std::clamp((v - a.min) / (a.max - a.min), 0.0, 1.0));
}

float scaleTilt(double v, const Axis& a)
{
    if (!usableRange(v, a))
        return 0.0f;
    // A range around zero (-64..63 on common drivers) is scaled by its larger
    // half so that 0 stays upright; any other range by its centre.
    v = std::clamp(v, a.min, a.max);
    double t;
    // For -64..63, a value of 63 gives 63 / 64 = 0.984 and -64 gives -1. For 0..127, a value of
    // 127 gives (127 - 63.5) / 63.5 = 1.
    if (a.min < 0.0 && a.max > 0.0)
        t = v / std::max(-a.min, a.max);
    else
        t = (v - 0.5 * (a.min + a.max)) / (0.5 * (a.max - a.min));
    return static_cast<float>(std::clamp(t, -1.0, 1.0));
}

float scaleRotation(double v, const Axis& a)
{
    if (!usableRange(v, a))
        return 0.0f;
    // Integer ranges such as -900..899 cover one turn in max - min + 1 steps.
    double turn = a.max - a.min + 1.0;
    // For -900..899 a turn is 1800 steps, so 0 maps to 900 / 1800 * 360 = 180 degrees and 899 to
    // about 359.8.
    double d = (std::clamp(v, a.min, a.max) - a.min) / turn * 360.0;
    return static_cast<float>(d);
}

void applyValuators(const PenAxes& axes, const unsigned char* mask, int maskBytes,
                    const double* values, PenValues& pen)
{
    if (!mask || !values)
        return;
    int packed = 0;
    // Valuator n is bit n % 8 of byte n / 8. With a first mask byte of 0b1010, values[0] belongs
    // to valuator 1 and values[1] to valuator 3.
    for (int number = 0; number < maskBytes * 8; ++number) {
        if (!(mask[number >> 3] & (1 << (number & 7))))
            continue;
        double v = values[packed++];
        // An absent axis has number -1, which no mask position matches. Valuators with no role
        // still use up their packed value.
        if (number == axes.pressure.number)
            pen.pressure = scalePressure(v, axes.pressure);
        else if (number == axes.tiltX.number)
            pen.tiltX = scaleTilt(v, axes.tiltX);
        else if (number == axes.tiltY.number)
            pen.tiltY = scaleTilt(v, axes.tiltY);
        else if (number == axes.rotation.number)
            pen.rotation = scaleRotation(v, axes.rotation);
    }
}

bool PenProximity::pointerEvent(bool fromPen, int penCapabilities)
{
    int entering = fromPen ? 1 : 0;
    // Repeated events from the same kind of device report no change, so the proximity callback
    // fires only on transitions.
    if (entering == entering_)
        return false;
    entering_ = entering;
    if (fromPen)
        capabilities_ = penCapabilities;  // leaving keeps the pen's own mask
    return true;
}

}  // namespace qmw
