// A headless widget painter for tests: it sizes widgets like the OpenGL
// painter (margin 5, space 5, font height 16) from a table of character
// widths, and records every draw call instead of drawing.
#pragma once

#include "UIPainter.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace gui {
// Readable rectangles in test failure messages.
inline void PrintTo(Rect const& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}
}  // namespace gui

namespace test {

using gui::Point;
using gui::Rect;

// One recorded draw call. Fields a call does not have keep their defaults.
struct Call {
    Call() = default;
    Call(std::string op_, Rect rect_, std::string text_ = "", bool on_ = false, bool hover_ = false,
         bool focus_ = false)
        : op(op_), rect(rect_), text(text_), on(on_), hover(hover_), focus(focus_)
    {
    }

    // The name of the draw method that made the call. It is empty only in a default-constructed
    // Call, which is what last returns when nothing matches, and has relies on that.
    std::string op;
    Rect rect;
    std::string text;
    bool on = false;  // down, checked, selected or unfolded
    bool hover = false;
    bool focus = false;
    int count = 0;
    // Defaults of -1 for selected, hovered and caret mean none, so they differ from a real index
    // 0.
    int selected = -1;
    int hovered = -1;
    int caret = -1;
    int lines = 0;
    int margin = 0;
    float fraction = 0.0f;
    Rect inner;  // thumb, item, image or button rectangle
    Rect zoom;
};

class RecordingPainter : public gui::UIPainter {
public:
    // Holds only the calls made since the most recent begin, because begin clears it; begins and
    // ends count every frame, so they keep growing across frames.
    std::vector<Call> calls;
    int begins = 0;
    int ends = 0;

    // Width of one character of the 12-point font (a few real widths, the rest made up).
    static int charWidth(char c)
    {
        // Widths are 7 for digits, 4 for a space, 3 for 'i', 11 for 'W', 8 for '-', 9 for other
        // capitals and 6 for anything else. For example, "Wi" measures 11 + 3 = 14.
        if (c >= '0' && c <= '9') return 7;
        switch (c) {
        case ' ': return 4;
        case 'i': return 3;
        case 'W': return 11;
        case '-': return 8;
        default: return (c >= 'A' && c <= 'Z') ? 9 : 6;
        }
    }
    static int lineWidth(char const* text)
    {
        int w = 0;
        // Only the first line is measured, since the loop stops at a newline as well as at the end
        // of the text.
        for (; *text && *text != '\n'; ++text) w += charWidth(*text);
        return w;
    }

    // The calls of one kind, in order.
    std::vector<Call> all(std::string const& op) const
    {
        std::vector<Call> out;
        for (Call const& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    // The last call of one kind; an empty call when there is none.
    Call last(std::string const& op) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->op == op) return *it;
        // A default Call with an empty op stands for "none", so callers can test op.empty() or use
        // has.
        return Call();
    }
    bool has(std::string const& op) const { return !last(op).op.empty(); }

    void begin(Rect const&) override
    {
        ++begins;
        // Clearing here leaves one frame's calls at a time, so a test reads what the latest frame
        // drew.
        calls.clear();
    }
    void end() override { ++ends; }

    void drawFrame(Rect const& r, int margin, int) override
    {
        Call c("drawFrame", r);
        c.margin = margin;
        calls.push_back(c);
    }

    Rect getLabelRect(Rect const& r, char const* text, Rect& textRect, int& nbLines) const override
    {
        // getTextSize sets nbLines as well. For "ab\ncd" it sets two lines and a width of 12 + 2 =
        // 14, giving a 20 x 38 label when r has no size.
        int width = getTextSize(text, nbLines);
        Rect rect = sized(r, width + 6, 16 * nbLines + 6);
        textRect = Rect(3, 3, rect.w - 6, rect.h - 6);
        return rect;
    }
    void drawLabel(Rect const& r, char const* text, Rect const&, int const& nbLines, bool hover, int) override
    {
        Call c("drawLabel", r, text);
        c.lines = nbLines;
        c.hover = hover;
        calls.push_back(c);
    }

    Rect getButtonRect(Rect const& r, char const* text, Rect& textRect) const override
    {
        // Only the first line counts toward the width. For "OK" the text is 9 + 9 + 2 = 20, so the
        // button is 26 x 22.
        Rect rect = sized(r, getTextLineWidth(text) + 6, 22);
        textRect = Rect(3, 3, rect.w - 6, rect.h - 6);
        return rect;
    }
    void drawButton(Rect const& r, char const* text, Rect const&, bool down, bool hover, bool focus, int) override
    {
        push("drawButton", r, text, down, hover, focus);
    }

