// What the application's logic needs from the graphics side: clearing the
// canvas, painting runs of samples into it, and the brush's stamp texture.
// MyApp implements it with OpenGL (GLCanvas); tests record the calls.
#pragma once

#include <vector>

namespace tuftix_0000000110000 {
class Renderer;
}

class CanvasOps {
public:
    // How a run of samples is painted.
    enum Method {
        Squares,   // a turned square per sample
        Stamps,    // the brush's 8-bit stamp as a textured quad per sample
        Geometry,  // the brush draws its bristles through the Renderer
    };

    virtual ~CanvasOps() {}

    // Clears the canvas to transparent black.
    virtual void clearCanvas() = 0;
    // Builds what the bristle brush draws with; returns the Renderer it is
    // given (owned by the canvas, alive as long as it), or null, having said
    // why on standard error, when the brush cannot be painted.
    virtual tuftix_0000000110000::Renderer* prepareBrushDrawing() = 0;

    // A run: beginRun, then per sample one of square, stampQuad or
    // beforeGeometry (followed by the brush's drawing), then endRun. Paint
    // is premultiplied black of alpha `opacity`.
    virtual void beginRun(Method method, float opacity) = 0;
    virtual void square(float x, float y, float edge, float rotationDegrees) = 0;
    virtual void stampQuad(float x, float y, float half, float extent) = 0;
    virtual void beforeGeometry() = 0;
    virtual void endRun() = 0;

    // Makes a size x size coverage stamp the one that the following
    // stampQuad calls draw, in this run and the next ones; allowed inside a
    // run. The pixels are copied.
    virtual void uploadStamp(const unsigned char* pixels, int size) = 0;
};
