// The abstract painter that sizes and draws every widget.
//
// Every rectangle argument is in panel coordinates (y up). A get operation
// receives the rectangle the caller asked for and returns the widget's full
// rectangle with the same x and y, sizing any dimension asked as 0; the
// inner rectangles it fills are relative to the widget's own origin.
//
// Indices handed to the painter are safe to use: a `selected` or `hovered`
// index is -1 or lies in 0 .. count - 1, and a count is never negative. A
// painter that divides by a count (a list of requested height) must still
// cope with a count of 0.
#pragma once

#include "UITypes.h"

namespace gui {

class UIPainter {
public:
    virtual ~UIPainter() {}

    // A frame of widget drawing starts in this window rectangle.
    virtual void begin(Rect const& window) { (void)window; }
    // The frame ends; deferred drawing (an open combo box's list) is done here.
    virtual void end() {}

    // A frame around a group's bounds grown by margin.
    virtual void drawFrame(Rect const& r, int margin, int style) = 0;

    virtual Rect getLabelRect(Rect const& r, char const* text, Rect& textRect, int& nbLines) const = 0;
    virtual void drawLabel(Rect const& r, char const* text, Rect const& textRect, int const& nbLines,
                           bool isHover, int style) = 0;

    virtual Rect getButtonRect(Rect const& r, char const* text, Rect& textRect) const = 0;
    virtual void drawButton(Rect const& r, char const* text, Rect const& textRect, bool isDown, bool isHover,
                            bool isFocus, int style) = 0;

    virtual Rect getCheckRect(Rect const& r, char const* text, Rect& textRect, Rect& checkRect) const = 0;
    virtual void drawCheckButton(Rect const& r, char const* text, Rect const& textRect, Rect const& checkRect,
                                 bool isChecked, bool isHover, bool isFocus, int style) = 0;

    virtual Rect getRadioRect(Rect const& r, char const* text, Rect& textRect, Rect& radioRect) const = 0;
    virtual void drawRadioButton(Rect const& r, char const* text, Rect const& textRect, Rect const& radioRect,
                                 bool isSelected, bool isHover, bool isFocus, int style) = 0;

    // fraction from 0 to 1; the thumb's x is set from it.
    virtual Rect getHorizontalSliderRect(Rect const& r, Rect& trackRect, float fraction,
                                         Rect& thumbRect) const = 0;
    virtual void drawHorizontalSlider(Rect const& r, Rect& trackRect, float fraction, Rect& thumbRect,
                                      bool isHover, int style) = 0;

    virtual Rect getItemRect(Rect const& r, char const* text, Rect& textRect) const = 0;
    virtual void drawListItem(Rect const& r, char const* text, Rect const& textRect, bool isSelected,
                              bool isHover, int style) = 0;

    // Item 0 is the top item; selected and hovered are -1 for none.
    virtual Rect getListRect(Rect const& r, int count, char const** options, Rect& itemRect,
                             Rect& itemTextRect) const = 0;
    virtual void drawListBox(Rect const& r, int count, char const** options, Rect const& itemRect,
                             Rect const& itemTextRect, int selected, int hovered, int style) = 0;

    virtual Rect getComboRect(Rect const& r, int count, char const** options, int selected, Rect& textRect,
                              Rect& arrowRect) const = 0;
    // The drop-down list's rectangle, directly below the box.
    virtual Rect getComboOptionsRect(Rect const& comboRect, int count, char const** options, Rect& itemRect,
                                     Rect& itemTextRect) const = 0;
    virtual void drawComboBox(Rect const& r, int count, char const** options, Rect const& textRect,
                              Rect const& arrowRect, int selected, bool isHover, bool isFocus, int style) = 0;
    // Drawn on top of everything else of the frame.
    virtual void drawComboOptions(Rect const& r, int count, char const** options, Rect const& itemRect,
                                  Rect const& itemTextRect, int selected, int hovered, bool isHover,
                                  bool isFocus, int style) = 0;

    virtual Rect getLineEditRect(Rect const& r, char const* text, Rect& textRect) const = 0;
    // caret -1: none.
    virtual void drawLineEdit(Rect const& r, char const* text, Rect const& textRect, int caretPos,
                              bool isSelected, bool isHover, int style) = 0;

    virtual Rect getPanelRect(Rect const& r, char const* text, Rect& textRect, Rect& buttonRect) const = 0;
    virtual void drawPanel(Rect const& r, char const* text, Rect const& textRect, Rect const& buttonRect,
                           bool isUnfolded, bool isHover, bool isFocus, int style) = 0;

    virtual Rect getTextureViewRect(Rect const& rect, Rect& imageRect) const = 0;
    virtual void drawTextureView(Rect const& rect, unsigned int texID, Rect const& imageRect,
                                 Rect const& zoomRect, int mipLevel, float texelScale, float texelOffset, int r,
                                 int g, int b, int a, int style) = 0;

    virtual int getCanvasMargin() const = 0;  // a group's margin
    virtual int getCanvasSpace() const = 0;   // space between a group's children
    virtual int getFontHeight() const = 0;    // height of one text line
    // Width of the first line of a text.
    virtual int getTextLineWidth(char const* text) const = 0;
    // Width of the widest line; sets the line count.
    virtual int getTextSize(char const* text, int& nbLines) const = 0;
    // Index of the character under a point given relative to the text's origin.
    virtual int getPickedCharNb(char const* text, Point const& at) const = 0;

    // Outline of a rectangle, for debugging layouts.
    virtual void drawDebugRect(Rect const& r) = 0;
};

}  // namespace gui
