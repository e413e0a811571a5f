// The OpenGL widget painter.
#include "GLUIPainter.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gui {

namespace {

// Colour table, RGBA. A widget's colour is base + hover + 2 x on, the base
// being 0 for frames, 4 for check and radio boxes and 16 for text
// backgrounds; outlines and borders use 8, text 12.
const float s_colors[24][4] = {
    {89 / 255.f, 89 / 255.f, 89 / 255.f, 0.7f},      // frame
    {166 / 255.f, 166 / 255.f, 166 / 255.f, 0.8f},   // frame, hovered
    {212 / 255.f, 228 / 255.f, 60 / 255.f, 0.5f},    // frame, on
    {227 / 255.f, 237 / 255.f, 127 / 255.f, 0.5f},   // frame, on and hovered
    {99 / 255.f, 37 / 255.f, 35 / 255.f, 1},         // box, off
    {149 / 255.f, 55 / 255.f, 53 / 255.f, 1},        // box, off and hovered
    {212 / 255.f, 228 / 255.f, 60 / 255.f, 1},       // box, on
    {227 / 255.f, 237 / 255.f, 127 / 255.f, 1},      // box, on and hovered
    {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},  // outline (8)
    {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},  // text (12)
    {79 / 255.f, 129 / 255.f, 189 / 255.f, 1},       // text background
    {79 / 255.f, 129 / 255.f, 189 / 255.f, 1},       // text background, hovered
    {128 / 255.f, 100 / 255.f, 162 / 255.f, 1},      // text background, on
    {128 / 255.f, 100 / 255.f, 162 / 255.f, 1},      // text background, on and hovered
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // transparent fill of outlines (20)
};

// A widget adds 1 when hovered and 2 when on to one of these bases to pick its row of s_colors; a
// pressed, hovered button is FrameColor + 1 + 2 = 3. Clear picks a fully transparent fill, so an
// outline drawn with it shows only its border.
enum ColorIndex { FrameColor = 0, BoxColor = 4, OutlineColor = 8, TextColor = 12, TextBackColor = 16, Clear = 20 };

// The cached glyph widths and the per-glyph display lists both come from this one font, so
// measured text and drawn text agree pixel for pixel.
void* const kFont = GLUT_BITMAP_HELVETICA_12;

// Shared by both programs: buildPrograms links it once with each fragment shader, passing the
// fixed-function matrices and texture coordinate 0 through unchanged.
const char cWidgetVSSource[] =
    "#version 120\n"
    "void main()\n"
    "{\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";

// The texture coordinate (x, y, z) carries a distance in pixels: x across a
// shape's edge or a stroke, y along a stroke's rounded end (> 0 turns it
// round a joint whose radius is |z|). Inside zones.y the fill shows, out to
// zones.x the border, and beyond it the shape fades out over about a pixel.
const char cWidgetFSSource[] =
    "#version 120\n"
    "uniform vec4 fillColor;\n"
    "uniform vec4 borderColor;\n"
    "uniform vec2 zones;\n"
    "void main()\n"
    "{\n"
    "    vec3 t = gl_TexCoord[0].xyz;\n"
    "    float offset = (t.y > 0.0 ? 1.0 : 0.0) * abs(t.z);\n"
    "    float l = abs(length(vec2(t.x + sign(t.z) * offset, t.y)) - offset);\n"
    "    float a = clamp(l - zones.x, 0.0, 2.0);\n"
    "    float b = clamp(l - zones.y, 0.0, 2.0);\n"
    "    b = exp2(-2.0 * b * b);\n"
    "    gl_FragColor = fillColor * b + borderColor * (1.0 - b);\n"
    "    gl_FragColor.a *= exp2(-2.0 * a * a);\n"
    "}\n";

// Shows a texture with its texels scaled, offset and their channels picked:
// output channel k is texel channel texelSwizzling[k] (0 when that is not 0-3).
const char cTexViewWidgetFSSource[] =
    "#version 120\n"
    "uniform sampler2D samp;\n"
    "uniform float mipLevel;\n"
    "uniform float texelScale;\n"
    "uniform float texelOffset;\n"
    "uniform ivec4 texelSwizzling;\n"
    "float channel(vec4 texel, int index)\n"
    "{\n"
    "    return dot(texel, vec4(equal(ivec4(index), ivec4(0, 1, 2, 3))));\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    vec4 texel = texture2D(samp, gl_TexCoord[0].xy) * texelScale + texelOffset;\n"
    "    gl_FragColor = vec4(channel(texel, texelSwizzling.x), channel(texel, texelSwizzling.y),\n"
    "                        channel(texel, texelSwizzling.z), channel(texel, texelSwizzling.w));\n"
    "}\n";

// Turns a rectangle given relative to its widget into window coordinates, keeping its size; a
// textRect of (3, 3, …) in a button at (100, 50) lands at (103, 53).
Rect offset(Rect const& r, Rect const& by) { return Rect(r.x + by.x, r.y + by.y, r.w, r.h); }

// The requested rectangle with every 0 dimension replaced by the default.
Rect sized(Rect const& r, int w, int h) { return Rect(r.x, r.y, r.w ? r.w : w, r.h ? r.h : h); }

// A vertex of a stroke shape, with its texture coordinate.
struct StrokeVertex {
    // x, y is the position; u, v, w reach the fragment shader as t.xyz: distance across the
    // stroke, distance along a rounded end, and the joint radius.
    float x, y, u, v, w;
};

// Immediate-mode triangle strip in the order given; the caller must already have chosen the colour
// or bound the widget program with its zones.
void drawStrip(StrokeVertex const* vertices, int count)
{
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < count; ++i) {
        glTexCoord3f(vertices[i].u, vertices[i].v, vertices[i].w);
        glVertex2f(vertices[i].x, vertices[i].y);
    }
    glEnd();
}

