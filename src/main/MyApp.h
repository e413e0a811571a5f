// The painting application on the frame loop: the window, the canvas drawn
// each frame with the stroke being captured and the brush cursor, and the
// control panel. Its logic lives in AppCore, its OpenGL canvas in GLCanvas.
#pragma once

#include "AppCore.h"
#include "Framework.h"
#include "GLCanvas.h"

class MyApp : public FrameworkApp {
public:
    MyApp();
    ~MyApp() override;

    void run() override;
    void doInit() override;
    void doQuit() override;
    void doDisplay(int framebuffer) override;
    void doUi() override;
    void doIdle() override {}
    void doMouse(int, int x, int y, float pressure, float tiltX, float tiltY, float rotation) override;
    void doButton(int button, int action) override;
    void doTablet(int capabilities, int entering) override;
    void doWheel(int) override {}
    void doKeyboard(int key, int action) override;

private:
    // The application area: background, canvas, the strokes captured and
    // not yet painted, the cursor and the query view's segments.
    void DrawScene();
    void DrawCanvas();
    void DrawStroke();
    void drawLine(const Stroke& stroke);
    void DrawBrush();
    void DrawQuerySegments();
    // The library and synthesis frames of the panel: the controls that use
    // the engine.
    void engineControls();
    // Whether the frame's work (the application busy: output to paint,
    // input kept, engine work; a recorded file being read; or a view or
    // playback running) wants frames to follow.
    bool HasFrameWork() const;

    GLCanvas m_gl;
    AppCore m_app;
};
