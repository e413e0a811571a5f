#include "framework/pen_values.h"
#include "framework/xi2_pen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qmw::Axis;
using qmw::AxisRole;

TEST(PenAxes, RolesFromValuatorLabels)
{
    struct Case {
        const char* label;
        AxisRole role;
    };
    const Case cases[] = {
        {"Abs Pressure", AxisRole::Pressure}, {"Abs Tilt X", AxisRole::TiltX},
        {"Abs Tilt Y", AxisRole::TiltY},      {"Abs Wheel", AxisRole::Rotation},
        {"Abs Rotary Z", AxisRole::Rotation}, {"Abs X", AxisRole::None},
        {"Rel X", AxisRole::None},            {"abs pressure", AxisRole::None},
        {"", AxisRole::None},                 {nullptr, AxisRole::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.role, qmw::axisRoleForLabel(c.label)) << (c.label ? c.label : "(null)");
}

TEST(PenAxes, PenOnlyWithPressureAndCapabilitiesPerAxis)
{
    qmw::PenAxes axes;
    EXPECT_FALSE(axes.isPen());
    EXPECT_EQ(axes.capabilities(), 0);
    axes.assign(AxisRole::TiltX, Axis{3, -64, 63});
    axes.assign(AxisRole::Rotation, Axis{5, -900, 899});
    axes.assign(AxisRole::None, Axis{0, 0, 1});
    EXPECT_FALSE(axes.isPen());
    EXPECT_EQ(axes.capabilities(), qmw::CapTiltX | qmw::CapRotation);
    axes.assign(AxisRole::Pressure, Axis{2, 0, 2047});
    EXPECT_TRUE(axes.isPen());
    EXPECT_EQ(axes.capabilities(), qmw::CapPressure | qmw::CapTiltX | qmw::CapRotation);
}

TEST(PenScaling, PressureTiltRotation)
{
    const Axis pressure{2, 0, 2047};
    const Axis tilt{3, -64, 63};
    const Axis tiltPositive{3, 0, 127};
    const Axis wacomRotation{5, -900, 899};
    const Axis degrees{5, 0, 359};
    struct Case {
        float (*scale)(double, const Axis&);
        const Axis* axis;
        double raw;
        float expected;
    };
    const Case cases[] = {
        {qmw::scalePressure, &pressure, 0, 0.0f},
        {qmw::scalePressure, &pressure, 2047, 1.0f},
        {qmw::scalePressure, &pressure, 1023.5, 0.5f},
        {qmw::scalePressure, &pressure, 5000, 1.0f},  // clamped
        {qmw::scalePressure, &pressure, -3, 0.0f},
        {qmw::scaleTilt, &tilt, -64, -1.0f},
        {qmw::scaleTilt, &tilt, 0, 0.0f},
        {qmw::scaleTilt, &tilt, 32, 0.5f},
        {qmw::scaleTilt, &tilt, 63, 63.0f / 64.0f},
        {qmw::scaleTilt, &tilt, 500, 63.0f / 64.0f},
        {qmw::scaleTilt, &tiltPositive, 63.5, 0.0f},
        {qmw::scaleTilt, &tiltPositive, 127, 1.0f},
        {qmw::scaleTilt, &tiltPositive, 0, -1.0f},
        {qmw::scaleRotation, &wacomRotation, -900, 0.0f},
        {qmw::scaleRotation, &wacomRotation, 0, 180.0f},
        {qmw::scaleRotation, &wacomRotation, 450, 270.0f},
        {qmw::scaleRotation, &degrees, 90, 90.0f},
        {qmw::scaleRotation, &degrees, 359, 359.0f},
        {qmw::scaleRotation, &degrees, 1000, 359.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.scale(c.raw, *c.axis), c.expected)
            << "raw " << c.raw << " range " << c.axis->min << ".." << c.axis->max;
}

TEST(PenScaling, UnusableRangesAndValuesGiveZero)
{
    const Axis empty{1, 5, 5};
    const Axis reversed{1, 10, 0};
    const Axis nanRange{1, NAN, 10};
    const Axis good{1, 0, 10};
    for (const Axis* a : {&empty, &reversed, &nanRange}) {
        EXPECT_EQ(qmw::scalePressure(3, *a), 0.0f);
        EXPECT_EQ(qmw::scaleTilt(3, *a), 0.0f);
        EXPECT_EQ(qmw::scaleRotation(3, *a), 0.0f);
    }
    EXPECT_EQ(qmw::scalePressure(NAN, good), 0.0f);
    EXPECT_EQ(qmw::scaleTilt(INFINITY, good), 0.0f);
    EXPECT_EQ(qmw::scaleRotation(-INFINITY, good), 0.0f);
}

TEST(PenValuators, PackedValuesFollowTheMaskBits)
{
    // A device with X, Y, pressure, tilt x, tilt y and a rotation wheel at
    // valuator 9 (so the mask spans two bytes).
    qmw::PenAxes axes;
    axes.assign(AxisRole::Pressure, Axis{2, 0, 1000});
    axes.assign(AxisRole::TiltX, Axis{3, -64, 63});
    axes.assign(AxisRole::TiltY, Axis{4, -64, 63});
    axes.assign(AxisRole::Rotation, Axis{9, 0, 359});

    qmw::PenValues pen;
    const unsigned char all[2] = {0x1F, 0x02};  // valuators 0-4 and 9
    const double values[] = {100, 200, 250, -32, 16, 45};
    qmw::applyValuators(axes, all, 2, values, pen);
    EXPECT_FLOAT_EQ(pen.pressure, 0.25f);
    EXPECT_FLOAT_EQ(pen.tiltX, -0.5f);
    EXPECT_FLOAT_EQ(pen.tiltY, 0.25f);
    EXPECT_FLOAT_EQ(pen.rotation, 45.0f);

    // An event with only X and pressure: the other axes keep their values.
    const unsigned char some[1] = {0x05};
    const double fewer[] = {300, 1000};
    qmw::applyValuators(axes, some, 1, fewer, pen);
    EXPECT_FLOAT_EQ(pen.pressure, 1.0f);
    EXPECT_FLOAT_EQ(pen.tiltX, -0.5f);
    EXPECT_FLOAT_EQ(pen.rotation, 45.0f);

    // No valuators at all, or a null mask, changes nothing.
    qmw::applyValuators(axes, nullptr, 0, nullptr, pen);
    qmw::applyValuators(axes, all, 0, values, pen);
    EXPECT_FLOAT_EQ(pen.pressure, 1.0f);
}

TEST(PenProximity, EntersOnPenEventsAndLeavesOnOtherDevices)
{
    qmw::PenProximity p;
    EXPECT_EQ(p.entering(), 0);
    EXPECT_EQ(p.capabilities(), 0);
    EXPECT_FALSE(p.pointerEvent(false, 0));  // a mouse while the pen is out
    EXPECT_TRUE(p.pointerEvent(true, 15));
    EXPECT_EQ(p.entering(), 1);
    EXPECT_EQ(p.capabilities(), 15);
    EXPECT_FALSE(p.pointerEvent(true, 15));  // the pen keeps moving
    EXPECT_TRUE(p.pointerEvent(false, 0));   // the mouse takes over
    EXPECT_EQ(p.entering(), 0);
    EXPECT_EQ(p.capabilities(), 15);  // the mask of the pen that left
    EXPECT_TRUE(p.pointerEvent(true, 1));  // an eraser with pressure only
    EXPECT_EQ(p.capabilities(), 1);
}

TEST(XButtons, NumberedAsGlfwDoes)
{
    struct Case {
        int x, button, wheel;
    };
    const Case cases[] = {
        {1, 0, 0},  {2, 2, 0},  {3, 1, 0},  {4, -1, 1}, {5, -1, -1}, {6, -1, 0},
        {7, -1, 0}, {8, 3, 0},  {9, 4, 0},  {12, 7, 0}, {13, -1, 0}, {0, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qmw::buttonFromX(c.x), c.button) << "X button " << c.x;
        EXPECT_EQ(qmw::wheelFromX(c.x), c.wheel) << "X button " << c.x;
    }
}

}  // namespace
