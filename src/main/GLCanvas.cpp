/*
 * Paints runs of samples into an offscreen RGBA canvas texture through its framebuffer, then
 * rebinds the framebuffer set with setReturnFramebuffer. A run is opened by beginRun, which binds
 * the canvas, sets a pixel-exact projection and premultiplied "over" blending, and is closed by
 * endRun. Squares keep one glBegin(GL_QUADS) open for the whole run, so square may only emit
 * vertices. Stamps are staged lazily into layers of a batch and drawn together by drawStampBatch,
 * alternating between two array textures. Geometry leaves the drawing to the brush through the
 * member GLRenderer.
 */
#include "GLCanvas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Stroke.h"
#include "glhelper.h"
#include "qm_assert.h"

namespace {

// Passes the vertex through the fixed-function matrices and forwards the colour and the first
// texture coordinate (s, t, layer) to the fragment shader.
const char kStampVertexShader[] =
    "#version 120\n"
    "void main()\n"
    "{\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";

// The stamp's coverage scales the paint colour (premultiplied alpha). The
// third texture coordinate picks the stamp's layer.
const char kStampFragmentShader[] =
    "#version 120\n"
    "#extension GL_EXT_texture_array : require\n"
    "uniform sampler2DArray uTexture2D0;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = gl_Color * texture2DArray(uTexture2D0, gl_TexCoord[0].stp).r;\n"
    "}\n";

// Applied to the modelview in Geometry runs, so the brush's coordinates are scaled by this factor
// into canvas pixels.
constexpr float kPixelsPerMillimetre = 2.8346457f;

// Stamps per batch, and the most memory a batch's layers may take.
constexpr int kBatchLayers = 256;
// 16 MiB: a batch of 512 x 512 stamps is held to 64 layers.
constexpr std::size_t kBatchBytes = std::size_t(16) << 20;

}  // namespace

// Nearest filtering and clamping keep canvas texels unblended when the texture is shown. Null data
// only allocates storage, which clearCanvas then zeroes.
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
    // Rebinds whatever setReturnFramebuffer set, so that call must come first to take effect here.
    glBindFramebuffer(GL_FRAMEBUFFER, m_return_fbo);
    clearCanvas();
}

void GLCanvas::clearCanvas()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_canvas_fbo);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    GLint viewport[4];
    // The caller's viewport is saved and restored, because the canvas size can differ from the
    // window's.
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, m_width, m_height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, m_return_fbo);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

tuftix_0000000110000::Renderer* GLCanvas::prepareBrushDrawing()
{
    // The stamp shader samples an array texture (OpenGL 3.0, or older
    // OpenGL with the extension).
    if (!GLEW_EXT_texture_array) {
        std::fprintf(stderr,
                     "This OpenGL has no texture arrays (GL_EXT_texture_array), which the bristle brush's stamps "
                     "are painted with: strokes are painted with a square stamp instead\n");
        return nullptr;
    }
    // The stamp program is compiled only when array textures exist, so it stays 0 on the null
    // path.
    m_stamp_program = glhInitProgram(kStampVertexShader, kStampFragmentShader);
    return &m_renderer;
}

void GLCanvas::beginRun(Method method, float opacity)
{
    m_method = method;
    glBindFramebuffer(GL_FRAMEBUFFER, m_canvas_fbo);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, m_width, m_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per canvas pixel, with the origin at the canvas's bottom-left corner.
    glOrtho(0, m_width, 0, m_height, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Premultiplied "over" blending: the paint has colour 0 and alpha opacity, so each sample
    // darkens the canvas by its own coverage.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_color[0] = m_color[1] = m_color[2] = 0;
    m_color[3] = opacity;
    switch (method) {
    case Geometry:
        glLineWidth(1);
        glScalef(kPixelsPerMillimetre, kPixelsPerMillimetre, 1);
        break;
    case Stamps:
        // A new run starts a new batch; the current stamp is staged again
        // when a quad needs it.
        m_stamp_layer = -1;
        break;
    case Squares:
        glColor4fv(m_color);
        // Left open until endRun; every square call in between only adds four vertices.
        glBegin(GL_QUADS);
        break;
    }
}

void GLCanvas::square(float x, float y, float edge, float rotationDegrees)
{
    float corners[4][2];
    turnedSquare(x, y, edge, rotationDegrees, corners);
    for (const auto& p : corners)
        glVertex2fv(p);
}

// A 64-pixel stamp takes 4096 bytes, and 16 MiB / 4096 = 4096, so the fixed cap of 256 applies. A
// 512-pixel stamp gives 64. An edge of 0 is treated as 1 byte, and the context limit counts as 1
// until it has been read.
int GLCanvas::batchLayers(int size) const
{
    const std::size_t bytes = std::size_t(size) * std::size_t(size);
    const std::size_t byMemory = std::max<std::size_t>(1, kBatchBytes / std::max<std::size_t>(1, bytes));
    return int(std::min<std::size_t>({std::size_t(kBatchLayers), std::size_t(std::max(1, m_max_layers)), byMemory}));
}

void GLCanvas::stageCurrentStamp()
{
    if (m_max_layers == 0) {
        GLint max = 0;
        glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &max);
        m_max_layers = std::max(1, int(max));
    }
    // A batch holds stamps of a single edge, so a change of edge or a full batch draws it first,
    // which resets the layer count to 0.
    if (m_layer_count > 0 && (m_layer_size != m_stamp_size || m_layer_count >= batchLayers(m_layer_size)))
        drawStampBatch();
    const std::size_t bytes = std::size_t(m_stamp_size) * std::size_t(m_stamp_size);
    m_layer_size = m_stamp_size;
    // After a flush this shrinks the buffer to a single layer; otherwise it grows by one layer.
    m_layers.resize((std::size_t(m_layer_count) + 1) * bytes);
    std::memcpy(m_layers.data() + std::size_t(m_layer_count) * bytes, m_stamp.data(), bytes);
    // Later quads reuse this layer until uploadStamp or a new batch resets m_stamp_layer.
    m_stamp_layer = m_layer_count++;
}

