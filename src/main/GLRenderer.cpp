/*
 * Forwards each brush drawing call to the OpenGL immediate-mode call of the same name, passing the
 * mode through as a GLenum.
 */
#include "GLRenderer.h"

#include <GL/glew.h>

#include "qm_assert.h"

void GLRenderer::Begin(int mode) { glBegin(GLenum(mode)); }

void GLRenderer::End() { glEnd(); }

void GLRenderer::Color4fv(const float* rgba) { glColor4fv(rgba); }

// Stops the program if ever called.
void GLRenderer::MultiTexCoord4fv(int, const float*) { QM_ASSERT(false); }

void GLRenderer::Vertex4fv(const float* xyzw) { glVertex4fv(xyzw); }

void GLRenderer::LoadMatrixf(const float* m) { glLoadMatrixf(m); }