// A straight stroke of half-width s from (x1, y) to (x2, y) with rounded ends,
// or upright from (x, y1) to (x, y2).
void drawHorizontalStroke(float x1, float x2, float y, float s)
{
    // u runs from -s to s across the stroke; v is -s at both tips and 0 at the points s in from
    // each end, so the shader's length(u, v) rounds the caps. With s = 3 the zones are (2, 1):
    // fill within 1 px of the centre line, border out to 2 px, then a fade.
    const StrokeVertex v[] = {
        {x1, y + s, -s, -s, 0},    {x1, y - s, s, -s, 0},    {x1 + s, y + s, -s, 0, 0}, {x1 + s, y - s, s, 0, 0},
        {x2 - s, y + s, -s, 0, 0}, {x2 - s, y - s, s, 0, 0}, {x2, y + s, -s, -s, 0},    {x2, y - s, s, -s, 0},
    };
    drawStrip(v, 8);
}

void drawVerticalStroke(float x, float y1, float y2, float s)
{
    // The same strip as the horizontal stroke with the axes swapped: u measures across in x, v
    // along the rounded ends in y.
    const StrokeVertex v[] = {
        {x - s, y1, -s, -s, 0},    {x + s, y1, s, -s, 0},    {x - s, y1 + s, -s, 0, 0}, {x + s, y1 + s, s, 0, 0},
        {x - s, y2 - s, -s, 0, 0}, {x + s, y2 - s, s, 0, 0}, {x - s, y2, -s, -s, 0},    {x + s, y2, s, -s, 0},
    };
    drawStrip(v, 8);
}

}  // namespace

// Shader building.