    Rect getCheckRect(Rect const& r, char const* text, Rect& textRect, Rect& box) const override
    {
        Rect rect = sized(r, getTextLineWidth(text) + 25, 22);
        // The box and text rectangles are relative to the widget, with the 12 x 12 box inset by 5.
        // Radio buttons reuse this layout unchanged.
        box = Rect(5, 5, 12, 12);
        textRect = Rect(22, 3, rect.w - 25, 16);
        return rect;
    }
    void drawCheckButton(Rect const& r, char const* text, Rect const&, Rect const&, bool checked, bool hover,
                         bool focus, int) override
    {
        push("drawCheckButton", r, text, checked, hover, focus);
    }

    Rect getRadioRect(Rect const& r, char const* text, Rect& textRect, Rect& box) const override
    {
        return getCheckRect(r, text, textRect, box);
    }
    void drawRadioButton(Rect const& r, char const* text, Rect const&, Rect const&, bool selected, bool hover,
                         bool focus, int) override
    {
        push("drawRadioButton", r, text, selected, hover, focus);
    }

    Rect getHorizontalSliderRect(Rect const& r, Rect& track, float fraction, Rect& thumb) const override
    {
        // The track leaves room for one thumb at its right end. At the default 106 x 22 the track
        // is 90 wide and the thumb 16 square, so a fraction of 0.5 puts the thumb at x = 45
        // (truncated toward zero).
        Rect rect = sized(r, 106, 22);
        track = Rect(0, 3, rect.w - (rect.h - 6), rect.h - 6);
        thumb = Rect((int)(fraction * track.w), 3, rect.h - 6, rect.h - 6);
        return rect;
    }
    void drawHorizontalSlider(Rect const& r, Rect&, float fraction, Rect& thumb, bool hover, int) override
    {
        Call c("drawHorizontalSlider", r);
        c.fraction = fraction;
        c.inner = thumb;
        c.hover = hover;
        calls.push_back(c);
    }

    Rect getItemRect(Rect const& r, char const* text, Rect& textRect) const override
    {
        Rect rect = sized(r, getTextLineWidth(text), 16);
        textRect = Rect(0, 0, rect.w, rect.h);
        return rect;
    }
    void drawListItem(Rect const& r, char const* text, Rect const&, bool selected, bool hover, int) override
    {
        push("drawListItem", r, text, selected, hover, false);
    }

    Rect getListRect(Rect const& r, int count, char const** options, Rect& item, Rect& itemText) const override
    {
        // Each item is 19 high by default, plus 6 for the border. Three options give a height of
        // 63, and zero options give just 6.
        Rect rect = sized(r, widestOption(count, options) + 12, 19 * count + 6);
        int itemHeight = 19;
        // With a height given, the items share it evenly with integer division. r.h = 66 and count
        // = 3 give items 20 high. A count of zero yields height 0 rather than dividing by zero.
        if (r.h != 0) itemHeight = count > 0 ? (rect.h - 6) / count : 0;
        item = Rect(3, 3, rect.w - 6, itemHeight);
        itemText = Rect(3, 3, rect.w - 12, itemHeight - 3);
        return rect;
    }
    void drawListBox(Rect const& r, int count, char const**, Rect const& item, Rect const&, int selected,
                     int hovered, int) override
    {
        pushList("drawListBox", r, count, item, selected, hovered, false, false);
    }

    Rect getComboRect(Rect const& r, int count, char const** options, int, Rect& textRect,
                      Rect& arrow) const override
    {
        // At the default height of 22 both branches give the same rectangles: rect.w - 22 - 3
        // equals rect.w - 25, and 22 - 6 equals 16. They differ only when r.h is set.
        Rect rect = sized(r, widestOption(count, options) + 25, 22);
        if (r.h != 0) {
            textRect = Rect(3, 3, rect.w - rect.h - 3, rect.h - 6);
            arrow = Rect(rect.w - 19, 3, rect.h - 6, rect.h - 6);
        } else {
            textRect = Rect(3, 3, rect.w - 25, 16);
            arrow = Rect(rect.w - 19, 3, 16, 16);
        }
        return rect;
    }
    Rect getComboOptionsRect(Rect const& combo, int count, char const** options, Rect& item,
                             Rect& itemText) const override
    {
        // A zero width and height make getListRect size the list from the options with 19-high
        // items.
        Rect list = getListRect(Rect(combo.x, 0, 0, 0), count, options, item, itemText);
        // The list's bottom edge sits on the combo's top. For two options the list is 44 high, so
        // y = combo.y - 44.
        list.y = combo.y - list.h;
        return list;
    }
    void drawComboBox(Rect const& r, int count, char const** options, Rect const&, Rect const&, int selected,
                      bool hover, bool focus, int) override
    {
        // The selected option's text, as a real painter would read it.
        Call c("drawComboBox", r, selected >= 0 ? options[selected] : "");
        c.count = count;
        c.selected = selected;
        c.hover = hover;
        c.focus = focus;
        calls.push_back(c);
    }
    void drawComboOptions(Rect const& r, int count, char const**, Rect const& item, Rect const&, int selected,
                          int hovered, bool hover, bool focus, int) override
    {
        pushList("drawComboOptions", r, count, item, selected, hovered, hover, focus);
    }

