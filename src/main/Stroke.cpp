#include "Stroke.h"

#include <algorithm>
#include <cmath>

#include "qm_assert.h"

namespace {

// The distance of two samples' positions in single precision, as the
// resampling and the animation measure it: std::hypot rounds differently.
float distance(const sample_t& a, const sample_t& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

sample_t lerp(const sample_t& a, const sample_t& b, float u)
{
    const float v = 1.0f - u;
    sample_t s;
    s.x = a.x * v + b.x * u;
    s.y = a.y * v + b.y * u;
    s.pressure = a.pressure * v + b.pressure * u;
    s.tiltX = a.tiltX * v + b.tiltX * u;
    s.tiltY = a.tiltY * v + b.tiltY * u;
    s.t = a.t * v + b.t * u;
    s.hasPose = a.hasPose || b.hasPose;
    if (std::fabs(b.rotation - a.rotation) > 180.0f) {
        // Across 0/360: lift the smaller angle by a turn, then wrap back.
        float r = b.rotation > a.rotation ? b.rotation * u + v * (a.rotation + 360.0f)
                                          : v * a.rotation + u * (b.rotation + 360.0f);
        if (r >= 360.0f)
            r -= 360.0f;
        s.rotation = r;
    } else {
        s.rotation = v * a.rotation + u * b.rotation;
    }
    return s;
}

void DoSpacing(const Stroke& input, Stroke& output, int spacing, float dt)
{
    if (input.empty())
        return;
    QM_ASSERT(spacing > 0);
    const std::size_t first = output.size();
    output.push_back(input[0]);

    const float step = float(spacing);
    const float threshold = 0.1f * step;
    // Distance of the last placed sample from the start of the current
    // segment (negative once it lies in an earlier one).
    float acc = 0.0f;
    const std::size_t last = input.size() - 1;
    for (std::size_t i = 0; i < last && output.size() - first < kMaxSpacedSamples; ++i) {
        const sample_t& a = input[i];
        const sample_t& b = input[i + 1];
        const float len = distance(a, b);
        if (!std::isfinite(len))
            continue;  // no usable position, or one so far off that the square overflows
        while (len >= acc + step && output.size() - first < kMaxSpacedSamples) {
            const float next = acc + step;
            if (next == acc)
                break;  // the step is lost in float precision: no progress
            acc = next;
            output.push_back(lerp(a, b, acc / len));
        }
        if (i + 1 == last) {
            if (threshold > acc + step - len)
                output.push_back(b);
            break;
        }
        acc -= len;
        // A segment so long that the placed samples were cut off leaves acc
        // far behind; nothing further can be placed in float precision.
        if (acc + step == acc)
            break;
    }

    float t = 0.0f;
    for (std::size_t i = first; i < output.size(); ++i) {
        output[i].t = t;
        t += dt;
    }
}

void toRecords(const Stroke& stroke, std::vector<float>& records)
{
    const float W = float(kCanvasSize), H = float(kCanvasSize);
    records.assign(stroke.size() * 7, 0.0f);
    float* r = records.data();
    for (const sample_t& s : stroke) {
        r[0] = s.x / W;
        r[1] = 1.0f - s.y / H;
        r[2] = s.pressure;
        r[3] = s.tiltX;
        r[4] = s.tiltY;
        r[5] = s.rotation;
        r[6] = s.t;
        r += 7;
    }
}

void fromRecords(const float* records, std::size_t count, bool hasPose, Stroke& stroke)
{
    const float W = float(kCanvasSize), H = float(kCanvasSize);
    stroke.clear();
    stroke.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float* r = records + 7 * i;
        stroke.push_back({W * r[0], H * (1.0f - r[1]), r[2], r[3], r[4], r[5], r[6], hasPose});
    }
}

bool GetStrokeSampleAt(const Stroke& stroke, float t, sample_t& s)
{
    auto it = std::upper_bound(stroke.begin(), stroke.end(), t,
                               [](float time, const sample_t& x) { return time < x.t; });
    if (it == stroke.end())
        return false;
    if (it == stroke.begin()) {
        s = *it;
        return true;
    }
    const sample_t& prev = *(it - 1);
    s = lerp(prev, *it, (t - prev.t) / (it->t - prev.t));
    return true;
}

std::size_t runEnd(const Stroke& stroke, float velocity)
{
    float path = 0.0f;
    for (std::size_t i = 1; i < stroke.size(); ++i) {
        path += distance(stroke[i - 1], stroke[i]);
        if (path >= velocity)
            return i;
    }
    return stroke.size();
}

void turnedSquare(float x, float y, float edge, float degrees, float corners[4][2])
{
    const float half = edge / 2;
    const float a = degrees * 3.1415927f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float offsets[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = x + offsets[i][0] * c - offsets[i][1] * s;
        corners[i][1] = y + offsets[i][0] * s + offsets[i][1] * c;
    }
}

int stampSizeFor(float bristleLength)
{
    const float pixels = bristleLength / kMillimetresPerPixel * 2.2f;
    if (!(pixels > 0.0f) || pixels > 4096.0f)
        return pixels > 0.0f ? 4096 : 0;  // nothing to stamp, or an absurd length
    return int(std::ceil(double(pixels)));
}

void computeTuftixPoseFromSample(const sample_t& s, gml::Vector<3, float>& position, gml::Rotation<float>& q)
{
    // A full platform tilt of 1 is 64 degrees; y tilts the other way. The
    // angles are single precision, their tangents double.
    const float a = float(std::tan(double(s.tiltX * 1.1170107f)));
    const float b = float(std::tan(double(s.tiltY * -1.1170107f)));
    const float az = std::atan2(b, a);
    const float el = float(std::atan(1.0f / std::sqrt(a * a + b * b)));  // pi/2 upright
    const float r = 360.0f - s.rotation;

    auto rz = [](float angle) { return gml::Rotation<float>(0, 0, std::sin(angle / 2), std::cos(angle / 2)); };
    const float tip = 1.5707964f - el;
    const gml::Rotation<float> ry(0, std::sin(tip / 2), 0, std::cos(tip / 2));
    q = ((rz(az) * ry) * rz(-az)) * rz(r * 3.1415927f / 180.0f);

    position = gml::Vector<3, float>(kMillimetresPerPixel * s.x, kMillimetresPerPixel * s.y, 1.0f - s.pressure);
}

void setBrushPose(tuftix_0000000110000::IBrush* brush, const sample_t& s)
{
    gml::Vector<3, float> p;
    gml::Rotation<float> q;
    computeTuftixPoseFromSample(s, p, q);
    brush->setBrush(p[0], p[1], p[2], q[0], q[1], q[2], q[3]);
}