GLuint CompileGLSLShader(GLenum type, char const* source)
{
    // A 0 from glCreateShader is passed on as 0, which buildPrograms reads as a failed compile.
    GLuint shader = glCreateShader(type);
    if (shader == 0) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        // The log is cut to 255 characters; the shader object is deleted so a failed compile
        // leaves nothing behind.
        char log[256] = {};
        glGetShaderInfoLog(shader, 255, nullptr, log);
        std::fprintf(stderr, "Compile failed:\n%s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Prints any non-empty link log, warnings included, even when linking succeeds; on failure the
// program is deleted and 0 returned. The shaders stay attached, and the caller decides when to
// delete them.
GLuint LinkGLSLProgram(GLuint vertexShader, GLuint fragmentShader)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint logLength = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    // The reported length counts the terminating null, so 1 means an empty log.
    if (logLength > 1) {
        char* log = new char[logLength];
        glGetProgramInfoLog(program, logLength, nullptr, log);
        std::printf("%s", log);
        delete[] log;
    }
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The deferred list box.

DrawListBoxClosure::DrawListBoxClosure(GLUIPainter& painter, Rect const& r, int count, char const** options,
                                       Rect const& itemRect, Rect const& itemTextRect, int selected,
                                       int hovered, int style)
    : m_list(glGenLists(1))
{
    // Without a list name nothing is recorded; operator() and the destructor then do nothing, and
    // the options box is not shown.
    if (m_list == 0) return;
    // GL_COMPILE records the list box's calls without running them, so nothing appears until
    // operator() replays the list at end().
    glNewList(m_list, GL_COMPILE);
    painter.drawListBox(r, count, options, itemRect, itemTextRect, selected, hovered, style);
    glEndList();
}

// The painter's destructor zeroes m_list when its context is not current, so this skips the delete
// in that case.
DrawListBoxClosure::~DrawListBoxClosure()
{
    if (m_list) glDeleteLists(m_list, 1);
}

void DrawListBoxClosure::operator()()
{
    if (m_list) glCallList(m_list);
}

// GL resources. Each is built while its handle is 0, so one that failed is
// tried again at the next frame.

void GLUIPainter::loadFont() const
{
    // Called from the const measuring methods as well as from init(), so the width cache fills on
    // first use, even before the first begin().
    if (m_fontLoaded) return;
    // freeglut needs glutInit (its own display connection) before its fonts
    // can be used; no GLUT window is made.
    if (!glutGet(GLUT_INIT_STATE)) {
        // glutInit may rewrite argc and argv, so it gets writable local copies.
        char name[] = "quillmate";
        char* argv[] = {name, nullptr};
        int argc = 1;
        glutInit(&argc, argv);
    }
    // glyphWidth indexes this array with any unsigned char, so it must have an entry for every
    // value up to 255.
    for (int c = 0; c < GlyphCount; ++c) m_glyphWidth[c] = glutBitmapWidth(kFont, c);
    m_fontLoaded = true;
}

void GLUIPainter::buildPrograms()
{
    // Returns when both programs exist, or when the GL 2.0 entry points are missing; in that case
    // the widgets fall back to a plain fill in useWidgetProgram. A program left at 0 is retried on
    // the next init(), that is, at the next begin().
    if ((m_widgetProgram && m_textureViewProgram) || !GLEW_VERSION_2_0) return;
    // One vertex shader serves both links; it is deleted at the end whichever link succeeded.
    GLuint vs = CompileGLSLShader(GL_VERTEX_SHADER, cWidgetVSSource);
    if (!vs) {
        std::fprintf(stderr, "Vertex shader compile failed\n");
        return;
    }
    if (!m_widgetProgram) {
        GLuint fs = CompileGLSLShader(GL_FRAGMENT_SHADER, cWidgetFSSource);
        if (fs) {
            m_widgetProgram = LinkGLSLProgram(vs, fs);
            glDeleteShader(fs);  // kept while the program uses it
        } else {
            std::fprintf(stderr, "Fragment shader compile failed\n");
        }
        // Uniform locations are read only after a successful link. A uniform the compiler dropped
        // returns -1, which glUniform calls ignore.
        if (m_widgetProgram) {
            m_fillColorLoc = glGetUniformLocation(m_widgetProgram, "fillColor");
            m_borderColorLoc = glGetUniformLocation(m_widgetProgram, "borderColor");
            m_zonesLoc = glGetUniformLocation(m_widgetProgram, "zones");
        }
    }
    if (!m_textureViewProgram) {
        GLuint fs = CompileGLSLShader(GL_FRAGMENT_SHADER, cTexViewWidgetFSSource);
        if (fs) {
            m_textureViewProgram = LinkGLSLProgram(vs, fs);
            glDeleteShader(fs);
        } else {
            std::fprintf(stderr, "Fragment shader compile failed\n");
        }
        if (m_textureViewProgram) {
            m_mipLevelLoc = glGetUniformLocation(m_textureViewProgram, "mipLevel");
            m_texelScaleLoc = glGetUniformLocation(m_textureViewProgram, "texelScale");
            m_texelOffsetLoc = glGetUniformLocation(m_textureViewProgram, "texelOffset");
            m_texelSwizzlingLoc = glGetUniformLocation(m_textureViewProgram, "texelSwizzling");
        }
    }
    // Attached shaders live on with their programs, so deleting the vertex shader here frees it
    // only once neither program holds it.
    glDeleteShader(vs);
}

GLUIPainter::~GLUIPainter()
{
    // Every GL name below belongs to the context recorded in init(). If that context is not
    // current, deleting the names would reach into another context's namespace.
    if (!m_context || glXGetCurrentContext() != static_cast<GLXContext>(m_context)) {
        // The context is gone (or another is current): nothing to delete,
        // and nothing may be deleted from another context's names.
        if (auto* listBox = dynamic_cast<DrawListBoxClosure*>(m_deferred.get())) listBox->m_list = 0;
        // m_deferred is still destroyed with the painter; its m_list was zeroed above, so it makes
        // no GL call.
        return;
    }
    // The deferred closure is dropped first, while the right context is current, so its display
    // list is deleted properly.
    m_deferred.reset();
    if (m_setupStateDL) glDeleteLists(m_setupStateDL, 1);
    if (m_restoreStateDL) glDeleteLists(m_restoreStateDL, 1);
    // The glyph lists form one contiguous block of GlyphCount names starting at m_textListBase.
    if (m_textListBase) glDeleteLists(m_textListBase, GlyphCount);
    // glDeleteProgram is a loader function pointer that is null without GL 2.0. In that case
    // buildPrograms made no programs, so nothing is skipped.
    if (glDeleteProgram) {
        if (m_widgetProgram) glDeleteProgram(m_widgetProgram);
        if (m_textureViewProgram) glDeleteProgram(m_textureViewProgram);
    }
}

// Runs at every begin() and only builds what is still missing. The target GL context must be
// current, because every name is created in it and the destructor checks against it.
void GLUIPainter::init()
{
    if (!m_context) m_context = glXGetCurrentContext();
    loadFont();
    buildPrograms();
    if (!m_setupStateDL) {
        m_setupStateDL = glGenLists(1);
        if (m_setupStateDL) {
            // Recorded once and replayed at every begin(). The matching pops are in the restore
            // list, so each begin() needs exactly one end(), or the attribute and matrix stacks
            // grow.
            glNewList(m_setupStateDL, GL_COMPILE);
            // These groups hold the blend, depth, stencil and colour-mask settings and the enable
            // flags changed below, so end() hands the application's own values back.
            glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ENABLE_BIT);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glDisable(GL_STENCIL_TEST);
            glStencilMask(0);
            glDisable(GL_DEPTH_TEST);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            // Ordinary alpha blending, so the alpha the widget shader fades over about a pixel
            // antialiases every edge.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // The application's drawing may have left these on.
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_CULL_FACE);
            glDisable(GL_SCISSOR_TEST);
            // Modelview is pushed and reset so widget coordinates map straight through the
            // projection that begin() sets.
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            glEndList();
        }
    }
    if (!m_restoreStateDL) {
        m_restoreStateDL = glGenLists(1);
        if (m_restoreStateDL) {
            glNewList(m_restoreStateDL, GL_COMPILE);
            // Pops in reverse order: the attributes, then the projection pushed by begin(), then
            // the modelview pushed by the setup list, leaving modelview as the current mode.
            glPopAttrib();
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
            glEndList();
        }
    }
    if (!m_textListBase) {
        // One list per character code. With glListBase set, glCallLists on a byte string calls
        // list base + byte for each character, and each glutBitmapCharacter moves the raster
        // position on by that glyph's width. If glGenLists fails the loop is skipped, and drawText
        // draws no text until a later init() succeeds.
        m_textListBase = glGenLists(GlyphCount);
        for (GLuint c = 0; m_textListBase && c < GlyphCount; ++c) {
            glNewList(m_textListBase + c, GL_COMPILE);
            glutBitmapCharacter(kFont, (int)c);
            glEndList();
        }
    }
}

