// "Load Library" and "Load Query " read their file without holding the
// engine: through a FIFO that the test writes to later, or never, strokes
// drawn while the read waits are synthesised with the sets in use and
// painted, and the set read replaces the one in use only once the file is
// read and gives a set to use.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../captured_output.h"
#include "../scratch_dir.h"
#include "FileLoader.h"
#include "ReadOffLoop.h"
#include "app_fakes.h"
#include "fifo_helpers.h"

namespace {

const char* const kLibrary = QM_SOURCE_DIR "/data/English1.cyn";
const char* const kHeldOutWords = QM_BINARY_DIR "/tools/heldout-words.cyn";

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A query set of `strokes` strokes of two samples each.
std::string querySetText(int strokes)
{
    std::string text = "#\nqueries\n#\nquillmate 5\n0\n" + std::to_string(strokes) + "\n";
    for (int s = 0; s < strokes; ++s) {
        const std::string y = std::to_string(0.1 + 0.1 * s);
        text += "stroke " + std::to_string(s) + "\n2\n0 0.0 0.1 " + y + " 0.5 0 0 0\n1 0.01 0.3 " + y +
                " 0.5 0 0 0\n";
    }
    return text;
}

// One frame, and the job it leaves running waited for. While a set's file
// is still being read, its thread is given a millisecond first: frames that
// take no time would otherwise run out before a slow read (a sanitizer
// build's) has ended.
void frameAndWait(AppCore& app)
{
    if (app.readingSet() && !app.hasJob())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    app.frameStep();
    app.waitForJob();
}

// The application with the real engine, the program's example library and
// the held-out words as its query set, painting squares on a canvas that
// records them.
struct RealRig {
    apptest::RecordingCanvas canvas;
    std::unique_ptr<AppCore> app = std::make_unique<AppCore>(&canvas);

