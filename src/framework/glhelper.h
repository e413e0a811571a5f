// OpenGL utility functions: building shader programs from source texts.
// Every function but glhSplitShaderSource needs a current OpenGL context
// with its entry points loaded (glewInit).
#pragma once

#include <GL/glew.h>

// Nothing to set up yet; called once after the entry points are loaded.
void glhInit();

// Nothing to check yet; kept for callers that validate their programs.
void glhValidateProgram();

// The pieces a shader source is handed to OpenGL as, each with its length.
// Fragment shaders get "#define lowp", "mediump" and "highp" so that sources
// written for OpenGL ES compile on desktop GLSL; the defines go after the
// "#version " line when there is one, because that line must come first.
struct GlhShaderPieces {
    GLsizei count = 0;
    const GLchar* text[3] = {};
    GLint length[3] = {};
};

// Splits `source` (zero-terminated, not null) for a shader of `type`. The
// pieces point into `source` or into static text.
GlhShaderPieces glhSplitShaderSource(const char* source, GLenum type);

// Compiles `source` as a shader of `type` (GL_VERTEX_SHADER or
// GL_FRAGMENT_SHADER), echoing the pieces on standard error after the line
// "shader source:". Returns the shader object, or 0 when it did not compile.
GLuint glhCompileShader(const char* source, GLenum type);

// Compiles both sources and links them into a program, which it returns.
// A shader that does not compile or a program that does not link stops the
// program: the sources are built in, so either is a programming error.
GLuint glhInitProgram(const char* vertexSource, const char* fragmentSource);
