#include "MyApp.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "GlfwUIContext.h"
#include "PanelText.h"
#include "PanelWidgets.h"
#include "RecordedFile.h"
#include "filepanel.h"
#include "framework_glfw.h"
#include "globals.h"
#include "qm_assert.h"
#include "resource_folder.h"

namespace {

const gui::Rect kPlain(0, 0, 0, 0);
const gui::Rect kName(0, 0, 60, 0);
const gui::Rect kFrame(0, 0, 205, 0);
const gui::Rect kPoseValue(0, 0, 30, 0);

constexpr int kPanelFlags = 0x552;  // column from the top, anchored at the top
constexpr int kRowFlags = gui::LayoutRow | gui::LayoutFromRight | gui::LayoutFromTop | gui::LayoutAtRight |
                          gui::LayoutAtTop | gui::LayoutNoMargin;
constexpr int kFrameFlags = gui::LayoutInherit;

// A row of name label, slider and value label; true when the slider moved.
bool sliderRow(gui::UIContext& ui, const char* name, float min, float max, float& value, const std::string& shown,
               const gui::Rect& valueRect = kPlain)
{
    ui.beginGroup(kRowFlags, gui::Rect::null);
    ui.doLabel(kName, name);
    const bool changed = ui.doHorizontalSlider(kPlain, min, max, &value);
    ui.doLabel(valueRect, shown.c_str());
    ui.endGroup();
    return changed;
}

// Asks the user for a file with `dialog` shown as `panel` says; true with
// its path in `path`.
bool askPath(bool (*dialog)(char*, int, const FilePanelOptions&), const FilePanelOptions& panel, std::string& path)
{
    char buffer[2048] = "";
    if (!dialog(buffer, int(sizeof buffer), panel))
        return false;
    buffer[sizeof buffer - 1] = '\0';
    path = buffer;
    return !path.empty();
}

// The panels of "Load" and "Save": the user's recorded strokes are kept
// where the program was started, not among the data files of the resource
// folder (the working directory), which a clean build removes. Both panels
// then open in the folder of the last recorded-stroke file chosen, which
// the stroke files' panels leave alone: each kind of file keeps its folder.
FilePanelOptions recordedFilesPanel(const char* title)
{
    static std::string lastFolder;
    return {qmw::startFolder(), kRecordedFileExtension, title, &lastFolder};
}

// The panels of "Load Library" and "Load Query ": they open in the working
// directory, the resource folder with the data files, and then in the
// folder of the last stroke file either of them chose.
FilePanelOptions strokeFilesPanel(const char* title)
{
    static std::string lastFolder;
    return {"", ".cyn", title, &lastFolder};
}

}  // namespace

MyApp::MyApp() : m_app(&m_gl)
{
    // Quit signals end the program at once only while no file is written.
    m_app.m_quit_hold = qmw::holdForcedQuit;
}

MyApp::~MyApp() {}

void MyApp::run()
{
    framework.init(this);
    framework.uisize(100, true);
    m_app.m_ui_width = 225;
    framework.window(1249, 1024, "Quillmate Demo");
    framework.mainloop();
}

void MyApp::doInit()
{
    AppCore::reportMissingDataFiles();
    m_app.m_qm = IQuillmate::createQuillmate();
    QM_ASSERT(m_app.m_qm);
    m_app.m_qm->init(nullptr);
    m_app.initTuftix();
    m_app.m_canvas_size[0] = m_app.m_canvas_size[1] = kCanvasSize;
    m_gl.init(kCanvasSize, kCanvasSize);
}

