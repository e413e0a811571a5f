#include "GLCanvas.h"

#include "GLRenderer.h"
#include "Stroke.h"
#include "glhelper.h"
#include "qm_assert.h"

namespace {

const char kStampVertexShader[] =
    "#version 120\n"
    "void main()\n"
    "{\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";

// The stamp's coverage scales the paint colour (premultiplied alpha).
const char kStampFragmentShader[] =
    "#version 120\n"
    "uniform sampler2D uTexture2D0;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = gl_Color * texture2D(uTexture2D0, gl_TexCoord[0].st).r;\n"
    "}\n";

constexpr float kPixelsPerMillimetre = 2.8346457f;

}  // namespace

void GLCanvas::init(int width, int height)
{
    m_width = width;
    m_height = height;
    glGenTextures(1, &m_canvas_tex);
    QM_ASSERT(m_canvas_tex);
    glBindTexture(GL_TEXTURE_2D, m_canvas_tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenFramebuffers(1, &m_canvas_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_canvas_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_canvas_tex, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    QM_ASSERT(status == GL_FRAMEBUFFER_COMPLETE);
    glBindFramebuffer(GL_FRAMEBUFFER, m_return_fbo);
    clearCanvas();
}

void GLCanvas::clearCanvas()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_canvas_fbo);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, m_width, m_height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, m_return_fbo);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

tuftix_0000000110000::Renderer* GLCanvas::prepareBrushDrawing()
{
    m_stamp_program = glhInitProgram(kStampVertexShader, kStampFragmentShader);
    return new GLRenderer;
}

void GLCanvas::beginRun(Method method, float opacity)
{
    m_method = method;
    m_in_run = true;
    glBindFramebuffer(GL_FRAMEBUFFER, m_canvas_fbo);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, m_width, m_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, m_width, 0, m_height, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_color[0] = m_color[1] = m_color[2] = 0;
    m_color[3] = opacity;
    switch (method) {
    case Geometry:
        glLineWidth(1);
        glScalef(kPixelsPerMillimetre, kPixelsPerMillimetre, 1);
        break;
    case Stamps:
        bindStampDrawing();
        break;
    case Squares:
        glColor4fv(m_color);
        glBegin(GL_QUADS);
        break;
    }
}

void GLCanvas::bindStampDrawing()
{
    glBindTexture(GL_TEXTURE_2D, m_tuftix_stamp_tex);
    glUseProgram(m_stamp_program);
    glColor4fv(m_color);
    glBegin(GL_QUADS);
}

void GLCanvas::unbindStampDrawing()
{
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

void GLCanvas::square(float x, float y, float edge, float rotationDegrees)
{
    float corners[4][2];
    turnedSquare(x, y, edge, rotationDegrees, corners);
    for (const auto& p : corners)
        glVertex2fv(p);
}

void GLCanvas::stampQuad(float x, float y, float h, float e)
{
    glTexCoord2f(0, 0);
    glVertex2f(x - h, y - h);
    glTexCoord2f(e, 0);
    glVertex2f(x + h, y - h);
    glTexCoord2f(e, e);
    glVertex2f(x + h, y + h);
    glTexCoord2f(0, e);
    glVertex2f(x - h, y + h);
}

void GLCanvas::beforeGeometry() { glColor4fv(m_color); }

void GLCanvas::endRun()
{
    if (m_method == Stamps)
        unbindStampDrawing();
    else if (m_method == Squares)
        glEnd();
    m_in_run = false;
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, m_return_fbo);
}

void GLCanvas::uploadStamp(const unsigned char* pixels, int size)
{
    const bool batching = m_in_run && m_method == Stamps;
    if (batching)
        unbindStampDrawing();
    if (!m_tuftix_stamp_tex) {
        glGenTextures(1, &m_tuftix_stamp_tex);
        QM_ASSERT(m_tuftix_stamp_tex);
    }
    glBindTexture(GL_TEXTURE_2D, m_tuftix_stamp_tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (size != m_stamp_tex_size) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, size, size, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
        m_stamp_tex_size = size;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (batching)
        bindStampDrawing();
}
