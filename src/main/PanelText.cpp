#include "PanelText.h"

#include <cmath>
#include <cstdio>

namespace {

std::string formatInt(const char* format, int v)
{
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// The panel's values come from sliders and stay in range; anything not
// finite shows as 0 rather than as whatever the conversion gives.
int toInt(float v) { return std::isfinite(v) && std::fabs(v) < 1e9f ? int(v) : 0; }

}  // namespace

std::string formatHundredths(float v) { return formatInt("%03d", toInt(v * 100.0f + 0.5f)); }

std::string formatTilt(float v) { return formatInt("% 02d", toInt(std::floor(v * 50.0f + 0.5f))); }

std::string formatWhole(float v) { return formatInt("%03d", toInt(v + 0.5f)); }

std::string formatCount(const char* caption, int n) { return caption + formatInt("%05d", n); }
