/*
 * Tests the pen input helpers. Valuator labels choose an axis role, PenAxes records which valuator
 * serves each role, and the scale functions turn raw values into pressure from 0 to 1, tilt from
 * -1 to 1 and rotation in degrees. applyValuators then reads packed values by their mask bits.
 * PenProximity and PointerDecoder are tested on top of these: raw X pointer events become
 * proximity, move, button and wheel events, and proximity follows whether the source device is a
 * pen.
 */
#include "framework/pen_values.h"
#include "framework/xi2_pen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qmw::Axis;
using qmw::AxisRole;

// Labels must match exactly: lowercase "abs pressure", an empty label and a null label give None,
// as do the position axes. Both "Abs Wheel" and "Abs Rotary Z" give rotation.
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

// A device counts as a pen only once a pressure axis is assigned. The capabilities hold one bit
// for each role that has been assigned, and assigning None adds no bit.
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
    // An Axis holds a valuator number, then the min and max of its range.
    const Axis pressure{2, 0, 2047};
    const Axis tilt{3, -64, 63};
    const Axis tiltPositive{3, 0, 127};
    const Axis wacomRotation{5, -900, 899};
    const Axis degrees{5, 0, 359};
    // Pressure maps min..max onto 0..1, so 1023.5 of 0..2047 gives 0.5, and values outside the
    // range clamp. On -64..63, tilt keeps 0 as level and scales by 64, so 32 gives 0.5 and both 63
    // and 500 give 63/64. On 0..127, tilt is centred, so 63.5 gives 0. The rotation cases fit (raw
    // - min) * 360 / (max - min + 1), clamped at max: 450 on -900..899 gives 1350 * 360 / 1800 =
    // 270.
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

// An empty, reversed or NaN range, and a NaN or infinite raw value, make every scale function
// return exactly 0.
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
    // Bit i of byte i / 8 marks valuator i as present. The values list only the present valuators,
    // in order, so 0x1F plus bit 1 of the second byte gives six values, and the sixth, 45, is the
    // rotation at valuator 9. Pressure 250 of 0..1000 gives 0.25; tilt -32 gives -0.5.
    const unsigned char all[2] = {0x1F, 0x02};  // valuators 0-4 and 9
    const double values[] = {100, 200, 250, -32, 16, 45};
    qmw::applyValuators(axes, all, 2, values, pen);
    EXPECT_FLOAT_EQ(pen.pressure, 0.25f);
    EXPECT_FLOAT_EQ(pen.tiltX, -0.5f);
    EXPECT_FLOAT_EQ(pen.tiltY, 0.25f);
    EXPECT_FLOAT_EQ(pen.rotation, 45.0f);

    // An event with only X and pressure: the other axes keep their values.
    const unsigned char some[1] = {0x05};
    // Mask 0x05 marks only valuators 0 and 2, so 1000 is the pressure, which gives 1.0.
    const double fewer[] = {300, 1000};
    qmw::applyValuators(axes, some, 1, fewer, pen);
    EXPECT_FLOAT_EQ(pen.pressure, 1.0f);
    EXPECT_FLOAT_EQ(pen.tiltX, -0.5f);
    EXPECT_FLOAT_EQ(pen.rotation, 45.0f);

    // No valuators at all, or a null mask, changes nothing.
    qmw::applyValuators(axes, nullptr, 0, nullptr, pen);
    // A byte count of zero ignores even a full mask and its values.
    qmw::applyValuators(axes, all, 0, values, pen);
    EXPECT_FLOAT_EQ(pen.pressure, 1.0f);
}

