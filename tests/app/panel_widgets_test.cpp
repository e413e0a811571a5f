// The panel's widget wrappers over a recording painter.
#include <gtest/gtest.h>

#include "../framework/ui_harness.h"
#include "PanelWidgets.h"

namespace {

TEST(PanelWidgets, ComboBoxShowsEveryEntryOfALongList)
{
    test::UiHarness h;
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back("brush" + std::to_string(i));
    int selected = 35;
    // Forty entries with entry 35 selected; the drawn combo is expected to carry all 40 and show
    // "brush35".
    h.frame([&] { return DOCOMBOBOX(h.ui, gui::Rect(), ids, selected); });
    const test::Call combo = h.painter.last("drawComboBox");
    EXPECT_EQ(combo.count, 40);
    EXPECT_EQ(combo.text, "brush35");

    std::vector<std::string> none;
    h.painter.calls.clear();
    // An empty list is expected to draw no combo box and report no change.
    EXPECT_FALSE(h.frame([&] { return DOCOMBOBOX(h.ui, gui::Rect(), none, selected); }));
    EXPECT_FALSE(h.painter.has("drawComboBox"));
}

TEST(PanelWidgets, LabelIsCutAt254Characters)
{
    test::UiHarness h;
    const std::string longText(400, 'x');
    h.frame([&] {
        // The formatted text runs past 400 characters; only its first 254 are expected to be
        // drawn.
        DOLABEL(h.ui, gui::Rect(), "%s %05d", longText.c_str(), 7);
        return 0;
    });
    EXPECT_EQ(h.painter.last("drawLabel").text, longText.substr(0, 254));
}

}  // namespace