    Rect getLineEditRect(Rect const& r, char const* text, Rect& textRect) const override
    {
        // The content width is at least 100, so an empty or short edit is 106 wide. Longer text
        // widens it to its first line plus 8.
        Rect rect = sized(r, std::max(100, getTextLineWidth(text)) + 6, 22);
        textRect = Rect(3, 3, rect.w - 6, rect.h - 6);
        return rect;
    }
    void drawLineEdit(Rect const& r, char const* text, Rect const&, int caret, bool selected, bool hover,
                      int) override
    {
        // The selected flag lands in the on field of the record.
        Call c("drawLineEdit", r, text, selected, hover);
        c.caret = caret;
        calls.push_back(c);
    }

    Rect getPanelRect(Rect const& r, char const* text, Rect& textRect, Rect& button) const override
    {
        Rect rect = sized(r, getTextLineWidth(text) + 25, 22);
        textRect = Rect(3, 3, rect.w - 25, 16);
        button = Rect(rect.w - 19, 3, 16, 16);
        return rect;
    }
    void drawPanel(Rect const& r, char const* text, Rect const&, Rect const& button, bool unfolded, bool hover,
                   bool focus, int) override
    {
        Call c("drawPanel", r, text, unfolded, hover, focus);
        c.inner = button;
        calls.push_back(c);
    }

    Rect getTextureViewRect(Rect const& r, Rect& image) const override
    {
        Rect rect = r;
        if (rect.w == 0) rect.w = 100;
        // A missing height copies the width only when a width was given. r.w = 40 with r.h = 0
        // gives 40 x 40 with a 30 x 30 image at (5, 5); an empty r gives 100 x 100.
        if (rect.h == 0) rect.h = r.w != 0 ? rect.w : 100;
        image = Rect(5, 5, rect.w - 10, rect.h - 10);
        return rect;
    }
    void drawTextureView(Rect const& r, unsigned int, Rect const& image, Rect const& zoom, int, float, float, int,
                         int, int, int, int) override
    {
        Call c("drawTextureView", r);
        c.inner = image;
        c.zoom = zoom;
        calls.push_back(c);
    }

    int getCanvasMargin() const override { return 5; }
    int getCanvasSpace() const override { return 5; }
    int getFontHeight() const override { return 16; }
    int getTextLineWidth(char const* text) const override { return lineWidth(text) + 2; }
    int getTextSize(char const* text, int& nbLines) const override
    {
        nbLines = 1;
        int widest = lineWidth(text);
        // Each newline starts a new line, even a trailing one. "a\n" gives two lines, the second
        // measuring 0.
        for (char const* p = std::strchr(text, '\n'); p; p = std::strchr(p + 1, '\n')) {
            ++nbLines;
            widest = std::max(widest, lineWidth(p + 1));
        }
        return widest + 2;
    }
    int getPickedCharNb(char const* text, Point const& at) const override
    {
        // Positions are matched against the first line only.
        if (at.x <= 0) return 0;
        // The index returned is that of the first character whose right edge passes at.x, with
        // edges starting at 1. In "ab", at.x = 5 gives 0 because 'a' ends at 7; at.x = 7 gives 1;
        // anything past 13 gives 2, the line's length.
        int right = 1, i = 0;
        for (; text[i] && text[i] != '\n'; ++i) {
            right += charWidth(text[i]);
            if (right > at.x) return i;
        }
        return i;
    }
    void drawDebugRect(Rect const& r) override { calls.push_back(Call("drawDebugRect", r)); }

private:
    // Only a zero width or height in r is replaced by the default, while a nonzero size and the
    // position are kept as given.
    static Rect sized(Rect const& r, int w, int h) { return Rect(r.x, r.y, r.w ? r.w : w, r.h ? r.h : h); }
    int widestOption(int count, char const** options) const
    {
        int widest = 0;
        // Each option is measured by its first line, and zero options give 0.
        for (int i = 0; i < count; ++i) widest = std::max(widest, getTextLineWidth(options[i]));
        return widest;
    }
    void push(char const* op, Rect const& r, char const* text, bool on, bool hover, bool focus)
    {
        // Fields without a parameter here keep the Call defaults.
        Call c(op, r, text, on, hover, focus);
        calls.push_back(c);
    }
    void pushList(char const* op, Rect const& r, int count, Rect const& item, int selected, int hovered,
                  bool hover, bool focus)
    {
        // List records carry no text, only the count, item rectangle and the selection and hover
        // state.
        Call c(op, r);
        c.count = count;
        c.inner = item;
        c.selected = selected;
        c.hovered = hovered;
        c.hover = hover;
        c.focus = focus;
        calls.push_back(c);
    }
};

}  // namespace test
