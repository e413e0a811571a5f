/*
 * Builds OpenGL shader programs from source text. glhInitProgram compiles a vertex and a fragment
 * source through glhCompileShader, which first has glhSplitShaderSource cut each source into
 * pieces so that fragment shaders get precision defines placed after any version line. The pieces
 * point into the caller's source or into the static texts below, so they stay valid only as long
 * as the source does. A failed compile gives 0, and glhInitProgram hands both results and the link
 * status to QM_ASSERT.
 */
#include "glhelper.h"

#include "qm_assert.h"

#include <cstdio>
#include <cstring>

namespace {

const char kPrecisionDefines[] = "#define lowp\n#define mediump\n#define highp\n";
const char kVersionPrefix[] = "#version ";
const char kLineFeed[] = "\n";

// Every path in glhSplitShaderSource adds at most three pieces, the size of the arrays in
// GlhShaderPieces; this function does not check the count.
void addPiece(GlhShaderPieces& pieces, const char* text, size_t length)
{
    pieces.text[pieces.count] = text;
    pieces.length[pieces.count] = static_cast<GLint>(length);
    ++pieces.count;
}

} // namespace

void glhInit() {}

void glhValidateProgram() {}

GlhShaderPieces glhSplitShaderSource(const char* source, GLenum type)
{
    GlhShaderPieces pieces;
    const size_t size = std::strlen(source);
    if (type != GL_FRAGMENT_SHADER) {
        addPiece(pieces, source, size);
        return pieces;
    }
    // The size minus one leaves out the terminating zero, because OpenGL gets explicit lengths.
    const size_t defines = sizeof kPrecisionDefines - 1;
    if (std::strncmp(source, kVersionPrefix, sizeof kVersionPrefix - 1) != 0) {
        addPiece(pieces, kPrecisionDefines, defines);
        addPiece(pieces, source, size);
        return pieces;
    }
    const char* lineFeed = std::strchr(source, '\n');
    if (lineFeed == nullptr) {
        // The whole source is the version line: end it before the defines,
        // which would otherwise be glued onto it.
        addPiece(pieces, source, size);
        addPiece(pieces, kLineFeed, 1);
        addPiece(pieces, kPrecisionDefines, defines);
        return pieces;
    }
    // For "#version 120\nvoid main(){}", the line feed is at index 12, so the first piece is the
    // 13 characters up to and including it, and the third piece starts at index 13.
    const size_t firstLine = static_cast<size_t>(lineFeed - source) + 1;
    addPiece(pieces, source, firstLine);
    addPiece(pieces, kPrecisionDefines, defines);
    addPiece(pieces, source + firstLine, size - firstLine);
    return pieces;
}

GLuint glhCompileShader(const char* source, GLenum type)
{
    if (source == nullptr) {
        std::fprintf(stderr, "glhCompileShader: no shader source given\n");
        return 0;
    }
    const GlhShaderPieces pieces = glhSplitShaderSource(source, type);
    const GLuint shader = glCreateShader(type);

    // The source is echoed before the shader object is checked, so it is printed even when
    // glCreateShader returns 0.
    std::fputs("shader source:\n", stderr);
    for (GLsizei i = 0; i < pieces.count; ++i)
        std::fwrite(pieces.text[i], 1, static_cast<size_t>(pieces.length[i]), stderr);
    std::fputs("\n", stderr);

    if (shader == 0)
        return 0;
    glShaderSource(shader, pieces.count, pieces.text, pieces.length);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // A shader that fails to compile is deleted here, so callers never have to release a 0 result.
    if (compiled == GL_FALSE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint glhInitProgram(const char* vertexSource, const char* fragmentSource)
{
    const GLuint program = glCreateProgram();
    const GLuint vs = glhCompileShader(vertexSource, GL_VERTEX_SHADER);
    const GLuint fs = glhCompileShader(fragmentSource, GL_FRAGMENT_SHADER);
    QM_ASSERT(vs > 0);
    QM_ASSERT(fs > 0);

    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE)
        QM_ASSERT(false);
    return program;
}
