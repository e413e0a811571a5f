// The painting application's state and logic, without OpenGL: the input
// gate and the buttons, stroke capture and processing, brush driving, the
// output painted per frame, the engine views and playback. Drawing goes
// through CanvasOps; the window, the panel and the OpenGL objects are
// MyApp's. Engine work runs on a JobRunner; what the user does while
// earlier work is under way waits in a KeptInput.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CanvasOps.h"
#include "EngineStrokes.h"
#include "IQuillmate.h"
#include "JobRunner.h"
#include "KeptInput.h"
#include "ReadOffLoop.h"
#include "RecordedFile.h"
#include "Stroke.h"
#include "tuftix.h"

// The data files that the program loads by name at start-up.
constexpr const char* kExampleLibraryName = "English1.cyn";
constexpr const char* kBrushCollectionName = "BristleBrushCollection_QR7.tfxset";

class AppCore {
public:
    // Button states.
    enum { ButtonUp = 0, ButtonPressed = 1, ButtonHeld = 2, ButtonReleased = 3 };

    // `makeThread` makes the threads of engine jobs (see JobRunner).
    explicit AppCore(CanvasOps* canvas = nullptr, JobRunner::ThreadMaker makeThread = nullptr);
    ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // --- input (handlers of the frame loop) ---
    // The input gate: false while the library view, playback or animated
    // output shut the pen out (its input is then dropped). Otherwise a
    // stroke is captured as it comes; one finished while earlier work is
    // under way (busy) is kept and applied after it, and so is a Backspace
    // (see clearInTurn).
    bool acceptingInput();
    // Output to paint, engine work, or input kept before.
    bool busy() const;
    const KeptInput& keptInput() const { return m_kept; }
    // Pointer at (x, y) with y from the top of an area `areaHeight` high.
    void doMouse(int x, int y, int areaHeight, float pressure, float tiltX, float tiltY, float rotation);
    void doButton(int button, int action);
    void doKeyboard(int key, int action);
    void doTablet(int capabilities, int entering);
    // The last step of every frame: pressed buttons become held, released up.
    void ageButtons();

    // --- capture and processing ---
    void StartStroke();
    void AddToStroke();
    // Ends the capture. The stroke is processed at once (its synthesis as a
    // job, see processIntoOutput) unless the application is busy: then it
    // is kept, and processed once what came before it is done.
    void FinishStroke();
    // Synthesises `input` in the current mode and resamples it into
    // `output` at "Spacing", starting the brush stroke that paints it.
    void ProcessStroke(const Stroke& input, Stroke& output);
    void DoSpacing(const Stroke& input, Stroke& output, int spacing) const;
    // Sets the synthesis mode (0 none, 1 to 3 the engine's). While a job
    // runs, the mode it may be synthesising in stays: the one asked for is
    // set once the job has ended (and shown meanwhile, see requestedMode).
    // Mode "none" stops a run of "Syn And Draw" at once.
    void SetProcessingMode(int mode);
    // The mode last asked for: the current one, or one waiting for a job.
    int requestedMode() const { return m_mode_wanted >= 0 ? m_mode_wanted : m_processing_mode; }

    // Names on standard error each data file that start-up will not find,
    // with the folders searched and what the program does without it; true
    // when both are there. Called once, before the engine and the brush are
    // set up (their own lookups say nothing).
    static bool reportMissingDataFiles();

    // --- brush ---
    // Reads the brush collection and creates the brush; without them the
    // program paints with the square stamp.
    void initTuftix(const char* collectionName = kBrushCollectionName);
    // The set-up's last steps, with the collection, its IDs and the brush in
    // place: the brush's parameters, renderer and shape. A brush that gets
    // no shape, or that the canvas cannot paint, is released with the
    // collection.
    void startBrush();
    void uninitTuftix();
    // Rebuilds the brush's shape from the panel; while the brush is painting
    // a stroke the rebuild waits until the stroke is finished. False when
    // there is no brush or the chosen brush has no shape (the brush then
    // keeps the shape it had).
    bool setTuftix();
    void UpdateTuftixStamp(bool render);
    bool GetStrokeSampleAt(float t, sample_t& s) const { return ::GetStrokeSampleAt(m_output, t, s); }
    bool StepTuftixToTime(float t);

