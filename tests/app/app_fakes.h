// Test doubles for the application's logic: a brush that keeps time like
// the bristle brush and counts its calls, an engine that hands strokes back
// (optionally changed), a canvas that records what is painted, and a gate
// that holds a thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppCore.h"
#include "setContents.h"
#include "../brush/null_renderer.h"

namespace apptest {

using tuftix_0000000110000::IBrush;
using tuftix_0000000110000::IBrushLibrary;
using tuftix_0000000110000::IModeler;

// Holds a thread until released.
class Gate {
public:
    void pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void waitEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false, m_open = false;
};

class FakeBrush : public IBrush {
public:
    bool stroking = false;
    bool outputFollows = true;  // false: the output time never moves (empty queue)
    float physics = 0, output = 0;
    float bristleLength = 1.5f;
    int starts = 0, finishes = 0, moves = 0, steps = 0, outputs = 0, stamps = 0, shapes = 0, places = 0;
    float lastSet[7] = {};

    void startStroke() override
    {
        stroking = true;
        ++starts;
        physics = output = 0;
    }
    void finishStroke() override
    {
        stroking = false;
        ++finishes;
    }
    bool isStroking() override { return stroking; }
    void stepPhysics(float t) override
    {
        physics = t;
        ++steps;
    }
    void stepOutput(float t) override
    {
        ++outputs;
        if (outputFollows)
            output = t;
    }
    float getPhysicsTime() const override { return physics; }
    float getOutputTime() const override { return output; }
    void setBrush(float x, float y, float z, float qx, float qy, float qz, float qw) override
    {
        const float v[7] = {x, y, z, qx, qy, qz, qw};
        std::copy(v, v + 7, lastSet);
        ++places;
    }
    void moveBrush(float, float, float, float, float, float, float) override { ++moves; }
    void getStamp(unsigned char* buffer, int w, int h, int stride, rect_t&, int) override
    {
        ++stamps;
        if (buffer)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    buffer[y * stride + x] = 200;
    }
    void setBrushShape(IModeler*) override { ++shapes; }
    bool getParameter(const char* name, float* value) override
    {
        if (std::string(name) != "bristle_length")
            return false;
        *value = bristleLength;
        return true;
    }
};

// A collection of `ids.size()` brushes whose modelers record the size set.
class FakeLibrary : public IBrushLibrary {
public:
    struct Modeler : IModeler {
        float size = 0;
        void setBrushSize(float s) override { size = s; }
    };
    std::vector<std::string> ids;
    std::vector<Modeler> modelers;
    std::vector<std::string> asked;
    bool shapeless = false;  // no brush has a modeler

    explicit FakeLibrary(int count)
    {
        for (int i = 0; i < count; ++i)
            ids.push_back("brush" + std::to_string(i));
        modelers.resize(std::size_t(count));
    }
    void getBrushIDs(std::vector<std::string>& out) override { out = ids; }
    IModeler* getBrushModeler(std::string id, std::string&) override
    {
        asked.push_back(id);
        if (shapeless)
            return nullptr;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return &modelers[i];
        return nullptr;
    }
};

class FakeEngine : public IQuillmate {
public:
    int mode = 1;
    bool acceptModes = true;
    std::vector<float> lastIn;
    std::function<void(float*, int)> change;  // applied to the output records
    std::vector<std::vector<float>> library, queries;
    int copied = -1;
    // The strokes copied since the mode in use was last set again: the
    // engine's stroke-by-stroke run, which that ends (a change of mode
    // does not).
    std::vector<int> run;
    // The long operations (synthesis and loads) call `hold` first, on the
    // thread that runs them: a test can keep them there. Any other call
    // made meanwhile counts as an overlap.
    std::function<void()> hold;
    std::atomic<bool> busy{false};
    mutable std::atomic<int> overlaps{0};
    std::thread::id longWorkThread;
    std::string loadedLibrary, loadedQueries;
    int syntheses = 0;
    int saves = 0;

    void longWork()
    {
        longWorkThread = std::this_thread::get_id();
        busy = true;
        if (hold)
            hold();
        busy = false;
    }
    void touch() const
    {
        if (busy)
            ++overlaps;
    }