void GLUIPainter::begin(Rect const& window)
{
    // The application draws before the panel and may leave a program or a
    // framebuffer of its own bound, or another texture unit active.
    if (GLEW_VERSION_2_0) glUseProgram(0);
    // The core entry point may be null without framebuffer-object support, so the EXT one is tried
    // next.
    if (glBindFramebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    else if (glBindFramebufferEXT)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (glActiveTexture) glActiveTexture(GL_TEXTURE0);

    // init() must come before glCallList, because on the first frame the setup list does not exist
    // yet.
    init();
    glCallList(m_setupStateDL);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // window.w and window.h are used as the right and top edges, not as sizes, and y grows
    // upwards. For a window of (0, 0, 800, 600), y = 0 is the bottom row, which is why lists and
    // text lines are laid out from r.y + r.h downwards.
    glOrtho(window.x, window.w, window.y, window.h, -1, 1);
}

void GLUIPainter::end()
{
    // The deferred options box is drawn last, so it covers the other widgets, but before the
    // restore list, so it still uses the panel's state and projection. The reset makes sure each
    // one is drawn only once.
    if (m_deferred) {
        (*m_deferred)();
        m_deferred.reset();
    }
    glCallList(m_restoreStateDL);
}

// Text measuring.

int GLUIPainter::glyphWidth(unsigned char c) const
{
    // Loading here lets layout be measured before the first begin().
    loadFont();
    return m_glyphWidth[c];
}

// Sums glyph advances up to the end of the text or its first newline; null text measures 0.
int GLUIPainter::lineWidth(char const* text) const
{
    int w = 0;
    for (; text && *text && *text != '\n'; ++text) w += glyphWidth((unsigned char)*text);
    return w;
}

// Adds 1 px of padding on each side, matching drawText's r.x + 1; a line of two 7 px glyphs
// measures 16.
int GLUIPainter::getTextLineWidth(char const* text) const { return lineWidth(text) + 2; }

// Line count is the number of newlines plus one, so a trailing newline adds an empty line. For
// "ab\ncde", nbLines is 2 and the result is the wider line plus 2.
int GLUIPainter::getTextSize(char const* text, int& nbLines) const
{
    nbLines = 1;
    int widest = lineWidth(text);
    for (char const* p = text ? std::strchr(text, '\n') : nullptr; p; p = std::strchr(p + 1, '\n')) {
        ++nbLines;
        widest = std::max(widest, lineWidth(p + 1));
    }
    return widest + 2;
}

// The caret's x: 1 px of padding plus the advances of the first count characters of the first
// line. One more pixel is added only when count runs past the line. With two 7 px glyphs, count 1
// gives 8, count 2 gives 15 and count 3 gives 16.
int GLUIPainter::getTextLineWidthAt(char const* text, int count) const
{
    int w = 1;
    int i = 0;
    for (; text && text[i] && text[i] != '\n'; ++i) {
        if (i >= count) return w;
        w += glyphWidth((unsigned char)text[i]);
    }
    return i < count ? w + 1 : w;
}

int GLUIPainter::getPickedCharNb(char const* text, Point const& at) const
{
    if (at.x <= 0 || !text) return 0;
    int right = 1;
    int i = 0;
    for (; text[i] && text[i] != '\n'; ++i) {
        right += glyphWidth((unsigned char)text[i]);
        if (right > at.x) return i;
    }
    return i;
}

// Sizes.

Rect GLUIPainter::getLabelRect(Rect const& r, char const* text, Rect& textRect, int& nbLines) const
{
    // The text block plus 3 px on each side; the text rectangle is inset by those 3 px.
    int width = getTextSize(text, nbLines);
    Rect rect = sized(r, width + 6, FontHeight * nbLines + 6);
    textRect = Rect(3, 3, rect.w - 6, rect.h - 6);
    return rect;
}

Rect GLUIPainter::getButtonRect(Rect const& r, char const* text, Rect& textRect) const
{
    Rect rect = sized(r, getTextLineWidth(text) + 6, 22);
    textRect = Rect(3, 3, rect.w - 6, rect.h - 6);
    return rect;
}

Rect GLUIPainter::getCheckRect(Rect const& r, char const* text, Rect& textRect, Rect& checkRect) const
{
    // A 12 px box at (5, 5), with text from x = 22 and 3 px after it, hence text width + 25.
    Rect rect = sized(r, getTextLineWidth(text) + 25, 22);
    checkRect = Rect(5, 5, 12, 12);
    textRect = Rect(22, 3, rect.w - 25, FontHeight);
    return rect;
}

Rect GLUIPainter::getRadioRect(Rect const& r, char const* text, Rect& textRect, Rect& radioRect) const
{
    return getCheckRect(r, text, textRect, radioRect);
}

Rect GLUIPainter::getHorizontalSliderRect(Rect const& r, Rect& trackRect, float fraction, Rect& thumbRect) const
{
    // Defaults to 106 × 22. The track is shortened by the thumb's side, so fraction 1 puts the
    // thumb flush with the right end: with a 16 px thumb the track is 90 wide, and fraction 0.5
    // puts the thumb at x = 45.
    Rect rect = sized(r, 106, 22);
    trackRect = Rect(0, 3, rect.w - (rect.h - 6), rect.h - 6);
    thumbRect = Rect((int)(fraction * trackRect.w), 3, rect.h - 6, rect.h - 6);
    return rect;
}

Rect GLUIPainter::getItemRect(Rect const& r, char const* text, Rect& textRect) const
{
    Rect rect = sized(r, getTextLineWidth(text), FontHeight);
    textRect = Rect(0, 0, rect.w, rect.h);
    return rect;
}

Rect GLUIPainter::getListRect(Rect const& r, int count, char const** options, Rect& itemRect,
                              Rect& itemTextRect) const
{
    // The widest option plus 12, and 19 px per item plus 6. A caller-given height is shared evenly
    // instead: 100 px for 4 items gives (100 - 6) / 4 = 23 each. No items gives a height of 0.
    int widest = 0;
    for (int i = 0; options && i < count; ++i) widest = std::max(widest, getTextLineWidth(options[i]));
    Rect rect = sized(r, widest + 12, 19 * std::max(count, 0) + 6);
    int itemHeight = 19;
    if (r.h != 0) itemHeight = count > 0 ? (rect.h - 6) / count : 0;
    itemRect = Rect(3, 3, rect.w - 6, itemHeight);
    itemTextRect = Rect(3, 3, rect.w - 12, itemHeight - 3);
    return rect;
}

// The text and the square of a box with a button at its right end (combo
// box, panel title).
static Rect boxWithButton(Rect const& r, int textWidth, Rect& textRect, Rect& buttonRect)
{
    // The button is a square of side h - 6, 3 px in from the right edge; the text gets the rest.
    // At the default height of 22, the side is 16 and the text is w - 25 wide.
    Rect rect = sized(r, textWidth + 25, 22);
    int side = rect.h - 6;
    textRect = Rect(3, 3, rect.w - rect.h - 3, side);
    buttonRect = Rect(rect.w - side - 3, 3, side, side);
    return rect;
}

Rect GLUIPainter::getComboRect(Rect const& r, int count, char const** options, int, Rect& textRect,
                               Rect& arrowRect) const
{
    int widest = 0;
    for (int i = 0; options && i < count; ++i) widest = std::max(widest, getTextLineWidth(options[i]));
    return boxWithButton(r, widest, textRect, arrowRect);
}

Rect GLUIPainter::getComboOptionsRect(Rect const& comboRect, int count, char const** options, Rect& itemRect,
                                      Rect& itemTextRect) const
{
    // Built at default size, then placed so its top meets the combo's bottom, since y grows
    // upwards.
    Rect list = getListRect(Rect(comboRect.x, 0, 0, 0), count, options, itemRect, itemTextRect);
    list.y = comboRect.y - list.h;
    return list;
}

Rect GLUIPainter::getLineEditRect(Rect const& r, char const* text, Rect& textRect) const
{
    // Leaves at least 100 px for the text, so an empty line edit stays usable.
    Rect rect = sized(r, std::max(100, getTextLineWidth(text)) + 6, 22);
    textRect = Rect(3, 3, rect.w - 6, rect.h - 6);
    return rect;
}

Rect GLUIPainter::getPanelRect(Rect const& r, char const* text, Rect& textRect, Rect& buttonRect) const
{
    return boxWithButton(r, getTextLineWidth(text), textRect, buttonRect);
}

Rect GLUIPainter::getTextureViewRect(Rect const& r, Rect& imageRect) const
{
    // A missing width becomes 100. A missing height copies the width when one was given, otherwise
    // 100, so the default view is square. The image is inset by 5 px.
    Rect rect = r;
    if (rect.w == 0) rect.w = 100;
    if (rect.h == 0) rect.h = r.w != 0 ? rect.w : 100;
    imageRect = Rect(5, 5, rect.w - 10, rect.h - 10);
    return rect;
}

// Shapes.

void GLUIPainter::useWidgetProgram(int fillColor, int borderColor, float zoneOuter, float zoneInner)
{
    // Zones are distances from the shape's edge line, in pixels: fill inside zoneInner, border out
    // to zoneOuter, then a fade.
    if (!m_widgetProgram) {
        glColor4fv(s_colors[fillColor]);  // without the program: plain fill
        return;
    }
    glUseProgram(m_widgetProgram);
    glUniform4fv(m_fillColorLoc, 1, s_colors[fillColor]);
    glUniform4fv(m_borderColorLoc, 1, s_colors[borderColor]);
    glUniform2f(m_zonesLoc, zoneOuter, zoneInner);
}

void GLUIPainter::unuseWidgetProgram()
{
    if (m_widgetProgram) glUseProgram(0);
}

void GLUIPainter::drawRect(Rect const& r, int fillColor, int borderColor)
{
    // With zones of 0 and a texture coordinate of 0, the shader's distance is 0 everywhere, so
    // this is a plain, unfaded fill of the fill colour.
    useWidgetProgram(fillColor, borderColor, 0, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(r.x, r.y);
    glVertex2i(r.x + r.w, r.y);
    glVertex2i(r.x + r.w, r.y + r.h);
    glVertex2i(r.x, r.y + r.h);
    glEnd();
    unuseWidgetProgram();
}

// A 3 x 3 grid cut at the corner size from every edge, drawn as three
// vertical strips (left, right, middle); the texture coordinate is the
// distance into the corner zone, so the shader rounds the corners and draws
// the border. An outline leaves out the centre cell.
void GLUIPainter::drawRoundedRect(Rect const& r, Corner corner, int fillColor, int borderColor, bool withCentre)
{
    // With a 3 px corner the zones are (2, 1): fill within 1 px of the inner corner points, border
    // out to 2 px, and the fade ends near the outer edge.
    useWidgetProgram(fillColor, borderColor, corner.x - 1.f, corner.x - 2.f);
    const float xs[4] = {(float)r.x, (float)(r.x + corner.x), (float)(r.x + r.w - corner.x), (float)(r.x + r.w)};
    const float ys[4] = {(float)r.y, (float)(r.y + corner.y), (float)(r.y + r.h - corner.y), (float)(r.y + r.h)};
    // The corner size at the outer grid lines and 0 at the inner ones. Corner cells therefore
    // measure the distance from the inner corner point, edge cells the distance from the inner
    // line, and the centre cell 0, which is pure fill.
    const float us[4] = {(float)corner.x, 0, 0, (float)corner.x};
    const float vs[4] = {(float)corner.y, 0, 0, (float)corner.y};
    auto column = [&](int left, int right, int fromRow, int toRow) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int j = fromRow; j <= toRow; ++j) {
            glTexCoord2f(us[left], vs[j]);
            glVertex2f(xs[left], ys[j]);
            glTexCoord2f(us[right], vs[j]);
            glVertex2f(xs[right], ys[j]);
        }
        glEnd();
    };
    column(0, 1, 0, 3);
    column(2, 3, 0, 3);
    if (withCentre) {
        column(1, 2, 0, 3);
    } else {
        // Rows 0–1 and 2–3 of the middle column are its bottom and top edge cells; row 1–2, the
        // centre cell, is skipped.
        column(1, 2, 0, 1);
        column(1, 2, 2, 3);
    }
    unuseWidgetProgram();
}

