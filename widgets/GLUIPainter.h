// The OpenGL widget painter: sizes every widget from the 12-point Helvetica
// bitmap font of freeglut and draws it with legacy OpenGL 2.0.
//
// Shapes are one to four triangle strips shaded by one small GLSL program
// that rounds corners, draws a one-pixel border and softens the edges from a
// distance carried in the texture coordinates. Text is drawn a line at a time
// through 256 glyph display lists, one per byte value (freeglut's font holds
// the Latin-1 glyphs too), and measured with the same glyphs' widths. The GL
// state changes of a frame are recorded once into two display lists.
//
// All GL resources are made at the first begin(), with the window's context
// current, and kept until the painter is destroyed, which releases them when
// that context is current then. A painter outliving its context releases
// nothing: the context's destruction freed them.
#pragma once

#include "UIPainter.h"

#include <GL/glew.h>

#include <memory>

namespace gui {

class GLUIPainter;

// A drawing kept for the end of the frame.
class Closure {
public:
    virtual ~Closure() {}
    virtual void operator()() {}
};

// An open combo box's list, recorded into a display list so that it can be
// drawn over everything else at the end of the frame (the option texts are
// copied into the list, so they need not outlive the call).
class DrawListBoxClosure : public Closure {
public:
    DrawListBoxClosure(GLUIPainter& painter, Rect const& r, int count, char const** options,
                       Rect const& itemRect, Rect const& itemTextRect, int selected, int hovered, int style);
    ~DrawListBoxClosure() override;
    DrawListBoxClosure(DrawListBoxClosure const&) = delete;
    DrawListBoxClosure& operator=(DrawListBoxClosure const&) = delete;
    void operator()() override;

private:
    friend class GLUIPainter;  // forgets the list when its context is gone
    GLuint m_list = 0;
};

// Compiles one shader; 0 (with the log on standard error) when it fails.
GLuint CompileGLSLShader(GLenum type, char const* source);
// Links two shaders; prints the link log on standard output; 0 when it fails.
GLuint LinkGLSLProgram(GLuint vertexShader, GLuint fragmentShader);

class GLUIPainter : public UIPainter {
public:
    // Metrics of the 12-point font and of the layout.
    enum { CanvasMargin = 5, CanvasSpace = 5, FontHeight = 16, GlyphCount = 256 };

    GLUIPainter() = default;
    GLUIPainter(GLUIPainter const&) = delete;
    GLUIPainter& operator=(GLUIPainter const&) = delete;
    // Deletes the display lists (the two state lists, the 256 glyph lists
    // and a deferred list box's) and the two programs when the context they
    // were made in is current.
    ~GLUIPainter() override;

    void begin(Rect const& window) override;
    void end() override;

    void drawFrame(Rect const& r, int margin, int style) override;

    Rect getLabelRect(Rect const& r, char const* text, Rect& textRect, int& nbLines) const override;
    void drawLabel(Rect const& r, char const* text, Rect const& textRect, int const& nbLines, bool isHover,
                   int style) override;

    Rect getButtonRect(Rect const& r, char const* text, Rect& textRect) const override;
    void drawButton(Rect const& r, char const* text, Rect const& textRect, bool isDown, bool isHover,
                    bool isFocus, int style) override;

    Rect getCheckRect(Rect const& r, char const* text, Rect& textRect, Rect& checkRect) const override;
    void drawCheckButton(Rect const& r, char const* text, Rect const& textRect, Rect const& checkRect,
                         bool isChecked, bool isHover, bool isFocus, int style) override;

    Rect getRadioRect(Rect const& r, char const* text, Rect& textRect, Rect& radioRect) const override;
    void drawRadioButton(Rect const& r, char const* text, Rect const& textRect, Rect const& radioRect,
                         bool isSelected, bool isHover, bool isFocus, int style) override;

    Rect getHorizontalSliderRect(Rect const& r, Rect& trackRect, float fraction, Rect& thumbRect) const override;
    void drawHorizontalSlider(Rect const& r, Rect& trackRect, float fraction, Rect& thumbRect, bool isHover,
                              int style) override;

    Rect getItemRect(Rect const& r, char const* text, Rect& textRect) const override;
    void drawListItem(Rect const& r, char const* text, Rect const& textRect, bool isSelected, bool isHover,
                      int style) override;