TEST(PenProximity, EntersOnPenEventsAndLeavesOnOtherDevices)
{
    // pointerEvent takes whether the event came from a pen, plus that pen's capability bits. It
    // returns true only when the pen goes in or out; entering() tells which state it is now in.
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

// X buttons 1, 3 and 2 give 0, 1 and 2, and X 8 to 12 give 3 to 7. X 4 and 5 are wheel steps of 1
// and -1. Every other X button, 0 included, gives button -1 and no wheel step.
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

// A made-up desk: a pen (device 10) with pressure at valuator 2 and tilt at
// 3 and 4, a mouse (device 11) with no pen axes; device 2 is the master
// pointer, which sends pointer warps.
class PointerDecoderTest : public ::testing::Test {
protected:
    // Device 10 is registered with pen axes and device 11 with none; device 2 is never registered.
    void SetUp() override
    {
        qmw::PenAxes pen;
        pen.assign(AxisRole::Pressure, Axis{2, 0, 1000});
        pen.assign(AxisRole::TiltX, Axis{3, -64, 63});
        pen.assign(AxisRole::TiltY, Axis{4, -64, 63});
        decoder.addPointer(10, pen);
        decoder.addPointer(11, qmw::PenAxes{});
    }

    // Builds a raw event with a one-byte valuator mask when a mask is given, decodes it, and
    // returns only the events this call appended.
    std::vector<qmw::InputEvent> decode(qmw::RawPointerEvent::Type type, int device, int button,
                                          double x, double y, const unsigned char* mask = nullptr,
                                          const double* values = nullptr)
    {
        qmw::RawPointerEvent e;
        e.type = type;
        e.sourceDevice = device;
        e.xButton = button;
        e.x = x;
        e.y = y;
        e.valuatorMask = mask;
        e.valuatorMaskBytes = mask ? 1 : 0;
        e.valuatorValues = values;
        std::vector<qmw::InputEvent> out;
        decoder.decode(e, out);
        return out;
    }

    qmw::PointerDecoder decoder;
    static constexpr auto Motion = qmw::RawPointerEvent::Motion;
    static constexpr auto Down = qmw::RawPointerEvent::ButtonDown;
    static constexpr auto Up = qmw::RawPointerEvent::ButtonUp;
};

TEST_F(PointerDecoderTest, PenMovesCarryValuesAndProximityFollowsTheDevice)
{
    EXPECT_TRUE(decoder.anyPen());
    const unsigned char mask = 0x1F;  // x, y, pressure, tilt x, tilt y
    const double values[] = {5000, 6000, 500, 32, -64};
    // The first pen event adds a Proximity entering event before the Move. Pressure 500 of 0..1000
    // gives 0.5, tilt 32 gives 0.5 and tilt -64 gives -1. Rotation has no axis on this device, so
    // it stays 0.
    auto out = decode(Motion, 10, 0, 12.9, -0.5, &mask, values);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, qmw::InputEvent::Proximity);
    EXPECT_EQ(out[0].capabilities, qmw::CapPressure | qmw::CapTiltX | qmw::CapTiltY);
    EXPECT_EQ(out[0].entering, 1);
    EXPECT_EQ(out[1].type, qmw::InputEvent::Move);
    EXPECT_EQ(out[1].x, 12);  // truncated toward zero
    EXPECT_EQ(out[1].y, 0);
    EXPECT_FLOAT_EQ(out[1].pen.pressure, 0.5f);
    EXPECT_FLOAT_EQ(out[1].pen.tiltX, 0.5f);
    EXPECT_FLOAT_EQ(out[1].pen.tiltY, -1.0f);
    EXPECT_FLOAT_EQ(out[1].pen.rotation, 0.0f);

    // A pen press carrying only pressure, then a move without valuators:
    // the move reports the pressure of the press and the earlier tilt.
    const unsigned char pressureOnly = 0x04;
    const double touch[] = {1000};
    // X button 1 becomes button 0 with action 1, and no proximity event comes because the pen is
    // already in.
    out = decode(Down, 10, 1, 0, 0, &pressureOnly, touch);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, qmw::InputEvent::Button);
    EXPECT_EQ(out[0].button, 0);
    EXPECT_EQ(out[0].action, 1);
    out = decode(Motion, 10, 0, 20, 30);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].pen.pressure, 1.0f);
    EXPECT_FLOAT_EQ(out[0].pen.tiltX, 0.5f);

    // A pointer warp (from the master device) changes no proximity.
    out = decode(Motion, 2, 0, 1, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, qmw::InputEvent::Move);

    // The mouse takes over: the pen leaves, and the mouse has no pen values.
    out = decode(Motion, 11, 0, 40, 50);
    // The leaving event still reports the capabilities of the pen that left.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, qmw::InputEvent::Proximity);
    EXPECT_EQ(out[0].entering, 0);
    EXPECT_EQ(out[0].capabilities, qmw::CapPressure | qmw::CapTiltX | qmw::CapTiltY);
    // A mouse event reports zero pen values, not the values the pen reported last.
    EXPECT_EQ(out[1].pen.pressure, 0.0f);
    EXPECT_EQ(out[1].pen.tiltX, 0.0f);
}

TEST_F(PointerDecoderTest, ButtonsAndWheel)
{
    struct Case {
        qmw::RawPointerEvent::Type type;
        int xButton;
        qmw::InputEvent::Type expected;
        int value;  // button, or wheel step
        int action;
    };
    // All from mouse device 11: X 3 is button 1 down and then up, X 9 is button 4, and X 4 and 5
    // give wheel steps with no button.
    const Case cases[] = {
        {Down, 3, qmw::InputEvent::Button, 1, 1},
        {Up, 3, qmw::InputEvent::Button, 1, 0},
        {Down, 9, qmw::InputEvent::Button, 4, 1},
        {Down, 4, qmw::InputEvent::Wheel, 1, 0},
        {Down, 5, qmw::InputEvent::Wheel, -1, 0},
    };
    for (const Case& c : cases) {
        auto out = decode(c.type, 11, c.xButton, 0, 0);
        ASSERT_EQ(out.size(), 1u) << "X button " << c.xButton;
        EXPECT_EQ(out[0].type, c.expected);
        if (c.expected == qmw::InputEvent::Wheel) {
            EXPECT_EQ(out[0].wheelDelta, c.value);
        } else {
            EXPECT_EQ(out[0].button, c.value);
            EXPECT_EQ(out[0].action, c.action);
        }
    }
    // Wheel releases, horizontal scrolling and buttons past 7 give nothing.
    EXPECT_TRUE(decode(Up, 11, 4, 0, 0).empty());
    EXPECT_TRUE(decode(Down, 11, 6, 0, 0).empty());
    EXPECT_TRUE(decode(Down, 11, 13, 0, 0).empty());
}

// With no pen device registered, anyPen is false. setEveryPointerIsPen(true) then treats every
// source as a pen, even the unregistered device 2: it enters with no capability bits, and a
// proximity event comes before the other event.
TEST(PointerDecoder, WithoutPenDevicesEveryPointerCanBeTakenAsThePen)
{
    qmw::PointerDecoder d;
    d.addPointer(7, qmw::PenAxes{});
    EXPECT_FALSE(d.anyPen());
    std::vector<qmw::InputEvent> out;
    qmw::RawPointerEvent e;
    e.sourceDevice = 7;
    d.decode(e, out);
    // Before the switch, device 7 is a plain pointer, so the decoder gives one event and no
    // proximity change.
    ASSERT_EQ(out.size(), 1u);  // a mouse: no proximity
    d.setEveryPointerIsPen(true);
    out.clear();
    e.sourceDevice = 2;  // even a warp
    d.decode(e, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, qmw::InputEvent::Proximity);
    EXPECT_EQ(out[0].capabilities, 0);
    EXPECT_EQ(out[0].entering, 1);
}

}  // namespace