// Two strokes of half-width s meeting in a rounded tip at 0.1 of the height.
void GLUIPainter::drawDownArrow(Rect const& r, int width, int fillColor, int borderColor)
{
    // e is the half-width projected onto a 45° stroke's axes, and d = 2e. The tip sits at 0.1 of
    // the height and the arms end at 0.6, so with y up the arrow points down.
    const float s = (float)width;
    useWidgetProgram(fillColor, borderColor, s - 1, s - 2);
    const float e = s * std::sqrt(0.5f);
    const float d = 2 * e;
    const float x0 = (float)r.x;
    const float a = r.y + 0.6f * r.h;
    const float px = r.x + 0.5f * r.w;
    const float py = r.y + 0.1f * r.h + d;
    // The first six vertices run along the left arm. The last one has v > 0 with z = s, so the
    // shader's joint term rounds the tip where the arms meet.
    const StrokeVertex left[7] = {
        {x0 + d, a + d, -s, -s, 0}, {x0, a, s, -s, 0},     {x0 + d + e, a + e, -s, 0, 0},
        {x0 + d - e, a - e, s, 0, 0}, {px, py + d, -s, 0, s}, {px - d, py, s, 0, s},
        {px, py - d, s, 2 * s, s},
    };
    // The right stroke mirrors the left one about the centre line; swapping
    // each pair keeps the strip's triangles the same way round.
    const int order[7] = {1, 0, 3, 2, 5, 4, 6};
    StrokeVertex right[7];
    for (int i = 0; i < 7; ++i) {
        right[i] = left[order[i]];
        // Reflects x about the centre line px.
        right[i].x = 2 * px - right[i].x;
    }
    drawStrip(left, 7);
    drawStrip(right, 7);
    unuseWidgetProgram();
}

