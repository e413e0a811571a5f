// Processing modes, brush driving and the painting of pending output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app_fakes.h"

using apptest::at;
using apptest::line;
using apptest::Rig;

namespace {

TEST(Process, EngineSeesThreePixelStepsAtConstantSpeed)
{
    Rig rig;
    Stroke out;
    rig.app.ProcessStroke(line(0, 30, 512, 4), out);
    // The 30-pixel line is expected to reach the engine as 11 records of seven floats, one every 3
    // pixels (30 / 3 + 1), with coordinates over 1024: record 1 starts at index 7 with x = 3 /
    // 1024, and y 512 gives 0.5.
    ASSERT_EQ(rig.engine.lastIn.size(), 11u * 7);
    EXPECT_FLOAT_EQ(rig.engine.lastIn[7], 3.0f / 1024);
    EXPECT_FLOAT_EQ(rig.engine.lastIn[1], 0.5f);  // y from the top edge
    // Index 13 is field 6 of record 1, expected to be a third of kBrushDt for each 3-pixel step.
    EXPECT_FLOAT_EQ(rig.engine.lastIn[13], kBrushDt / 3);
    EXPECT_EQ(out.size(), 31u);  // then spaced at 1 pixel
    EXPECT_TRUE(out[5].hasPose);
}

TEST(Process, ModesDecideEngineUseAndPose)
{
    for (int mode : {0, 1, 2, 3}) {
        Rig rig(false);
        rig.app.SetProcessingMode(mode);
        Stroke in = line(0, 10, 100, 4);
        // With every input pose cleared, any pose found in out[3] must come from the processing
        // itself.
        for (sample_t& s : in)
            s.hasPose = false;
        Stroke out;
        rig.app.ProcessStroke(in, out);
        // Only mode 0 is expected to leave the engine unused, and only modes 1 and 3 to give the
        // output a pose.
        EXPECT_EQ(rig.engine.lastIn.empty(), mode == 0) << mode;
        EXPECT_EQ(out[3].hasPose, mode == 1 || mode == 3) << mode;
    }
}

TEST(Process, RefusedModeIsKeptOutAndNoneNeedsNoEngine)
{
    Rig rig;
    rig.engine.acceptModes = false;
    // The engine refuses every mode here, so asking for 2 is expected to leave m_processing_mode
    // at 1.
    rig.app.SetProcessingMode(2);
    EXPECT_EQ(rig.app.m_processing_mode, 1);
    // Mode 0 is expected to be taken although the engine refuses modes.
    rig.app.SetProcessingMode(0);
    EXPECT_EQ(rig.app.m_processing_mode, 0);
    // With no m_qm, mode 3 is expected to be refused as well, so 0 stays.
    rig.app.m_qm = nullptr;
    rig.app.SetProcessingMode(3);
    EXPECT_EQ(rig.app.m_processing_mode, 0);
}

TEST(Process, JitteryTapAndUnplacedEngineSamplesStillPaint)
{
    Rig rig;
    // Four samples within 2.7 px: the 3-pixel resampling leaves one sample.
    Stroke out;
    rig.app.ProcessStroke({at(10, 10), at(11, 10), at(12, 10), at(12.5f, 10)}, out);
    ASSERT_EQ(out.size(), 1u);
    // The single sample left is expected to keep time 0.
    EXPECT_EQ(out[0].t, 0);

    // The hook writes NaN into field 0 of every second record the engine returns (records 0, 2, 4,
    // …); the output must still have samples, none with a NaN x.
    rig.engine.change = [](float* r, int n) {
        for (int i = 0; i < n; i += 2)
            r[7 * i] = std::numeric_limits<float>::quiet_NaN();
    };
    Stroke out2;
    rig.app.ProcessStroke(line(0, 30, 100, 4), out2);
    ASSERT_FALSE(out2.empty());
    for (const sample_t& s : out2)
        EXPECT_TRUE(std::isfinite(s.x));
}

TEST(Painting, SquaresWithoutBrushFixPressureInNoneAndTrajectory)
{
    for (int mode : {0, 1, 2}) {
        Rig rig(false);
        rig.app.SetProcessingMode(mode);
        rig.app.m_ui_pose[0] = 0.8f;
        // The first sample has a pose, pressure 0.5 and rotation 30; the second has no pose.
        rig.app.m_output = {{5, 5, 0.5f, 0, 0, 30, 0, true}, {6, 5, 0, 0, 0, 0, 0.1f, false}};
        rig.app.FlushOutput();
        ASSERT_EQ(rig.canvas.marks.size(), 2u);
        EXPECT_EQ(rig.canvas.runs.at(0), CanvasOps::Squares);
        // With pose slider 0 at 0.8, the first edge is expected to be 9 × 0.5 = 4.5 in mode 1 and
        // 9 × 0.4 = 3.6 in modes 0 and 2.
        const float edge0 = mode == 1 ? 9 * 0.5f : 9 * 0.4f;
        EXPECT_FLOAT_EQ(rig.canvas.marks[0].size, edge0) << mode;
        // Only mode 1 is expected to carry the sample's rotation of 30 to the mark; the other
        // modes give 0.
        EXPECT_FLOAT_EQ(rig.canvas.marks[0].rotation, mode == 1 ? 30 : 0) << mode;
        // The sample without a pose takes the sliders' pose, which the
        // first sample moved (pressure 0.5).
        EXPECT_FLOAT_EQ(rig.canvas.marks[1].size, mode == 1 ? 9 * 0.5f : 9 * 0.4f) << mode;
        // A flush is expected to empty m_output and leave no canvas run open.
        EXPECT_TRUE(rig.app.m_output.empty());
        EXPECT_EQ(rig.canvas.openRuns, 0);
    }
}

TEST(Painting, AnimationPaintsVelocityPixelsPerFrame)
{
    Rig rig(false);
    rig.app.m_ui_animate = true;
    rig.app.m_processing_mode = 0;
    // The 25-pixel line gives 26 output samples to paint over several frames.
    rig.app.ProcessStroke(line(0, 25, 100, 2), rig.app.m_output);
    // A pending input sample lets the test check that the frame also takes up m_input.
    rig.app.m_input = {at(0, 0)};
    // The first animated frame is expected to paint 10 of the 26 samples.
    rig.app.frameStep();
    EXPECT_EQ(rig.canvas.marks.size(), 10u);
    EXPECT_TRUE(rig.app.m_input.empty());
    rig.app.frameStep();
    rig.app.frameStep();
    // Two more frames are expected to paint the remaining 16, for all 26, and empty m_output.
    EXPECT_EQ(rig.canvas.marks.size(), 26u);
    EXPECT_TRUE(rig.app.m_output.empty());
}

TEST(Brush, StrokeStepsPhysicsAboutEveryThirdSampleAndFinishes)
{
    Rig rig;
    rig.app.m_processing_mode = 0;
    rig.app.ProcessStroke(line(0, 60, 100, 2), rig.app.m_output);
    // ProcessStroke is expected to start the brush stroke and upload the empty stamp before
    // anything is flushed.
    EXPECT_EQ(rig.brush.starts, 1);
    EXPECT_EQ(rig.canvas.uploads, 1);  // the empty stamp
    EXPECT_EQ(rig.canvas.lastUploadFirst, 0);
    rig.app.FlushOutput();
    // The 60-pixel line gives 61 marks, one per pixel.
    EXPECT_EQ(rig.canvas.marks.size(), 61u);
    // About one physics step for every three of the 61 samples: 20, give or take one.
    EXPECT_NEAR(rig.brush.steps, 20, 1);
    EXPECT_EQ(rig.brush.finishes, 1);
    EXPECT_FALSE(rig.brush.stroking);
    // Each physics step is expected to upload a new stamp, so there are well over the first
    // upload.
    EXPECT_GT(rig.canvas.uploads, 15);  // a new stamp after each physics step
    EXPECT_EQ(rig.canvas.lastUploadSize, 10);
    EXPECT_EQ(rig.canvas.lastUploadFirst, 200);
    // The stamp edge is 10 (lastUploadSize), so each mark is expected to have size 5.
    EXPECT_FLOAT_EQ(rig.canvas.marks[0].size, 5.0f);  // half the stamp edge
}

TEST(Brush, SteppingEndsWhenTheOutputCannotFollowOrTheBrushIsIdle)
{
    Rig rig;
    rig.app.m_output = line(0, 10, 0, 11);
    for (std::size_t i = 0; i < rig.app.m_output.size(); ++i)
        rig.app.m_output[i].t = 0.01f * float(i);
    // With no brush stroke under way, the call is expected to return false without stepping or
    // asking for output.
    EXPECT_FALSE(rig.app.StepTuftixToTime(0.05f));  // not stroking
    EXPECT_EQ(rig.brush.steps + rig.brush.outputs, 0);

    rig.brush.startStroke();
    // Output that never follows and stays at -1 would keep a loop waiting; the call is expected to
    // return after a single output request.
    rig.brush.outputFollows = false;
    rig.brush.output = -1;
    EXPECT_TRUE(rig.app.StepTuftixToTime(0.05f));  // returns despite the stuck output
    EXPECT_EQ(rig.brush.outputs, 1);
    // 0.2 is past the last sample's time, so stepping is expected to report false.
    EXPECT_FALSE(rig.app.StepTuftixToTime(0.2f));  // beyond the last sample
}

TEST(Brush, SwitchedOffMidStrokeStillFinishesAndReopensTheGate)
{
    Rig rig;
    rig.app.m_ui_animate = true;
    rig.app.m_processing_mode = 0;
    rig.app.ProcessStroke(line(0, 40, 100, 2), rig.app.m_output);
    rig.app.frameStep();
    EXPECT_TRUE(rig.brush.stroking);
    // The brush is switched off while its stroke is under way; the frames that follow are expected
    // to finish that stroke, take input again and paint with squares.
    rig.app.m_ui_use_tuftix = false;
    for (int i = 0; i < 5; ++i)
        rig.app.frameStep();
    EXPECT_FALSE(rig.brush.stroking);
    EXPECT_TRUE(rig.app.acceptingInput());
    EXPECT_EQ(rig.canvas.runs.back(), CanvasOps::Squares);
}

TEST(Brush, ShapeChangeWaitsForTheStrokeToEnd)
{
    Rig rig;
    const int shapesBefore = rig.brush.shapes;
    rig.app.m_ui_animate = true;
    rig.app.m_processing_mode = 0;
    rig.app.ProcessStroke(line(0, 40, 100, 2), rig.app.m_output);
    rig.app.frameStep();
    rig.app.m_ui_size = 20;
    // A shape change during a stroke is expected to be held back: the shape count must not move
    // yet.
    rig.app.setTuftix();
    EXPECT_EQ(rig.brush.shapes, shapesBefore);
    while (!rig.app.m_output.empty())
        rig.app.frameStep();
    // Once the output is drained and the stroke has ended, the held-back change is expected to be
    // applied, once.
    EXPECT_EQ(rig.brush.shapes, shapesBefore + 1);
    // Size 20 in points is expected to reach the modeler as 20 / 72 × 25.4 ≈ 7.06 millimetres.
    EXPECT_FLOAT_EQ(rig.brushes.modelers[5].size, 20 / 72.0f * 25.4f);
}

TEST(Brush, ShapeIndexClampsToSmallCollectionsAndStampOnlyGrows)
{
    Rig rig;
    apptest::FakeLibrary two(2);
    rig.app.m_tuftix_lib = &two;
    two.getBrushIDs(rig.app.m_tuftix_libIDs);
    rig.app.setTuftix();
    // A library of two brushes is expected to clamp the shape index to 1, its last brush, and to
    // ask for "brush1".
    EXPECT_EQ(rig.app.m_ui_tuftix_shape, 1);
    EXPECT_EQ(two.asked.back(), "brush1");

    rig.brush.bristleLength = 3;
    rig.app.setTuftix();
    // Bristle length 3 is expected to make the stamp 19.
    EXPECT_EQ(rig.app.m_stamp_size, 19);
    rig.brush.bristleLength = 1;
    rig.app.setTuftix();
    // A shorter bristle is expected to keep the stamp at 19: the stamp size only grows.
    EXPECT_EQ(rig.app.m_stamp_size, 19);
    // The app is pointed back at the Rig's library before `two`, a local, goes out of scope.
    rig.app.m_tuftix_lib = &rig.brushes;
}

// A collection file that cannot be used is reported in words, once (what
// failed, for which file, which brush and map the reader refused), and the
// program keeps the square stamp.
TEST(Brush, UnusableCollectionSaysWhatFailedAndLeavesTheSquareStamp)
{
    // Little-endian records of the collection file.
    auto u32 = [](uint32_t v) {
        std::string b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[size_t(i)] = char((v >> (8 * i)) & 0xff);
        return b;
    };
    // A string is written as its length in a u32, then its bytes with no terminator.
    auto str = [&](const std::string& text) { return u32(uint32_t(text.size())) + text; };
    auto map = [&](uint32_t height, uint32_t width) {
        // A map is written as height, width and 1, then height × width bytes of 0xff; map(3, 2) is
        // what the reader reports as 2 x 3 x 1 pixels.
        return u32(height) + u32(width) + u32(1) + std::string(size_t(height) * width, '\xff');
    };
    const std::string head = u32(1) + str("lib") + str("Library");
    // One brush, "01_bad", whose second map is only two pixels wide where the reader wants 3 x 3;
    // the expected message calls it the mask.
    const std::string narrowMask =
        head + u32(1) + str("01_bad") + str("Bad") + u32(0) + map(3, 3) + map(3, 2) + map(3, 3) + std::string(21, '\0');

    // A folder of its own: other runs of the suite share the temporary folder.
    std::string folder = testing::TempDir() + "qm-collection-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
    ASSERT_NE(mkdtemp(&folder[0]), nullptr);
    const std::string dir = folder + "/";
    // A FIFO that no one writes to; and a sparse file of one brush whose ID
    // claims 1 GiB - 4 KiB, nearly all the memory a collection may take.
    const std::string fifo = dir + "fifo.tfxset";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A name the system cannot look up: a symbolic link to itself, and a
    // path through a file.
    const std::string loop = dir + "loop.tfxset";
    // A link that points to itself makes every lookup fail with too many levels of symbolic links.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const std::string plain = dir + "plain";
    // An empty regular file; a path that goes on through it fails with "Not a directory".
    std::ofstream(plain).flush();
    const std::string longID = dir + "long_id.tfxset";
    {
        std::ofstream out(longID, std::ios::binary | std::ios::trunc);
        // The ID length is (1 << 30) − 4096 = 1073737728 bytes, the number the expected message
        // repeats.
        out << head << u32(1) << u32((1u << 30) - 4096);
        // Seeking past the ID instead of writing it leaves a hole, so the file takes almost no
        // disk space.
        out.seekp((1u << 30) - 4096, std::ios::cur);
        out << str("") << u32(0) << map(3, 3) << map(3, 3) << map(3, 3) << std::string(21, '\0');
        ASSERT_TRUE(out.good());
    }
    // Should the FIFO be opened so that it waits after all, a writer comes
    // after 10 s and leaves at once: the case fails instead of hanging.
    std::mutex guardMutex;
    std::condition_variable guardWake;
    bool finished = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(guardMutex);
        if (guardWake.wait_for(lock, std::chrono::seconds(10), [&] { return finished; }))
            return;
        // O_NONBLOCK makes a write-open fail at once when no reader is waiting, so the guard never
        // blocks; with a reader waiting, the open succeeds and the close gives that reader end of
        // file.
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    });
    const struct {
        std::string path;
        std::optional<std::string> contents;  // none: nothing is written there
        std::string expected;
    } cases[] = {
        {"no-such-collection.tfxset", {}, "the brush collection \"no-such-collection.tfxset\" was not found in "},
        {loop, {}, "the brush collection \"" + loop + "\" cannot be looked up at " + loop + ": Too many levels of "
                   "symbolic links"},
        {plain + "/x.tfxset", {},
         "the brush collection \"" + plain + "/x.tfxset\" cannot be looked up at " + plain + "/x.tfxset: Not a directory"},
        {dir, {}, "cannot open the brush collection \"" + dir + "\": it is a folder, not a file"},
        {dir + "empty.tfxset", "", "was not loaded: Cannot read brush collection: the data ends in the version"},
        {dir + "narrow_mask.tfxset", narrowMask,
         "was not loaded: Cannot read brush collection: brush 1 of 1 (\"01_bad\"): mask: map of 2 x 3 x 1 pixels "
         "is smaller than 3 x 3 x 1"},
        {dir + "no_brushes.tfxset", head + u32(0), "holds no brushes"},
        {fifo, {}, "cannot open the brush collection \"" + fifo + "\": it is not a regular file (a FIFO or a device)"},
        {longID, {},
         "was not loaded: Cannot read brush collection: brush 1 of 1: the brush ID of 1073737728 bytes is longer than "
         "it may be (128 bytes)"},
    };
    for (const auto& c : cases) {
        // Only cases with contents write a file; the others use paths prepared above or paths that
        // do not exist.
        if (c.contents) {
            std::ofstream out(c.path, std::ios::binary | std::ios::trunc);
            out << *c.contents;
        }
        // A new AppCore for each case, so nothing kept by one case can hide a failure in the next.
        AppCore app;
        testing::internal::CaptureStderr();
        app.initTuftix(c.path.c_str());
        const std::string printed = testing::internal::GetCapturedStderr();
        // Said once, on one line.
        EXPECT_EQ(printed.rfind("initTuftix failed: ", 0), 0u) << printed;
        // Exactly one newline: the failure is reported once, on one line.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find(c.expected), std::string::npos) << printed;
        // After any of these failures the app is expected to keep neither a brush nor a library.
        EXPECT_EQ(app.m_brush, nullptr) << c.path;
        EXPECT_EQ(app.m_tuftix_lib, nullptr) << c.path;
        if (c.contents)
            std::remove(c.path.c_str());
    }
    {
        std::lock_guard<std::mutex> lock(guardMutex);
        // finished is set under the mutex so that the guard's wait predicate cannot miss it before
        // the notify.
        finished = true;
    }
    guardWake.notify_one();
    guard.join();
    std::remove(fifo.c_str());
    std::remove(longID.c_str());
    std::remove(loop.c_str());
    std::remove(plain.c_str());
    // rmdir removes only an empty folder, so every file made above is removed first.
    rmdir(folder.c_str());
}

