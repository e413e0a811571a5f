// Long work spread over frames or run off the frame loop: painting and
// playback stop when the frame's time is up and go on in the next frames
// with the same result, and engine work that cannot be split runs on a
// thread of its own while frames go on without touching the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "app_fakes.h"
#include "framework_glfw.h"

namespace {

using apptest::at;
using apptest::Gate;
using apptest::line;
using apptest::Rig;
using Mark = apptest::RecordingCanvas::Mark;

// Frames of 10 ticks by a clock that moves a tick (2^-10 s, exact in
// binary) each time it is read.
void fakeFrames(AppCore& app, double& clock)
{
    app.m_clock = [&clock] { return clock += 1.0 / 1024; };
    app.m_frame_budget = 10.0 / 1024;
}

// Frames until `more` is false (at most 1000); a job that a frame leaves
// running is waited for, as later frames would find it finished.
template <typename More>
int framesWhile(AppCore& app, More more)
{
    int frames = 0;
    for (; more() && frames < 1000; ++frames) {
        app.frameStep();
        app.waitForJob();
    }
    return frames;
}

// Frames until a job has started: "Load Library" and "Load Query " start
// the job that puts the set in once its file is read, however long its
// thread takes to read it (a test's frames may take no time at all).
void framesUntilJob(AppCore& app)
{
    while (!app.hasJob() && app.readingSet())
        app.frameStep();
}

// A zig-zag of `n` samples across 30 pixels.
Stroke zigzag(int n)
{
    Stroke s;
    for (int i = 0; i < n; ++i)
        s.push_back(at(i % 2 ? 130.0f : 100.0f, 100.0f + float(i), 0.01f * float(i)));
    return s;
}

void expectSameMarks(const std::vector<Mark>& want, const std::vector<Mark>& got)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const Mark &a = want[i], &b = got[i];
        ASSERT_TRUE(a.kind == b.kind && a.x == b.x && a.y == b.y && a.size == b.size && a.rotation == b.rotation)
            << "mark " << i << ": " << b.kind << " (" << b.x << ", " << b.y << ") size " << b.size << " for "
            << a.kind << " (" << a.x << ", " << a.y << ") size " << a.size;
    }
}

TEST(FrameWork, OutputPaintedOverFramesIsTheOutputPaintedAtOnce)
{
    const struct {
        const char* name;
        bool brush, cpu;
    } methods[] = {{"squares", false, false}, {"stamps", true, true}, {"geometry", true, false}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.name);
        Rig once(m.brush), framed(m.brush);
        for (Rig* r : {&once, &framed}) {
            r->app.m_processing_mode = 0;
            r->app.m_ui_cpu = m.cpu;
            r->app.ProcessStroke(zigzag(40), r->app.m_output);  // about 1200 samples
        }
        const std::size_t samples = once.app.m_output.size();
        once.app.FlushOutput();

        double clock = 0;
        fakeFrames(framed.app, clock);
        int frames = 0;
        std::size_t most = 0;  // marks painted in one frame
        while (!framed.app.m_output.empty() && frames < 10000) {
            const std::size_t before = framed.canvas.marks.size();
            framed.app.frameStep();
            ++frames;
            most = std::max(most, framed.canvas.marks.size() - before);
        }
        // Each frame paints what fits in its 10 ticks: a sample a tick.
        EXPECT_LE(most, 10u);
        EXPECT_GE(frames, int(samples / 10));
        expectSameMarks(once.canvas.marks, framed.canvas.marks);
        const apptest::FakeBrush &a = once.brush, &b = framed.brush;
        EXPECT_EQ(b.steps, a.steps);
        EXPECT_EQ(b.outputs, a.outputs);
        EXPECT_EQ(b.moves, a.moves);
        EXPECT_EQ(b.stamps, a.stamps);
        EXPECT_EQ(b.finishes, a.finishes);
        EXPECT_EQ(framed.canvas.uploads, once.canvas.uploads);
        EXPECT_EQ(framed.canvas.openRuns, 0);
        EXPECT_FALSE(framed.app.busy());
    }
}

TEST(FrameWork, AStrokeDrawnBeforeTheLastOneIsPaintedIsKept)
{
    // Two strokes drawn one right after the other, in mode "none": each
    // is painted whole, the second after the first, as when each is
    // painted in the frame that follows it. The second comes after a frame
    // that painted the start of the first, or before any frame.
    const std::vector<int> first = {100, 400, 100, 400, 100}, second = {100, 300, 100};
    for (const bool brush : {false, true})
        for (const int framesBetween : {0, 1}) {
            SCOPED_TRACE(std::string(brush ? "brush" : "squares") + ", frames between: " +
                         std::to_string(framesBetween));
            Rig once(brush), framed(brush);
            for (Rig* r : {&once, &framed}) {
                r->app.m_processing_mode = 0;
                r->app.m_ui_recording = true;
            }
            once.drag(first, 500);
            once.app.FlushOutput();
            once.drag(second, 600);
            once.app.FlushOutput();

            double clock = 0;
            fakeFrames(framed.app, clock);
            framed.drag(first, 500);
            for (int f = 0; f < framesBetween; ++f)
                framed.app.frameStep();  // paints the start of the first stroke only
            ASSERT_FALSE(framed.app.m_output.empty());
            framed.drag(second, 600);
            framesWhile(framed.app, [&] { return framed.app.busy(); });
            EXPECT_EQ(framed.app.m_recorded.size(), 2u) << "the second stroke was lost";
            expectSameMarks(once.canvas.marks, framed.canvas.marks);
            EXPECT_EQ(framed.brush.finishes, once.brush.finishes);
        }
}