    Rect getListRect(Rect const& r, int count, char const** options, Rect& itemRect,
                     Rect& itemTextRect) const override;
    void drawListBox(Rect const& r, int count, char const** options, Rect const& itemRect,
                     Rect const& itemTextRect, int selected, int hovered, int style) override;

    Rect getComboRect(Rect const& r, int count, char const** options, int selected, Rect& textRect,
                      Rect& arrowRect) const override;
    Rect getComboOptionsRect(Rect const& comboRect, int count, char const** options, Rect& itemRect,
                             Rect& itemTextRect) const override;
    void drawComboBox(Rect const& r, int count, char const** options, Rect const& textRect,
                      Rect const& arrowRect, int selected, bool isHover, bool isFocus, int style) override;
    void drawComboOptions(Rect const& r, int count, char const** options, Rect const& itemRect,
                          Rect const& itemTextRect, int selected, int hovered, bool isHover, bool isFocus,
                          int style) override;

    Rect getLineEditRect(Rect const& r, char const* text, Rect& textRect) const override;
    void drawLineEdit(Rect const& r, char const* text, Rect const& textRect, int caretPos, bool isSelected,
                      bool isHover, int style) override;

    Rect getPanelRect(Rect const& r, char const* text, Rect& textRect, Rect& buttonRect) const override;
    void drawPanel(Rect const& r, char const* text, Rect const& textRect, Rect const& buttonRect,
                   bool isUnfolded, bool isHover, bool isFocus, int style) override;

    Rect getTextureViewRect(Rect const& rect, Rect& imageRect) const override;
    void drawTextureView(Rect const& rect, unsigned int texID, Rect const& imageRect, Rect const& zoomRect,
                         int mipLevel, float texelScale, float texelOffset, int r, int g, int b, int a,
                         int style) override;

    int getCanvasMargin() const override { return CanvasMargin; }
    int getCanvasSpace() const override { return CanvasSpace; }
    int getFontHeight() const override { return FontHeight; }
    int getTextLineWidth(char const* text) const override;
    int getTextSize(char const* text, int& nbLines) const override;
    int getPickedCharNb(char const* text, Point const& at) const override;

    void drawDebugRect(Rect const& r) override;

    // 1 + the widths of the first count characters of the first line; past
    // the line's end, 1 + the line's width + 1. The caret's x in a text.
    virtual int getTextLineWidthAt(char const* text, int count) const;

protected:
    // Width of every byte value; filled from the font on first use.
    mutable int m_glyphWidth[GlyphCount] = {};
    mutable bool m_fontLoaded = false;

private:
    friend class DrawListBoxClosure;

    struct Corner {
        int x, y;
    };

    void init();
    void buildPrograms();
    void loadFont() const;
    int glyphWidth(unsigned char c) const;
    int lineWidth(char const* text) const;

    void useWidgetProgram(int fillColor, int borderColor, float zoneOuter, float zoneInner);
    void unuseWidgetProgram();
    void drawRect(Rect const& r, int fillColor, int borderColor);
    void drawRoundedRect(Rect const& r, Corner corner, int fillColor, int borderColor, bool withCentre = true);
    void drawBoolButton(Rect const& r, char const* text, Rect const& textRect, Rect const& boxRect, int corner,
                        bool isOn, bool isHover, int style);
    void drawDownArrow(Rect const& r, int width, int fillColor, int borderColor);
    void drawMinus(Rect const& r, int width, int fillColor, int borderColor);
    void drawPlus(Rect const& r, int width, int fillColor, int borderColor);
    void drawText(Rect const& r, char const* text, int nbLines = 1, int caretPos = -1, bool isHover = false,
                  bool isOn = false);
    void drawTextLine(int x, int y, char const* line, int length);

    // The context current when the first resource was made (a GLXContext).
    void* m_context = nullptr;
    GLuint m_setupStateDL = 0;
    GLuint m_restoreStateDL = 0;
    GLuint m_textListBase = 0;
    std::unique_ptr<Closure> m_deferred;

    GLuint m_widgetProgram = 0;
    GLint m_fillColorLoc = -1;
    GLint m_borderColorLoc = -1;
    GLint m_zonesLoc = -1;

    GLuint m_textureViewProgram = 0;
    GLint m_mipLevelLoc = -1;
    GLint m_texelScaleLoc = -1;
    GLint m_texelOffsetLoc = -1;
    GLint m_texelSwizzlingLoc = -1;
};

}  // namespace gui
