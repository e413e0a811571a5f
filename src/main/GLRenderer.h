// The brush engine's drawing sink, mapped onto OpenGL immediate mode.
#pragma once

#include "tuftix.h"

class GLRenderer : public tuftix_0000000110000::Renderer {
public:
    ~GLRenderer() override {}
    void Begin(int mode) override;
    void End() override;
    void Color4fv(const float* rgba) override;
    // The brush never sends texture coordinates; one arriving is a
    // programming error.
    void MultiTexCoord4fv(int unit, const float* coords) override;
    void Vertex4fv(const float* xyzw) override;
    void LoadMatrixf(const float* m) override;
};