TEST(FrameWork, AClearAskedForWhileAStrokeIsPaintedClearsAfterItAndBeforeTheNext)
{
    const struct {
        const char* name;
        void (*ask)(AppCore&);
    } asks[] = {
        {"Backspace",
         [](AppCore& app) {
             app.doKeyboard(295, 1);
             app.doKeyboard(295, 0);
         }},
        {"a button", [](AppCore& app) { app.clearInTurn(); }},
    };
    for (const auto& a : asks) {
        SCOPED_TRACE(a.name);
        Rig rig(false);
        rig.app.m_processing_mode = 0;
        double clock = 0;
        fakeFrames(rig.app, clock);
        rig.drag({100, 150, 200, 250, 300}, 500);  // 201 squares
        rig.app.frameStep();
        ASSERT_LT(rig.canvas.marks.size(), 201u);
        a.ask(rig.app);
        EXPECT_EQ(rig.canvas.clears, 0);  // not under the stroke's rest
        rig.drag({100, 150, 200}, 600);
        framesWhile(rig.app, [&] { return rig.app.busy(); });
        EXPECT_EQ(rig.canvas.clearedAt, std::vector<std::size_t>{201});
        EXPECT_EQ(rig.canvas.marks.size(), 201u + 101u);
        a.ask(rig.app);  // with nothing under way: at once
        EXPECT_EQ(rig.canvas.clearedAt, (std::vector<std::size_t>{201, 302}));

        // Engine work that paints nothing (a load) does not hold it up.
        Gate gate;
        rig.engine.hold = [&] { gate.pass(); };
        rig.app.loadLibrary("more.cyn");
        framesUntilJob(rig.app);
        gate.waitEntered();
        a.ask(rig.app);
        EXPECT_EQ(rig.canvas.clears, 3);
        gate.open();
    }
}