void GLCanvas::stampQuad(float x, float y, float h, float e)
{
    // Before any stamp exists there is nothing to draw (an unbound texture
    // reads as zero coverage).
    if (m_stamp_size <= 0)
        return;
    // A stamp is staged only when a quad draws it, so stamps uploaded and never drawn take no
    // layer.
    if (m_stamp_layer < 0)
        stageCurrentStamp();
    m_quads.push_back({x, y, h, e, m_stamp_layer});
}

void GLCanvas::drawStampBatch()
{
    if (!m_quads.empty()) {
        const int a = m_next_array;
        // Alternates between the two arrays, so this upload goes to the array the previous batch
        // did not use.
        m_next_array = 1 - a;
        if (!m_stamp_arrays[a]) {
            glGenTextures(1, &m_stamp_arrays[a]);
            QM_ASSERT(m_stamp_arrays[a]);
        }
        const int n = m_layer_size;
        glBindTexture(GL_TEXTURE_2D_ARRAY, m_stamp_arrays[a]);
        // Rows are n bytes long, which need not be a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Storage is reallocated only for a new edge or too few layers. It is sized to
        // batchLayers(n) so later batches of the same edge fit without a new allocation.
        if (m_array_size[a] != n || m_array_layers[a] < m_layer_count) {
            const int layers = batchLayers(n);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_LUMINANCE, n, n, layers, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                         nullptr);
            m_array_size[a] = n;
            m_array_layers[a] = layers;
        }
        // Only the batch's used layers are uploaded, all in one call; the shader's .r reads the
        // luminance value.
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, n, n, m_layer_count, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                        m_layers.data());
        glUseProgram(m_stamp_program);
        glColor4fv(m_color);
        glBegin(GL_QUADS);
        // Quads are drawn in the order they were added, so overlapping stamps blend as they would
        // if each had been drawn on its own. Texture coordinates run from 0 to extent across the
        // quad.
        for (const StampQuadRecord& q : m_quads) {
            const float x = q.x, y = q.y, h = q.half, e = q.extent, layer = float(q.layer);
            glTexCoord3f(0, 0, layer);
            glVertex2f(x - h, y - h);
            glTexCoord3f(e, 0, layer);
            glVertex2f(x + h, y - h);
            glTexCoord3f(e, e, layer);
            glVertex2f(x + h, y + h);
            glTexCoord3f(0, e, layer);
            glVertex2f(x - h, y + h);
        }
        glEnd();
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        glUseProgram(0);
    }
    // Runs even for an empty batch, so the staging state always starts over afterwards.
    m_quads.clear();
    m_layer_count = 0;
    m_stamp_layer = -1;
}

// Sets the run's paint colour as the current colour ahead of each sample's brush drawing.
void GLCanvas::beforeGeometry() { glColor4fv(m_color); }

void GLCanvas::endRun()
{
    // Stamps flush their last batch and Squares close the open glBegin; Geometry has nothing to
    // close.
    if (m_method == Stamps)
        drawStampBatch();
    else if (m_method == Squares)
        glEnd();
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, m_return_fbo);
}

void GLCanvas::uploadStamp(const unsigned char* pixels, int size)
{
    // A negative size counts as 0, after which stampQuad draws nothing.
    m_stamp_size = std::max(0, size);
    m_stamp.assign(pixels, pixels + std::size_t(m_stamp_size) * std::size_t(m_stamp_size));
    // Quads already in the batch keep their own layers, which is what lets a stamp change in the
    // middle of a run.
    m_stamp_layer = -1;  // staged again when a quad uses it
}