void MyApp::doQuit()
{
    if (m_app.savingResults()) {
        // A file the user asked for is being written: it is finished first
        // (about a second at most), then the program ends. Quit signals
        // meanwhile do not cut it short (held since the save started); the
        // window's requests wait in the queue, unread.
        std::fprintf(stderr, "closing once the results being saved are written\n");
    } else if (m_app.jobWorking()) {
        // The engine is at work on its own thread (a load or a synthesis,
        // which write no file): the static objects' destructors (the
        // engine's worker threads among them) would race with it. End at
        // once, with what was printed.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // Waits for the save; the thread of a job whose work is done is joined,
    // so that the program ends with no thread of its own left running.
    m_app.abandonJob();
    std::exit(0);
}

void MyApp::doDisplay(int framebuffer)
{
    m_gl.setReturnFramebuffer(GLuint(framebuffer));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A frame with work draws the scene once that work is done, so that what
    // it painted shows in this frame, not 30 ms later.
    const bool painting = HasFrameWork();
    if (!painting)
        DrawScene();
    m_app.frameStep();
    if (painting) {
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        DrawScene();
    }
    // The painted picture, and work left, need the next frame.
    if (painting || HasFrameWork())
        framework.wantNextFrame();
}

void MyApp::DrawScene()
{
    int w = 0, h = 0;
    framework.getDisplaySize(w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glColor4f(0.75f, 0.75f, 0.75f, 1);
    glRectf(0, 0, float(w), float(h));
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    DrawCanvas();
    glDisable(GL_BLEND);
    DrawStroke();
    DrawBrush();

    if (m_app.m_ui_draw_query && m_app.m_ui_draw_query_segments && !m_app.m_ui_draw_library &&
        !m_app.hasJob())
        DrawQuerySegments();
}

bool MyApp::HasFrameWork() const
{
    const AppCore& a = m_app;
    return a.busy() || a.loadPending() || a.readingSet() || a.m_ui_draw_library ||
           (a.m_ui_draw_query && !a.m_ui_draw_query_segments) || a.m_ui_syn_and_draw || a.m_ui_playback;
}

void MyApp::DrawCanvas()
{
    const float W = float(m_app.m_canvas_size[0]), H = float(m_app.m_canvas_size[1]);
    glColor4f(1, 1, 1, 1);
    glRectf(0, 0, W, H);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_gl.texture());
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(W, 0);
    glTexCoord2f(1, 1);
    glVertex2f(W, H);
    glTexCoord2f(0, 1);
    glVertex2f(0, H);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void MyApp::DrawStroke()
{
    // The stroke being captured, and those that wait to be painted.
    glColor4f(1, 0, 0, 1);
    glLineWidth(1);
    drawLine(m_app.m_input);
    for (const KeptInput::Entry& e : m_app.keptInput().entries())
        drawLine(e.stroke);
}

void MyApp::drawLine(const Stroke& stroke)
{
    if (stroke.empty())
        return;
    glBegin(GL_LINE_STRIP);
    for (const sample_t& s : stroke)
        glVertex2f(s.x, s.y);
    glEnd();
}

void MyApp::DrawBrush()
{
    const sample_t& pen = m_app.m_pen;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(1);
    glColor4f(0, 0, 0, 0.75f);
    glBegin(GL_LINE_LOOP);
    float corners[4][2];
    turnedSquare(pen.x, pen.y, m_app.m_ui_size * pen.pressure, pen.rotation, corners);
    for (const auto& p : corners)
        glVertex2fv(p);
    glEnd();

    // The tilt: a line from the pen towards where it leans.
    const float az = std::atan2(std::tan(pen.tiltY), std::tan(pen.tiltX));
    const float el = std::atan2(1.0f, std::sqrt(pen.tiltX * pen.tiltX + pen.tiltY * pen.tiltY));
    const float L = std::max(25.0f, 2 * m_app.m_ui_size);
    glLineWidth(3);
    glBegin(GL_LINES);
    glColor4f(0, 0, 0, 0.5f);
    glVertex2f(pen.x, pen.y);
    glColor4f(0, 0, 0, 0.75f);
    glVertex2f(pen.x + std::cos(az) * std::cos(el) * L, pen.y + std::sin(az) * std::cos(el) * L);
    glEnd();
    glLineWidth(1);
    glDisable(GL_BLEND);
}

void MyApp::DrawQuerySegments()
{
    static const float colorLists[18][3] = {
        {1, 0, 0},       {0, 1, 0},       {0, 0, 1},       {1, 1, 0},       {0, 1, 1},       {1, 0, 1},
        {0.5f, 0, 0},    {0, 0.5f, 0},    {0, 0, 0.5f},    {0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f},
        {0.8f, 0.2f, 0}, {0, 0.8f, 0.2f}, {0.8f, 0, 0.2f}, {0.2f, 0.8f, 0}, {0, 0.2f, 0.8f}, {0.2f, 0, 0.8f},
    };
    if (!m_app.m_qm)
        return;
    int k = 0;
    const int strokes = m_app.m_qm->numQuerysStroke();
    for (int i = 0; i < strokes; ++i) {
        std::vector<std::vector<float>> segments;
        m_app.NextQueryStrokeSegment(i, segments);
        for (std::size_t j = 0; j < segments.size(); ++j, ++k) {
            glColor3fv(colorLists[k % 18]);
            glBegin(GL_LINE_STRIP);
            for (std::size_t p = 0; p + 1 < segments[j].size(); p += 2)
                glVertex2f(segments[j][p], segments[j][p + 1]);
            if (j + 1 < segments.size() && segments[j + 1].size() >= 2)
                glVertex2f(segments[j + 1][0], segments[j + 1][1]);
            glEnd();
        }
    }
}

void MyApp::doUi()
{
    AppCore& a = m_app;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(0, 0, 0, 1);
    glRectf(-1, -1, 1, 1);

    gui::UIContext& ui = *framework.getUI();
    ui.begin();
    ui.beginGroup(kPanelFlags, gui::Rect::null);
    bool shapeChanged = false, sizeChanged = false;

    ui.doCheckButton(kPlain, a.m_ui_show ? "Show UI" : "", &a.m_ui_show);
    if (a.m_ui_show) {
        if (ui.doButton(kPlain, "Clear Canvas"))
            a.clearInTurn();

        ui.beginFrame(kFrameFlags, kFrame);
        sliderRow(ui, "Pressure", 0, 1, a.m_ui_pose[0], formatHundredths(a.m_ui_pose[0]), kPoseValue);
        sliderRow(ui, "Tilt X", -1, 1, a.m_ui_pose[1], formatTilt(a.m_ui_pose[1]), kPoseValue);
        sliderRow(ui, "Tilt Y", -1, 1, a.m_ui_pose[2], formatTilt(a.m_ui_pose[2]), kPoseValue);
        sliderRow(ui, "Rotation", 0, 360, a.m_ui_pose[3], formatWhole(a.m_ui_pose[3]), kPoseValue);
        ui.endFrame();
        a.m_pen.pressure = a.m_ui_pose[0];
        a.m_pen.tiltX = a.m_ui_pose[1];
        a.m_pen.tiltY = a.m_ui_pose[2];
        a.m_pen.rotation = a.m_ui_pose[3];
        a.m_pen.hasPose = true;

        ui.beginFrame(kFrameFlags, kFrame);
        ui.doCheckButton(kPlain, "Animate", &a.m_ui_animate);
        if (a.m_ui_animate)
            sliderRow(ui, "Velocity", 1, 100, a.m_ui_velocity, formatWhole(a.m_ui_velocity));
        ui.endFrame();

        ui.beginFrame(kPanelFlags, kFrame);
        ui.beginGroup(kRowFlags, gui::Rect::null);
        ui.doCheckButton(kPlain, "Recording", &a.m_ui_recording);
        if (a.m_ui_recording) {
            if (ui.doButton(kPlain, "Playback", &a.m_ui_playback))
                a.m_playback_index = 0;
            std::string path;
            // The file chosen is read off the frame loop; until it is read
            // the panel says so where "Load" was.
            if (a.loadPending()) {
                ui.doLabel(kPlain, "Loading...");
            } else if (a.m_recorded.empty()) {
                if (ui.doButton(kPlain, "Load") &&
                    askPath(OpenFileDialog, recordedFilesPanel("Open Recorded Strokes"), path))
                    a.LoadFile(path.c_str(), true);
            } else if (ui.doButton(kPlain, "Save") &&
                       askPath(SaveFileDialog, recordedFilesPanel("Save Recorded Strokes"), path)) {
                a.SaveFile(path.c_str());
            }
        }
        ui.endGroup();
        if (!a.m_ui_recording) {
            a.forgetRecorded();
        } else {
            ui.beginGroup(kRowFlags, gui::Rect::null);
            if (a.m_ui_playback) {
                const int n = int(a.m_recorded.size());
                DOLABEL(ui, kPlain, "Stroke %d of %d", std::min(std::max(a.m_playback_index, 1), n), n);
            } else {
                DOLABEL(ui, kPlain, "Strokes: %05d", int(a.m_recorded.size()));
                DOLABEL(ui, kPlain, "Samples: %05d", a.m_recorded_samples);
            }
            ui.endGroup();
        }
        ui.endFrame();

        ui.beginFrame(kFrameFlags, kFrame);
        sizeChanged = sliderRow(ui, "Size", 1, 100, a.m_ui_size, formatWhole(a.m_ui_size));
        sliderRow(ui, "Spacing", 1, 100, a.m_ui_spacing, formatWhole(a.m_ui_spacing));
        sliderRow(ui, "Opacity", 0.01f, 1, a.m_ui_opacity, formatHundredths(a.m_ui_opacity));
        ui.endFrame();

        ui.beginFrame(kFrameFlags, kFrame);
        if (!a.m_brush) {
            a.m_ui_use_tuftix = false;
            ui.doLabel(kPlain, "Tuftix not loaded");
        } else {
            ui.beginGroup(kRowFlags, gui::Rect::null);
            ui.doCheckButton(kPlain, "Tuftix", &a.m_ui_use_tuftix);
            if (a.m_ui_use_tuftix)
                ui.doCheckButton(kPlain, "CPU", &a.m_ui_cpu);
            ui.endGroup();
            if (a.m_ui_use_tuftix) {
                ui.beginGroup(kRowFlags, gui::Rect::null);
                ui.doLabel(kName, "Shape");
                shapeChanged |= DOCOMBOBOX(ui, kPlain, a.m_tuftix_libIDs, a.m_ui_tuftix_shape);
                ui.endGroup();
                shapeChanged |= sliderRow(ui, "Density", 0.01f, 1, a.m_ui_density, formatHundredths(a.m_ui_density));
                shapeChanged |= sliderRow(ui, "Length", 0.01f, 5, a.m_ui_length, formatHundredths(a.m_ui_length));
                shapeChanged |=
                    sliderRow(ui, "Thickness", 0.01f, 1, a.m_ui_thickness, formatHundredths(a.m_ui_thickness));
                shapeChanged |=
                    sliderRow(ui, "Stiffness", 0.01f, 1, a.m_ui_stiffness, formatHundredths(a.m_ui_stiffness));
            }
        }
        ui.endFrame();

        engineControls();
        // While engine work runs off the frame loop, and while a library or
        // query set file is read, what it is and how long it has taken show
        // below the controls.
        const auto workShown = [&](const char* what, double seconds) {
            ui.beginFrame(kFrameFlags, kFrame);
            ui.beginGroup(kRowFlags, gui::Rect::null);
            ui.doLabel(kPlain, what);
            ui.endGroup();
            ui.beginGroup(kRowFlags, gui::Rect::null);
            DOLABEL(ui, kPlain, "%d s", int(seconds));
            ui.endGroup();
            ui.endFrame();
        };
        if (a.hasJob())
            workShown(a.jobName().c_str(), a.jobSeconds());
        for (const AppCore::ReaderShown& reader : a.readersShown())
            workShown(reader.what, reader.seconds);
    }
    ui.endGroup();
    ui.end();

    if (sizeChanged || (a.m_ui_use_tuftix && shapeChanged))
        a.setTuftix();
    framework.uisize(a.m_ui_show ? float(a.m_ui_width) : 30.0f, true);
}

void MyApp::engineControls()
{
    AppCore& a = m_app;
    gui::UIContext& ui = *framework.getUI();
    // While engine work runs, and for the whole of a run of "Syn And Draw",
    // the controls that would start other engine work are plain text, each
    // where its control is, so that the panel keeps its layout: "Synthesis"
    // and "Syn And Draw", which stop a run, stay where they are and answer.
    const bool engineBusy = a.hasJob() || a.m_ui_syn_and_draw;
    const auto button = [&](const char* text, bool* state = nullptr) {
        if (!engineBusy)
            return ui.doButton(kPlain, text, state);
        ui.doLabel(kPlain, text);
        return false;
    };
    ui.beginFrame(kFrameFlags, kFrame);
    ui.beginGroup(kRowFlags, gui::Rect::null);
    std::string path;
    if (button("Load Library") && askPath(OpenFileDialog, strokeFilesPanel("Open Library"), path))
        a.loadLibrary(path);
    if (button("Draw Library", &a.m_ui_draw_library)) {
        a.m_library_index = 0;
        a.clearInTurn();
    }
    ui.endGroup();
    ui.beginGroup(kRowFlags, gui::Rect::null);
    if (button("Load Query ") && askPath(OpenFileDialog, strokeFilesPanel("Open Query Set"), path))
        a.loadQueries(path);
    if (button("Draw Query ", &a.m_ui_draw_query)) {
        a.m_query_index = 0;
        a.clearInTurn();
    }
    ui.endGroup();
    ui.endFrame();

    ui.beginFrame(kFrameFlags, kFrame);
    ui.beginGroup(kRowFlags, gui::Rect::null);
    int mode = a.requestedMode();
    ui.doLabel(kName, "Synthesis");
    DOCOMBOBOX(ui, kPlain, a.m_mode_names, mode);
    ui.endGroup();
    a.SetProcessingMode(mode);
    ui.beginGroup(kRowFlags, gui::Rect::null);
    // The engine reads it while it loads a library.
    if (engineBusy)
        ui.doLabel(kPlain, "Enrich Lib");
    else
        ui.doCheckButton(kPlain, "Enrich Lib", &gEnrichLibrary);
    ui.endGroup();
    ui.beginGroup(kRowFlags, gui::Rect::null);
    if (button("Syn At Once "))
        a.synthesizeQueries();
    ui.endGroup();
    ui.beginGroup(kRowFlags, gui::Rect::null);
    bool synAndDraw = a.m_ui_syn_and_draw;
    if (ui.doButton(kPlain, "Syn And Draw", &synAndDraw))
        a.setSynAndDraw(synAndDraw);
    ui.endGroup();
    ui.beginGroup(kRowFlags, gui::Rect::null);
    if (button("Save Results "))
        a.saveResults();
    ui.endGroup();
    ui.endFrame();
}

void MyApp::doMouse(int, int x, int y, float pressure, float tiltX, float tiltY, float rotation)
{
    int w = 0, h = 0;
    framework.getDisplaySize(w, h);
    m_app.doMouse(x, y, h, pressure, tiltX, tiltY, rotation);
}

void MyApp::doButton(int button, int action) { m_app.doButton(button, action); }

void MyApp::doTablet(int capabilities, int entering) { m_app.doTablet(capabilities, entering); }

void MyApp::doKeyboard(int key, int action) { m_app.doKeyboard(key, action); }