TEST(FrameWork, PlaybackGoesOnOverFramesAndCountsItsStrokes)
{
    // Six strokes of 25 samples, squares at "Spacing" 1: 150 marks.
    std::vector<Stroke> strokes;
    for (int i = 0; i < 6; ++i)
        strokes.push_back(line(100, 124, 100.0f + 10.0f * float(i), 25));
    Rig once(false), framed(false);
    for (Rig* r : {&once, &framed}) {
        r->app.m_processing_mode = 0;
        r->app.m_recorded = strokes;
        r->app.m_ui_playback = true;
    }
    once.app.DoPlayback();  // outside a frame: all at once, as it always played
    ASSERT_FALSE(once.app.m_ui_playback);
    ASSERT_EQ(once.canvas.marks.size(), 150u);
    EXPECT_EQ(once.canvas.marks.back().y, 150.0f);

    double clock = 0;
    fakeFrames(framed.app, clock);
    std::vector<int> shown;  // the stroke the panel shows after each frame
    while (framed.app.m_ui_playback && shown.size() < 1000) {
        framed.app.frameStep();
        shown.push_back(framed.app.m_playback_index);
        // Only strokes taken so far are painted.
        EXPECT_LE(framed.canvas.marks.size(), 25u * std::size_t(framed.app.m_playback_index));
    }
    EXPECT_GE(shown.size(), 15u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    for (int k = 1; k <= 6; ++k)
        EXPECT_NE(std::find(shown.begin(), shown.end(), k), shown.end()) << "stroke " << k << " never shown";
    expectSameMarks(once.canvas.marks, framed.canvas.marks);
    EXPECT_TRUE(framed.app.acceptingInput());
}

TEST(FrameWork, RecordingSwitchedOffEndsPlaybackAfterTheStrokeBeingPainted)
{
    Rig rig(false);
    rig.app.m_processing_mode = 0;
    rig.app.m_recorded = {line(100, 199, 100, 100), line(100, 199, 200, 100)};
    rig.app.m_ui_playback = true;
    double clock = 0;
    fakeFrames(rig.app, clock);
    rig.app.frameStep();
    ASSERT_GT(rig.canvas.marks.size(), 0u);
    ASSERT_LT(rig.canvas.marks.size(), 100u);
    rig.app.forgetRecorded();  // what the panel does with "Recording" off
    // Playback ends at once, from its start for strokes recorded or loaded
    // next; the stroke it was painting is still painted whole.
    EXPECT_FALSE(rig.app.m_ui_playback);
    EXPECT_EQ(rig.app.m_playback_index, 0);
    framesWhile(rig.app, [&] { return rig.app.busy(); });
    EXPECT_EQ(rig.canvas.marks.size(), 100u);
    EXPECT_TRUE(rig.app.m_output.empty());
}

TEST(FrameWork, SynAndDrawEndsOnceItsLastStrokeIsPainted)
{
    // One query stroke across 410 pixels: more than a frame paints.
    const std::vector<float> query = {0.1f, 0.1f, 1, 0, 0, 0, 0, 0.5f, 0.1f, 1, 0, 0, 0, 0.5f};
    Rig once(false), framed(false);
    for (Rig* r : {&once, &framed}) {
        r->engine.queries = {query};
        r->app.m_ui_syn_and_draw = true;
        r->app.m_syn_index = 0;
    }
    for (int call = 0; call < 10 && once.app.m_ui_syn_and_draw; ++call)
        once.app.SynAndDrawQueryStroke();  // outside a frame: all at once
    ASSERT_FALSE(once.app.m_ui_syn_and_draw);

    double clock = 0;
    fakeFrames(framed.app, clock);
    const int frames = framesWhile(framed.app, [&] { return framed.app.m_ui_syn_and_draw; });
    EXPECT_GT(frames, 2);
    EXPECT_TRUE(framed.app.m_output.empty()) << "\"Syn And Draw\" ended before its last stroke was painted";
    expectSameMarks(once.canvas.marks, framed.canvas.marks);
}

// Clicked while the last stroke still paints over frames, "Syn And Draw"
// lets it be painted, then clears the canvas once and starts its run on the
// engine.
TEST(FrameWork, SynAndDrawStartsOnceWhatWasDrawnBeforeIsPainted)
{
    Rig rig(false);
    double clock = 0;
    fakeFrames(rig.app, clock);
    rig.app.m_processing_mode = 0;
    rig.app.ProcessStroke(zigzag(40), rig.app.m_output);
    const std::size_t drawn = rig.app.m_output.size();
    rig.app.frameStep();
    ASSERT_FALSE(rig.app.m_output.empty());
    rig.app.m_processing_mode = 3;
    rig.engine.mode = 1;
    rig.engine.queries = {{0.1f, 0.1f, 1, 0, 0, 0, 0, 0.2f, 0.1f, 1, 0, 0, 0, 0.5f}};
    rig.app.m_ui_syn_and_draw = true;
    rig.app.m_syn_index = 0;
    framesWhile(rig.app, [&] { return rig.app.m_ui_syn_and_draw; });
    ASSERT_EQ(rig.canvas.clears, 1);
    EXPECT_EQ(rig.canvas.clearedAt[0], drawn) << "cleared under the last stroke's rest";
    EXPECT_EQ(rig.canvas.marks.size(), drawn + 103) << "the query stroke (103 pixels) is not painted whole";
    EXPECT_EQ(rig.engine.mode, 3);
    EXPECT_EQ(rig.engine.copied, 0);
}

// A stroke drawn as the user would, at window row `row`: a press, moves 10
// pixels apart and the release, each followed by a frame. Returns the most
// marks that one handler or frame painted.
std::size_t drawDuringFrames(Rig& rig, int row)
{
    std::size_t most = 0;
    const auto measured = [&](const std::function<void()>& call) {
        const std::size_t before = rig.canvas.marks.size();
        call();
        most = std::max(most, rig.canvas.marks.size() - before);
    };
    AppCore& app = rig.app;
    measured([&] { app.doMouse(200, row, 1024, 0, 0, 0, 0); });
    measured([&] { app.doButton(0, 1); });
    measured([&] { app.frameStep(); });
    for (int x = 210; x <= 260; x += 10) {
        measured([&] { app.doMouse(x, row, 1024, 0, 0, 0, 0); });
        measured([&] { app.frameStep(); });
    }
    measured([&] { app.doButton(0, 0); });
    measured([&] { app.frameStep(); });
    return most;
}

TEST(FrameWork, StrokesDrawnWhileEarlierWorkIsUnderWayArePaintedAfterItInOrder)
{
    const struct {
        const char* name;
        bool held;  // the engine's work is held until both strokes are drawn
        void (*begin)(Rig&);
    } cases[] = {
        {"the last stroke painted over frames", false,
         [](Rig& r) {
             r.app.m_processing_mode = 0;
             r.app.m_output.clear();
             r.app.ProcessStroke(zigzag(40), r.app.m_output);
         }},
        {"the query view painting a stroke across 820 pixels", false,
         [](Rig& r) {
             r.engine.queries = {{0.1f, 0.1f, 1, 0, 0, 0, 0, 0.9f, 0.1f, 1, 0, 0, 0, 0.5f}};
             r.app.m_ui_draw_query = true;
         }},
        {"the last stroke's synthesis", true, [](Rig& r) { r.drag({100, 130, 160, 190}, 300); }},
        {"a synthesis of \"Syn And Draw\"", true,
         [](Rig& r) {
             r.engine.queries = {{0.1f, 0.1f, 1, 0, 0, 0, 0, 0.2f, 0.1f, 1, 0, 0, 0, 0.5f}};
             r.app.m_ui_syn_and_draw = true;
         }},
        {"a library load", true,
         [](Rig& r) {
             r.app.loadLibrary("more.cyn");
             framesUntilJob(r.app);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Gate gate;
        const std::thread::id frameLoop = std::this_thread::get_id();
        std::atomic<int> onLoop{0};
        rig.engine.hold = [&] {
            if (std::this_thread::get_id() == frameLoop)
                ++onLoop;
            else if (c.held)
                gate.pass();
        };
        double clock = 0;
        fakeFrames(rig.app, clock);
        c.begin(rig);
        rig.app.frameStep();
        ASSERT_TRUE(rig.app.busy());
        const int placed = rig.brush.places;
        std::size_t most = drawDuringFrames(rig, 500);  // marks painted in one frame or handler
        most = std::max(most, drawDuringFrames(rig, 600));
        ASSERT_TRUE(rig.app.busy()) << "the work ended before the strokes were drawn; the test proves nothing";
        if (rig.brush.stroking) {
            EXPECT_EQ(rig.brush.places, placed) << "the pen moved the brush under the stroke it paints";
        }
        gate.open();
        for (int frame = 0; frame < 1000 && rig.app.busy(); ++frame) {
            const std::size_t before = rig.canvas.marks.size();
            rig.app.frameStep();
            most = std::max(most, rig.canvas.marks.size() - before);
            rig.app.waitForJob();  // as later frames would find it finished
        }
        EXPECT_LE(most, 10u);
        EXPECT_EQ(rig.engine.overlaps, 0);
        EXPECT_EQ(onLoop, 0) << "a synthesis ran on the frame loop";
        // Both strokes painted whole (x 200 to 260), the first before the
        // second (rows 523 and 423; the fake engine's records round them).
        std::vector<float> first, second;
        std::size_t lastOfFirst = 0, firstOfSecond = rig.canvas.marks.size();
        for (std::size_t i = 0; i < rig.canvas.marks.size(); ++i) {
            const Mark& m = rig.canvas.marks[i];
            if (std::abs(m.y - 523) < 0.01f) {
                first.push_back(m.x);
                lastOfFirst = i;
            } else if (std::abs(m.y - 423) < 0.01f) {
                second.push_back(m.x);
                firstOfSecond = std::min(firstOfSecond, i);
            }
        }
        for (const std::vector<float>* xs : {&first, &second}) {
            ASSERT_FALSE(xs->empty()) << "a stroke drawn was lost";
            EXPECT_NEAR(*std::min_element(xs->begin(), xs->end()), 200, 0.01f);
            EXPECT_NEAR(*std::max_element(xs->begin(), xs->end()), 260, 0.01f);
        }
        EXPECT_LT(lastOfFirst, firstOfSecond) << "the strokes were painted out of order";
    }
}

TEST(FrameWork, AStrokeKeptKeepsItsLineWhileItIsSynthesised)
{
    Rig rig(false);
    double clock = 0;
    fakeFrames(rig.app, clock);
    rig.drag({100, 400, 100, 400}, 300);
    rig.app.waitForJob();
    ASSERT_FALSE(rig.app.m_output.empty());
    rig.drag({200, 210, 220, 230}, 500);  // kept: the first stroke paints
    ASSERT_EQ(rig.app.keptInput().entries().size(), 1u);
    const Stroke kept = rig.app.keptInput().entries().front().stroke;
    Gate gate;
    rig.engine.hold = [&] { gate.pass(); };
    for (int frame = 0; frame < 1000 && !rig.app.hasJob(); ++frame)
        rig.app.frameStep();
    gate.waitEntered();
    const Stroke line = rig.app.m_input;  // drawn while the synthesis runs
    const bool stillKept = !rig.app.keptInput().empty();
    gate.open();
    EXPECT_FALSE(stillKept);
    EXPECT_EQ(line.size(), kept.size()) << "the line of the stroke being synthesised is gone";
    EXPECT_TRUE(!line.empty() && line.front().x == kept.front().x);
    framesWhile(rig.app, [&] { return rig.app.busy(); });
    EXPECT_TRUE(rig.app.m_input.empty());  // painted: its line is gone
}

TEST(FrameWork, SynthesesRunOffTheFrameLoopAndPlaybackWaitsForThem)
{
    // However short, a synthesis in a frame runs as a job: how long it
    // takes depends on the library as much as on the stroke. The first
    // one is held.
    const std::vector<Stroke> strokes = {line(100, 160, 100, 61), line(100, 112, 200, 13)};
    Rig once(false), framed(false);
    for (Rig* r : {&once, &framed}) {
        r->app.m_recorded = strokes;
        r->app.m_ui_playback = true;
    }
    once.app.DoPlayback();
    ASSERT_FALSE(once.app.m_ui_playback);

    const std::thread::id frameLoop = std::this_thread::get_id();
    Gate gate;
    std::atomic<int> onLoop{0};
    framed.engine.hold = [&] {
        if (std::this_thread::get_id() == frameLoop)
            ++onLoop;
        gate.pass();
    };
    double clock = 0;
    fakeFrames(framed.app, clock);
    framed.app.frameStep();
    gate.waitEntered();
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(framed.app.hasJob());
        EXPECT_FALSE(framed.app.acceptingInput());
        EXPECT_EQ(framed.app.jobName(), "Synthesising stroke 1 of 2");
        framed.app.frameStep();  // does not wait for the engine
    }
    EXPECT_TRUE(framed.canvas.marks.empty());
    EXPECT_EQ(framed.app.m_playback_index, 1);
    gate.open();
    framesWhile(framed.app, [&] { return framed.app.m_ui_playback; });
    EXPECT_EQ(onLoop, 0);
    EXPECT_FALSE(framed.app.m_ui_playback);
    EXPECT_EQ(framed.engine.overlaps, 0);
    expectSameMarks(once.canvas.marks, framed.canvas.marks);
}

TEST(FrameWork, EngineButtonsRunOffTheFrameLoopWhileFramesGoOn)
{
    const struct {
        const char* name;
        void (*start)(AppCore&);
        const char* shown;
    } buttons[] = {
        {"Load Library", [](AppCore& a) { a.loadLibrary("more.cyn"); }, "Loading the library"},
        {"Load Query ", [](AppCore& a) { a.loadQueries("queries.cyn"); }, "Loading the queries"},
        {"Syn At Once ", [](AppCore& a) { a.synthesizeQueries(); }, "Synthesising the queries"},
        {"Save Results ", [](AppCore& a) { a.saveResults(); }, "Saving the results"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        Rig rig(false);
        rig.engine.queries = {{0.1f, 0.1f, 1, 0, 0, 0, 0, 0.2f, 0.1f, 1, 0, 0, 0, 0.01f}};
        Gate gate;
        rig.engine.hold = [&] { gate.pass(); };
        double clock = 0;
        fakeFrames(rig.app, clock);
        b.start(rig.app);
        framesUntilJob(rig.app);
        gate.waitEntered();
        // The query view is on while the job runs.
        rig.app.m_ui_draw_query = true;
        EXPECT_NE(rig.engine.longWorkThread, std::this_thread::get_id());
        const int clears = rig.canvas.clears;
        for (int frame = 0; frame < 3; ++frame) {
            rig.app.frameStep();
            EXPECT_TRUE(rig.app.hasJob());
            EXPECT_EQ(rig.app.jobName(), b.shown);
        }
        // A stroke drawn meanwhile waits: the engine is busy.
        rig.drag({200, 210, 220, 230, 240}, 500);
        EXPECT_FALSE(rig.app.keptInput().empty());
        EXPECT_TRUE(rig.engine.lastIn.empty());
        EXPECT_EQ(rig.app.m_query_index, 0);  // the view waits
        gate.open();
        framesWhile(rig.app, [&] { return rig.app.m_query_index == 0; });
        EXPECT_EQ(rig.engine.overlaps, 0);
        EXPECT_FALSE(rig.engine.lastIn.empty()) << "the stroke drawn was not synthesised";
        EXPECT_TRUE(std::any_of(rig.canvas.marks.begin(), rig.canvas.marks.end(),
                                [](const Mark& m) { return m.y == 523; }))
            << "the stroke drawn was not painted";
        EXPECT_EQ(rig.app.m_query_index, 1);  // the view went on
        const std::string name = b.name;
        if (name == "Load Library") {
            EXPECT_EQ(rig.engine.loadedLibrary, "more.cyn");
        } else if (name == "Load Query ") {
            EXPECT_EQ(rig.engine.loadedQueries, "queries.cyn");
        } else if (name == "Save Results ") {
            EXPECT_EQ(rig.engine.saves, 1);
        } else {
            EXPECT_EQ(rig.engine.syntheses, 1);
            EXPECT_EQ(rig.canvas.clears, clears + 1);  // cleared for the results, once they are there
            EXPECT_TRUE(rig.app.m_ui_draw_query);
        }
    }
}

TEST(FrameWork, AModeChosenWhileAJobRunsIsSetOnceTheJobHasEnded)
{
    // The list stays on the panel while a job runs; the synthesis under way
    // reads the mode it started in.
    Rig rig(false);
    Gate gate;
    rig.engine.hold = [&] { gate.pass(); };
    rig.app.loadLibrary("more.cyn");
    framesUntilJob(rig.app);
    gate.waitEntered();
    rig.app.SetProcessingMode(3);
    EXPECT_EQ(rig.app.requestedMode(), 3);  // what the list shows
    EXPECT_EQ(rig.app.m_processing_mode, 1);
    gate.open();
    rig.app.waitForJob();
    EXPECT_EQ(rig.engine.overlaps, 0);
    EXPECT_EQ(rig.app.m_processing_mode, 1);
    EXPECT_EQ(rig.engine.mode, 1);
    rig.app.frameStep();
    EXPECT_EQ(rig.app.m_processing_mode, 3);
    EXPECT_EQ(rig.engine.mode, 3);
    EXPECT_EQ(rig.app.requestedMode(), 3);
}

// Three query strokes of "Syn And Draw", 0.2 apart on the canvas.
std::vector<std::vector<float>> threeQueries()
{
    std::vector<std::vector<float>> queries;
    for (int k = 0; k < 3; ++k) {
        const float y = 0.1f + 0.2f * float(k);
        queries.push_back({0.1f, y, 1, 0, 0, 0, 0, 0.3f, y, 1, 0, 0, 0, 0.5f});
    }
    return queries;
}

// Frames of a run of "Syn And Draw" until the synthesis of its second
// stroke, which the engine holds at `gate`, is under way. The frames are
// timed by `clock` (see fakeFrames), so that they do not wait long for it.
void runUntilSecondStrokeIsHeld(Rig& rig, Gate& gate, double& clock)
{
    fakeFrames(rig.app, clock);
    std::atomic<int> syntheses{0};
    rig.engine.hold = [&gate, &syntheses] {
        if (++syntheses == 2)
            gate.pass();
    };
    rig.app.setSynAndDraw(true);
    for (int frame = 0; frame < 1000; ++frame) {
        rig.app.frameStep();
        if (rig.app.hasJob() && rig.app.jobName() == "Synthesising stroke 2")
            break;
        rig.app.waitForJob();
    }
    gate.waitEntered();
    rig.engine.hold = nullptr;
}

// Stopped while a stroke is synthesised, "Syn And Draw" draws nothing more
// and keeps nothing more for "Save Results ": the stroke under way is
// dropped, and no other starts.
TEST(FrameWork, SynAndDrawStoppedDuringAStrokeDrawsAndKeepsNothingMore)
{
    // What the run's first stroke alone paints.
    Rig first(false);
    first.engine.queries = {threeQueries()[0]};
    first.app.setSynAndDraw(true);
    framesWhile(first.app, [&] { return first.app.m_ui_syn_and_draw || first.app.busy(); });

    const struct {
        const char* name;
        void (*stop)(AppCore&);
        const char* why;
        int modeAfter;
    } stops[] = {
        {"a click", [](AppCore& a) { a.setSynAndDraw(false); }, "its button was clicked again", 1},
        {"mode none", [](AppCore& a) { a.SetProcessingMode(0); }, "the synthesis mode is \"none\"", 0},
    };
    for (const auto& c : stops) {
        SCOPED_TRACE(c.name);
        Rig rig(false);
        rig.engine.queries = threeQueries();
        Gate gate;
        double clock = 0;
        runUntilSecondStrokeIsHeld(rig, gate, clock);
        testing::internal::CaptureStderr();
        c.stop(rig.app);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(std::string("\"Syn And Draw\" stops: ") + c.why, 0), 0u) << err;
        EXPECT_NE(err.find("query stroke 1, being synthesised, is neither drawn nor kept"), std::string::npos) << err;
        EXPECT_FALSE(rig.app.m_ui_syn_and_draw);
        EXPECT_EQ(rig.app.m_processing_mode, 1) << "the mode changed under the synthesis";
        gate.open();
        framesWhile(rig.app, [&] { return rig.app.busy(); });
        for (int frame = 0; frame < 5; ++frame)
            rig.app.frameStep();
        EXPECT_EQ(rig.app.m_processing_mode, c.modeAfter);
        EXPECT_EQ(rig.engine.run, std::vector<int>{0}) << "a result not drawn was kept for \"Save Results \"";
        EXPECT_EQ(rig.canvas.marks.size(), first.canvas.marks.size()) << "the stroke under way was painted";
        EXPECT_EQ(rig.app.m_syn_index, 2) << "another stroke was taken";
    }
}

// Stopped and started again while a stroke of the first run is
// synthesised: that stroke is dropped, and the new run starts from the
// first stroke once the engine is free.
TEST(FrameWork, SynAndDrawStartedAgainDuringAStrokeStartsAfreshOnceItEnds)
{
    Rig rig(false);
    rig.engine.queries = threeQueries();
    Gate gate;
    double clock = 0;
    runUntilSecondStrokeIsHeld(rig, gate, clock);
    const int clears = rig.canvas.clears;
    testing::internal::CaptureStderr();
    rig.app.setSynAndDraw(false);
    rig.app.setSynAndDraw(true);
    testing::internal::GetCapturedStderr();
    rig.app.frameStep();
    EXPECT_EQ(rig.canvas.clears, clears) << "the new run started under the job";
    gate.open();
    framesWhile(rig.app, [&] { return rig.app.m_ui_syn_and_draw; });
    EXPECT_EQ(rig.canvas.clears, clears + 1);
    EXPECT_EQ(rig.engine.run, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rig.engine.overlaps, 0);
}

// A query set put in between two strokes of a run of "Syn And Draw" stops
// it, and says so: the run's next strokes would come from the new set.
TEST(FrameWork, LoadQueryStopsSynAndDrawAndSaysSo)
{
    Rig rig(false);
    rig.engine.queries = threeQueries();
    rig.app.setSynAndDraw(true);
    framesWhile(rig.app, [&] { return rig.app.m_syn_index < 1 || rig.app.busy(); });
    ASSERT_TRUE(rig.app.m_ui_syn_and_draw);
    testing::internal::CaptureStderr();
    rig.app.loadQueries("other.cyn");
    framesUntilJob(rig.app);
    rig.app.waitForJob();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "\"Syn And Draw\" stops: a new query set is loaded; query stroke 0 was its last\n");
    EXPECT_FALSE(rig.app.m_ui_syn_and_draw);
    EXPECT_EQ(rig.engine.loadedQueries, "other.cyn");
    EXPECT_EQ(rig.app.m_syn_index, 1) << "the run went on into the new set";
}

// A close waits for "Save Results " alone, and only while its work runs: a
// job whose work has ended waits for the next frame to end it. Quit signals
// are held off from the save's start until the job ends.
TEST(FrameWork, SavingResultsLastsWhileTheSaveIsBeingWritten)
{
    const struct {
        const char* name;
        void (*start)(AppCore&);
        bool saves;
    } jobs[] = {
        {"Save Results ", [](AppCore& a) { a.saveResults(); }, true},
        {"Load Library", [](AppCore& a) { a.loadLibrary("more.cyn"); }, false},
        {"Load Query ", [](AppCore& a) { a.loadQueries("q.cyn"); }, false},
    };
    for (const auto& j : jobs) {
        SCOPED_TRACE(j.name);
        Rig rig(false);
        Gate gate;
        std::atomic<int> held{-1};  // the last hold told, -1 before any
        rig.app.m_quit_hold = [&](bool hold) { held = hold; };
        rig.engine.hold = [&] { gate.pass(); };
        j.start(rig.app);
        framesUntilJob(rig.app);
        gate.waitEntered();
        EXPECT_TRUE(rig.app.jobWorking());
        EXPECT_EQ(rig.app.savingResults(), j.saves);
        EXPECT_EQ(held, j.saves ? 1 : 0);
        gate.open();
        while (rig.app.jobWorking())
            std::this_thread::yield();
        EXPECT_TRUE(rig.app.hasJob());
        EXPECT_FALSE(rig.app.jobWorking());
        EXPECT_FALSE(rig.app.savingResults());
        rig.app.frameStep();
        EXPECT_FALSE(rig.app.hasJob());
        EXPECT_EQ(held, 0);
    }
}

// The panel sets the mode in every frame; the strokes of "Syn And Draw" stay
// one run on the engine, so that "Save Results " counts them all as its
// last run.
TEST(FrameWork, SynAndDrawIsOneRunWhileThePanelSetsTheModeEveryFrame)
{
    Rig rig(false);
    rig.app.SetProcessingMode(3);
    const std::vector<float> query = {0.1f, 0.1f, 1, 0, 0, 0, 0, 0.2f, 0.1f, 1, 0, 0, 0, 0.5f};
    rig.engine.queries = {query, query, query};
    rig.app.m_ui_syn_and_draw = true;
    rig.app.m_syn_index = 0;
    framesWhile(rig.app, [&] {
        rig.app.SetProcessingMode(3);
        return rig.app.m_ui_syn_and_draw;
    });
    EXPECT_EQ(rig.engine.mode, 3);
    EXPECT_EQ(rig.engine.run, (std::vector<int>{0, 1, 2}));
}

TEST(FrameWork, SynAtOnceInModeNoneDoesNothing)
{
    Rig rig(false);
    rig.app.m_processing_mode = 0;
    rig.app.synthesizeQueries();
    EXPECT_FALSE(rig.app.hasJob());
    EXPECT_EQ(rig.engine.syntheses, 0);
}

TEST(FrameWork, SynAtOnceClearsAfterWhatWasDrawnBeforeItsClickAndBeforeWhatCameAfter)
{
    // Stroke A painting, stroke B kept at the click; stroke C drawn while
    // the query set is synthesised. The query stroke lies along y 921.6.
    Rig rig(false);
    rig.engine.queries = {{0.1f, 0.1f, 1, 0, 0, 0, 0, 0.2f, 0.1f, 1, 0, 0, 0, 0.5f}};
    double clock = 0;
    fakeFrames(rig.app, clock);
    rig.drag({100, 200, 300, 400}, 300);
    rig.app.waitForJob();
    rig.drag({100, 200, 300, 400}, 400);
    Gate gate;
    rig.engine.hold = [&] { gate.pass(); };
    rig.app.synthesizeQueries();
    gate.waitEntered();
    rig.app.frameStep();  // paints the start of A meanwhile
    rig.drag({100, 200, 300, 400}, 500);
    gate.open();
    framesWhile(rig.app, [&] { return rig.app.busy() || rig.app.m_ui_draw_query; });
    ASSERT_EQ(rig.canvas.clearedAt.size(), 1u);
    const std::size_t cleared = rig.canvas.clearedAt[0];
    const auto along = [&](float y) {  // the marks painted along canvas row y
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < rig.canvas.marks.size(); ++i)
            if (std::abs(rig.canvas.marks[i].y - y) < 0.01f)
                at.push_back(i);
        return at;
    };
    const std::vector<std::size_t> a = along(723), b = along(623), c = along(523), query = along(921.6f);
    ASSERT_FALSE(a.empty() || b.empty() || c.empty() || query.empty());
    EXPECT_LT(a.back(), cleared) << "stroke A was painted after the clear";
    EXPECT_LT(b.back(), cleared) << "stroke B was painted after the clear";
    EXPECT_GE(c.front(), cleared) << "stroke C, drawn after the click, was cleared";
    EXPECT_GT(query.front(), c.back());
}

