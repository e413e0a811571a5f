// Paints the same strokes into two canvases in a real OpenGL context (a
// hidden window on a private Xvfb that this program starts and stops): the
// program's GLCanvas, which draws the brush's stamps in batches, and a
// reference that draws every sample on its own as the canvas always did
// (upload the new stamp into the one stamp texture, draw its quad). The two
// canvases must be equal byte for byte, for each painting method (squares,
// stamps, bristle geometry), painted all at once, animated, and over frames
// whose time runs out (against the reference painted all at once).
//
//   canvas_paint_check              the checks (CTest)
//   canvas_paint_check --without-texture-arrays
//                                   run with Mesa's texture arrays hidden
//                                   (CTest): the brush is refused with a
//                                   message, and squares paint as always
//   canvas_paint_check --bench N    by hand: ms to paint an 800-pixel stroke
//                                   (mean of N) with each canvas and with none
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AppCore.h"
#include "GLCanvas.h"
#include "GLRenderer.h"
#include "glhelper.h"
#include "../framework/keep_gl_driver.h"
#include "../framework/private_xvfb.h"

namespace {

int failures = 0;

void check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok)
        ++failures;
}

// The canvas as it painted before stamps were batched: every new stamp is
// uploaded into the one stamp texture inside the run, and quads are drawn
// as they come.
class ReferenceCanvas : public CanvasOps {
public:
    void init(int width, int height)
    {
        m_width = width;
        m_height = height;
        glGenTextures(1, &m_tex);
        glBindTexture(GL_TEXTURE_2D, m_tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &m_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_tex, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        clearCanvas();
    }
    GLuint texture() const { return m_tex; }

    void clearCanvas() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glViewport(0, 0, m_width, m_height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    tuftix_0000000110000::Renderer* prepareBrushDrawing() override
    {
        static const char vs[] =
            "#version 120\n"
            "void main()\n"
            "{\n"
            "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
            "    gl_FrontColor = gl_Color;\n"
            "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
            "}\n";
        static const char fs[] =
            "#version 120\n"
            "uniform sampler2D uTexture2D0;\n"
            "void main()\n"
            "{\n"
            "    gl_FragColor = gl_Color * texture2D(uTexture2D0, gl_TexCoord[0].st).r;\n"
            "}\n";
        m_program = glhInitProgram(vs, fs);
        return &m_renderer;
    }
    void beginRun(Method method, float opacity) override
    {
        m_method = method;
        m_in_run = true;
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glViewport(0, 0, m_width, m_height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, m_width, 0, m_height, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        m_color[3] = opacity;
        if (method == Geometry) {
            glLineWidth(1);
            glScalef(2.8346457f, 2.8346457f, 1);
        } else if (method == Stamps) {
            bindStamp();
        } else {
            glColor4fv(m_color);
            glBegin(GL_QUADS);
        }
    }
    void square(float x, float y, float edge, float rotationDegrees) override
    {
        float corners[4][2];
        turnedSquare(x, y, edge, rotationDegrees, corners);
        for (const auto& p : corners)
            glVertex2fv(p);
    }
    void stampQuad(float x, float y, float h, float e) override
    {
        glTexCoord2f(0, 0);
        glVertex2f(x - h, y - h);
        glTexCoord2f(e, 0);
        glVertex2f(x + h, y - h);
        glTexCoord2f(e, e);
        glVertex2f(x + h, y + h);
        glTexCoord2f(0, e);
        glVertex2f(x - h, y + h);
    }
    void beforeGeometry() override { glColor4fv(m_color); }
    void endRun() override
    {
        if (m_method == Stamps)
            unbindStamp();
        else if (m_method == Squares)
            glEnd();
        m_in_run = false;
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    void uploadStamp(const unsigned char* pixels, int size) override
    {
        const bool batching = m_in_run && m_method == Stamps;
        if (batching)
            unbindStamp();
        if (!m_stamp_tex)
            glGenTextures(1, &m_stamp_tex);
        glBindTexture(GL_TEXTURE_2D, m_stamp_tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (size != m_stamp_size) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, size, size, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
            m_stamp_size = size;
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        if (batching)
            bindStamp();
    }

private:
    void bindStamp()
    {
        glBindTexture(GL_TEXTURE_2D, m_stamp_tex);
        glUseProgram(m_program);
        glColor4fv(m_color);
        glBegin(GL_QUADS);
    }
    void unbindStamp()
    {
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    }

    int m_width = 0, m_height = 0;
    GLuint m_tex = 0, m_fbo = 0, m_stamp_tex = 0, m_program = 0;
    GLRenderer m_renderer;
    int m_stamp_size = 0;
    Method m_method = Squares;
    bool m_in_run = false;
    float m_color[4] = {0, 0, 0, 0};
};

std::vector<unsigned char> canvasPixels(GLuint texture)
{
    std::vector<unsigned char> pixels(std::size_t(kCanvasSize) * kCanvasSize * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

// A pen stroke of about `length` pixels: a wave across the canvas whose
// pressure, tilt and rotation change along the way (rotation wrapping past
// 360), one captured sample every 4 pixels of x.
Stroke penStroke(float x0, float y0, float length, float phase)
{
    Stroke s;
    const int n = int(length / 4);
    for (int i = 0; i <= n; ++i) {
        const float u = float(i) / float(n);
        sample_t p;
        p.x = x0 + u * length;
        p.y = y0 + 60 * std::sin(6.2831853f * u * 1.5f + phase);
        p.pressure = 0.35f + 0.6f * std::sin(3.1415927f * u);
        p.tiltX = 0.4f * std::cos(5 * u + phase);
        p.tiltY = -0.3f + 0.2f * u;
        p.rotation = std::fmod(300 + 120 * u, 360.0f);
        p.t = 0.01f * float(i);
        p.hasPose = true;
        s.push_back(p);
    }
    return s;
}

// One painting session on a canvas: two crossing strokes, then a longer
// brush (a larger stamp) for a third, painted all at once, animated, or by
// frames that each paint what fits in their time.
enum Pace { AtOnce, Animated, OverFrames };

void paintSession(AppCore& app, CanvasOps::Method method, Pace pace)
{
    app.m_processing_mode = 0;
    app.m_ui_use_tuftix = method != CanvasOps::Squares;
    app.m_ui_cpu = method == CanvasOps::Stamps;
    app.m_ui_size = 14;
    app.m_ui_animate = pace == Animated;
    // A clock that moves a tick each time it is read, frames of 25 ticks.
    double clock = 0;
    app.m_clock = [&clock] { return clock += 1.0 / 1024; };
    app.m_frame_budget = 25.0 / 1024;
    const Stroke strokes[3] = {penStroke(120, 400, 700, 0), penStroke(200, 430, 500, 2), penStroke(150, 700, 600, 1)};
    for (int i = 0; i < 3; ++i) {
        if (i == 2) {
            app.m_ui_length = 3.0f;
            app.setTuftix();
        }
        app.m_output.clear();
        app.ProcessStroke(strokes[i], app.m_output);
        if (pace == Animated) {
            for (int frame = 0; frame < 1000 && !app.m_output.empty(); ++frame)
                app.StepOutput();
        } else if (pace == OverFrames) {
            for (int frame = 0; frame < 10000 && !app.m_output.empty(); ++frame)
                app.frameStep();
        } else {
            app.FlushOutput();
        }
    }
}

const char* methodName(CanvasOps::Method m)
{
    return m == CanvasOps::Squares ? "squares" : m == CanvasOps::Stamps ? "stamps" : "geometry";
}

// Paints one session with a fresh application and brush on `canvas`; the
// stamp jitter is seeded alike for every canvas.
template <typename Canvas>
std::vector<unsigned char> paintWith(Canvas& canvas, CanvasOps::Method method, Pace pace)
{
    canvas.init(kCanvasSize, kCanvasSize);
    AppCore app(&canvas);
    app.initTuftix(QM_SOURCE_DIR "/data/BristleBrushCollection_QR7.tfxset");
    if (!app.m_brush && method != CanvasOps::Squares) {
        check(false, "the brush collection loads");
        return {};
    }
    std::srand(7);
    paintSession(app, method, pace);
    glFinish();
    return canvasPixels(canvas.texture());
}

// Checks that `got` equals `want` pixel for pixel, and that at least
// `minPainted` pixels are painted.
void expectEqualCanvases(const std::string& name, const std::vector<unsigned char>& want,
                         const std::vector<unsigned char>& got, std::size_t minPainted)
{
    if (want.empty() || got.size() != want.size()) {
        check(false, name + ": both canvases read back");
        return;
    }
    std::size_t painted = 0, differing = 0, first = 0;
    for (std::size_t i = 0; i < want.size(); i += 4) {
        painted += want[i + 3] != 0;
        if (std::memcmp(&want[i], &got[i], 4) != 0 && differing++ == 0)
            first = i / 4;
    }
    check(painted >= minPainted, name + ": the strokes paint (" + std::to_string(painted) + " pixels)");
    std::string where;
    if (differing)
        where = ", first at (" + std::to_string(first % kCanvasSize) + ", " + std::to_string(first / kCanvasSize) +
                "): " + std::to_string(got[first * 4 + 3]) + " for " + std::to_string(want[first * 4 + 3]);
    check(differing == 0, name + ": canvas equal to per-sample painting (" + std::to_string(differing) +
                              " pixels differ" + where + ")");
}

void compareMethod(CanvasOps::Method method, Pace pace)
{
    const char* paces[] = {", all at once", ", animated", ", over frames"};
    const std::string name = std::string(methodName(method)) + paces[pace];
    ReferenceCanvas reference;
    GLCanvas batched;
    const std::vector<unsigned char> want = paintWith(reference, method, pace == Animated ? Animated : AtOnce);
    const std::vector<unsigned char> got = paintWith(batched, method, pace);
    expectEqualCanvases(name, want, got, 10001);
}

// One run of overlapping stamp quads whose stamp changes size every few
// quads (the canvas allows new stamps of any size inside a run).
template <typename Canvas>
std::vector<unsigned char> paintChangingSizes(Canvas& canvas)
{
    canvas.init(kCanvasSize, kCanvasSize);
    canvas.prepareBrushDrawing();
    canvas.beginRun(CanvasOps::Stamps, 0.6f);
    std::vector<unsigned char> stamp;
    for (int i = 0; i < 60; ++i) {
        const int n = (i / 4) % 3 == 1 ? 23 : (i / 4) % 3 == 2 ? 8 : 15;
        stamp.resize(std::size_t(n) * std::size_t(n));
        for (int k = 0; k < n * n; ++k)
            stamp[std::size_t(k)] = static_cast<unsigned char>((k * 37 + i * 11) % 256);
        canvas.uploadStamp(stamp.data(), n);
        canvas.stampQuad(100.5f + 6 * float(i), 300.25f + 3 * float(i % 5), float(n) / 2, 1);
        if (i % 3 == 0)  // a second quad with the same stamp
            canvas.stampQuad(103 + 6 * float(i), 310, float(n) / 2, 1);
    }
    canvas.endRun();
    glFinish();
    return canvasPixels(canvas.texture());
}

void compareChangingSizes()
{
    ReferenceCanvas reference;
    GLCanvas batched;
    const std::vector<unsigned char> want = paintChangingSizes(reference);
    const std::vector<unsigned char> got = paintChangingSizes(batched);
    expectEqualCanvases("stamps changing size within a run", want, got, 3000);
}

// Without texture arrays the canvas cannot paint the brush's stamps: the
// set-up says so and goes on without the brush; squares paint as always.
void withoutTextureArrays()
{
    if (GLEW_EXT_texture_array) {
        check(false, "texture arrays are hidden (MESA_EXTENSION_OVERRIDE=-GL_EXT_texture_array)");
        return;
    }
    GLCanvas canvas;
    canvas.init(kCanvasSize, kCanvasSize);
    AppCore app(&canvas);
    std::FILE* err = std::tmpfile();
    const int saved = dup(2);
    std::fflush(stderr);
    dup2(fileno(err), 2);
    app.initTuftix(QM_SOURCE_DIR "/data/BristleBrushCollection_QR7.tfxset");
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string said(4096, '\0');
    std::rewind(err);
    said.resize(std::fread(&said[0], 1, said.size(), err));
    std::fclose(err);
    check(said.find("no texture arrays") != std::string::npos, "the missing texture arrays are named: " + said);
    check(!app.m_brush && !app.m_tuftix_lib, "the set-up goes on without the brush");
    compareMethod(CanvasOps::Squares, AtOnce);
}

// By hand: the mean time to paint an 800-pixel stroke with the stamps.
void bench(int repeats)
{
    auto time = [&](CanvasOps* canvas, const std::function<void()>& init, const char* label) {
        if (init)
            init();
        AppCore app(canvas);
        app.initTuftix(QM_SOURCE_DIR "/data/BristleBrushCollection_QR7.tfxset");
        app.m_processing_mode = 0;
        for (int cpu = 1; cpu >= 0; --cpu) {
            app.m_ui_cpu = cpu != 0;
            double total = 0;
            for (int r = 0; r < repeats; ++r) {
                Stroke input;
                for (int x = 100; x <= 900; x += 5)
                    input.push_back({float(x), 500.0f + float(r % 5) * 20, 1, 0, 0, 0, 0.01f * float(x - 100) / 5, true});
                app.m_output.clear();
                app.ProcessStroke(input, app.m_output);
                const auto start = std::chrono::steady_clock::now();
                app.FlushOutput();
                glFinish();
                total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
            std::printf("%-10s %-8s %8.1f ms per 800-pixel stroke\n", label, cpu ? "stamps" : "geometry",
                        total / repeats);
        }
    };
    ReferenceCanvas reference;
    GLCanvas batched;
    time(&reference, [&] { reference.init(kCanvasSize, kCanvasSize); }, "per-sample");
    time(&batched, [&] { batched.init(kCanvasSize, kCanvasSize); }, "batched");
    time(nullptr, nullptr, "no canvas");
}

}  // namespace

int main(int argc, char** argv)
{
    const pid_t xvfb = test::startPrivateXvfb();
    if (xvfb < 0)
        return 1;
    unsetenv("GALLIUM_DRIVER");  // llvmpipe, as the program runs
    GLFWwindow* window = nullptr;
    if (glfwInit()) {
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(64, 64, "canvas check", nullptr, nullptr);
    }
    if (window) {
        glfwMakeContextCurrent(window);
        test::keepGlDriverLoaded();
        if (glewInit() == GLEW_OK) {
            glhInit();
            if (argc == 3 && std::strcmp(argv[1], "--bench") == 0) {
                bench(std::max(1, std::atoi(argv[2])));
            } else if (argc == 2 && std::strcmp(argv[1], "--without-texture-arrays") == 0) {
                withoutTextureArrays();
            } else {
                for (CanvasOps::Method m : {CanvasOps::Squares, CanvasOps::Stamps, CanvasOps::Geometry})
                    for (Pace pace : {AtOnce, Animated, OverFrames})
                        compareMethod(m, pace);
                compareChangingSizes();
            }
        } else {
            check(false, "OpenGL entry points load");
        }
        glfwDestroyWindow(window);
    } else {
        check(false, "a window with an OpenGL context opens");
    }
    glfwTerminate();
    test::stopPrivateXvfb(xvfb);
    return failures == 0 ? 0 : 1;
}