    // --- painting ---
    void ClearCanvas();
    // The clear the user asks for (Backspace, "Clear Canvas", the views'
    // buttons): at once, or, while something drawn is still to be painted
    // (paintPending), kept and done once that is painted, in order with the
    // strokes kept.
    void clearInTurn();
    // One frame's work after the canvas is drawn: the views, playback, the
    // input kept or the pending output, then the buttons' ageing. The
    // painting and the playback stop once the frame has worked
    // m_frame_budget seconds and go on in the next frames, so that the
    // window answers input in between.
    void frameStep();
    void StepOutput();
    // Paints the pending output: all of it, or (`withinFrame`, from
    // frameStep) what the frame's time allows, the rest in the next frames,
    // the same samples in the same order. True once none is left.
    bool FlushOutput(bool withinFrame = false);
    // Paints the samples [first, end) of m_output; `withinFrame` stops after
    // the sample at which the frame's time is up. Returns the end of what it
    // painted.
    std::size_t RenderSamples(std::size_t first, std::size_t end, bool withinFrame = false);
    // Seconds of painting and playback one frame may do. Each frame also
    // draws the window, which on a busy machine competes with the work for
    // the processors: fewer, longer frames lose less of it.
    double m_frame_budget = 0.2;
    // The clock frames are timed by, in seconds: a steady clock unless set.
    std::function<double()> m_clock;
    // Told, when a job starts or ends and around "Save", whether a file is
    // being written ("Save Results " or "Save"): while one is, the owner
    // keeps quit signals from ending the program before it is written.
    std::function<void(bool)> m_quit_hold;

    // --- engine work off the frame loop ---
    // Runs `work` on a thread of its own while frames go on; `done` follows
    // on the frame loop, in the first frame that finds the work finished,
    // unless the work ended with an exception (see JobRunner for what is
    // reported). While a job runs nothing on the frame loop touches the
    // engine: the views, playback, synthesis and the input kept wait, and
    // only output already processed is painted. One job at a time.
    // `savesFile`: the work writes a file the user asked for (m_quit_hold
    // is told so before the work starts, also where it runs in the call).
    void startJob(const std::string& what, std::function<void()> work, std::function<void()> done = nullptr,
                  bool savesFile = false);
    // A job has started and has not been ended by a frame (its work may
    // have finished: its `done` is still to come).
    bool hasJob() const { return m_jobs.hasJob(); }
    // The job's work is still under way on its thread.
    bool jobWorking() const { return m_jobs.working(); }
    // "Save Results " is writing its file.
    bool savingResults() const { return m_job_saves && m_jobs.working(); }
    // What the job does, for the panel, and for how many seconds it has.
    const std::string& jobName() const { return m_jobs.name(); }
    double jobSeconds() const { return now() - m_job_start; }
    // Ends a finished job, running its `done`; true when one ended. In a
    // frame, a job started less than a frame's time ago is waited for while
    // the frame's time lasts: short work ends in the frame that started it
    // or that follows the input starting it.
    bool finishJob();
    // Waits for the job and ends it.
    void waitForJob();
    // Waits for the job's work, however long it takes, and ends the job
    // without what would follow it: the program is ending.
    void abandonJob();
    // The panel's engine buttons. "Load Library" (a name looked up as the
    // engine looks up library names) and "Load Query " read the file on a
    // thread of their own while frames go on: strokes drawn meanwhile are
    // synthesised with the sets in use. The first frame that finds the file
    // read, with no job running, puts it into the engine as a job
    // ("Loading the library", "Loading the queries"), which replaces the
    // set in use only with a file that gives one to use; everything the
    // engine says of the load it says then. A button chosen again while its
    // file is still being read (a FIFO nobody writes to) drops that read.
    // A query set put in stops a run of "Syn And Draw", and says so.
    void loadLibrary(const std::string& path);
    void loadQueries(const std::string& path);
    // What is being read for "Load Library" or "Load Query ", for the panel:
    // the job that will put it in, and for how many seconds it has been read.
    struct ReaderShown {
        const char* what;
        double seconds;
    };
    std::vector<ReaderShown> readersShown() const;
    // True while a file of "Load Library" or "Load Query " is being read.
    bool readingSet() const { return m_library_reader.read.pending() || m_query_reader.read.pending(); }
    // The other engine buttons, each a job: "Syn At Once " (which then shows
    // the query set, from a canvas cleared of what was drawn before the
    // click; in mode 0 or without a query set, nothing but a line on
    // standard error that says why) and "Save Results " (a set at its
    // limits takes about half a second to write).
    void synthesizeQueries();
    void saveResults();

