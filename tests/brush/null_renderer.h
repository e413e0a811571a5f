// A renderer that takes the brush's geometry and draws nothing, for tests
// that need a brush to have somewhere to draw.
#pragma once

#include "tuftix.h"

struct NullRenderer : tuftix_0000000110000::Renderer {
    void Begin(int) override {}
    void End() override {}
    void Color4fv(const float*) override {}
    void MultiTexCoord4fv(int, const float*) override {}
    void Vertex4fv(const float*) override {}
    void LoadMatrixf(const float*) override {}
};
