// The widget operations of the context.
//
// Every widget asks the painter for its rectangle, places it in the current
// group, tests focus and hover on the placed rectangle, draws, and reports
// whether the user changed it in this frame. A widget holding the focus sets
// the context's on-focus flag, which hides the hover of every other widget.
#include "UIContext.h"

#include <cmath>
#include <cstring>

namespace gui {

namespace {

// Index of the list item under height y (relative to the list's origin),
// item 0 being the top one; -1 when no item lies there.
int itemAt(int y, Rect const& itemRect, int count)
{
    if (count <= 0 || itemRect.h <= 0) return -1;
    int index = count - 1 - (y - itemRect.y) / itemRect.h;
    return index >= 0 && index < count ? index : -1;
}

Rect offset(Rect const& r, Rect const& by) { return Rect(r.x + by.x, r.y + by.y, r.w, r.h); }

}  // namespace

void UIContext::doLabel(Rect const& r, char const* text, int style)
{
    Rect textRect;
    int nbLines = 0;
    Rect rect = placeRect(m_painter.getLabelRect(r, text, textRect, nbLines));
    m_painter.drawLabel(rect, text, textRect, nbLines, isHover(rect), style);
}

bool UIContext::doButton(Rect const& r, char const* text, bool* state, int style)
{
    Rect textRect;
    Rect rect = placeRect(m_painter.getButtonRect(r, text, textRect));
    bool focus = hasFocus(rect);
    bool hover = isHover(rect);
    if (focus) m_uiOnFocus = true;
    bool inside = overlap(rect, m_currentCursor);
    bool held = leftHas(ButtonDown) && !leftHas(ButtonReleased);
    bool down = state ? *state : (held && focus && inside);
    m_painter.drawButton(rect, text, textRect, down, hover, focus, style);

    bool clicked = focus && leftHas(ButtonReleased) && inside;
    if (clicked && state) *state = !*state;
    return clicked;
}

bool UIContext::doCheckButton(Rect const& r, char const* text, bool* state, int style)
{
    Rect textRect, checkRect;
    Rect rect = placeRect(m_painter.getCheckRect(r, text, textRect, checkRect));
    bool focus = hasFocus(rect);
    bool hover = isHover(rect);
    if (focus) m_uiOnFocus = true;
    m_painter.drawCheckButton(rect, text, textRect, checkRect, state ? *state : false, hover, focus, style);

    bool clicked = focus && leftHas(ButtonReleased) && overlap(rect, m_currentCursor);
    if (clicked && state) *state = !*state;
    return clicked;
}

bool UIContext::doRadioButton(int reference, Rect const& r, char const* text, int* selected, int style)
{
    Rect textRect, radioRect;
    Rect rect = placeRect(m_painter.getRadioRect(r, text, textRect, radioRect));
    bool focus = hasFocus(rect);
    bool hover = isHover(rect);
    if (focus) m_uiOnFocus = true;
    bool isSelected = selected && *selected == reference;
    m_painter.drawRadioButton(rect, text, textRect, radioRect, isSelected, hover, focus, style);

    bool clicked = focus && leftHas(ButtonReleased) && overlap(rect, m_currentCursor);
    if (clicked && selected) *selected = reference;
    return clicked;
}

bool UIContext::doListItem(int index, Rect const& r, char const* text, int* selected, int style)
{
    Rect textRect;
    Rect rect = placeRect(m_painter.getItemRect(r, text, textRect));
    bool hover = isHover(rect);
    m_painter.drawListItem(rect, text, textRect, selected && *selected == index, hover, style);
    return hover;
}

bool UIContext::doListBox(Rect const& r, int count, char const** options, int* selected, int style)
{
    if (!options || count < 0) count = 0;
    Rect itemRect, itemTextRect;
    Rect rect = placeRect(m_painter.getListRect(r, count, options, itemRect, itemTextRect));
    bool focus = hasFocus(rect);
    bool hover = isHover(rect);
    if (focus) m_uiOnFocus = true;
    int hovered = hover ? itemAt(m_currentCursor.y - rect.y, itemRect, count) : -1;
    int current = selected ? *selected : -1;
    m_painter.drawListBox(rect, count, options, itemRect, itemTextRect, validIndex(current, count), hovered,
                          style);

    bool picked = focus && leftHas(ButtonReleased) && overlap(rect, m_currentCursor) && hovered != -1 &&
                  hovered != current;
    if (picked && selected) *selected = hovered;
    return picked;
}

bool UIContext::doComboBox(Rect const& r, int count, char const** options, int* selected, int style)
{
    if (!options || count < 0) count = 0;
    // A selection that names no option shows no text and is never used as an index.
    int shown = validIndex(selected ? *selected : -1, count);

    Rect textRect, arrowRect;
    Rect rect = placeRect(m_painter.getComboRect(r, count, options, shown, textRect, arrowRect));
    bool focus = hasFocus(rect);
    bool hover = isHover(rect);
    if (!focus) {
        m_painter.drawComboBox(rect, count, options, textRect, arrowRect, shown, hover, false, style);
        return false;
    }

    // The list is open.
    m_uiOnFocus = true;
    Rect itemRect, itemTextRect;
    Rect list = m_painter.getComboOptionsRect(rect, count, options, itemRect, itemTextRect);
    bool overBox = overlap(rect, m_currentCursor);
    bool overList = overlap(list, m_currentCursor);
    int hovered = overList ? itemAt(m_currentCursor.y - list.y, itemRect, count) : -1;
    m_painter.drawComboBox(rect, count, options, textRect, arrowRect, shown, hover, true, style);
    m_painter.drawComboOptions(list, count, options, itemRect, itemTextRect, shown, hovered, hover, true, style);

    // Two-step focus: a release on the box keeps the list open for a second
    // click. While it is open, a press on the list moves the press point into
    // the box, so the box keeps the focus while that press is held, and
    // widgets lying under the list never see the click.
    bool released = leftHas(ButtonReleased);
    bool pressed = leftHas(ButtonPressed);
    Point& pressCursor = m_mouseButton[ButtonLeft].cursor;
    if (!m_twoStepFocus) {
        if (overBox && released) {
            m_focusPoint = pressCursor;
            m_twoStepFocus = true;
        }
    } else if ((overBox || overList) && released) {
        pressCursor = m_focusPoint;
        m_twoStepFocus = false;
    } else if (!overBox && !overList && (pressed || released)) {
        m_twoStepFocus = false;
    } else if (overList && pressed) {
        pressCursor = m_focusPoint;
    }

    bool picked = hovered != -1 && released;
    if (picked && selected) *selected = hovered;
    return picked;
}

bool UIContext::doHorizontalSlider(Rect const& r, float min, float max, float* value, int style)
{
    // Without a range (or a value) the slider is drawn and never writes; a
    // range too wide for a float would make every candidate infinite or NaN.
    bool usable = value && max > min && std::isfinite(max - min);
    float fraction = usable ? (*value - min) / (max - min) : 0.0f;
    if (!(fraction >= 0.0f)) fraction = 0.0f;  // also a NaN value
    if (fraction > 1.0f) fraction = 1.0f;

    Rect trackRect, thumbRect;
    Rect rect = placeRect(m_painter.getHorizontalSliderRect(r, trackRect, fraction, thumbRect));
    bool focus = hasFocus(rect);
    bool hover = isHover(rect);

    bool changed = false;
    if (focus) {
        m_uiOnFocus = true;
        if (usable && trackRect.w > 0) {
            int x = m_currentCursor.x - (rect.x + trackRect.x) - thumbRect.w / 2;
            if (x < 0) x = 0;
            if (x > trackRect.w) x = trackRect.w;
            thumbRect.x = x;
            float range = max - min;
            float candidate = min + range * (float)x / (float)trackRect.w;
            if (std::fabs((double)candidate - (double)*value) > (double)(range * 0.01f) ||
                std::isnan(*value)) {
                *value = candidate;
                changed = true;
            }
        }
    }
    m_painter.drawHorizontalSlider(rect, trackRect, fraction, thumbRect, hover, style);
    return changed;
}

bool UIContext::doLineEdit(Rect const& r, char* text, int maxTextLength, int* nbCharsReturned, int style)
{
    Rect textRect;
    Rect rect = placeRect(m_painter.getLineEditRect(r, text, textRect));
    bool focus = hasFocus(rect);
    bool hover = isHover(rect);
    if (!focus) {
        m_painter.drawLineEdit(rect, text, textRect, -1, focus, hover, style);
        return false;
    }

    m_uiOnFocus = true;
    bool pressed = leftHas(ButtonPressed);
    Point picked{m_currentCursor.x - rect.x - textRect.x, m_currentCursor.y - rect.y - textRect.y};
    if (!m_twoStepFocus) {
        // The edit keeps the focus between clicks through a focus point inside it.
        m_twoStepFocus = true;
        m_focusPoint = Point{rect.x, rect.y};
        if (hover && pressed) m_focusCaretPos = m_painter.getPickedCharNb(text, picked);
    } else if (!hover) {
        if (pressed || leftHas(ButtonReleased)) {
            m_twoStepFocus = false;
            m_focusCaretPos = -1;
        }
    } else if (pressed) {
        m_mouseButton[ButtonLeft].cursor = m_focusPoint;
        m_focusCaretPos = m_painter.getPickedCharNb(text, picked);
    }
    focus = hasFocus(rect);

    bool changed = false;
    if (focus && m_nbKeys > 0) {
        if (maxTextLength < 0) maxTextLength = 0;
        int length = (int)std::strlen(text);
        int& caret = m_focusCaretPos;
        // The caret may come from an earlier frame's text or from another edit.
        if (caret < 0 || caret > length) caret = length;
        for (int i = 0; i < m_nbKeys; ++i) {
            unsigned char code = m_keyBuffer[i];
            if (code == KeyEnter) {
                m_twoStepFocus = false;
                caret = -1;
                break;
            }
            switch (code) {
            case KeyLeft:
                if (caret > 0) --caret;
                break;
            case KeyRight:
                if (caret < length) ++caret;
                break;
            case KeyHome:
                caret = 0;
                break;
            case KeyEnd:
                caret = length;
                break;
            case KeyBackspace:
                if (caret > 0) {
                    std::memmove(text + caret - 1, text + caret, length - caret);
                    --caret;
                    --length;
                }
                break;
            case KeyDelete:
                if (caret < length) {
                    std::memmove(text + caret, text + caret + 1, length - caret - 1);
                    --length;
                }
                break;
            default:
                // Insert and the other codes of 128 and above (function and
                // page keys) do not edit the text.
                if (code < 128 && length < maxTextLength) {
                    std::memmove(text + caret + 1, text + caret, length - caret);
                    text[caret++] = (char)code;
                    ++length;
                }
                break;
            }
        }
        text[length] = '\0';
        if (nbCharsReturned) *nbCharsReturned = length;
        changed = true;
        focus = hasFocus(rect);
    }
    m_painter.drawLineEdit(rect, text, textRect, focus ? m_focusCaretPos : -1, focus, hover, style);
    return changed;
}

void UIContext::doTextureView(Rect const& rect, unsigned int texID, Rect& zoomRect, int mipLevel,
                              float texelScale, float texelOffset, int r, int g, int b, int a, int style)
{
    Rect imageRect;
    Rect placed = placeRect(m_painter.getTextureViewRect(rect, imageRect));
    if (zoomRect.w == 0 || zoomRect.h == 0) zoomRect = Rect(0, 0, imageRect.w, imageRect.h);
    m_painter.drawTextureView(placed, texID, imageRect, zoomRect, mipLevel, texelScale, texelOffset, r, g, b, a,
                              style);
}

bool UIContext::beginPanel(Rect& r, char const* text, bool* isUnfolded, int layout, int style)
{
    // With no room for its title group the panel is left out, folded.
    if (m_groupIndex + 1 >= MaxGroups) return false;
    // Without a flag to hold its state the panel shows folded and stays so.
    bool folded = false;
    bool& unfolded = isUnfolded ? *isUnfolded : folded;
    int effective = (layout & LayoutInherit) ? DefaultColumn : layout;

    Rect textRect, buttonRect;
    Rect title = m_painter.getPanelRect(Rect(r.x, r.y, 0, 0), text, textRect, buttonRect);
    beginGroup((effective & 0xc0ff) | LayoutNoSpace | LayoutNoMargin, title);
    Rect& bounds = m_groupStack[m_groupIndex].bounds;
    bool focus = hasFocus(bounds);
    bool hover = isHover(bounds);
    if (focus) {
        m_uiOnFocus = true;
        // The panel follows a drag of its title.
        Point& pressCursor = m_mouseButton[ButtonLeft].cursor;
        int dx = m_currentCursor.x - pressCursor.x, dy = m_currentCursor.y - pressCursor.y;
        r.x += dx;
        r.y += dy;
        bounds.x += dx;
        bounds.y += dy;
        pressCursor = m_currentCursor;
        if (isUnfolded && leftHas(ButtonReleased) && overlap(offset(buttonRect, bounds), m_currentCursor))
            unfolded = !unfolded;
    }
    m_painter.drawPanel(bounds, text, textRect, buttonRect, unfolded, hover, focus, style);

    if (unfolded) {
        beginGroup(effective, Rect(0, 0, r.w, r.h));
        return true;
    }
    endGroup();
    return false;
}

void UIContext::endPanel()
{
    endFrame();
    endGroup();
}

}  // namespace gui