    // --- engine views and playback ---
    // The views paint of each stroke what lies within the path bound of
    // EngineStrokes.h, and "Syn And Draw" leaves a stroke past it out, each
    // with a line on standard error.
    void DrawLibraryStrokes(bool query);
    // In mode 0, or started without a query set, it switches itself off
    // with a line on standard error that says why.
    void SynAndDrawQueryStroke();
    // The "Syn And Draw" button: on starts a run from the first query
    // stroke; off stops the run (see stopSynAndDraw).
    void setSynAndDraw(bool on);
    // Stops a run of "Syn And Draw" with "\"Syn And Draw\" stops: <why>" on
    // standard error, followed by the run's last query stroke: the one being
    // synthesised, or else the last one taken. A stroke of the run being
    // synthesised is neither painted nor kept for "Save Results ": nothing
    // of the run follows.
    void stopSynAndDraw(const std::string& why);
    void NextLibraryStroke(int i, Stroke& out);
    void NextQueryStroke(int i, Stroke& out);
    void NextQueryStrokeSegment(int i, std::vector<std::vector<float>>& segments);
    void DoPlayback();

    // --- recorded strokes ---
    // Saves the recorded strokes to recordedFileName(name) and names the
    // file written, by its full path, on a line of standard output; a
    // failure is reported on standard error.
    void SaveFile(const char* name);
    // Reads recordedFileToLoad(name) and replaces the recorded strokes with
    // its strokes; a file that cannot be read is reported on standard error
    // (see loadRecorded). Outside `offLoop` it is read in the call, after
    // the recorded strokes are forgotten. With `offLoop` (the panel's
    // "Load") it is read on a thread of its own while frames go on: a frame
    // finishes the load once the file is read (see finishLoad); strokes
    // recorded meanwhile stay until then, and stay if the load fails. A
    // load replaces one still pending; forgetRecorded drops it.
    void LoadFile(const char* name, bool offLoop = false);
    bool loadPending() const { return m_load.pending(); }
    // Finishes the pending load once its file is read: its strokes replace
    // the recorded ones, or its failure is reported. True when one ended.
    // In a frame, a load started less than a frame's time ago is waited for
    // while the frame's time lasts (as finishJob waits for a job).
    bool finishLoad();
    // Finishes the pending load, waiting however long its read takes.
    void waitForLoad();
    // Forgets the recorded strokes, ends their playback, and drops a load
    // still pending.
    void forgetRecorded();

