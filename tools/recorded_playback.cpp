// What a recorded-stroke file costs to play back; run by hand to choose and
// check the limits a load and a recording keep to (README, "The
// application").
//
//   recorded_playback FILE [MODE]
//
// Loads FILE as "Load" does and plays it back as "Playback" does with
// "Animate" off, at "Spacing" 1, in processing mode MODE (1, "pose", when
// not given), with the bristle brush painting into the program's canvas in
// a real OpenGL context on a private Xvfb. The engine loads its example
// library as the program does (English1.cyn from the working directory or
// the search list: run it from build/stage/share/quillmate). Prints the
// strokes and samples loaded, the seconds the load and the playback took,
// and the samples painted. Run it under /usr/bin/time -v for the peak
// memory.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "AppCore.h"
#include "GLCanvas.h"
#include "glhelper.h"
#include "../tests/framework/private_xvfb.h"

namespace {

// Counts the samples painted on their way to the program's canvas.
class CountingCanvas : public GLCanvas {
public:
    void stampQuad(float x, float y, float half, float extent) override
    {
        ++quads;
        GLCanvas::stampQuad(x, y, half, extent);
    }
    void square(float x, float y, float edge, float rotationDegrees) override
    {
        ++quads;
        GLCanvas::square(x, y, edge, rotationDegrees);
    }
    long quads = 0;
};

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: recorded_playback FILE [MODE]\n");
        return 2;
    }
    const pid_t xvfb = test::startPrivateXvfb();
    if (xvfb < 0)
        return 1;
    unsetenv("GALLIUM_DRIVER");  // llvmpipe, as the program runs
    int status = 1;
    GLFWwindow* window = nullptr;
    if (glfwInit()) {
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(64, 64, "recorded playback", nullptr, nullptr);
    }
    if (window) {
        glfwMakeContextCurrent(window);
        if (glewInit() == GLEW_OK) {
            glhInit();
            CountingCanvas canvas;
            canvas.init(kCanvasSize, kCanvasSize);
            {
                AppCore app(&canvas);
                app.m_qm = IQuillmate::createQuillmate();
                app.m_qm->init(nullptr);
                app.initTuftix();
                app.SetProcessingMode(argc == 3 ? std::atoi(argv[2]) : 1);
                app.m_ui_spacing = 1;
                app.m_ui_animate = false;
                app.m_ui_recording = true;
                auto t0 = std::chrono::steady_clock::now();
                app.LoadFile(argv[1]);
                const double load = secondsSince(t0);
                const std::size_t strokes = app.m_recorded.size();
                t0 = std::chrono::steady_clock::now();
                app.m_ui_playback = true;
                app.m_playback_index = 0;
                while (app.m_ui_playback)
                    app.DoPlayback();
                glFinish();
                const double playback = secondsSince(t0);
                std::printf("strokes %zu samples %d load %.3f s playback %.3f s painted %ld\n", strokes,
                            app.m_recorded_samples, load, playback, canvas.quads);
                status = 0;
            }
        }
        glfwDestroyWindow(window);
    }
    glfwTerminate();
    test::stopPrivateXvfb(xvfb);
    return status;
}