TEST(FrameWork, AnErrorInAJobIsReportedAndFramesGoOn)
{
    Rig rig(false);
    rig.engine.hold = [] { throw std::runtime_error("out of memory"); };
    testing::internal::CaptureStderr();
    rig.app.loadLibrary("big.cyn");
    framesUntilJob(rig.app);
    rig.app.waitForJob();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Loading the library: stopped by an error: out of memory\n");
    EXPECT_FALSE(rig.app.hasJob());
    EXPECT_TRUE(rig.app.acceptingInput());
}

TEST(FrameWork, SynAtOnceStoppedByAnErrorLeavesTheCanvasAndTheViews)
{
    Rig rig(false);
    rig.engine.queries = {{0.1f, 0.1f, 1, 0, 0, 0, 0}};
    rig.engine.hold = [] { throw std::runtime_error("out of memory"); };
    testing::internal::CaptureStderr();
    rig.app.synthesizeQueries();
    rig.app.waitForJob();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Synthesising the queries: stopped by an error: out of memory\n");
    // No results to show: the painting stays, and no view starts.
    EXPECT_EQ(rig.canvas.clears, 0);
    EXPECT_FALSE(rig.app.m_ui_draw_query);
    EXPECT_TRUE(rig.app.acceptingInput());
}

// The address space of this process, in bytes, from /proc/self/statm.
rlim_t addressSpaceInUse()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// Runs "Syn At Once " where no thread can be made (a thread's stack cannot
// be mapped once the address space may grow by no more than 2 MB) and ends
// the process with 0 when the work was still done, with what follows it.
void synAtOnceWithoutThreads()
{
    Rig rig(false);
    rig.engine.queries = {{0.1f, 0.1f, 1, 0, 0, 0, 0}};
    rlimit limit;
    limit.rlim_cur = addressSpaceInUse() + (rlim_t(2) << 20);
    limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_AS, &limit);
    rig.app.synthesizeQueries();
    const bool done =
        !rig.app.hasJob() && rig.engine.syntheses == 1 && rig.app.m_ui_draw_query && rig.canvas.clears == 1;
    std::_Exit(done ? 0 : 1);
}