    // Panel values, input and output state. Public: the panel edits them
    // directly, as immediate-mode widgets do.
    int m_mouse_prev[2] = {0, 0};
    int m_mouse[2] = {0, 0};
    int m_mouse_buttons[3] = {0, 0, 0};
    bool m_pen_in_proximity = false;
    bool m_ui_show = true;
    float m_ui_pose[4] = {1, 0, 0, 0};
    std::vector<std::string> m_mode_names = {"none", "pose", "trajectory", "pose and trajectory"};
    int m_processing_mode = 1;
    int m_ui_width = 225;
    bool m_ui_animate = false;
    float m_ui_size = 9;
    float m_ui_spacing = 1;
    float m_ui_opacity = 0.5f;
    float m_ui_velocity = 10;
    bool m_ui_recording = false;
    bool m_ui_playback = false;
    bool m_ui_use_tuftix = true;
    bool m_ui_cpu = true;
    int m_ui_tuftix_shape = 5;
    float m_ui_length = 1.5f;
    float m_ui_density = 0.1f;
    float m_ui_thickness = 0.01f;
    float m_ui_stiffness = 0.35f;
    bool m_ui_draw_library = false;
    bool m_ui_draw_query = false;
    bool m_ui_draw_query_segments = false;
    bool m_ui_syn_and_draw = false;
    int m_library_index = 0;
    int m_query_index = 0;
    int m_syn_index = 0;
    bool m_stroking = false;
    Stroke m_input;
    Stroke m_output;
    float m_sample_dt = 0.01f;
    float m_stroke_time = 0;
    std::vector<Stroke> m_recorded;
    int m_recorded_samples = 0;
    double m_recorded_path = 0;  // of m_recorded, in pixels as the file holds them
    int m_playback_index = 0;  // strokes taken so far: the one being played is the last
    int m_canvas_size[2] = {kCanvasSize, kCanvasSize};
    sample_t m_pen = {0, 0, 1, 0, 0, 0, 0, true};
    IQuillmate* m_qm = nullptr;
    tuftix_0000000110000::IBrushLibrary* m_tuftix_lib = nullptr;
    std::vector<std::string> m_tuftix_libIDs;
    tuftix_0000000110000::IBrush* m_brush = nullptr;
    float m_brush_dt = kBrushDt;
    int m_samples_per_step = kSamplesPerStep;
    std::vector<unsigned char> m_stamp;  // m_stamp_size x m_stamp_size once made
    int m_stamp_size = 0;
    float m_stamp_extent = 1;
    bool m_shape_pending = false;  // a shape change waits for the brush stroke's end

private:
    // The latest pointer move, whether or not the gate let it through.
    struct PointerMove {
        bool seen = false;
        int x = 0, y = 0, areaHeight = 0;
        float pressure = 0, tiltX = 0, tiltY = 0, rotation = 0;
    };
    // Something drawn is still to be painted: output, input kept, or a
    // synthesis running whose result will be painted.
    bool paintPending() const;
    // clearInTurn for a clear asked for when only the first `kept` entries
    // of the input kept were there.
    void clearAfterKept(std::size_t kept);
    // The brush follows the pen while it paints no stroke.
    bool brushFollowsPen() const { return m_brush && !m_brush->isStroking(); }
    // Puts the pen sample at the latest pointer move (and the brush and the
    // pose sliders with it), as an accepted move does; keeps its time unless
    // `newMove`.
    void penAtPointer(bool newMove);
    // A stroke still open when the gate has closed is dropped, with its
    // capture line: its release will not be taken.
    void dropShutOutStroke();
    // Keeps a finished stroke for later (see FinishStroke); one past what
    // KeptInput holds is left out with a line on standard error.
    void keepStroke();
    // Paints the pending output, then applies the input kept, in order, as
    // far as the frame's time allows.
    void paintKept();
    // Applies the oldest input kept: a clear, or a stroke processed.
    void applyKept();
    // Adds a captured stroke to the recording, within the limits a load of
    // the saved file accepts; a stroke past them is left out with a line on
    // standard error.
    void recordStroke(const Stroke& stroke);
    // Places the brush on the first sample of `output` and starts its
    // stroke (finishing one still open); nothing for an empty output.
    void startBrushStroke(const Stroke& output);
    // Empties the pending output; a brush stroke left open by it is finished.
    void discardOutput();
    void applyPendingShape();
    int spacing() const;
    // Paints the leading run of the output (one animation frame's worth)
    // and removes it.
    void paintAnimationRun();
    // The pending output's painting of a frame: animated or not.
    void paintOutput();
    double now() const;
    bool inFrame() const { return m_frame_end != std::numeric_limits<double>::infinity(); }
    // How long a frame waits for work started at `started`: while the
    // frame's time lasts, and until a frame's time after the start (0
    // outside a frame; negative once either has passed).
    double frameWaitFor(double started) const;
    bool frameTimeLeft() const { return now() < m_frame_end; }
    // The engine's part of ProcessStroke: `input` resampled 3 pixels apart
    // (none without synthesis), and those records synthesised in the
    // current mode (modes 1 to 3; others give the input).
    Stroke resampledForEngine(const Stroke& input) const;
    Stroke synthesized(const Stroke& input, const Stroke& resampled) const;
    // The rest: `work` resampled into `output` at "Spacing", and the brush
    // stroke started.
    void placeOutput(const Stroke& work, Stroke& output);
    // ProcessStroke into m_output for pen strokes, playback and "Syn And
    // Draw". Its synthesis runs as a job in a frame, or anywhere when
    // `offLoop` (a release handler must not hold the frames up); the frame
    // waits for it while its time lasts (see finishJob), and m_output is
    // filled when it has finished. Outside a frame, and in mode "none", it
    // all runs in the call. `keep`, when given, runs on the frame loop once
    // the synthesis is done, before m_output is filled, while the engine
    // still holds its result; false drops the result (nothing is painted).
    void processIntoOutput(const Stroke& input, const std::string& what, const std::function<bool()>& keep,
                           bool offLoop = false);
    // Sets the mode at once (see SetProcessingMode).
    void applyMode(int mode);
    // Tells m_quit_hold whether a file is being written.
    void holdQuit(bool writing);
    // The brush's stamp into `buffer` (null: drawn as geometry); exceptions
    // from the brush are reported and painting goes on.
    void renderBrushStamp(unsigned char* buffer, int size);
    // finishLoad, waiting up to `seconds` for the read.
    bool finishLoadWithin(double seconds);
    // Replaces the recorded strokes with those `loaded` from `path` when the
    // load succeeded; reports a failed one, which leaves them as they are.
    void replaceRecorded(const std::string& path, RecordedLoad::Result& loaded);
    // Forgets the recorded strokes and ends their playback.
    void clearRecorded();
    // The reader of the stroke file of "Load Library" or "Load Query ": its
    // read under way, and when it began.
    struct SetReader {
        // What a read gives: the file's contents, or, when the read failed
        // with an error, null and the error.
        struct Outcome {
            std::unique_ptr<SetContents> contents;
            std::string error;
        };
        SetReader(bool query, const char* what) : query(query), what(what) {}
        const bool query;
        const char* const what;  // the job that puts the set in
        ReadOffLoop<Outcome> read;
        double startedAt = 0;
    };
    void startReading(SetReader& reader, const std::string& name);
    // Puts a finished read into the engine as a job, when no job runs;
    // true when one started. In a frame, a read started less than a
    // frame's time ago is waited for while the frame's time lasts.
    bool putInFinishedRead();