TEST(Brush, ShapelessBrushAtSetUpLeavesTheSquareStamp)
{
    apptest::RecordingCanvas canvas;
    AppCore app(&canvas);
    auto* brushes = new apptest::FakeLibrary(6);  // both released by the app
    brushes->shapeless = true;
    app.m_tuftix_lib = brushes;
    brushes->getBrushIDs(app.m_tuftix_libIDs);
    app.m_brush = new apptest::FakeBrush;
    testing::internal::CaptureStderr();
    // Brush 5 of the six has no shape, so setting up is expected to report it and drop the brush,
    // the library and its IDs.
    app.startBrush();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("brush \"brush5\" has no shape"), std::string::npos);
    EXPECT_EQ(app.m_brush, nullptr);
    EXPECT_EQ(app.m_tuftix_lib, nullptr);
    EXPECT_TRUE(app.m_tuftix_libIDs.empty());

    app.m_processing_mode = 0;
    // With no brush left, painting is expected to fall back to squares and still leave marks.
    app.ProcessStroke(line(0, 20, 100, 4), app.m_output);
    app.FlushOutput();
    ASSERT_FALSE(canvas.runs.empty());
    EXPECT_EQ(canvas.runs.back(), CanvasOps::Squares);
    EXPECT_FALSE(canvas.marks.empty());
}