void GLUIPainter::drawMinus(Rect const& r, int width, int fillColor, int borderColor)
{
    const float s = (float)width;
    useWidgetProgram(fillColor, borderColor, s - 1, s - 2);
    // A bar across the middle 80% of the width, centred vertically.
    drawHorizontalStroke(r.x + 0.1f * r.w, r.x + 0.9f * r.w, r.y + 0.5f * r.h, s);
    unuseWidgetProgram();
}

void GLUIPainter::drawPlus(Rect const& r, int width, int fillColor, int borderColor)
{
    const float s = (float)width;
    useWidgetProgram(fillColor, borderColor, s - 1, s - 2);
    drawHorizontalStroke(r.x + 0.1f * r.w, r.x + 0.9f * r.w, r.y + 0.5f * r.h, s);
    // Adds an upright stroke of the same length through the centre.
    drawVerticalStroke(r.x + 0.5f * r.w, r.y + 0.1f * r.h, r.y + 0.9f * r.h, s);
    unuseWidgetProgram();
}

// Text.

void GLUIPainter::drawTextLine(int x, int y, char const* line, int length)
{
    // Each byte of line calls list base + byte; with 0 the raster position does not move.
    glRasterPos2i(x, y);
    glCallLists(length, GL_UNSIGNED_BYTE, line);
}

