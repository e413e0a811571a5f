// Pen values from tablet valuators, without any X11 types so that the
// scaling and the proximity logic can be tested on made-up device data.
#pragma once

namespace qmw {

// The pen values the layer hands out with every pointer move: pressure 0 to
// 1, tilt components -1 to 1 (1 is 64 degrees), rotation in degrees.
struct PenValues {
    float pressure = 0.0f;
    float tiltX = 0.0f;
    float tiltY = 0.0f;
    float rotation = 0.0f;
};

// One valuator of a device: its number in the device's events and its range.
struct Axis {
    int number = -1;  // -1: the device has no such axis
    double min = 0.0;
    double max = 0.0;
    bool present() const { return number >= 0; }
};

enum class AxisRole { None, Pressure, TiltX, TiltY, Rotation };

// The role of a valuator from its X input label ("Abs Pressure", "Abs Tilt
// X", "Abs Tilt Y", and "Abs Wheel" or "Abs Rotary Z" for the rotation,
// depending on the driver).
AxisRole axisRoleForLabel(const char* label);

// Capability bits of a pen device, handed to the proximity callback.
constexpr int CapPressure = 1;
constexpr int CapTiltX = 2;
constexpr int CapTiltY = 4;
constexpr int CapRotation = 8;

// The pen axes of one device. A device is a pen when it reports pressure.
struct PenAxes {
    Axis pressure, tiltX, tiltY, rotation;

    void assign(AxisRole role, const Axis& axis);
    bool isPen() const { return pressure.present(); }
    int capabilities() const;
};

// Scaling of raw valuator values. Values outside the range are clamped; a
// range that is empty or not finite gives 0.
float scalePressure(double value, const Axis& axis);  // min..max -> 0..1
float scaleTilt(double value, const Axis& axis);      // e.g. -64..63 -> -1..0.984
float scaleRotation(double value, const Axis& axis);  // one turn -> 0..360 degrees

// Updates `pen` from the valuators of one event: `mask` has one bit per
// valuator number (maskBytes bytes), `values` holds the values of the set
// bits in ascending order. Axes whose valuator is absent keep their values.
void applyValuators(const PenAxes& axes, const unsigned char* mask, int maskBytes,
                    const double* values, PenValues& pen);

// Pen proximity, told from which device sends pointer events (X input 2 has
// no proximity events): an event from a pen device while the pen is out means
// the pen entered, an event from any other pointing device while it is in
// means the pen left.
class PenProximity {
public:
    // Returns true when the state changed; capabilities() and entering()
    // then hold the values to report.
    bool pointerEvent(bool fromPen, int penCapabilities);
    int capabilities() const { return capabilities_; }
    int entering() const { return entering_; }

private:
    int capabilities_ = 0;
    int entering_ = 0;
};

}  // namespace qmw
