#include "AppCore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <memory>
#include <system_error>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineStrokes.h"
#include "RecordedFile.h"
#include "TuftixLoader.h"
#include "setContents.h"
#include "findfile.h"
#include "qm_assert.h"

using tuftix_0000000110000::IBrush;
using tuftix_0000000110000::IBrushLibrary;
using tuftix_0000000110000::IModeler;

namespace {

constexpr int kKeyBackspace = 295;  // the window layer's code

// Writes `line` and a line end on standard error, unless it is empty.
void sayOnStderr(const std::string& line)
{
    if (!line.empty())
        std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

AppCore::AppCore(CanvasOps* canvas, JobRunner::ThreadMaker makeThread)
    : m_canvas(canvas), m_jobs(std::move(makeThread))
{
}

AppCore::~AppCore()
{
    m_jobs.abandon();  // the job may use the engine; what would follow it is dropped
    uninitTuftix();
    IQuillmate::destroyQuillmate(m_qm);
}

// ---------------------------------------------------------------- input

bool AppCore::acceptingInput()
{
    if (m_ui_draw_library || m_ui_playback)
        return false;
    return !(m_ui_animate && !m_output.empty());
}

bool AppCore::busy() const { return paintPending() || hasJob(); }

bool AppCore::paintPending() const
{
    // The brush strokes until the output's last sample is painted.
    return !m_output.empty() || !m_kept.empty() || (m_brush && m_brush->isStroking()) ||
           (hasJob() && m_job_paints);
}

void AppCore::doMouse(int x, int y, int areaHeight, float pressure, float tiltX, float tiltY, float rotation)
{
    m_mouse_prev[0] = m_mouse[0];
    m_mouse_prev[1] = m_mouse[1];
    m_mouse[0] = x;
    m_mouse[1] = y;
    m_pointer = {true, x, y, areaHeight, pressure, tiltX, tiltY, rotation};
    if (!acceptingInput()) {
        dropShutOutStroke();
        return;
    }
    penAtPointer(true);
    // Every move after the press counts, also one that came with it after a
    // frame that worked long: the stroke is the path drawn.
    if (m_mouse_buttons[0] == ButtonPressed || m_mouse_buttons[0] == ButtonHeld)
        AddToStroke();
}

void AppCore::penAtPointer(bool newMove)
{
    if (!m_pointer.seen)
        return;
    m_pen.x = float(m_pointer.x);
    m_pen.y = float(m_pointer.areaHeight - 1 - m_pointer.y);
    if (m_pen_in_proximity) {
        m_pen.pressure = m_pointer.pressure;
        m_pen.tiltX = m_pointer.tiltX;
        m_pen.tiltY = m_pointer.tiltY;
        m_pen.rotation = m_pointer.rotation;
        if (newMove)
            m_pen.t = 0;
        m_pen.hasPose = true;
        if (brushFollowsPen())
            setBrushPose(m_brush, m_pen);
    } else {
        m_pen.hasPose = false;
        if (brushFollowsPen()) {
            sample_t posed = m_pen;
            posed.pressure = m_ui_pose[0];
            posed.tiltX = m_ui_pose[1];
            posed.tiltY = m_ui_pose[2];
            posed.rotation = m_ui_pose[3];
            posed.t = 0;
            posed.hasPose = true;
            setBrushPose(m_brush, posed);
        }
    }
    if (m_pen.hasPose) {
        m_ui_pose[0] = m_pen.pressure;
        m_ui_pose[1] = m_pen.tiltX;
        m_ui_pose[2] = m_pen.tiltY;
        m_ui_pose[3] = m_pen.rotation;
    }
}

void AppCore::dropShutOutStroke()
{
    if (!m_stroking)
        return;
    m_stroking = false;
    m_input.clear();
}

void AppCore::doButton(int button, int action)
{
    // Only three buttons are tracked, and only button 0 paints.
    if (button < 0 || button >= 3)
        return;
    m_mouse_buttons[button] = action == 1 ? ButtonPressed : ButtonReleased;
    if (button != 0)
        return;
    if (!acceptingInput()) {
        dropShutOutStroke();
        return;
    }
    // The views and the painting move the pen sample to what they paint; a
    // stroke starts and ends where the pointer is, and ends at its own time.
    penAtPointer(false);
    if (m_mouse_buttons[0] == ButtonReleased) {
        if (m_stroking)
            m_pen.t = m_stroke_time;
        FinishStroke();
        return;
    }
    if (m_stroking) {
        // A stroke still open (its release went elsewhere) ends at its own
        // last sample, not with a line to this press.
        const sample_t pen = m_pen;
        m_pen = m_input.back();
        FinishStroke();
        m_pen = pen;
        // Processing it may have closed the gate (its output animated).
        if (!acceptingInput())
            return;
    }
    StartStroke();
}

void AppCore::doKeyboard(int key, int action)
{
    if (acceptingInput() && action == 0 && key == kKeyBackspace)
        clearInTurn();
}

void AppCore::doTablet(int, int entering) { m_pen_in_proximity = entering != 0; }

void AppCore::ageButtons()
{
    for (int& b : m_mouse_buttons) {
        if (b == ButtonPressed)
            b = ButtonHeld;
        else if (b == ButtonReleased)
            b = ButtonUp;
    }
}

// ---------------------------------------------------------------- capture

void AppCore::StartStroke()
{
    QM_ASSERT(!m_stroking);
    m_stroking = true;
    m_stroke_time = 0;
    m_pen.t = 0;
    m_input.clear();
    m_input.push_back(m_pen);
}

void AppCore::AddToStroke()
{
    if (!m_stroking)
        return;
    m_stroke_time += m_sample_dt;
    m_pen.t = m_stroke_time;
    m_input.push_back(m_pen);
}

void AppCore::FinishStroke()
{
    if (!m_stroking)
        return;
    m_stroking = false;
    m_input.push_back(m_pen);
    if (m_input.size() <= 3) {
        m_input.clear();
        return;
    }
    if (m_ui_recording && !m_ui_playback)
        recordStroke(m_input);
    if (busy()) {
        keepStroke();
        return;
    }
    processIntoOutput(m_input, "Synthesising a pen stroke", nullptr, true);
}

void AppCore::keepStroke()
{
    const std::size_t samples = m_input.size();
    // Its line is drawn from the kept strokes until it is painted.
    if (!m_kept.keepStroke(std::move(m_input)))
        std::fprintf(stderr,
                     "a stroke of %zu samples drawn while earlier work was under way is left out: with the "
                     "%zu samples of the strokes waiting already it would pass %zu\n",
                     samples, m_kept.samples(), KeptInput::kMaxSamples);
    m_input.clear();
}

void AppCore::paintKept()
{
    for (;;) {
        if (m_ui_animate && !m_output.empty()) {
            StepOutput();
            return;
        }
        if (!FlushOutput(true) || m_kept.empty() || !frameTimeLeft())
            return;
        applyKept();
        if (hasJob())
            return;
    }
}

void AppCore::applyKept()
{
    KeptInput::Entry entry = m_kept.take();
    if (entry.clear) {
        ClearCanvas();
        return;
    }
    processIntoOutput(entry.stroke, "Synthesising a pen stroke", nullptr, true);
    // Its line stays while it is synthesised, as that of a stroke processed
    // at its release does, unless a stroke being drawn holds the line.
    if (!m_stroking)
        m_input = std::move(entry.stroke);
}

void AppCore::recordStroke(const Stroke& stroke)
{
    // Keep to what a load accepts, measured on the positions the file will
    // hold, or saving the recording would write a file that loads only in
    // part.
    Stroke kept = withinFileLimits(stroke);
    const double path = savedPathLength(kept);
    RecordedCost recorded;
    recorded.strokes = m_recorded.size();
    recorded.samples = std::size_t(m_recorded_samples);
    recorded.path = m_recorded_path;
    const Room room = recordedRoom(recorded, kept.size(), path);
    if (room != Room::Fits) {
        std::fprintf(stderr, "%s\n", notRecordedText(room, kept.size(), path).c_str());
        return;
    }
    m_recorded_path += path;
    m_recorded_samples += int(kept.size());
    m_recorded.push_back(std::move(kept));
}

void AppCore::DoSpacing(const Stroke& input, Stroke& output, int spacing) const
{
    ::DoSpacing(input, output, spacing, m_brush_dt / float(m_samples_per_step));
}

int AppCore::spacing() const { return m_ui_spacing >= 1.0f && m_ui_spacing < 1e6f ? int(m_ui_spacing) : 1; }

void AppCore::ProcessStroke(const Stroke& input, Stroke& output)
{
    placeOutput(synthesized(input, resampledForEngine(input)), output);
}

Stroke AppCore::resampledForEngine(const Stroke& input) const
{
    Stroke resampled;
    if (m_processing_mode >= 1 && m_processing_mode <= 3)
        DoSpacing(input, resampled, 3);
    return resampled;
}

Stroke AppCore::synthesized(const Stroke& input, const Stroke& resampled) const
{
    if (m_processing_mode < 1 || m_processing_mode > 3)
        return input;
    QM_ASSERT(m_qm);
    Stroke work;
    std::vector<float> in, out;
    toRecords(resampled, in);
    out.assign(in.size(), 0.0f);
    if (!resampled.empty())
        m_qm->processStroke(in.data(), out.data(), int(resampled.size()));
    fromRecords(out.data(), resampled.size(), m_processing_mode != 2, work);
    // A sample the engine could not place would stop the resampling and the
    // brush; leave it out.
    std::size_t kept = 0;
    for (const sample_t& s : work)
        if (std::isfinite(s.x) && std::isfinite(s.y))
            work[kept++] = s;
    if (kept < work.size()) {
        std::fprintf(stderr, "synthesis gave %zu of %zu samples without a position; they are left out\n",
                     work.size() - kept, work.size());
        work.resize(kept);
    }
    return work;
}

void AppCore::placeOutput(const Stroke& work, Stroke& output)
{
    QM_ASSERT(output.empty());
    // Made aside, so that a failure leaves no half-made output.
    Stroke spaced;
    DoSpacing(work, spaced, spacing());
    output.swap(spaced);
    startBrushStroke(output);
}

void AppCore::processIntoOutput(const Stroke& input, const std::string& what, const std::function<bool()>& keep,
                                bool offLoop)
{
    Stroke resampled = resampledForEngine(input);
    // Outside a frame (a direct call) there is no frame to keep short. How
    // long a synthesis takes grows with the library as much as with the
    // stroke: in a frame every one runs as a job.
    if (resampled.empty() || !(offLoop || inFrame())) {
        const Stroke work = synthesized(input, resampled);
        if (!keep || keep())
            placeOutput(work, m_output);
        return;
    }
    auto result = std::make_shared<Stroke>();
    startJob(
        what, [this, input, resampled = std::move(resampled), result] { *result = synthesized(input, resampled); },
        // Nothing is painted meanwhile: the views, playback and the input
        // kept wait for this output, and a stroke finished is kept. No other
        // job can start before this step, so the engine still holds the
        // synthesis's result.
        [this, result, keep] {
            if (!keep || keep())
                placeOutput(*result, m_output);
        });
    m_job_paints = true;
    if (inFrame())
        finishJob();
}

void AppCore::SetProcessingMode(int mode)
{
    // The panel sets the mode in every frame: only a change counts.
    if (mode == requestedMode())
        return;
    if (mode == 0 && m_ui_syn_and_draw)
        stopSynAndDraw(whyNoQuerySynthesis(0, 1));
    // A job may be using the engine and the mode (a synthesis reads it on
    // its thread): the change waits for the frame that ends the job.
    if (hasJob()) {
        m_mode_wanted = mode;
        return;
    }
    m_mode_wanted = -1;
    applyMode(mode);
}

void AppCore::applyMode(int mode)
{
    // The engine is told only of a change, as setting the mode it is in
    // again ends its run of "Syn And Draw" strokes.
    if (mode == m_processing_mode)
        return;
    if (mode >= 1 && mode <= 3) {
        if (m_qm && m_qm->setMode(mode))
            m_processing_mode = mode;
    } else {
        m_processing_mode = mode;
    }
}

// ---------------------------------------------------------------- data files

bool AppCore::reportMissingDataFiles()
{
    static const struct {
        const char* name;
        const char* without;
    } files[] = {
        {kExampleLibraryName, "the example library is empty, and synthesis leaves strokes as drawn"},
        {kBrushCollectionName, "strokes are painted with a square stamp instead of the bristle brush"},
    };
    bool all = true;
    for (const auto& f : files) {
        std::string path;
        if (FindFile(f.name, path))
            continue;
        all = false;
        // One sentence, also where the search's report ends with the
        // system's reason ("...: Too many levels of symbolic links").
        std::fprintf(stderr, "data file %s, so %s\n", DescribeSearch(f.name).c_str(), f.without);
    }
    return all;
}

// ---------------------------------------------------------------- brush

void AppCore::initTuftix(const char* collectionName)
{
    if (!LoadLibTuftix())
        return;  // no brush engine: no collection and no brush
    m_tuftix_lib = createNewIBrushLibrary();
    QM_ASSERT(m_tuftix_lib);

    // Each failure says in words what went wrong, then the program goes on
    // with the square stamp.
    const std::string name = collectionName ? collectionName : "";
    std::string path;
    if (!FindFile(name, path)) {
        std::fprintf(stderr, "initTuftix failed: the brush collection %s\n", DescribeSearch(name).c_str());
        uninitTuftix();
        return;
    }
    // Named by its absolute path, so the user learns which file is meant.
    std::error_code noError;
    const std::filesystem::path absolute = std::filesystem::absolute(path, noError);
    if (!noError)
        path = absolute.string();
    // Opened without waiting: a FIFO would hold open() until a writer came,
    // and start-up with it. What was opened is checked, not the path, so
    // nothing can take the file's place in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    const char* refused = nullptr;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        refused = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        refused = "it is a folder, not a file";
    else if (!S_ISREG(st.st_mode))
        refused = "it is not a regular file (a FIFO or a device)";
    if (refused) {
        std::fprintf(stderr, "initTuftix failed: cannot open the brush collection \"%s\": %s\n", path.c_str(), refused);
        if (fd >= 0)
            ::close(fd);
        uninitTuftix();
        return;
    }
    // Read through the descriptor opened (which it closes); reads of a
    // regular file never wait, whatever O_NONBLOCK says.
    __gnu_cxx::stdio_filebuf<char> file(fd, std::ios::in | std::ios::binary);
    std::istream in(&file);
    // The reader's message names the brush record and the part of it
    // (map, curve, ...) that it refused, or where the data ended.
    std::string message;
    if (!m_tuftix_lib->parseBrushLibrary_bin(in, message)) {
        if (message.empty())
            message = "the reader gave no reason";
        std::fprintf(stderr, "initTuftix failed: the brush collection \"%s\" was not loaded: %s\n", path.c_str(),
                     message.c_str());
        uninitTuftix();
        return;
    }
    m_tuftix_lib->getBrushIDs(m_tuftix_libIDs);
    if (m_tuftix_libIDs.empty()) {
        std::fprintf(stderr, "initTuftix failed: the brush collection \"%s\" holds no brushes\n", path.c_str());
        uninitTuftix();
        return;
    }
    m_brush = createNewIBrush(1);
    if (!m_brush) {
        std::fprintf(stderr, "initTuftix failed: the bristle brush (type 1) could not be created\n");
        uninitTuftix();
        return;
    }
    startBrush();
}

void AppCore::startBrush()
{
    m_brush->init();
    m_brush->setParameter("substeps", 1);
    m_brush->setParameter("dpi", 72);
    m_brush->setParameter("simulate", 1);
    if (m_canvas) {
        tuftix_0000000110000::Renderer* renderer = m_canvas->prepareBrushDrawing();
        if (!renderer) {
            uninitTuftix();  // the canvas cannot paint the brush: the square stamp
            return;
        }
        m_brush->setRenderer(renderer);
    }
    // A brush without a shape paints nothing; the square stamp does.
    if (!setTuftix())
        uninitTuftix();
}

void AppCore::uninitTuftix()
{
    if (m_brush)
        destroyIBrush(m_brush);
    if (m_tuftix_lib)
        destroyIBrushLibrary(m_tuftix_lib);
    UnloadLibTuftix();
    m_brush = nullptr;
    m_tuftix_lib = nullptr;
    m_tuftix_libIDs.clear();
}

bool AppCore::setTuftix()
{
    if (!m_brush)
        return false;
    if (m_brush->isStroking()) {
        // New bristles under the packets of the old ones would not match.
        m_shape_pending = true;
        return true;
    }
    m_shape_pending = false;
    // A collection of fewer brushes than the default index: its last brush.
    const int count = int(m_tuftix_libIDs.size());
    if (m_ui_tuftix_shape < 0 || m_ui_tuftix_shape >= count)
        m_ui_tuftix_shape = count - 1;
    std::string message;
    IModeler* modeler = m_tuftix_lib->getBrushModeler(m_tuftix_libIDs[m_ui_tuftix_shape], message);
    if (!modeler) {
        std::fprintf(stderr, "brush \"%s\" has no shape: %s\n", m_tuftix_libIDs[m_ui_tuftix_shape].c_str(),
                     message.c_str());
        return false;
    }
    modeler->setBrushSize(m_ui_size / 72.0f * 25.4f);
    modeler->setBristleLength(m_ui_length);
    modeler->setBristleDensity(m_ui_density);
    modeler->setBristleThickness(m_ui_thickness);
    modeler->setBristleStiffness(m_ui_stiffness);
    modeler->setBristleClumping(0.25f);
    modeler->setNumSegments(5);
    m_brush->setBrushShape(modeler);
    m_brush->setBrush(0, 0, 0.5f, 0, 0, 0, 1);

    float length = 0;
    m_brush->getParameter("bristle_length", &length);
    const int n = stampSizeFor(length);
    if (n > m_stamp_size) {
        m_stamp.clear();  // made again, larger, when next needed
        m_stamp_size = n;
    }
    return true;
}

void AppCore::applyPendingShape()
{
    if (m_shape_pending && m_brush && !m_brush->isStroking())
        setTuftix();
}

void AppCore::renderBrushStamp(unsigned char* buffer, int size)
{
    IBrush::rect_t rect;
    try {
        m_brush->getStamp(buffer, size, size, size, rect, 1);
    } catch (...) {
        std::fprintf(stderr, "unknown exception\n");
        std::fflush(stderr);
    }
}

void AppCore::UpdateTuftixStamp(bool render)
{
    if (!m_brush)
        return;
    const int n = m_stamp_size;
    if (m_stamp.size() != std::size_t(n) * std::size_t(n)) {
        m_stamp.assign(std::size_t(n) * std::size_t(n), 0);
        m_stamp_extent = 1;
    }
    std::fill(m_stamp.begin(), m_stamp.end(), 0);
    if (n <= 0)
        return;
    if (render)
        renderBrushStamp(m_stamp.data(), n);
    if (m_canvas)
        m_canvas->uploadStamp(m_stamp.data(), n);
}

bool AppCore::StepTuftixToTime(float t)
{
    // A brush that is not painting a stroke takes no packets, and its output
    // would never reach t.
    if (!m_brush || !m_brush->isStroking())
        return false;
    bool advanced = false;
    while (t > m_brush->getOutputTime()) {
        while (t > m_brush->getPhysicsTime()) {
            const float before = m_brush->getPhysicsTime();
            const float tp = before + m_brush_dt;
            sample_t s;
            if (!GetStrokeSampleAt(tp, s))
                break;
            gml::Vector<3, float> p;
            gml::Rotation<float> q;
            computeTuftixPoseFromSample(s, p, q);
            m_brush->moveBrush(p[0], p[1], p[2], q[0], q[1], q[2], q[3]);
            m_brush->stepPhysics(tp);
            if (!(m_brush->getPhysicsTime() > before))
                break;  // the physics did not move on
        }
        if (!(m_brush->getPhysicsTime() >= t))
            break;
        m_brush->stepOutput(t);
        advanced = true;
        m_brush_advanced = true;
        if (m_brush->getOutputTime() < t)
            break;  // the output could not follow
    }
    return advanced;
}

void AppCore::startBrushStroke(const Stroke& output)
{
    if (!m_ui_use_tuftix || !m_brush || output.empty())
        return;
    if (m_brush->isStroking())
        m_brush->finishStroke();
    applyPendingShape();
    setBrushPose(m_brush, output[0]);
    m_brush->startStroke();
    m_brush_advanced = false;
    if (m_ui_cpu)
        UpdateTuftixStamp(false);
}

void AppCore::discardOutput()
{
    m_output.clear();
    m_output_painted = 0;
    if (m_brush && m_brush->isStroking())
        m_brush->finishStroke();
}

// ---------------------------------------------------------------- painting

void AppCore::ClearCanvas()
{
    if (m_canvas)
        m_canvas->clearCanvas();
}

void AppCore::clearInTurn() { clearAfterKept(m_kept.entries().size()); }

void AppCore::clearAfterKept(std::size_t kept)
{
    // After what the user drew before it, not under its unpainted rest.
    if (paintPending())
        m_kept.keepClearBefore(kept);
    else
        ClearCanvas();
}

std::size_t AppCore::RenderSamples(std::size_t first, std::size_t end, bool withinFrame)
{
    const bool useBrush = m_ui_use_tuftix && m_brush;
    const CanvasOps::Method method =
        !useBrush ? CanvasOps::Squares : m_ui_cpu ? CanvasOps::Stamps : CanvasOps::Geometry;
    if (m_canvas)
        m_canvas->beginRun(method, m_ui_opacity);
    for (std::size_t i = first; i < end; ++i) {
        m_pen = m_output[i];
        if (m_pen.hasPose) {
            m_ui_pose[0] = m_pen.pressure;
            m_ui_pose[1] = m_pen.tiltX;
            m_ui_pose[2] = m_pen.tiltY;
            m_ui_pose[3] = m_pen.rotation;
        } else {
            m_pen.pressure = m_ui_pose[0];
            m_pen.tiltX = m_ui_pose[1];
            m_pen.tiltY = m_ui_pose[2];
            m_pen.rotation = m_ui_pose[3];
            m_pen.hasPose = true;
        }
        if (m_processing_mode == 0 || m_processing_mode == 2) {
            m_pen.pressure = 0.4f;
            m_pen.rotation = 0;
        }
        if (useBrush) {
            const bool advanced = StepTuftixToTime(m_pen.t);
            if (m_ui_cpu) {
                if (advanced)
                    UpdateTuftixStamp(true);
                if (m_canvas)
                    m_canvas->stampQuad(m_pen.x, m_pen.y, float(m_stamp_size) / 2.0f, m_stamp_extent);
            } else if (m_brush_advanced) {
                // Until its output has advanced in this stroke the brush
                // holds the bristles as the previous stroke left them: draw
                // nothing, as the empty stamp does.
                if (m_canvas)
                    m_canvas->beforeGeometry();
                renderBrushStamp(nullptr, 0);
            }
        } else if (m_canvas) {
            m_canvas->square(m_pen.x, m_pen.y, m_ui_size * m_pen.pressure, m_pen.rotation);
        }
        if (withinFrame && i + 1 < end && !frameTimeLeft()) {
            end = i + 1;
            break;
        }
    }
    if (m_canvas)
        m_canvas->endRun();
    // The stroke's last sample is painted: end the brush stroke, also when
    // the brush was switched off while it painted.
    if (end == m_output.size() && m_brush && m_brush->isStroking())
        m_brush->finishStroke();
    return end;
}

void AppCore::paintAnimationRun()
{
    const std::size_t end = runEnd(m_output, m_ui_velocity);
    RenderSamples(0, end);
    m_output.erase(m_output.begin(), m_output.begin() + std::ptrdiff_t(end));
}

void AppCore::StepOutput()
{
    if (m_output.empty())
        return;
    if (!m_stroking)  // a stroke being captured keeps its line
        m_input.clear();
    // "Animate" turned on while frames painted the output in parts: the
    // animation goes on from where they stopped.
    m_output.erase(m_output.begin(), m_output.begin() + std::ptrdiff_t(m_output_painted));
    m_output_painted = 0;
    paintAnimationRun();
}

bool AppCore::FlushOutput(bool withinFrame)
{
    if (m_output.empty())
        return true;
    if (!m_stroking)  // a stroke being captured keeps its line
        m_input.clear();
    // The painted part stays in m_output: the brush is driven along the
    // whole stroke, as when it is painted at once.
    m_output_painted = RenderSamples(m_output_painted, m_output.size(), withinFrame);
    if (m_output_painted < m_output.size())
        return false;
    m_output.clear();
    m_output_painted = 0;
    return true;
}

void AppCore::paintOutput()
{
    if (m_ui_animate)
        StepOutput();
    else
        FlushOutput(true);
}

double AppCore::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void AppCore::frameStep()
{
    m_frame_end = now() + m_frame_budget;
    finishLoad();
    finishJob();
    // The set read is put in as a job, which this frame may see end.
    if (putInFinishedRead())
        finishJob();
    if (!hasJob() && m_mode_wanted >= 0) {
        // Before the frame starts a synthesis in the mode it replaces.
        const int mode = m_mode_wanted;
        m_mode_wanted = -1;
        applyMode(mode);
    }
    if (hasJob())
        paintOutput();  // the engine is busy: the views, playback and the input kept wait
    else if (!m_kept.empty())
        paintKept();  // what the user did comes before the views' next strokes
    else if (m_ui_draw_library)
        DrawLibraryStrokes(false);
    else if (m_ui_draw_query) {
        if (!m_ui_draw_query_segments)  // that variant is drawn by MyApp
            DrawLibraryStrokes(true);
    }
    else if (m_ui_syn_and_draw)
        SynAndDrawQueryStroke();
    else if (m_ui_playback)
        DoPlayback();
    else
        paintOutput();
    applyPendingShape();
    // A view, playback or animated output that has just shut input out
    // takes the stroke being captured with it.
    if (!acceptingInput())
        dropShutOutStroke();
    ageButtons();
    m_frame_end = std::numeric_limits<double>::infinity();
}

// ---------------------------------------------------------------- views

void AppCore::NextLibraryStroke(int i, Stroke& out)
{
    std::vector<float> records;
    m_qm->libraryStroke(i, records);
    fromRecords(records.data(), records.size() / 7, false, out);
}

void AppCore::NextQueryStroke(int i, Stroke& out)
{
    std::vector<float> records;
    m_qm->queryStroke(i, records);
    fromRecords(records.data(), records.size() / 7, false, out);
}

void AppCore::NextQueryStrokeSegment(int i, std::vector<std::vector<float>>& segments)
{
    segments.clear();
    m_qm->queryStrokeSegments(i, segments);
    const float W = float(m_canvas_size[0]), H = float(m_canvas_size[1]);
    for (std::vector<float>& segment : segments)
        for (std::size_t k = 0; k + 1 < segment.size(); k += 2) {
            segment[k] = segment[k] * W;
            segment[k + 1] = H * (1.0f - segment[k + 1]);
        }
}

void AppCore::DrawLibraryStrokes(bool query)
{
    // A pen stroke still waiting is painted, not lost; so is the rest of a
    // stroke longer than a frame's time, before the next stroke.
    if (!FlushOutput(true))
        return;
    int& index = query ? m_query_index : m_library_index;
    const int count = !m_qm ? 0 : query ? m_qm->numQuerysStroke() : m_qm->numOriginalLibraryStroke();
    if (index >= count) {
        (query ? m_ui_draw_query : m_ui_draw_library) = false;
        return;
    }
    Stroke stroke;
    const int taken = index++;
    if (query)
        NextQueryStroke(taken, stroke);
    else
        NextLibraryStroke(taken, stroke);
    const char* kind = query ? "query" : "library";
    sayOnStderr(cutForView(stroke, kind, taken));
    SetBudget& budget = query ? m_query_taken : m_library_taken;
    if (taken == 0)
        budget = SetBudget();
    const double path = pathLength(stroke);
    if (!budget.take(path)) {
        sayOnStderr(setEndNote(query ? "the query view" : "the library view", kind, taken, count, budget, path));
        (query ? m_ui_draw_query : m_ui_draw_library) = false;
        return;
    }
    discardOutput();
    DoSpacing(stroke, m_output, spacing());
    startBrushStroke(m_output);
    FlushOutput(true);
}

void AppCore::SynAndDrawQueryStroke()
{
    if (!m_qm) {
        m_ui_syn_and_draw = false;
        return;
    }
    const int i = m_syn_index;
    // Switched to mode "none" it stops; with no query set it does not start.
    const std::string why = whyNoQuerySynthesis(m_processing_mode, m_qm->numQuerysStroke());
    if (!why.empty() && (i == 0 || m_processing_mode == 0)) {
        std::fprintf(stderr, "\"Syn And Draw\" %s: %s\n", i == 0 ? "does nothing" : "stops", why.c_str());
        m_ui_syn_and_draw = false;
        return;
    }
    if (i == 0) {
        // The run starts once what was drawn before it is painted: the
        // canvas is then cleared once, and the engine told that its strokes
        // from here on are one run (which it otherwise learns only from a
        // result copied into stroke 0, and stroke 0 may be left out).
        if (!m_output.empty()) {
            paintOutput();
            return;
        }
        ClearCanvas();
        m_qm->setMode(m_processing_mode);
        m_syn_taken = SetBudget();
    }
    if (i >= m_qm->numQuerysStroke()) {
        // It ends once the last stroke is painted, also where frames paint
        // it in parts: a new start would clear the canvas under its rest.
        paintOutput();
        if (m_output.empty())
            m_ui_syn_and_draw = false;
        return;
    }
    if (m_output.empty()) {
        Stroke stroke;
        NextQueryStroke(i, stroke);
        // A result for part of the stroke could not be kept for "Save
        // Results ": a stroke past the bound is left out whole, and counts
        // as a stroke of no path in what the run takes of the set.
        const double path = pathLength(stroke);
        const bool tooLong = !(path <= kMaxEngineStrokePath);
        if (!m_syn_taken.take(tooLong ? 0 : path)) {
            sayOnStderr(setEndNote("\"Syn And Draw\"", "query", i, m_qm->numQuerysStroke(), m_syn_taken, path));
            m_ui_syn_and_draw = false;
            return;
        }
        if (tooLong) {
            sayOnStderr(leftOutOfSynthesisNote(i, path));
            m_syn_index = i + 1;
            return;
        }
        m_syn_index = i + 1;
        const unsigned run = m_syn_run;
        // Kept for "Save Results " only where it is painted: not once the
        // run has been stopped (or stopped and started again) meanwhile.
        processIntoOutput(stroke, "Synthesising stroke " + std::to_string(i + 1), [this, run, i] {
            if (!m_ui_syn_and_draw || run != m_syn_run)
                return false;
            m_qm->CopySynthesisResults(i);
            return true;
        });
        if (hasJob()) {
            m_syn_stroke_under_way = i;
            return;
        }
    }
    // The ordinary output path: a pen stroke finished meanwhile is painted
    // here too, and its capture line goes.
    paintOutput();
}

void AppCore::setSynAndDraw(bool on)
{
    if (!on) {
        stopSynAndDraw("its button was clicked again");
        return;
    }
    m_ui_syn_and_draw = true;
    m_syn_index = 0;
    ++m_syn_run;
}

void AppCore::stopSynAndDraw(const std::string& why)
{
    if (!m_ui_syn_and_draw)
        return;
    m_ui_syn_and_draw = false;
    ++m_syn_run;
    std::string line = "\"Syn And Draw\" stops: " + why;
    if (hasJob() && m_syn_stroke_under_way >= 0)
        line += "; query stroke " + std::to_string(m_syn_stroke_under_way) +
                ", being synthesised, is neither drawn nor kept for \"Save Results \"";
    else if (m_syn_index > 0)
        line += "; query stroke " + std::to_string(m_syn_index - 1) + " was its last";
    sayOnStderr(line);
}

// ---------------------------------------------------------------- playback

void AppCore::DoPlayback()
{
    // The strokes in order, each painted whole before the next is taken:
    // with "Animate" a run a frame; without, as many strokes as the frame's
    // time allows, a long one over several frames. Each synthesis runs as a
    // job, which the frame waits for while its time lasts; playback goes on
    // in the frame that finds it finished.
    for (;;) {
        if (m_ui_animate) {
            if (!m_output.empty()) {
                StepOutput();
                return;
            }
        } else if (!FlushOutput(true) || !frameTimeLeft()) {
            return;
        }
        // Recording switched off empties the list under playback.
        if (m_playback_index >= int(m_recorded.size())) {
            m_ui_playback = false;
            return;
        }
        const int k = m_playback_index++;
        processIntoOutput(m_recorded[std::size_t(k)],
                          "Synthesising stroke " + std::to_string(k + 1) + " of " + std::to_string(m_recorded.size()),
                          nullptr);
        if (hasJob())
            return;
    }
}

// ---------------------------------------------------------------- jobs

void AppCore::startJob(const std::string& what, std::function<void()> work, std::function<void()> done,
                       bool savesFile)
{
    m_job_start = now();
    m_job_paints = false;
    m_job_saves = savesFile;
    m_syn_stroke_under_way = -1;
    // Before the work starts: where no thread can be made, it runs in the
    // call below, which then ends the job too.
    holdQuit(savesFile);
    m_jobs.start(what, std::move(work), std::move(done));
    if (!m_jobs.hasJob())
        holdQuit(false);
}

void AppCore::holdQuit(bool writing)
{
    if (m_quit_hold)
        m_quit_hold(writing);
}

double AppCore::frameWaitFor(double started) const
{
    return inFrame() ? std::min(m_frame_end, started + m_frame_budget) - now() : 0;
}

bool AppCore::finishJob()
{
    if (!m_jobs.finish(frameWaitFor(m_job_start)))
        return false;
    holdQuit(false);
    return true;
}

void AppCore::waitForJob()
{
    m_jobs.wait();
    holdQuit(false);
}

void AppCore::abandonJob()
{
    m_jobs.abandon();
    holdQuit(false);
}

namespace {

// Reads the stroke file of "Load Library" (`query` false: `name` is looked
// up as the engine looks up a library's name) or "Load Query " (`name` is
// its path) for the engine to put in. The file is opened without waiting
// and read through a PolledSource, so that a FIFO nobody writes to holds up
// only this read, which `cancelFd` ends.
std::unique_ptr<SetContents> readChosenSet(bool query, const std::string& name, int cancelFd)
{
    std::string path = name;
    if (!query && !FindFile(name, path))
        return IQuillmate::readSetContents(query, name, "", nullptr, -1, "");
    const FileToRead file(path);
    if (file.error != 0)
        return IQuillmate::readSetContents(query, name, path, nullptr, -1, readoffloop::reasonFor(file.error));
    if (file.folder)
        return IQuillmate::readSetContents(query, name, path, nullptr, -1, "it is a folder");
    PolledSource source(file.fd, cancelFd);
    PolledStreamBuf buffer(source);
    std::istream in(&buffer);
    // The size bounds what the file's counts may claim; a pipe has none.
    return IQuillmate::readSetContents(query, name, path, &in, file.size, "");
}

}  // namespace

void AppCore::loadLibrary(const std::string& path) { startReading(m_library_reader, path); }

void AppCore::loadQueries(const std::string& path) { startReading(m_query_reader, path); }

void AppCore::startReading(SetReader& reader, const std::string& name)
{
    if (!m_qm)
        return;
    const bool query = reader.query;
    const auto work = [query](const std::string& file, int cancelFd) {
        SetReader::Outcome outcome;
        try {
            outcome.contents = readChosenSet(query, file, cancelFd);
        } catch (const std::exception& e) {
            outcome.contents.reset();
            outcome.error = e.what();
        }
        return outcome;
    };
    std::string error;
    if (reader.read.start(name, work, error))
        reader.startedAt = now();
    else
        std::fprintf(stderr, "cannot load \"%s\": %s\n", name.c_str(), error.c_str());
}

bool AppCore::putInFinishedRead()
{
    if (hasJob())
        return false;
    for (SetReader* reader : {&m_library_reader, &m_query_reader}) {
        SetReader::Outcome outcome;
        if (!reader->read.take(outcome, frameWaitFor(reader->startedAt)))
            continue;
        if (!outcome.contents) {
            std::fprintf(stderr, "%s: stopped by an error: %s\n", reader->what, outcome.error.c_str());
            continue;
        }
        IQuillmate* qm = m_qm;
        const std::shared_ptr<SetContents> contents = std::move(outcome.contents);
        const auto replaced = std::make_shared<bool>(false);
        const bool query = reader->query;
        startJob(reader->what, [qm, contents, replaced] { *replaced = qm->putInSet(*contents); },
                 [this, query, replaced] {
                     // The run's next strokes would be taken from the new set.
                     if (query && *replaced)
                         stopSynAndDraw("a new query set is loaded");
                 });
        return true;
    }
    return false;
}

std::vector<AppCore::ReaderShown> AppCore::readersShown() const
{
    std::vector<ReaderShown> shown;
    for (const SetReader* reader : {&m_library_reader, &m_query_reader})
        if (reader->read.pending())
            shown.push_back({reader->what, now() - reader->startedAt});
    return shown;
}

void AppCore::synthesizeQueries()
{
    if (!m_qm || hasJob())
        return;
    const std::string why = whyNoQuerySynthesis(m_processing_mode, m_qm->numQuerysStroke());
    if (!why.empty()) {
        std::fprintf(stderr, "\"Syn At Once \" does nothing: %s\n", why.c_str());
        return;
    }
    IQuillmate* qm = m_qm;
    // The canvas is cleared once the synthesis has succeeded, in the turn
    // of the click: after the strokes drawn before it, before those drawn
    // meanwhile (input is kept, not applied, while the job runs).
    const std::size_t keptBefore = m_kept.entries().size();
    startJob("Synthesising the queries", [qm] { qm->performSynthesis(true); },
             [this, keptBefore] {
                 m_query_index = 0;
                 m_ui_draw_query = true;
                 clearAfterKept(keptBefore);
             });
}

void AppCore::saveResults()
{
    if (!m_qm || hasJob())
        return;
    IQuillmate* qm = m_qm;
    startJob("Saving the results", [qm] { qm->SaveSynthesisResults(); }, nullptr, true);
}

// ---------------------------------------------------------------- recorded strokes

void AppCore::SaveFile(const char* name)
{
    if (m_recorded.empty() || !name)
        return;
    const std::string path = recordedFileName(name);
    std::string error;
    holdQuit(true);
    if (saveRecorded(path, m_recorded, error))
        std::printf("%s\n", savedNote(path, m_recorded.size()).c_str());
    else
        std::fprintf(stderr, "%s\n", error.c_str());
    holdQuit(savingResults());
}

void AppCore::LoadFile(const char* name, bool offLoop)
{
    forgetRecorded();
    if (!name)
        return;
    const std::string path = recordedFileToLoad(name);
    if (offLoop) {
        std::string error;
        if (m_load.start(path, error))
            m_load_start = now();
        else
            std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    RecordedLoad::Result loaded;
    loaded.ok = loadRecorded(path, loaded.strokes, loaded.error, loaded.leftOut);
    replaceRecorded(path, loaded);
}

bool AppCore::finishLoad() { return finishLoadWithin(frameWaitFor(m_load_start)); }

void AppCore::waitForLoad() { finishLoadWithin(std::numeric_limits<double>::infinity()); }

bool AppCore::finishLoadWithin(double seconds)
{
    const std::string path = m_load.path();
    RecordedLoad::Result loaded;
    if (!m_load.take(loaded, seconds))
        return false;
    replaceRecorded(path, loaded);
    return true;
}

void AppCore::replaceRecorded(const std::string& path, RecordedLoad::Result& loaded)
{
    if (!loaded.ok) {
        std::fprintf(stderr, "%s\n", loaded.error.c_str());
        return;
    }
    for (const std::string& note : loaded.leftOut)
        std::fprintf(stderr, "\"%s\": %s\n", path.c_str(), note.c_str());
    clearRecorded();
    m_recorded = std::move(loaded.strokes);
    for (const Stroke& stroke : m_recorded) {
        m_recorded_samples += int(stroke.size());
        m_recorded_path += pathLength(stroke);
    }
}

void AppCore::forgetRecorded()
{
    m_load.cancel();
    clearRecorded();
}

void AppCore::clearRecorded()
{
    // Playback of the strokes forgotten ends with them: the stroke being
    // played is still painted, and a file loaded next is played from its
    // start.
    m_ui_playback = false;
    m_playback_index = 0;
    m_recorded.clear();
    m_recorded_samples = 0;
    m_recorded_path = 0;
}
