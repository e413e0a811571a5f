// Probes of the current OpenGL context for GUI test programs.
#pragma once

#include <GL/glew.h>

namespace test {

// Display lists alive now, found by name up to the next free name (names
// are handed out above the highest one in use).
inline int liveDisplayLists()
{
    GLuint next = glGenLists(1);
    glDeleteLists(next, 1);
    int n = 0;
    for (GLuint i = 1; i <= next + 16; ++i) n += glIsList(i) ? 1 : 0;
    return n;
}

// GLSL programs alive now among the first 1024 names (the driver hands out
// small names, shared with shaders, which do not count).
inline int livePrograms()
{
    int n = 0;
    for (GLuint i = 1; i <= 1024; ++i) n += glIsProgram(i) ? 1 : 0;
    return n;
}

}  // namespace test
