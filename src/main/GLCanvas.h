// The canvas in OpenGL: a 1024 x 1024 RGBA texture with a framebuffer that
// runs of samples are painted into, and the brush's stamp texture and shader.
#pragma once

#include <GL/glew.h>

#include "CanvasOps.h"

class GLCanvas : public CanvasOps {
public:
    // Creates the canvas texture and framebuffer and clears them; needs the
    // window's context. Failures stop the program.
    void init(int width, int height);

    // The framebuffer bound again after drawing into the canvas.
    void setReturnFramebuffer(GLuint fbo) { m_return_fbo = fbo; }
    GLuint texture() const { return m_canvas_tex; }

    void clearCanvas() override;
    tuftix_0000000110000::Renderer* prepareBrushDrawing() override;
    void beginRun(Method method, float opacity) override;
    void square(float x, float y, float edge, float rotationDegrees) override;
    void stampQuad(float x, float y, float half, float extent) override;
    void beforeGeometry() override;
    void endRun() override;
    void uploadStamp(const unsigned char* pixels, int size) override;

private:
    void bindStampDrawing();
    void unbindStampDrawing();

    int m_width = 0, m_height = 0;
    GLuint m_canvas_tex = 0;
    GLuint m_canvas_fbo = 0;
    GLuint m_return_fbo = 0;
    GLuint m_tuftix_stamp_tex = 0;
    int m_stamp_tex_size = 0;
    GLuint m_stamp_program = 0;
    Method m_method = Squares;
    bool m_in_run = false;
    float m_color[4] = {0, 0, 0, 0};
};
