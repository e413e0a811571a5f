// The canvas in OpenGL: a 1024 x 1024 RGBA texture with a framebuffer that
// runs of samples are painted into, and the brush's stamp textures and shader.
//
// Stamps are painted in batches. The brush makes a new stamp for nearly every
// sample; uploading it into a texture that the previous quad still reads
// would make the renderer finish that quad first (a software renderer
// flushes its whole scene), once per sample. Instead each stamp in use is
// kept in a layer of an array texture, and a batch's quads are drawn in
// order, each sampling its own layer, after one upload of all the batch's
// layers. Two array textures take turns, so that one upload never waits for
// the draw of the batch before it. The canvas comes out as if each stamp had
// been uploaded and drawn on its own.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "CanvasOps.h"
#include "GLRenderer.h"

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
    struct StampQuadRecord {
        float x, y, half, extent;
        int layer;
    };
    // Puts the current stamp into the next free layer of the batch.
    void stageCurrentStamp();
    // Uploads the batch's layers and draws its quads in order; empties it.
    void drawStampBatch();
    // Layers of one batch for stamps of the given edge.
    int batchLayers(int size) const;

    int m_width = 0, m_height = 0;
    GLuint m_canvas_tex = 0;
    GLuint m_canvas_fbo = 0;
    GLuint m_return_fbo = 0;
    GLuint m_stamp_program = 0;
    GLRenderer m_renderer;  // what the brush draws its bristles with
    int m_max_layers = 0;  // the context's limit, read on first use

    // The stamp last uploaded (what the next quads show): edge and pixels.
    std::vector<unsigned char> m_stamp;
    int m_stamp_size = 0;
    int m_stamp_layer = -1;  // its layer in the batch; -1 until a quad uses it

    // The batch: its stamps' layers (all of one edge) and its quads.
    std::vector<unsigned char> m_layers;
    int m_layer_size = 0;
    int m_layer_count = 0;
    std::vector<StampQuadRecord> m_quads;
    GLuint m_stamp_arrays[2] = {0, 0};
    int m_array_size[2] = {0, 0};    // layer edge of each array's storage
    int m_array_layers[2] = {0, 0};  // layers of each array's storage
    int m_next_array = 0;
    Method m_method = Squares;
    float m_color[4] = {0, 0, 0, 0};
};
