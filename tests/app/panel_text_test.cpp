// The panel's value labels.
#include <gtest/gtest.h>

#include <cmath>

#include "PanelText.h"

namespace {

TEST(PanelText, Formatters)
{
    EXPECT_EQ(formatHundredths(0.505f), "051");
    EXPECT_EQ(formatHundredths(0.1f), "010");
    EXPECT_EQ(formatHundredths(0.35f), "035");
    EXPECT_EQ(formatHundredths(0.01f), "001");
    EXPECT_EQ(formatHundredths(1.5f), "150");
    EXPECT_EQ(formatHundredths(0.5f), "050");
    EXPECT_EQ(formatWhole(9), "009");
    // Values are rounded to three zero-padded digits: 359.6 gives "360".
    EXPECT_EQ(formatWhole(359.6f), "360");
    EXPECT_EQ(formatCount("Strokes: ", 0), "Strokes: 00000");

    const struct {
        float v;
        const char* text;
    } tilts[] = {{-1, "-50"}, {0, " 0"}, {1, " 50"}, {0.33f, " 17"}, {-0.33f, "-16"}, {-0.01f, " 0"}};
    for (const auto& c : tilts)
        EXPECT_EQ(formatTilt(c.v), c.text) << c.v;
    // NaN is expected to print as zeros.
    EXPECT_EQ(formatWhole(std::nanf("")), "000");
}

}  // namespace
