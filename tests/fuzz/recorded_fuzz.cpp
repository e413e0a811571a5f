// fuzz-links: qm_app_logic
//
// The recorded-stroke file reader and what the program does next with a
// file it read: the bytes are a recorded-stroke file, loaded by the
// application's "Load" (AppCore::LoadFile) with the test doubles of the
// application's tests for the engine, the brush and the canvas; its strokes
// are played back in one frame and then animated frame by frame, as
// "Playback" does with "Animate" off and on; finally they are saved and
// loaded again. Playback must end, paint no more than the reader's bound on
// a file's paths allows, and what was loaded must save and load back with
// the same strokes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../app/app_fakes.h"
#include "RecordedFile.h"

namespace {

std::string scratchPath(const char* what)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/recorded_fuzz_" +
           std::to_string(getpid()) + what + ".txt";
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "recorded_fuzz: %s\n", what);
    std::abort();
}

std::size_t sampleCount(const std::vector<Stroke>& strokes)
{
    std::size_t n = 0;
    for (const Stroke& s : strokes)
        n += s.size();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each save names its file on standard output, which would be written
    // into the middle of libFuzzer's and the reader's lines on standard error.
    static const bool silenced = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)silenced;
    static const std::string path = scratchPath("");
    static const std::string copy = scratchPath("_saved");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    apptest::Rig rig;
    AppCore& app = rig.app;
    app.LoadFile(path.c_str());
    if (app.m_recorded_samples != static_cast<int>(sampleCount(app.m_recorded)))
        fail("the sample count does not match the strokes loaded");
    if (app.m_recorded.size() > kMaxLoadedStrokes || sampleCount(app.m_recorded) > kMaxLoadedFileSamples)
        fail("a load kept more strokes or samples than a loaded file may have");
    for (const Stroke& s : app.m_recorded)
        if (s.size() > kMaxLoadedStrokeSamples)
            fail("a load kept a stroke of more samples than a loaded stroke may have");

    // All strokes in one frame.
    app.m_ui_animate = false;
    app.m_ui_playback = true;
    app.m_playback_index = 0;
    app.DoPlayback();
    if (app.m_ui_playback)
        fail("playback without animation did not end in its frame");
    // At "Spacing" 1 (the rig's) playback paints a sample per pixel of path
    // and the ends of each stroke: the reader bounds what a file may hold.
    if (rig.canvas.marks.size() > kMaxLoadedFilePath + 2 * app.m_recorded.size())
        fail("playback painted more samples than a loaded file may ask for");

    // One run per frame; every stroke is processed and painted in a bounded
    // number of frames (a run paints at least one sample; spacing at one
    // pixel makes at most a few thousand samples of each step between two
    // samples in the file's range).
    app.m_ui_animate = true;
    app.m_ui_playback = true;
    app.m_playback_index = 0;
    const std::size_t frameLimit = 16 + 2 * app.m_recorded.size() + 5000 * sampleCount(app.m_recorded);
    std::size_t frames = 0;
    while (app.m_ui_playback) {
        if (++frames > frameLimit)
            fail("animated playback does not end");
        app.DoPlayback();
        app.ageButtons();
    }

    // What was loaded saves and loads back.
    if (!app.m_recorded.empty()) {
        const std::vector<Stroke> loaded = app.m_recorded;
        app.SaveFile(copy.c_str());
        app.LoadFile(copy.c_str());
        if (app.m_recorded.size() != loaded.size() || sampleCount(app.m_recorded) != sampleCount(loaded))
            fail("a loaded file does not save and load back");
        std::remove(copy.c_str());
    }
    std::remove(path.c_str());
    return 0;
}
