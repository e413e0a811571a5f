// Sizes and text measuring of the OpenGL widget painter, from a table of
// glyph widths (no display needed; the real font is checked under Xvfb).
#include "GLUIPainter.h"
#include "recording_painter.h"

#include <gtest/gtest.h>

namespace {

using gui::Point;
using gui::Rect;

// Every glyph 5 pixels wide, 'W' 11, byte 0xE9 7: texts of known widths.
class TablePainter : public gui::GLUIPainter {
public:
    TablePainter()
    {
        for (int& w : m_glyphWidth) w = 5;
        m_glyphWidth['W'] = 11;
        m_glyphWidth[0xE9] = 7;
        m_fontLoaded = true;
    }
};

TEST(GLUIPainterSizes, DefaultSizesFollowTheText)
{
    TablePainter p;
    Rect text, box;
    int lines = 0;

    // Text width 60 -> a 68 x 22 button.
    EXPECT_EQ(p.getButtonRect(Rect(4, 7, 0, 0), "abcdefghijkl", text), Rect(4, 7, 68, 22));
    EXPECT_EQ(text, Rect(3, 3, 62, 16));
    // A requested dimension stays.
    EXPECT_EQ(p.getButtonRect(Rect(0, 0, 90, 0), "abcdefghijkl", text), Rect(0, 0, 90, 22));
    EXPECT_EQ(text, Rect(3, 3, 84, 16));

    // Lines 40 and 50 wide -> a 58 x 38 label.
    EXPECT_EQ(p.getLabelRect(Rect(), "abcdefgh\nabcdefghij", text, lines), Rect(0, 0, 58, 38));
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(text, Rect(3, 3, 52, 32));

    EXPECT_EQ(p.getCheckRect(Rect(), "abcd", text, box), Rect(0, 0, 47, 22));
    EXPECT_EQ(box, Rect(5, 5, 12, 12));
    EXPECT_EQ(text, Rect(22, 3, 22, 16));

    EXPECT_EQ(p.getLineEditRect(Rect(), "ab", text), Rect(0, 0, 106, 22));
    EXPECT_EQ(p.getLineEditRect(Rect(), "abcdefghijklmnopqrstuvwxyz", text), Rect(0, 0, 138, 22));
    EXPECT_EQ(p.getItemRect(Rect(), "abc", text), Rect(0, 0, 17, 16));
    EXPECT_EQ(text, Rect(0, 0, 17, 16));

    EXPECT_EQ(p.getPanelRect(Rect(), "abcd", text, box), Rect(0, 0, 47, 22));
    EXPECT_EQ(text, Rect(3, 3, 22, 16));
    EXPECT_EQ(box, Rect(28, 3, 16, 16));

    EXPECT_EQ(p.getTextureViewRect(Rect(), text), Rect(0, 0, 100, 100));
    EXPECT_EQ(text, Rect(5, 5, 90, 90));
    EXPECT_EQ(p.getTextureViewRect(Rect(0, 0, 64, 0), text), Rect(0, 0, 64, 64));
    EXPECT_EQ(p.getTextureViewRect(Rect(0, 0, 0, 50), text), Rect(0, 0, 100, 50));
}

TEST(GLUIPainterSizes, ComboBoxAndItsList)
{
    TablePainter p;
    char const* options[] = {"abcdef", "abcdefghi"};  // 30 and 45 wide
    Rect text, arrow, item, itemText;
    Rect combo = p.getComboRect(Rect(10, 100, 0, 0), 2, options, 0, text, arrow);
    EXPECT_EQ(combo, Rect(10, 100, 72, 22));
    EXPECT_EQ(text, Rect(3, 3, 47, 16));
    EXPECT_EQ(arrow, Rect(53, 3, 16, 16));

    // The list hangs from the box's bottom edge.
    EXPECT_EQ(p.getComboOptionsRect(combo, 2, options, item, itemText), Rect(10, 56, 59, 44));
    EXPECT_EQ(item, Rect(3, 3, 53, 19));
    EXPECT_EQ(itemText, Rect(3, 3, 47, 16));

    // A taller box keeps its square inside it.
    combo = p.getComboRect(Rect(0, 0, 0, 30), 2, options, 0, text, arrow);
    EXPECT_EQ(combo, Rect(0, 0, 72, 30));
    EXPECT_EQ(text, Rect(3, 3, 39, 24));
    EXPECT_EQ(arrow, Rect(45, 3, 24, 24));
}

TEST(GLUIPainterSizes, ListOfRequestedHeight)
{
    TablePainter p;
    char const* options[] = {"ab", "abc", "a"};
    Rect item, itemText;
    EXPECT_EQ(p.getListRect(Rect(0, 0, 0, 66), 3, options, item, itemText), Rect(0, 0, 29, 66));
    EXPECT_EQ(item, Rect(3, 3, 23, 20));
    EXPECT_EQ(itemText, Rect(3, 3, 17, 17));
    // No options: no division by zero, an empty list.
    EXPECT_EQ(p.getListRect(Rect(0, 0, 0, 66), 0, nullptr, item, itemText), Rect(0, 0, 12, 66));
    EXPECT_EQ(item.h, 0);
    EXPECT_EQ(p.getListRect(Rect(), 0, nullptr, item, itemText), Rect(0, 0, 12, 6));
}

TEST(GLUIPainterSizes, SliderThumbFollowsTheFraction)
{
    TablePainter p;
    Rect track, thumb;
    struct Case {
        float fraction;
        int thumbX;
    } cases[] = {{0.f, 0}, {0.5f, 45}, {1.f, 90}, {0.999f, 89}};
    for (Case const& c : cases) {
        EXPECT_EQ(p.getHorizontalSliderRect(Rect(), track, c.fraction, thumb), Rect(0, 0, 106, 22));
        EXPECT_EQ(track, Rect(0, 3, 90, 16));
        EXPECT_EQ(thumb, Rect(c.thumbX, 3, 16, 16)) << c.fraction;
    }
}

TEST(GLUIPainterText, MeasuresLinesCaretsAndPicks)
{
    TablePainter p;
    int lines = 0;
    EXPECT_EQ(p.getTextLineWidth("aW\nbbbbbbbbb"), 18);
    EXPECT_EQ(p.getTextSize("aW\nbbbbbbbbb\n", lines), 47);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(p.getTextSize("", lines), 2);
    EXPECT_EQ(lines, 1);

    struct Caret {
        int count, x;
    } carets[] = {{-1, 1}, {0, 1}, {1, 6}, {2, 17}, {3, 18}, {9, 18}};
    for (Caret const& c : carets) EXPECT_EQ(p.getTextLineWidthAt("aW\nb", c.count), c.x) << c.count;

    // Right edges of "aWa": 6, 17, 22.
    struct Pick {
        int x, index;
    } picks[] = {{-3, 0}, {0, 0}, {1, 0}, {5, 0}, {6, 1}, {16, 1}, {17, 2}, {21, 2}, {22, 3}, {100, 3}};
    for (Pick const& c : picks) EXPECT_EQ(p.getPickedCharNb("aWa\nzz", Point{c.x, 0}), c.index) << c.x;
}

TEST(GLUIPainterText, BytesAbove127HaveTheirOwnGlyphWidth)
{
    TablePainter p;
    // "caf\xE9": the 0xE9 glyph (7) is measured, not taken as a negative index.
    EXPECT_EQ(p.getTextLineWidth("caf\xE9"), 15 + 7 + 2);
    EXPECT_EQ(p.getTextLineWidthAt("caf\xE9", 4), 23);
    EXPECT_EQ(p.getPickedCharNb("caf\xE9", Point{20, 0}), 3);
}

}  // namespace
