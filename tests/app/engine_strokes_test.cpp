// What the views and the synthesis buttons take of the engine's strokes: a
// path bound per stroke, bounds on the strokes and path taken of a set, and
// a line on standard error when a button has nothing to work on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineStrokes.h"
#include "app_fakes.h"

using apptest::at;
using apptest::line;
using apptest::Rig;

namespace {

// Engine records of one stroke of 40 samples that jumps between corners
// ten canvases beyond the canvas, as a query file may hold it: each jump is
// 20 * 1024 * sqrt(2) = 28963 pixels long, so the first three samples lie
// within the bound (57926 pixels) and the fourth beyond it.
std::vector<float> cornerJumps()
{
    Stroke stroke;
    for (int i = 0; i < 40; ++i)
        stroke.push_back(at(i % 2 ? 10 * 1024.0f : -10 * 1024.0f, i % 2 ? -10 * 1024.0f : 10 * 1024.0f, 0.01f * float(i)));
    std::vector<float> records;
    toRecords(stroke, records);
    return records;
}

std::vector<float> records(const Stroke& stroke)
{
    std::vector<float> r;
    toRecords(stroke, r);
    return r;
}

TEST(EngineStrokes, SamplesWithinThePathBound)
{
    const float nan = std::nanf("");
    const struct {
        const char* name;
        Stroke stroke;
        double maxPath;
        std::size_t kept;
    } cases[] = {
        {"empty", {}, 10, 0},
        {"one sample", {at(5, 5)}, 0, 1},
        {"path exactly at the bound", line(0, 10, 0, 11), 10, 11},
        {"just past it", line(0, 10, 0, 11), 9.5, 10},
        {"first segment past it", {at(0, 0), at(100, 0), at(101, 0)}, 50, 1},
        {"no finite position", {at(0, 0), at(1, 0), at(nan, 0), at(2, 0)}, 1e9, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(samplesWithinPath(c.stroke, c.maxPath), c.kept) << c.name;
}

TEST(EngineStrokes, ViewsPaintAStrokeOnlyUpToThePathBound)
{
    for (const bool query : {false, true}) {
        SCOPED_TRACE(query ? "query view" : "library view");
        Rig rig(false);
        const std::vector<std::vector<float>> strokes = {cornerJumps(), records(line(0, 30, 100, 3))};
        (query ? rig.engine.queries : rig.engine.library) = strokes;
        (query ? rig.app.m_ui_draw_query : rig.app.m_ui_draw_library) = true;
        testing::internal::CaptureStderr();
        for (int frame = 0; frame < 100 && (rig.app.m_ui_draw_query || rig.app.m_ui_draw_library); ++frame)
            rig.app.frameStep();
        const std::string err = testing::internal::GetCapturedStderr();
        // A sample per pixel of the first three samples' path, then the
        // second stroke's 31.
        const std::size_t within = 57927;
        EXPECT_EQ(rig.canvas.marks.size(), within + 31);
        EXPECT_EQ(err, std::string(query ? "query" : "library") +
                           " stroke 0 is cut: its path is 1129561 pixels long, more than the 65536 a view paints "
                           "of a stroke; its first 3 of 40 samples (57926 pixels) are painted, the rest is left out\n");
    }
}

TEST(EngineStrokes, SynAndDrawLeavesAStrokePastTheBoundOutWhole)
{
    Rig rig(false);
    rig.engine.queries = {cornerJumps(), records(line(0, 30, 100, 3))};
    std::vector<int> synthesised;  // the record count of each synthesis
    rig.engine.change = [&](float*, int n) { synthesised.push_back(n); };
    std::vector<int> copied;
    rig.app.m_ui_syn_and_draw = true;
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 10 && rig.app.m_ui_syn_and_draw; ++frame) {
        rig.engine.copied = -1;
        rig.app.frameStep();
        if (rig.engine.copied >= 0)
            copied.push_back(rig.engine.copied);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(rig.app.m_ui_syn_and_draw);
    // Only the second stroke is synthesised (11 records 3 pixels apart),
    // painted and kept; the first keeps what it held.
    EXPECT_EQ(synthesised, std::vector<int>{11});
    EXPECT_EQ(copied, std::vector<int>{1});
    EXPECT_EQ(rig.canvas.marks.size(), 31u);
    EXPECT_EQ(err, "\"Syn And Draw\" leaves out query stroke 0: its path is 1129561 pixels long, more than the "
                   "65536 a synthesised stroke may have; it is neither synthesised nor painted, and keeps what it "
                   "held for \"Save Results \"\n");
}

// The last line of `text`, without its line end.
std::string lastLine(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);  // npos + 1 is 0
}

TEST(EngineStrokes, ARunTakesOfASetAtMostTheStrokesAndPathOfARecordedFile)
{
    // Three samples between far corners: 57926 pixels, within a stroke's
    // bound; four of them are within a set's 262144 pixels, five are not.
    const std::vector<float> jumps = cornerJumps();
    const std::vector<float> corners(jumps.begin(), jumps.begin() + 21);
    const std::vector<float> dot = records({at(5, 5)});
    enum Run { LibraryView, QueryView, SynAndDraw };
    const struct {
        const char* name;
        Run run;
        std::vector<std::vector<float>> strokes;
        std::size_t taken;  // strokes painted or synthesised
        const char* said;   // the last line on standard error
    } cases[] = {
        {"query view, path", QueryView, std::vector<std::vector<float>>(5, corners), 4,
         "the query view ends at query stroke 4 of 5: with its 57926 pixels the 231705 pixels of path taken would "
         "pass the 262144 it takes of a set; stroke 4 is left out"},
        {"library view, strokes", LibraryView, std::vector<std::vector<float>>(1002, dot), 1000,
         "the library view ends at library stroke 1000 of 1002: it takes at most 1000 strokes of a set; strokes "
         "1000-1001 are left out"},
        {"Syn And Draw, path", SynAndDraw, std::vector<std::vector<float>>(6, corners), 4,
         "\"Syn And Draw\" ends at query stroke 4 of 6: with its 57926 pixels the 231705 pixels of path taken "
         "would pass the 262144 it takes of a set; strokes 4-5 are left out"},
        // Strokes left out for their path count too: each takes a frame.
        {"Syn And Draw, strokes left out", SynAndDraw, std::vector<std::vector<float>>(1001, jumps), 0,
         "\"Syn And Draw\" ends at query stroke 1000 of 1001: it takes at most 1000 strokes of a set; stroke 1000 "
         "is left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(false);
        (c.run == LibraryView ? rig.engine.library : rig.engine.queries) = c.strokes;
        int syntheses = 0;
        rig.engine.change = [&](float*, int) { ++syntheses; };
        bool& on = c.run == LibraryView ? rig.app.m_ui_draw_library
                   : c.run == QueryView ? rig.app.m_ui_draw_query
                                        : rig.app.m_ui_syn_and_draw;
        // Twice: a new run takes as much again.
        for (int run = 1; run <= 2; ++run) {
            on = true;
            rig.app.m_library_index = rig.app.m_query_index = rig.app.m_syn_index = 0;
            testing::internal::CaptureStderr();
            for (int frame = 0; frame < 2000 && on; ++frame)
                rig.app.frameStep();
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(on);
            EXPECT_EQ(lastLine(err), c.said);
            if (c.run == SynAndDraw) {
                EXPECT_EQ(syntheses, run * int(c.taken));
            } else {
                const std::size_t perStroke = c.strokes[0].size() == 7 ? 1 : 57927;  // a mark per pixel
                EXPECT_EQ(rig.canvas.marks.size(), std::size_t(run) * c.taken * perStroke);
            }
        }
    }
}

TEST(EngineStrokes, SynthesisButtonsWithNothingToDoSayWhy)
{
    const struct {
        const char* name;
        bool atOnce;      // "Syn At Once ", else "Syn And Draw"
        int mode;
        int queries;
        bool noneMidRun;  // mode "none" chosen after the first stroke
        const char* said;
    } cases[] = {
        {"at once, mode none", true, 0, 2, false,
         "\"Syn At Once \" does nothing: the synthesis mode is \"none\""},
        {"at once, no query set", true, 1, 0, false, "\"Syn At Once \" does nothing: no query set is loaded"},
        {"and draw, mode none", false, 0, 2, false,
         "\"Syn And Draw\" does nothing: the synthesis mode is \"none\""},
        {"and draw, no query set", false, 3, 0, false, "\"Syn And Draw\" does nothing: no query set is loaded"},
        {"and draw, none chosen midway", false, 1, 2, true,
         "\"Syn And Draw\" stops: the synthesis mode is \"none\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(false);
        for (int i = 0; i < c.queries; ++i)
            rig.engine.queries.push_back(records(line(0, 30, 100, 3)));
        rig.app.m_processing_mode = c.mode;
        testing::internal::CaptureStderr();
        if (c.atOnce) {
            rig.app.synthesizeQueries();
            rig.app.waitForJob();
        } else {
            rig.app.m_ui_syn_and_draw = true;
            rig.app.frameStep();
            if (c.noneMidRun) {
                rig.app.m_processing_mode = 0;
                rig.app.frameStep();
            }
        }
        rig.app.frameStep();
        const std::string err = testing::internal::GetCapturedStderr();
        // One line that names the button and the reason.
        EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_FALSE(rig.app.m_ui_syn_and_draw);
        // Nothing started: no synthesis, no cleared canvas, no view.
        EXPECT_EQ(rig.engine.syntheses, 0);
        EXPECT_FALSE(rig.app.m_ui_draw_query);
        if (!c.noneMidRun) {
            EXPECT_TRUE(rig.engine.lastIn.empty());
            EXPECT_EQ(rig.canvas.clears, 0);
        }
    }
}

}  // namespace