    CanvasOps* m_canvas;
    PointerMove m_pointer;
    // Samples at the front of m_output already painted by frames whose time
    // ran out; a stroke finished meanwhile is kept until the rest is painted.
    std::size_t m_output_painted = 0;
    // When the frame's time is up; no limit outside frameStep.
    double m_frame_end = std::numeric_limits<double>::infinity();
    KeptInput m_kept;
    JobRunner m_jobs;
    double m_job_start = 0;
    bool m_job_paints = false;  // the job is a synthesis whose result is painted
    bool m_job_saves = false;   // the job is "Save Results "
    int m_mode_wanted = -1;     // a mode asked for while a job ran; -1: none
    // Each run of "Syn And Draw" is counted, so that the synthesis of a run
    // stopped meanwhile is told from one of the run going on.
    unsigned m_syn_run = 0;
    int m_syn_stroke_under_way = -1;  // the run's stroke the job synthesises
    // The brush's output has advanced in the brush stroke being painted.
    bool m_brush_advanced = false;
    // What the runs of the views and of "Syn And Draw" have taken of their
    // sets since they started.
    SetBudget m_library_taken, m_query_taken, m_syn_taken;
    // The panel's "Load", reading off the frame loop, and when it began.
    RecordedLoad m_load;
    double m_load_start = 0;
    SetReader m_library_reader{false, "Loading the library"};
    SetReader m_query_reader{true, "Loading the queries"};
};