void GLUIPainter::drawText(Rect const& r, char const* text, int nbLines, int caretPos, bool isHover, bool isOn)
{
    if (isHover || isOn) {
        // Hovered text gets 16 + 1 = 17, hovered and on gets 19; plain text gets no background.
        int back = TextBackColor + isHover + 2 * isOn;
        drawRect(r, back, back);
    }
    // Without glyph lists only the background is drawn; a later init() may build them.
    if (!text || !m_textListBase) return;
    glColor4fv(s_colors[TextColor]);  // latched by the raster position
    glListBase(m_textListBase);
    int n = std::max(nbLines, 1);
    char const* line = text;
    for (int k = 0; k < n && line; ++k) {
        char const* newline = std::strchr(line, '\n');
        int length = newline ? (int)(newline - line) : (int)std::strlen(line);
        // Line k is placed counting from the top, since y grows upwards. With n = 2, the first
        // line sits at r.y + 4 + FontHeight and the second at r.y + 4.
        drawTextLine(r.x + 1, r.y + 4 + FontHeight * (n - 1 - k), line, length);
        line = newline ? newline + 1 : nullptr;
    }
    // A 2 px bar at the caret's x on the first line; -1 means no caret.
    if (caretPos != -1) drawRect(Rect(r.x + getTextLineWidthAt(text, caretPos), r.y, 2, r.h), OutlineColor, OutlineColor);
}

// Widgets.

void GLUIPainter::drawFrame(Rect const& r, int margin, int)
{
    // Grown by margin on every side and drawn with a transparent fill and no centre, so only a
    // rounded border around r shows.
    Rect outer(r.x - margin, r.y - margin, r.w + 2 * margin, r.h + 2 * margin);
    drawRoundedRect(outer, Corner{margin, margin}, Clear, OutlineColor, false);
}

void GLUIPainter::drawLabel(Rect const& r, char const* text, Rect const& textRect, int const& nbLines, bool,
                            int style)
{
    // Only a positive style puts a frame behind the label.
    if (style > 0) drawRoundedRect(r, Corner{3, 3}, FrameColor, OutlineColor);
    drawText(offset(textRect, r), text, nbLines);
}

void GLUIPainter::drawButton(Rect const& r, char const* text, Rect const& textRect, bool isDown, bool isHover,
                             bool, int)
{
    // A pressed, hovered button gets row 3; an idle one gets row 0.
    drawRoundedRect(r, Corner{3, 3}, FrameColor + isHover + 2 * isDown, OutlineColor);
    drawText(offset(textRect, r), text);
}

// A check box or radio button: the box (rounded by corner) and the text,
// on a frame when style is not 0.
void GLUIPainter::drawBoolButton(Rect const& r, char const* text, Rect const& textRect, Rect const& boxRect,
                                 int corner, bool isOn, bool isHover, int style)
{
    // The surrounding frame shows hover but never the on state; only the box shows that.
    if (style != 0) drawRoundedRect(r, Corner{3, 3}, FrameColor + isHover, OutlineColor);
    drawRoundedRect(offset(boxRect, r), Corner{corner, corner}, BoxColor + isHover + 2 * isOn, OutlineColor);
    drawText(offset(textRect, r), text);
}

void GLUIPainter::drawCheckButton(Rect const& r, char const* text, Rect const& textRect, Rect const& checkRect,
                                  bool isChecked, bool isHover, bool, int style)
{
    // For a 12 px box the corner is 2, a rounded square; radio buttons use w / 2 = 6, which makes
    // a circle.
    drawBoolButton(r, text, textRect, checkRect, checkRect.w / 6, isChecked, isHover, style);
}

void GLUIPainter::drawRadioButton(Rect const& r, char const* text, Rect const& textRect, Rect const& radioRect,
                                  bool isSelected, bool isHover, bool, int style)
{
    drawBoolButton(r, text, textRect, radioRect, radioRect.w / 2, isSelected, isHover, style);
}

void GLUIPainter::drawHorizontalSlider(Rect const& r, Rect& trackRect, float, Rect& thumbRect, bool isHover, int)
{
    // A thin bar in the middle third of the track height, across the whole widget. The thumb's x
    // already holds the fraction, so the fraction argument is not read. With th = 16 the bar is 5
    // px high and the thumb is a 16 px circle in the on colour.
    int th = trackRect.h;
    drawRoundedRect(Rect(r.x, r.y + 3 + th / 3, r.w, th / 3), Corner{th / 6, th / 6}, FrameColor + isHover,
                    OutlineColor);
    Corner round{thumbRect.w / 2, thumbRect.h / 2};
    drawRoundedRect(Rect(r.x + thumbRect.x, r.y + 3, thumbRect.w, thumbRect.h), round, FrameColor + 2 + isHover,
                    OutlineColor);
}

void GLUIPainter::drawListItem(Rect const& r, char const* text, Rect const& textRect, bool, bool, int)
{
    drawText(offset(textRect, r), text);
}

void GLUIPainter::drawListBox(Rect const& r, int count, char const** options, Rect const& itemRect,
                              Rect const& itemTextRect, int selected, int hovered, int)
{
    drawRoundedRect(r, Corner{3, 3}, FrameColor, OutlineColor);
    for (int i = 0; i < count; ++i) {
        // Items stack downwards from 3 px below the top: the bottom of item i is (i + 1) item
        // heights below that line.
        int y = r.y + r.h - 3 - (i + 1) * itemRect.h;
        // The selected item gets the on colour; a hovered item that is not selected gets the plain
        // frame colour.
        if (i == hovered || i == selected)
            drawRoundedRect(Rect(r.x + itemRect.x, y, itemRect.w, itemRect.h), Corner{3, 3},
                            i == selected ? FrameColor + 2 : FrameColor, OutlineColor);
        if (options) drawText(Rect(r.x + itemTextRect.x, y, itemTextRect.w, itemTextRect.h), options[i]);
    }
}