    RealRig()
    {
        app->m_qm = IQuillmate::createQuillmate();
        app->m_qm->loadAnotherLibrary(kLibrary);
        app->m_qm->loadQueryLibrary(kHeldOutWords);
        app->m_frame_budget = 0.01;
    }
    // A stroke dragged across window row y, as Rig::drag does.
    void drag(const std::vector<int>& xs, int y)
    {
        app->doMouse(xs.front(), y, 1024, 0, 0, 0, 0);
        app->doButton(0, 1);
        app->ageButtons();
        for (std::size_t i = 1; i < xs.size(); ++i)
            app->doMouse(xs[i], y, 1024, 0, 0, 0, 0);
        app->doButton(0, 0);
    }
    // Frames while `more` holds, a job a frame leaves running waited for.
    template <typename More>
    void framesWhile(More more)
    {
        for (int frame = 0; frame < 100000 && more(); ++frame)
            frameAndWait(*app);
    }
};

TEST(SetLoad, AFileIsReadOffTheEngineAndPutInOnceRead)
{
    // What follows the stroke drawn while the read waits.
    enum Then { Write, SecondLoad, Close };
    scratchDir dir;
    const std::string second = dir.str() + "second.cyn";
    {
        std::ofstream out(second);
        out << querySetText(2);
    }
    const std::string library = readAll(kLibrary);
    const std::string queries3 = querySetText(3);
    // Its last sample row left out.
    const std::string cutShort = queries3.substr(0, queries3.rfind('\n', queries3.size() - 2) + 1);
    const struct {
        const char* name;
        bool query;  // "Load Query ", else "Load Library"
        Then then;
        const std::string* written;  // for Write
        int libraryStrokes, queryStrokes;  // after: -1 for the set as it was
        const char* out;                   // a part of standard output ("" for none)
        const char* err;                   // a part of standard error ("" for nothing)
    } cases[] = {
        {"\"Load Query \" of a FIFO written to later", true, Write, &queries3, -1, 3,
         "# strokes : 3   # samples : 6", ""},
        {"\"Load Library\" of a FIFO written to later", false, Write, &library, 258, -1,
         "# strokes : 258", ""},
        {"a file that gives no set to use keeps the query set in use", true, Write, &cutShort, -1, -1, "",
         "cannot be used: line 17: file ends before sample 1 of stroke 2; the query set in use ("},
        {"a second \"Load Query \" drops the read that waits and loads its own file", true, SecondLoad, nullptr,
         -1, 2, "# strokes : 2   # samples : 4", ""},
        {"the application closed drops the read that waits", true, Close, nullptr, -1, -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alarm(300);  // a read that is never dropped, or never ends, fails the test
        const std::string fifo = dir.str() + "fifo";
        std::remove(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        testing::internal::CaptureStdout();
        RealRig rig;
        testing::internal::GetCapturedStdout();
        AppCore& app = *rig.app;
        const int librarySize = app.m_qm->numOriginalLibraryStroke(), querySize = app.m_qm->numQuerysStroke();
        ASSERT_GT(librarySize, 0);
        ASSERT_GT(querySize, 3);
        capturedOutput capturedOut(capturedOutput::standardOutput), capturedErr(capturedOutput::standardError);
        if (c.query)
            app.loadQueries(fifo);
        else
            app.loadLibrary(fifo);
        for (int frame = 0; frame < 3; ++frame) {
            app.frameStep();
            EXPECT_TRUE(app.readingSet());
            EXPECT_FALSE(app.hasJob()) << "the read holds the engine";
        }
        // A stroke drawn meanwhile is synthesised and painted.
        rig.drag({200, 220, 240, 260, 280, 300}, 500);
        rig.framesWhile([&] { return app.busy(); });
        EXPECT_FALSE(rig.canvas.marks.empty()) << "the stroke drawn while the read waits was not painted";
        EXPECT_TRUE(app.readingSet());

        if (c.then == Write) {
            const int fd = apptest::openWriter(fifo);
            ASSERT_GE(fd, 0);
            EXPECT_TRUE(apptest::writeText(fd, *c.written));
            close(fd);
        } else if (c.then == SecondLoad) {
            app.loadQueries(second);
            apptest::waitUntilClosed(fifo);  // its reading thread has ended
        } else {
            rig.app.reset();
            apptest::waitUntilClosed(fifo);
        }
        if (rig.app) {
            rig.framesWhile([&] { return app.readingSet() || app.hasJob(); });
            EXPECT_EQ(app.m_qm->numOriginalLibraryStroke(), c.libraryStrokes < 0 ? librarySize : c.libraryStrokes);
            EXPECT_EQ(app.m_qm->numQuerysStroke(), c.queryStrokes < 0 ? querySize : c.queryStrokes);
        }
        const std::string out = capturedOut.text();
        const std::string err = capturedErr.text();
        alarm(0);
        if (*c.out) {
            EXPECT_NE(out.find(c.out), std::string::npos) << out;
        }
        if (*c.err) {
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(out.find("fifo"), std::string::npos) << "a dropped read was put in";
        std::remove(fifo.c_str());
    }
    std::remove(second.c_str());
}

// What the engine prints for a load read off the engine is what it prints
// for the same file read by the engine itself, for files it refuses as for
// files it takes.
TEST(SetLoad, SaysWhatTheEngineSaysOfTheSameFile)
{
    const scratchDir scratch;
    const std::string dir = scratch.str();
    const std::string good = querySetText(3);
    const struct {
        const char* name;
        bool query;
        std::string file;  // the name loaded
        std::string text;  // written to it, unless empty
    } cases[] = {
        {"a query set", true, dir + "set_load_good.cyn", good},
        {"a library", false, kLibrary, ""},
        {"a missing file", true, dir + "set_load_missing.cyn", ""},
        {"a folder", true, dir, ""},
        {"a library name not found", false, "set_load_no_such_library.cyn", ""},
        {"a file cut short", true, dir + "set_load_cut.cyn", good.substr(0, good.size() - 12)},
        {"data after the last stroke", true, dir + "set_load_trailing.cyn", good + "stroke 3\n"},
        {"an empty stroke", true, dir + "set_load_empty_stroke.cyn",
         "#\nq\n#\nquillmate 5\n0\n2\nstroke 0\n0\nstroke 1\n1\n0 0 0.1 0.1 0.5 0 0 0\n"},
        {"an empty file", true, dir + "set_load_empty.cyn", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir + "set_load_missing.cyn").c_str());
        if (!c.text.empty()) {
            std::ofstream out(c.file);
            out << c.text;
        }
        std::string said[2];
        for (int offLoop = 0; offLoop < 2; ++offLoop) {
            apptest::RecordingCanvas canvas;
            AppCore app(&canvas);
            app.m_qm = IQuillmate::createQuillmate();
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            if (!offLoop && c.query)
                app.m_qm->loadQueryLibrary(c.file.c_str());
            else if (!offLoop)
                app.m_qm->loadAnotherLibrary(c.file.c_str());
            else if (c.query)
                app.loadQueries(c.file);
            else
                app.loadLibrary(c.file);
            for (int frame = 0; frame < 100000 && (app.readingSet() || app.hasJob()); ++frame)
                frameAndWait(app);
            said[offLoop] = testing::internal::GetCapturedStdout() + "--- standard error:\n" +
                            testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(said[1], said[0]);
        EXPECT_NE(said[0], "--- standard error:\n");
        if (!c.text.empty())
            std::remove(c.file.c_str());
    }
}

// A stroke file read through a PolledSource reads as the same file read
// through a file stream: every file of the reader's fuzzing corpus, as a
// library and as a query set, and a file whose stroke count passes what the
// rest of the file can hold by one stroke after a long header text (where
// the count of bytes read so far matters).
TEST(SetLoad, APolledStreamReadsAsAFileStream)
{
    const scratchDir dir;
    const std::string counted = dir.str() + "counted.cyn";
    {
        std::ofstream out(counted);
        out << "#\n" << std::string(1000, 'x') << "\n#\nquillmate 5\n0\n11\n";
        for (int s = 0; s < 10; ++s)
            out << "s 0 0\n";
    }
    std::vector<std::filesystem::path> paths = {counted};
    for (const auto& entry : std::filesystem::directory_iterator(QM_SOURCE_DIR "/tests/fuzz/corpus/cyn"))
        paths.push_back(entry.path());
    int files = 0;
    for (const std::filesystem::path& file : paths) {
        const std::string path = file.string();
        SCOPED_TRACE(path);
        ++files;
        for (const cynLimits& limits : {FileLoader::kLibraryLimits, FileLoader::kQueryLimits}) {
            stylusStrokeLibrary viaFile(0), viaPoll(0);
            const cynReadReport a = FileLoader().readCynFile(&viaFile, path, limits);
            const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            PolledSource source(fd, -1);
            PolledStreamBuf buffer(source);
            std::istream in(&buffer);
            const cynReadReport b =
                FileLoader().readCynStream(&viaPoll, path, in, static_cast<long long>(file_size(file)), limits);
            close(fd);
            EXPECT_EQ(b.opened, a.opened);
            EXPECT_EQ(b.error, a.error);
            EXPECT_EQ(b.declaredStrokes, a.declaredStrokes);
            EXPECT_EQ(b.samplesRead, a.samplesRead);
            EXPECT_EQ(b.emptyStrokes, a.emptyStrokes);
            EXPECT_EQ(b.unreadRest, a.unreadRest);
            EXPECT_EQ(viaPoll.numStrokes(), viaFile.numStrokes());
            EXPECT_EQ(viaPoll._name, viaFile._name);
        }
    }
    EXPECT_GT(files, 10);
    std::remove(counted.c_str());
}

}  // namespace
