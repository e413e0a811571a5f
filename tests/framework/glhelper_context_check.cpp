// Builds shaders in a real OpenGL context: a hidden GLFW window on a private
// Xvfb server that this program starts on a free display and stops again.
// Good and bad shaders are compiled and linked; a child process builds a
// program from a broken fragment shader and must stop on the assertion.

#include "glhelper.h"

#include <GLFW/glfw3.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "keep_gl_driver.h"
#include "private_xvfb.h"

namespace {

int failures = 0;

void check(bool ok, const char* what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok)
        ++failures;
}

const char kVertex[] =
    "void main() {\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "}\n";

// GLSL 1.20 has no precision qualifiers: this compiles only with the
// defines placed after the version line.
const char kFragment[] =
    "#version 120\n"
    "uniform sampler2D uTexture2D0;\n"
    "void main() {\n"
    "    lowp vec4 texel = texture2D(uTexture2D0, gl_TexCoord[0].st);\n"
    "    gl_FragColor = gl_Color * texel.r;\n"
    "}\n";

const char kBrokenFragment[] = "void main() { gl_FragColor = undeclared; }\n";

void runChecks()
{
    const GLuint program = glhInitProgram(kVertex, kFragment);
    check(program != 0 && glIsProgram(program), "a valid shader pair links");
    check(glhCompileShader(kBrokenFragment, GL_FRAGMENT_SHADER) == 0,
          "a broken fragment shader gives 0");
    check(glhCompileShader("mediump vec4 v;\nvoid main() {}\n", GL_FRAGMENT_SHADER) != 0,
          "a fragment shader without version line gets the defines");
    check(glhCompileShader("mediump vec4 v;\nvoid main() {}\n", GL_VERTEX_SHADER) == 0,
          "a vertex shader is compiled without the defines");
}

// Opens a hidden window with a current context; null on failure.
GLFWwindow* openContext()
{
    glfwSetErrorCallback([](int code, const char* text) {
        std::fprintf(stderr, "GLFW error %d: %s\n", code, text);
    });
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "glhelper", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "cannot open an OpenGL window\n");
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    test::keepGlDriverLoaded();
    if (glewInit() != GLEW_OK) {
        std::fprintf(stderr, "glewInit failed\n");
        return nullptr;
    }
    glhInit();
    return window;
}

// Runs glhInitProgram with a broken fragment shader in a child process and
// checks that it stopped on "fs > 0" in the shader builder's source file.
void checkBrokenProgramStops()
{
    int fds[2];
    if (pipe(fds) != 0) {
        check(false, "pipe for the child's standard error");
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        const rlimit noCore = {0, 0}; // the abort is expected: no core file
        setrlimit(RLIMIT_CORE, &noCore);
        if (openContext())
            glhInitProgram(kVertex, kBrokenFragment);
        _exit(0);
    }
    close(fds[1]);
    std::string err;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        err.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    check(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT,
          "a broken fragment shader stops glhInitProgram");
    check(err.find("glhelper.cpp:") != std::string::npos &&
              err.find("assertion failed: fs > 0\n") != std::string::npos,
          "the stop names the source file and \"fs > 0\"");
}

} // namespace

int main()
{
    const pid_t xvfb = test::startPrivateXvfb();
    if (xvfb < 0)
        return 1;
    // The child opens its own connection and context, before this process
    // has any.
    checkBrokenProgramStops();
    if (GLFWwindow* window = openContext()) {
        runChecks();
        glfwDestroyWindow(window);
    } else {
        ++failures;
    }
    glfwTerminate();
    test::stopPrivateXvfb(xvfb);
    return failures == 0 ? 0 : 1;
}