TEST(Brush, CanvasThatCannotPaintTheBrushLeavesTheSquareStamp)
{
    // An OpenGL without texture arrays: the canvas refuses the brush.
    apptest::RecordingCanvas canvas;
    // The canvas refuses to paint the brush, so setting up is expected to drop the brush and the
    // library.
    canvas.paintsBrush = false;
    AppCore app(&canvas);
    auto* brushes = new apptest::FakeLibrary(6);  // both released by the app
    app.m_tuftix_lib = brushes;
    brushes->getBrushIDs(app.m_tuftix_libIDs);
    app.m_brush = new apptest::FakeBrush;
    app.startBrush();
    EXPECT_EQ(app.m_brush, nullptr);
    EXPECT_EQ(app.m_tuftix_lib, nullptr);

    app.m_processing_mode = 0;
    app.ProcessStroke(line(0, 20, 100, 4), app.m_output);
    app.FlushOutput();
    ASSERT_FALSE(canvas.runs.empty());
    EXPECT_EQ(canvas.runs.back(), CanvasOps::Squares);
}

TEST(Views, LibraryViewPaintsOneStrokePerFrameThenSwitchesOff)
{
    Rig rig;
    std::vector<float> r;
    toRecords(line(0, 10, 100, 3), r);
    // Three library strokes, the middle one empty; each is expected to take one frame.
    rig.engine.library = {r, {}, r};
    rig.app.m_ui_draw_library = true;
    rig.app.frameStep();
    // The 10-pixel line is expected to give 11 marks and one finished brush stroke.
    EXPECT_EQ(rig.canvas.marks.size(), 11u);
    EXPECT_EQ(rig.brush.finishes, 1);
    rig.app.frameStep();  // an empty stroke: nothing painted, no brush stroke
    EXPECT_EQ(rig.canvas.marks.size(), 11u);
    EXPECT_EQ(rig.brush.starts, 1);
    rig.app.frameStep();
    rig.app.frameStep();
    // After the three strokes the next frame is expected to switch the view off; the two non-empty
    // strokes give 22 marks.
    EXPECT_FALSE(rig.app.m_ui_draw_library);
    EXPECT_EQ(rig.canvas.marks.size(), 22u);
}