TEST(FrameWorkDeathTest, WithoutAThreadAJobRunsInTheCall)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps memory of its own, which a limit on the address space breaks";
#endif
    EXPECT_EXIT(synAtOnceWithoutThreads(), testing::ExitedWithCode(0),
                "Synthesising the queries: no thread to run it on");
}

// Runs "Save Results " where no thread can be made, so that the save runs
// in the call, and sends the process two SIGTERMs during it: the second
// one, which ends a program that hangs, must wait for a file being written
// too. Ends the process with 0 when the save was done.
void saveResultsWithoutThreadsUnderTwoSigterms()
{
    qmw::init();  // the window layer's handling of quit signals
    apptest::FakeEngine engine;
    AppCore app(nullptr, [](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category(), "thread");
    });
    app.m_qm = &engine;
    app.m_quit_hold = qmw::holdForcedQuit;
    engine.hold = [] {
        std::raise(SIGTERM);
        std::raise(SIGTERM);
    };
    app.saveResults();
    const bool done = engine.saves == 1 && !app.hasJob();
    app.m_qm = nullptr;
    std::_Exit(done ? 0 : 1);
}

TEST(FrameWorkDeathTest, QuitSignalsWaitForASaveRunInTheCall)
{
    EXPECT_EXIT(saveResultsWithoutThreadsUnderTwoSigterms(), testing::ExitedWithCode(0),
                "Saving the results: no thread to run it on");
}

}  // namespace
