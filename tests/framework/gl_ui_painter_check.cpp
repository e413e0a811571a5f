// The OpenGL widget painter in a real context (run under Xvfb by
// panel_gui.sh): the real font's widths, glyphs above 127 drawn as wide as
// they are measured, state left over by the application's drawing, the
// texture view's channel picking, no display list leaking while a combo
// box stays open, and every list and program given back by a destroyed
// painter.

#include "GLUIPainter.h"
#include "GlfwUIContext.h"
#include "framework_glfw.h"
#include "gl_test_probe.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int W = 300, H = 300;
int failures = 0;

void check(bool ok, std::string const& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++failures;
}

struct Rgb {
    int r, g, b;
};

Rgb pixel(int x, int y)
{
    unsigned char p[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgb{p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string str(Rgb c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

void clear()
{
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

int depth(GLenum stack)
{
    GLint d = 0;
    glGetIntegerv(stack, &d);
    return d;
}

void checkRealFont(gui::GLUIPainter& p)
{
    gui::Rect text;
    gui::Rect load = p.getButtonRect(gui::Rect(), "Load", text);
    check(load == gui::Rect(0, 0, 36, 22), "\"Load\" is a 36 x 22 button (" + std::to_string(load.w) + " x " +
                                               std::to_string(load.h) + ")");
    check(p.getTextLineWidth("AiW -0") == 9 + 3 + 11 + 4 + 8 + 7 + 2, "Helvetica 12 widths of A, i, W, space, -, 0");
}

// Every byte but the line end moves the raster position by the width it is
// measured with.
void checkGlyphAdvance(gui::GLUIPainter& p)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        if (c != '\n') all += (char)c;
    clear();
    gui::Rect textRect;
    int lines = 0;
    gui::Rect label = p.getLabelRect(gui::Rect(10, 10, 0, 0), all.c_str(), textRect, lines);
    p.begin(gui::Rect(0, 0, W, H));
    p.drawLabel(label, all.c_str(), textRect, lines, false, 0);
    GLfloat raster[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    p.end();
    const int start = 10 + 3 + 1;
    const int measured = p.getTextLineWidth(all.c_str()) - 2;
    check((int)raster[0] - start == measured, "bytes 1-255 advance as far as they measure (" +
                                                  std::to_string((int)raster[0] - start) + " vs " +
                                                  std::to_string(measured) + ")");
    int latin1 = p.getTextLineWidth("\xE9") - 2;
    check(latin1 > 0, "the Latin-1 glyph 0xE9 has a width (" + std::to_string(latin1) + ")");
}

// The application leaves a framebuffer, a program, a texture unit and
// texturing on; the panel still lands in the window, drawn as intended.
void checkLeftOverState(gui::GLUIPainter& p)
{
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    clear();

    GLuint red = gui::LinkGLSLProgram(
        gui::CompileGLSLShader(GL_VERTEX_SHADER, "void main() { gl_Position = ftransform(); }"),
        gui::CompileGLSLShader(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }"));
    check(red != 0, "a small program links");
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glUseProgram(red);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE1);

    const int attribs = depth(GL_ATTRIB_STACK_DEPTH);
    const int modelview = depth(GL_MODELVIEW_STACK_DEPTH);
    const int projection = depth(GL_PROJECTION_STACK_DEPTH);
    gui::Rect text;
    gui::Rect button = p.getButtonRect(gui::Rect(20, 20, 60, 0), "Load", text);
    p.begin(gui::Rect(0, 0, W, H));
    p.drawButton(button, "Load", text, false, false, false, 0);
    p.end();

    check(depth(GL_ATTRIB_STACK_DEPTH) == attribs && depth(GL_MODELVIEW_STACK_DEPTH) == modelview &&
              depth(GL_PROJECTION_STACK_DEPTH) == projection,
          "begin and end leave the attribute and matrix stacks as they found them");
    glActiveTexture(GL_TEXTURE0);
    check(glIsEnabled(GL_TEXTURE_2D) && glIsEnabled(GL_DEPTH_TEST), "end gives the enable bits back");
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);

    // Right of the text, inside the border.
    const int px = button.x + button.w - 6, py = button.y + button.h / 2;
    Rgb fill = pixel(px, py);
    check(near(fill, Rgb{62, 62, 62}, 2), "the button is drawn in the window in its own colour " + str(fill));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    unsigned char inFbo[4] = {};
    glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    check(inFbo[0] == 0 && inFbo[2] == 255, "the application's framebuffer is left alone");
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
}

// Output channel k is texel channel swizzle[k]: red shown as blue.
void checkTextureView(gui::GLUIPainter& p)
{
    const unsigned char redTexel[4] = {255, 0, 0, 255};
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, redTexel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    clear();
    gui::Rect image;
    gui::Rect view = p.getTextureViewRect(gui::Rect(100, 100, 0, 0), image);
    p.begin(gui::Rect(0, 0, W, H));
    p.drawTextureView(view, tex, image, gui::Rect(0, 0, image.w, image.h), 0, 1.0f, 0.0f, 2, 1, 0, 3, 0);
    p.end();
    Rgb c = pixel(150, 150);
    check(near(c, Rgb{0, 0, 255}, 1), "the texture view picks channels (red texel shown blue) " + str(c));
    glDeleteTextures(1, &tex);
}

// One frame of a panel with a combo box; true when it reports a pick.
struct ComboPanel {
    gui::GlfwUIContext ui;
    char const* options[3] = {"first", "second", "third"};
    int selected = 0;

    ComboPanel() { ui.reshape(W, H); }
    bool frame()
    {
        clear();
        ui.begin();
        bool picked = ui.doComboBox(gui::Rect(20, 250, 0, 0), 3, options, &selected);
        ui.end();
        return picked;
    }
    // Input with y down from the top edge, as the framework hands it on.
    void press(int x, int yUp) { input(x, yUp, 1); }
    void release(int x, int yUp) { input(x, yUp, 0); }
    void input(int x, int yUp, int action)
    {
        ui.mousepos(x, H - yUp);
        ui.mousebutton(0, action);
    }
};

void checkComboListsDoNotLeak()
{
    ComboPanel panel;
    panel.frame();
    panel.press(40, 260);
    panel.frame();
    panel.release(40, 260);
    panel.frame();  // the list stays open after a click on the box
    const int before = test::liveDisplayLists();
    for (int i = 0; i < 100; ++i) panel.frame();
    const int after = test::liveDisplayLists();
    check(before == after, "live display lists stay at " + std::to_string(before) + " over 100 frames (now " +
                               std::to_string(after) + ")");
    // The list hangs below the box: its second item's row is lit.
    Rgb list = pixel(30, 250 - 3 - 19 - 10);
    check(!near(list, Rgb{0, 0, 0}, 10), "the open list is drawn over the panel " + str(list));
    panel.press(30, 250 - 3 - 19 - 10);
    panel.frame();
    panel.release(30, 250 - 3 - 19 - 10);
    check(panel.frame() && panel.selected == 1, "a click on the second item picks it");
}

// A painter that drew a frame (lists, glyph lists, programs and an open
// combo box's list) gives all of them back when it is destroyed.
void checkReleasesItsResources()
{
    const int listsBefore = test::liveDisplayLists();
    const int programsBefore = test::livePrograms();
    {
        gui::GLUIPainter p;
        char const* options[2] = {"one", "two"};
        gui::Rect item, itemText, text, arrow;
        gui::Rect combo = p.getComboRect(gui::Rect(20, 250, 0, 0), 2, options, 0, text, arrow);
        gui::Rect list = p.getComboOptionsRect(combo, 2, options, item, itemText);
        p.begin(gui::Rect(0, 0, W, H));
        p.drawButton(gui::Rect(10, 10, 60, 22), "\xe9t\xe9", gui::Rect(14, 13, 52, 16), false, false, false, 0);
        p.drawComboOptions(list, 2, options, item, itemText, 0, -1, false, false, 0);
        check(test::liveDisplayLists() == listsBefore + 2 + gui::GLUIPainter::GlyphCount + 1,
              "a painter in use holds its 2 state lists, 256 glyph lists and the open list box's (" +
                  std::to_string(test::liveDisplayLists() - listsBefore) + ")");
        check(test::livePrograms() == programsBefore + 2, "and its 2 programs");
    }
    check(test::liveDisplayLists() == listsBefore, "a destroyed painter leaves no display list (" +
                                                        std::to_string(test::liveDisplayLists() - listsBefore) +
                                                        " left)");
    check(test::livePrograms() == programsBefore, "a destroyed painter leaves no program (" +
                                                       std::to_string(test::livePrograms() - programsBefore) +
                                                       " left)");
}

}  // namespace

int main()
{
    if (!qmw::init()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    if (!qmw::openWindow(W, H, 8, 8, 8, 8, 8, 0, qmw::Windowed) || glewInit() != GLEW_OK) {
        std::fprintf(stderr, "no OpenGL window\n");
        return 1;
    }
    check(gui::CompileGLSLShader(GL_FRAGMENT_SHADER, "void main() { undeclared(); }") == 0,
          "a shader that does not compile gives 0");
    gui::GLUIPainter painter;
    checkRealFont(painter);
    checkGlyphAdvance(painter);
    checkLeftOverState(painter);
    checkTextureView(painter);
    checkComboListsDoNotLeak();
    checkReleasesItsResources();
    return failures == 0 ? 0 : 1;
}