TEST(Views, QueryViewPaintsAPendingPenStrokeFirst)
{
    Rig rig(false);
    std::vector<float> r;
    toRecords(line(0, 10, 100, 3), r);
    rig.engine.queries = {r};
    rig.app.m_processing_mode = 0;
    rig.app.ProcessStroke(line(0, 5, 300, 2), rig.app.m_output);
    rig.app.m_ui_draw_query = true;
    rig.app.frameStep();
    // The pending pen stroke gives 6 marks and the query stroke 11; the first mark lying at y 300,
    // the pen stroke's row, shows that the pen stroke is painted first.
    EXPECT_EQ(rig.canvas.marks.size(), 6u + 11u);
    EXPECT_FLOAT_EQ(rig.canvas.marks[0].y, 300);
}

TEST(Views, SynAndDrawProcessesEachQueryStroke)
{
    Rig rig(false);
    std::vector<float> r;
    toRecords(line(0, 30, 100, 3), r);
    rig.engine.queries = {r, r};
    rig.app.m_ui_syn_and_draw = true;
    rig.app.frameStep();
    // The first frame is expected to clear the canvas once, before anything is copied.
    EXPECT_EQ(rig.canvas.clears, 1);
    EXPECT_EQ(rig.engine.copied, 0);
    rig.app.frameStep();
    EXPECT_EQ(rig.engine.copied, 1);
    rig.app.frameStep();
    EXPECT_FALSE(rig.app.m_ui_syn_and_draw);
    // After the two query strokes the mode is expected to switch off; each 30-pixel stroke gives
    // 31 marks, 62 in all.
    EXPECT_EQ(rig.canvas.marks.size(), 62u);
}