    void init(const char*) override {}
    bool setMode(int m) override
    {
        touch();
        if (m == mode)
            run.clear();
        if (acceptModes)
            mode = m;
        return acceptModes;
    }
    void processStroke(const float* in, float* out, int n) override
    {
        longWork();
        lastIn.assign(in, in + 7 * n);
        std::copy(in, in + 7 * n, out);
        if (change)
            change(out, n);
    }
    void startStroke() override {}
    void addInputSample(const float*) override {}
    void finishStroke() override {}
    int getNumInputSamples() override { return 0; }
    int getNumOutputSamples() override { return 0; }
    void getOutputSample(int, float*) override {}
    void libraryStroke(int i, std::vector<float>& r) override
    {
        touch();
        r.insert(r.end(), library[std::size_t(i)].begin(), library[std::size_t(i)].end());
    }
    void queryStroke(int i, std::vector<float>& r) override
    {
        touch();
        r.insert(r.end(), queries[std::size_t(i)].begin(), queries[std::size_t(i)].end());
    }
    void queryStrokeSegments(int, std::vector<std::vector<float>>&) override {}
    int numLibraryStroke() const override { return int(library.size()); }
    int numOriginalLibraryStroke() const override
    {
        touch();
        return int(library.size());
    }
    int numQuerysStroke() const override
    {
        touch();
        return int(queries.size());
    }
    void loadAnotherLibrary(const char* name) override
    {
        longWork();
        loadedLibrary = name;
    }
    void loadQueryLibrary(const char* path) override
    {
        longWork();
        loadedQueries = path;
    }
    // A set read apart is put in whatever it holds, as the file it names.
    bool putInSet(SetContents& contents) override
    {
        longWork();
        (contents.query ? loadedQueries : loadedLibrary) = contents.name;
        return true;
    }
    void enableOnlineSynthesis(bool) override {}
    void SaveSynthesisResults() override
    {
        longWork();
        ++saves;
    }
    void CopySynthesisResults(int i) override
    {
        touch();
        copied = i;
        run.push_back(i);
    }
    void performSynthesis(bool) override
    {
        longWork();
        ++syntheses;
    }
};

class RecordingCanvas : public CanvasOps {
public:
    struct Mark {
        char kind;  // 's' square, 'q' stamp quad, 'g' geometry
        float x, y, size, rotation;
    };
    std::vector<Mark> marks;
    std::vector<Method> runs;
    int clears = 0, uploads = 0, openRuns = 0;
    int lastUploadSize = 0;
    unsigned char lastUploadFirst = 0;
    int maxCoverage = 0;  // over every uploaded stamp

    std::vector<std::size_t> clearedAt;  // the marks painted before each clear

    void clearCanvas() override
    {
        ++clears;
        clearedAt.push_back(marks.size());
    }
    bool paintsBrush = true;  // false: the canvas cannot paint the brush

    tuftix_0000000110000::Renderer* prepareBrushDrawing() override
    {
        static NullRenderer renderer;
        return paintsBrush ? &renderer : nullptr;
    }
    void beginRun(Method m, float) override
    {
        runs.push_back(m);
        ++openRuns;
    }
    void square(float x, float y, float edge, float rot) override { marks.push_back({'s', x, y, edge, rot}); }
    void stampQuad(float x, float y, float half, float) override { marks.push_back({'q', x, y, half, 0}); }
    void beforeGeometry() override { marks.push_back({'g', 0, 0, 0, 0}); }
    void endRun() override { --openRuns; }
    void uploadStamp(const unsigned char* pixels, int size) override
    {
        ++uploads;
        lastUploadSize = size;
        lastUploadFirst = size > 0 ? pixels[0] : 0;
        for (int i = 0; i < size * size; ++i)
            maxCoverage = std::max(maxCoverage, int(pixels[i]));
    }
};

// A sample at (x, y) with a pose of pressure 1 and no tilt or rotation.
inline sample_t at(float x, float y, float t = 0)
{
    return {x, y, 1, 0, 0, 0, t, true};
}

// A straight stroke from (x0, y) to (x1, y), n samples.
inline Stroke line(float x0, float x1, float y, int n)
{
    Stroke s;
    for (int i = 0; i < n; ++i)
        s.push_back(at(x0 + (x1 - x0) * float(i) / float(n - 1), y, 0.01f * float(i)));
    return s;
}

// An application core whose engine, brush and canvas are the fakes above;
// the core does not own them (they are released before it is destroyed).
struct Rig {
    FakeEngine engine;
    FakeBrush brush;
    FakeLibrary brushes{6};
    RecordingCanvas canvas;
    AppCore app{&canvas};

    explicit Rig(bool withBrush = true)
    {
        // A frame waits for a synthesis it starts while its time lasts:
        // ample time, so that one frame's work does not hang on how soon
        // the machine runs the job's thread. Tests of the frame's time set
        // their own clock and budget.
        app.m_frame_budget = 2;
        app.m_qm = &engine;
        if (withBrush) {
            app.m_brush = &brush;
            app.m_tuftix_lib = &brushes;
            brushes.getBrushIDs(app.m_tuftix_libIDs);
            app.setTuftix();
        }
    }
    ~Rig()
    {
        app.waitForJob();  // it may use the engine and the brush
        app.m_qm = nullptr;
        app.m_brush = nullptr;
        app.m_tuftix_lib = nullptr;
    }

    // The pointer dragged through the window-layer positions of `xs` at
    // window row y: move, press, moves, release, each followed by a frame's
    // button ageing as the frame loop would. The stroke's synthesis may
    // then run as a job (waitForJob ends it).
    void drag(const std::vector<int>& xs, int y)
    {
        app.doMouse(xs.front(), y, 1024, 0, 0, 0, 0);
        app.doButton(0, 1);
        app.ageButtons();
        for (std::size_t i = 1; i < xs.size(); ++i)
            app.doMouse(xs[i], y, 1024, 0, 0, 0, 0);
        app.doButton(0, 0);
    }
};

}  // namespace apptest