void GLUIPainter::drawComboBox(Rect const& r, int count, char const** options, Rect const& textRect,
                               Rect const& arrowRect, int selected, bool isHover, bool isFocus, int)
{
    drawRoundedRect(r, Corner{3, 3}, FrameColor + isHover, OutlineColor);
    // An out-of-range index such as -1 shows an empty box.
    if (options && selected >= 0 && selected < count) drawText(offset(textRect, r), options[selected]);
    // The colour is (4 · focus + hover) XOR 1: idle 1, hovered 0, focused 5, focused and hovered
    // 4.
    drawDownArrow(offset(arrowRect, r), (int)(arrowRect.h * 0.15f), (4 * isFocus + isHover) ^ 1, OutlineColor);
}

// Replacing m_deferred destroys any earlier closure, so only the last options box requested in a
// frame is drawn at end(). It is recorded now, so it needs the context current.
void GLUIPainter::drawComboOptions(Rect const& r, int count, char const** options, Rect const& itemRect,
                                   Rect const& itemTextRect, int selected, int hovered, bool, bool, int style)
{
    // Drawn at end(), over everything else of the frame.
    m_deferred.reset(
        new DrawListBoxClosure(*this, r, count, options, itemRect, itemTextRect, selected, hovered, style));
}

void GLUIPainter::drawLineEdit(Rect const& r, char const* text, Rect const& textRect, int caretPos,
                               bool isSelected, bool, int)
{
    // Always uses the hovered shade: row 1, or row 3 while selected.
    drawRoundedRect(r, Corner{3, 3}, FrameColor + 1 + 2 * isSelected, OutlineColor);
    drawText(offset(textRect, r), text, 1, caretPos);
}

void GLUIPainter::drawPanel(Rect const& r, char const* text, Rect const& textRect, Rect const& buttonRect,
                            bool isUnfolded, bool isHover, bool isFocus, int)
{
    drawRoundedRect(r, Corner{3, 3}, FrameColor + isHover, OutlineColor);
    drawText(offset(textRect, r), text);
    int width = (int)(buttonRect.h * 0.15f);
    int color = (4 * isFocus + isHover) ^ 1;
    // Minus while the panel is unfolded, plus while folded.
    if (isUnfolded)
        drawMinus(offset(buttonRect, r), width, color, OutlineColor);
    else
        drawPlus(offset(buttonRect, r), width, color, OutlineColor);
}

void GLUIPainter::drawTextureView(Rect const& rect, unsigned int texID, Rect const& imageRect,
                                  Rect const& zoomRect, int mipLevel, float texelScale, float texelOffset, int r,
                                  int g, int b, int a, int)
{
    drawRoundedRect(rect, Corner{5, 5}, FrameColor, OutlineColor);
    // An empty image area leaves just the frame.
    if (imageRect.w <= 0 || imageRect.h <= 0) return;

    // Fixed-function texturing modulated by white shows the texture even when the view program
    // failed to build.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texID);
    glColor4f(1, 1, 1, 1);
    if (m_textureViewProgram) {
        glUseProgram(m_textureViewProgram);
        glUniform1f(m_mipLevelLoc, (float)mipLevel);
        glUniform1f(m_texelScaleLoc, texelScale);
        glUniform1f(m_texelOffsetLoc, texelOffset);
        glUniform4i(m_texelSwizzlingLoc, r, g, b, a);
    }
    // zoomRect is given in image pixels. In a 90 px wide image, x 0 and w 45 give s from 0 to 0.5,
    // the left half stretched over the view.
    const float s0 = zoomRect.x / (float)imageRect.w, s1 = (zoomRect.x + zoomRect.w) / (float)imageRect.w;
    const float t0 = zoomRect.y / (float)imageRect.h, t1 = (zoomRect.y + zoomRect.h) / (float)imageRect.h;
    const int x0 = rect.x + imageRect.x, y0 = rect.y + imageRect.y;
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2i(x0, y0);
    glTexCoord2f(s1, t0);
    glVertex2i(x0 + imageRect.w, y0);
    glTexCoord2f(s1, t1);
    glVertex2i(x0 + imageRect.w, y0 + imageRect.h);
    glTexCoord2f(s0, t1);
    glVertex2i(x0, y0 + imageRect.h);
    glEnd();
    if (m_textureViewProgram) glUseProgram(0);
    // Unbinding and disabling leaves widgets drawn afterwards untextured in the fallback path,
    // where their texture coordinates would otherwise sample this image.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void GLUIPainter::drawDebugRect(Rect const& r)
{
    // A 1 px outline in the outline colour, inset 1 px on the left and bottom, drawn without the
    // widget program.
    glColor4fv(s_colors[OutlineColor]);
    glBegin(GL_LINE_LOOP);
    glVertex2i(r.x + 1, r.y + 1);
    glVertex2i(r.x + r.w, r.y + 1);
    glVertex2i(r.x + r.w, r.y + r.h);
    glVertex2i(r.x + 1, r.y + r.h);
    glEnd();
}

}  // namespace gui