TEST(Views, SynAndDrawPaintsAPenStrokeAndClearsItsCaptureLine)
{
    for (bool animate : {false, true}) {
        SCOPED_TRACE(animate ? "animated" : "at once");
        Rig rig(false);
        std::vector<float> r;
        toRecords(line(0, 30, 100, 3), r);
        rig.engine.queries = {r, r};
        rig.app.m_ui_animate = animate;
        rig.app.m_ui_syn_and_draw = true;
        // Frames run until the query output is drained, whether animated or not.
        do
            rig.app.frameStep();
        while (!rig.app.m_output.empty());
        // A stroke drawn between two query strokes is painted in the next
        // frame, and its red capture line goes as after any other stroke.
        rig.drag({200, 205, 210, 215}, 500);
        ASSERT_FALSE(rig.app.m_input.empty());
        const std::size_t before = rig.canvas.marks.size();
        rig.app.frameStep();
        ASSERT_GT(rig.canvas.marks.size(), before);
        // The first new mark is expected at y 523, so the frame painted the pen stroke first.
        EXPECT_FLOAT_EQ(rig.canvas.marks[before].y, 523);
        EXPECT_TRUE(rig.app.m_input.empty());
    }
}

TEST(Playback, AnimatedStopsAtTheEndEvenWhenTheListShrinks)
{
    Rig rig(false);
    rig.app.m_recorded = {line(0, 30, 100, 4), line(0, 30, 200, 4)};
    rig.app.m_ui_animate = true;
    rig.app.m_ui_playback = true;
    for (int i = 0; i < 3; ++i)
        rig.app.frameStep();
    // After three animated frames, playback is expected to have reached the second recorded
    // stroke.
    EXPECT_EQ(rig.app.m_playback_index, 1);
    // Forgetting the recording shrinks the list under the playback index; playback is still
    // expected to end within five frames.
    rig.app.forgetRecorded();  // "Recording" switched off mid-playback
    for (int i = 0; i < 5 && rig.app.m_ui_playback; ++i)
        rig.app.frameStep();
    EXPECT_FALSE(rig.app.m_ui_playback);
}

TEST(Playback, UnanimatedPaintsEveryStrokeInOneFrame)
{
    Rig rig;
    rig.app.m_processing_mode = 0;
    rig.app.m_recorded = {line(0, 30, 100, 4), line(0, 30, 200, 4)};
    rig.app.m_ui_playback = true;
    rig.app.frameStep();
    EXPECT_FALSE(rig.app.m_ui_playback);
    // Both 30-pixel strokes are expected in a single frame: 31 + 31 = 62 marks, with two brush
    // strokes started and finished.
    EXPECT_EQ(rig.canvas.marks.size(), 62u);
    EXPECT_EQ(rig.brush.starts, 2);
    EXPECT_EQ(rig.brush.finishes, 2);
}

}  // namespace
