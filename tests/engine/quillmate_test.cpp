// The engine through its interface only: loading, the online and the file
// path, the modes, enrichment, the stroke getters and their bounds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine_fixtures.h"
#include "quillmate_fixtures.h"
#include "globals.h"
#include "workerPool.h"

namespace {

std::vector<float> toRecords(const std::vector<recordedSample>& samples)
{
    std::vector<float> r;
    for (const recordedSample& s : samples)
        for (double v : {s.x, s.y, s.pressure, s.xtilt, s.ytilt, s.rotation, s.time})
            r.push_back(static_cast<float>(v));
    return r;
}

struct processed {
    std::vector<float> out;
    std::string output;
};

processed process(engine& qm, const std::vector<float>& in)
{
    processed p;
    p.out.assign(in.size(), -12345.0f);
    const int n = static_cast<int>(in.size() / kFloatsPerRecord);
    p.output = printed([&] { qm->processStroke(in.data(), p.out.data(), n); });
    return p;
}

// What `f` prints on standard error.
std::string complained(const std::function<void()>& f)
{
    return stderrOf(f);
}

// Writes strokes as a ".cyn" stroke file (header, no labels).
void writeCynFile(const std::string& path, const std::vector<std::vector<recordedSample>>& strokes)
{
    std::ofstream out(path);
    out.precision(17);
    out << "test # fixture #\nfixture 5 0\n" << strokes.size() << '\n';
    for (size_t s = 0; s < strokes.size(); ++s) {
        out << "stroke " << s << ' ' << strokes[s].size() << '\n';
        for (size_t j = 0; j < strokes[s].size(); ++j) {
            const recordedSample& r = strokes[s][j];
            out << j << ' ' << r.time << ' ' << r.x << ' ' << r.y << ' ' << r.pressure << ' '
                << r.rotation << ' ' << r.xtilt << ' ' << r.ytilt << '\n';
        }
    }
}

// A curve whose velocity never repeats, with a pose that changes along it,
// sampled every 0.007 s.
std::vector<recordedSample> wavyStroke(int n, double phase)
{
    std::vector<recordedSample> samples;
    for (int i = 0; i < n; ++i) {
        const double t = 0.007 * i;
        samples.push_back({t, 0.2 + 0.25 * t + 0.05 * std::sin(3.1 * t + phase),
                           0.5 + 0.08 * std::sin(5.3 * t + 0.7 * phase) + 0.03 * std::cos(11.7 * t),
                           0.5 + 0.3 * std::sin(2.3 * t + phase), 180 + 90 * std::sin(1.7 * t),
                           0.3 * std::sin(1.3 * t), 0.2 * std::cos(2.9 * t)});
    }
    return samples;
}

// A straight stroke at constant speed from (x, y) in direction (dx, dy) per
// sample, with a constant pose.
std::vector<recordedSample> straightRun(int n, double x, double y, double dx, double dy,
                                        double pressure, double t0 = 0.0)
{
    std::vector<recordedSample> samples;
    for (int i = 0; i < n; ++i)
        samples.push_back({t0 + 0.007 * i, x + dx * i, y + dy * i, pressure, 45.0, 0.1, -0.1});
    return samples;
}

// A fresh directory holding stroke files for one test.
class engineFiles {
public:
    std::string write(const std::string& name, const std::vector<std::vector<recordedSample>>& strokes)
    {
        const std::string path = _dir.str() + name;
        writeCynFile(path, strokes);
        return path;
    }
    const scratchDir& dir() const { return _dir; }

private:
    scratchDir _dir;
};

bool finite(const std::vector<float>& v)
{
    for (float f : v)
        if (!std::isfinite(f))
            return false;
    return true;
}

TEST(Quillmate, WithoutLibraryRecordsComeBackUnchangedAndSilently)
{
    engine qm;
    // No "English1.cyn" in the test's working directory: nothing is loaded
    // and nothing printed.
    EXPECT_EQ(printed([&] { qm->init(nullptr); }), "");
    EXPECT_EQ(qm->numLibraryStroke(), 0);

    const std::vector<float> in = toRecords(wavyStroke(30, 0.3));
    const processed p = process(qm, in);
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(std::memcmp(p.out.data(), in.data(), in.size() * sizeof(float)), 0);

    // A stroke with a negative time is re-timed evenly by its good steps.
    std::vector<float> timed = toRecords(straightRun(4, 0.1, 0.1, 0.01, 0.0, 0.5));
    const float times[] = {-1.0f, 0.0f, 0.01f, 0.02f};
    for (int k = 0; k < 4; ++k)
        timed[k * kFloatsPerRecord + 6] = times[k];
    const processed q = process(qm, timed);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(q.out[k * kFloatsPerRecord + 6], 0.01 * k, 1e-7) << k;
}

TEST(Quillmate, ModesRunTheirStepsInOrder)
{
    engineFiles files;
    engine qm;
    const std::string lib = files.write("lib.cyn", {wavyStroke(200, 0.0), wavyStroke(150, 1.9)});
    EXPECT_EQ(printed([&] { qm->loadAnotherLibrary(lib.c_str()); }),
              "# strokes : 2   # samples : 350\n");
    const std::vector<float> in = toRecords(wavyStroke(80, 0.8));

    const char* const start = "\n----------------Start Synthesis------------------\n";
    const char* const finish = "\n----------------Finish Synthesis------------------\n\n";
    const char* const velocity = "\nSynthesizing the velocity attributes takes ";
    const char* const pose = "\nSynthesizing the pose attributes takes ";
    const char* const joint = "\nSynthesizing the pose and velocity takes ";
    // Per mode: the lines in order, and which record fields may change.
    const struct {
        int mode;
        std::vector<const char*> lines;
        bool positionsMayChange, poseMayChange;
    } cases[] = {
        {0, {}, false, false},
        {1, {start, pose, finish}, false, true},
        {2, {start, velocity, finish}, true, false},
        {3, {start, velocity, pose, finish}, true, true},
        {4, {start, joint, finish}, false, true},
        {7, {start, finish}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_TRUE(qm->setMode(c.mode));
        const processed p = process(qm, in);
        size_t at = 0;
        for (const char* line : c.lines) {
            const size_t found = p.output.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << " in\n" << p.output;
            at = found + std::strlen(line);
        }
        if (c.lines.empty()) {
            EXPECT_EQ(p.output, "");
        } else {
            EXPECT_EQ(p.output.substr(p.output.size() - std::strlen(finish)), finish);
        }
        for (const char* other : {velocity, pose, joint}) {
            if (std::find(c.lines.begin(), c.lines.end(), other) == c.lines.end()) {
                EXPECT_EQ(p.output.find(other), std::string::npos) << other;
            }
        }

        ASSERT_TRUE(finite(p.out));
        bool positionsChanged = false, poseChanged = false;
        for (size_t k = 0; k < in.size(); ++k) {
            const int field = k % kFloatsPerRecord;
            const bool changed = p.out[k] != in[k];
            if (field == 6)
                EXPECT_FALSE(changed) << "time of sample " << k / kFloatsPerRecord;
            else if (field < 2)
                positionsChanged |= changed;
            else
                poseChanged |= changed;
        }
        EXPECT_EQ(positionsChanged, c.positionsMayChange);
        EXPECT_EQ(poseChanged, c.poseMayChange);
    }
}

TEST(Quillmate, ShortTapsComeBackAsTheSameNumberOfRecords)
{
    engineFiles files;
    engine qm;
    const std::string lib = files.write("lib.cyn", {wavyStroke(150, 0.0)});
    printed([&] { qm->loadAnotherLibrary(lib.c_str()); });
    const float sentinel = -777.0f;
    for (int mode : {1, 2, 3}) {
        for (int n : {1, 2, 3}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(n) + " samples");
            qm->setMode(mode);
            const std::vector<float> in = toRecords(wavyStroke(n, 0.5));
            std::vector<float> out(in.size() + kFloatsPerRecord, sentinel);
            printed([&] { qm->processStroke(in.data(), out.data(), n); });
            for (size_t k = 0; k < in.size(); ++k)
                EXPECT_TRUE(std::isfinite(out[k]) && out[k] != sentinel) << k;
            for (size_t k = in.size(); k < out.size(); ++k)
                EXPECT_EQ(out[k], sentinel) << "written past the last record";
        }
    }
}

TEST(Quillmate, QueryEqualToTheLibraryStrokeGetsItsOwnPoseBack)
{
    engineFiles files;
    engine qm;
    const std::vector<recordedSample> stroke = wavyStroke(200, 0.4);
    const std::string lib = files.write("one.cyn", {stroke});
    printed([&] { qm->loadAnotherLibrary(lib.c_str()); });

    const std::vector<float> in = toRecords(stroke);
    std::vector<float> altered = in;
    for (size_t k = 0; k < altered.size(); k += kFloatsPerRecord) {
        altered[k + 2] = 0.5f;  // a flat pose to be replaced
        altered[k + 3] = altered[k + 4] = 0.0f;
        altered[k + 5] = 0.0f;
    }
    const processed p = process(qm, altered);
    for (size_t k = 0; k < in.size(); k += kFloatsPerRecord) {
        SCOPED_TRACE(k / kFloatsPerRecord);
        EXPECT_NEAR(p.out[k + 2], in[k + 2], 1e-6);
        EXPECT_NEAR(p.out[k + 3], in[k + 3], 1e-6);
        EXPECT_NEAR(p.out[k + 4], in[k + 4], 1e-6);
        EXPECT_NEAR(p.out[k + 5], in[k + 5], 1e-4);
    }
}

TEST(Quillmate, LShapedQueryBlendsOnlyAtTheJoin)
{
    engineFiles files;
    engine qm;
    // A light rightward stroke and a heavy downward one.
    const std::string lib = files.write(
        "ell.cyn", {straightRun(60, 0.1, 0.2, 0.0035, 0.0, 0.2), straightRun(60, 0.6, 0.2, 0.0, 0.0035, 0.8)});
    printed([&] { qm->loadAnotherLibrary(lib.c_str()); });

    std::vector<recordedSample> ell = straightRun(40, 0.3, 0.5, 0.0035, 0.0, 0.5);
    for (const recordedSample& s : straightRun(40, 0.3 + 0.0035 * 40, 0.5, 0.0, 0.0035, 0.5, 0.28))
        ell.push_back(s);
    const processed p = process(qm, toRecords(ell));

    std::vector<float> pressure;
    for (size_t k = 2; k < p.out.size(); k += kFloatsPerRecord)
        pressure.push_back(p.out[k]);
    EXPECT_NEAR(pressure.front(), 0.2, 1e-6);
    EXPECT_NEAR(pressure.back(), 0.8, 1e-6);
    int blended = 0;
    for (size_t i = 0; i < pressure.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(pressure[i], pressure[i - 1] - 1e-6) << i;
        }
        if (std::fabs(pressure[i] - 0.2) > 1e-6 && std::fabs(pressure[i] - 0.8) > 1e-6) {
            ++blended;
            EXPECT_NEAR(static_cast<double>(i), 40.0, 12.0) << "blended far from the join";
        }
    }
    EXPECT_GT(blended, 0);
    EXPECT_LE(blended, 2 * intParaValues[ipara::numCrossFade]);
}

TEST(Quillmate, EnrichedLibraryKeepsItsOriginalCount)
{
    engineFiles files;
    engine qm;
    const std::string lib = files.write(
        "lines.cyn", {straightRun(21, 0.2, 0.5, 0.005, 0.0, 0.4), wavyStroke(120, 2.5)});
    struct enrichSwitch {
        enrichSwitch() { gEnrichLibrary = true; }
        ~enrichSwitch() { gEnrichLibrary = false; }
    } on;
    const std::string out = printed([&] { qm->loadAnotherLibrary(lib.c_str()); });
    EXPECT_NE(out.find("The library size after enriching : 14\n"), std::string::npos) << out;
    EXPECT_EQ(qm->numLibraryStroke(), 14);
    EXPECT_EQ(qm->numOriginalLibraryStroke(), 2);

    // The largest copy of the straight stroke: 48 steps of 0.003 and its end.
    std::vector<float> copy;
    qm->libraryStroke(12, copy);
    ASSERT_EQ(copy.size(), 49u * kFloatsPerRecord);
    for (int i = 0; i < 49; ++i)
        EXPECT_NEAR(copy[i * kFloatsPerRecord + 6], 0.007 * i, 1e-6) << i;
    EXPECT_NEAR(copy[0], 1.1775, 1e-6);
    EXPECT_NEAR(copy[1], 2.5, 1e-6);

    // Synthesis runs over the enriched library.
    EXPECT_NE(process(qm, toRecords(wavyStroke(50, 0.1))).output.find("Finish Synthesis"),
              std::string::npos);
}

// A library whose strokes enrichment drops, each and its copies being of 2
// samples or fewer, is refused for that reason; unenriched it loads.
TEST(Quillmate, EnrichmentThatDropsEveryStrokeSaysSo)
{
    engineFiles files;
    const std::string lib = files.write("lib.cyn", {wavyStroke(200, 0.0)});
    const std::vector<recordedSample> two = straightRun(2, 0.2, 0.5, 0.001, 0.0, 0.01);
    const struct {
        const char* name;
        int strokes;
        std::string said;
    } cases[] = {
        {"one stroke", 1, "its stroke and the copies of it are"},
        {"300 strokes", 300, "all 300 of its strokes and the copies of them are"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tiny = files.write("tiny.cyn", std::vector<std::vector<recordedSample>>(c.strokes, two));
        engine qm;
        printed([&] { qm->loadAnotherLibrary(lib.c_str()); });
        struct enrichSwitch {
            enrichSwitch() { gEnrichLibrary = true; }
            ~enrichSwitch() { gEnrichLibrary = false; }
        } on;
        std::string err = complained([&] { printed([&] { qm->loadAnotherLibrary(tiny.c_str()); }); });
        EXPECT_EQ(err, "The library file " + tiny +
                           " gives no strokes to use once enriched: enrichment drops the strokes of 2 samples or "
                           "fewer as too short, and " +
                           c.said + " such; the library in use (1 stroke) is kept\n");
        EXPECT_EQ(qm->numLibraryStroke(), 1);
        gEnrichLibrary = false;
        err = complained([&] { printed([&] { qm->loadAnotherLibrary(tiny.c_str()); }); });
        EXPECT_EQ(err, "");
        EXPECT_EQ(qm->numLibraryStroke(), c.strokes);
    }
}

// Runs a test part in a working directory four levels below the scratch
// directory, where the engine's "../../../../" folders (results, debug
// listings) land in the scratch directory; the old one comes back after.
class deepWorkingDirectory {
public:
    explicit deepWorkingDirectory(const std::filesystem::path& root) : _before(std::filesystem::current_path())
    {
        const std::filesystem::path work = root / "a" / "b" / "c" / "d";
        std::filesystem::create_directories(work);
        std::filesystem::current_path(work);
    }
    ~deepWorkingDirectory() { std::filesystem::current_path(_before); }

private:
    std::filesystem::path _before;
};

TEST(Quillmate, ResultFileReadsBack)
{
    engineFiles files;
    std::filesystem::create_directories(files.dir().path() / "results");
    const std::string lib = files.write("lib.cyn", {wavyStroke(200, 0.0)});
    const std::string query = files.write("walk.cyn", {wavyStroke(60, 0.7), wavyStroke(45, 2.0)});

    std::vector<float> synthesised;
    {
        deepWorkingDirectory deep(files.dir().path());
        engine qm;
        printed([&] {
            qm->loadAnotherLibrary(lib.c_str());
            qm->loadQueryLibrary(query.c_str());
        });
        EXPECT_EQ(qm->numQuerysStroke(), 2);
        // The query set's synthesis reports its work as the online one does.
        const std::string out = printed([&] { qm->performSynthesis(true); });
        EXPECT_EQ(out.rfind("\n----------------Start Synthesis------------------\n"
                            "\nSynthesizing the pose attributes takes ",
                            0),
                  0u)
            << out;
        EXPECT_NE(out.find(" seconds\n\n----------------Finish Synthesis------------------\n\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(printed([&] { qm->SaveSynthesisResults(); }),
                  "Saved 2 query strokes (0-1) to " +
                      (std::filesystem::canonical(files.dir().path()) / "results" / "walk.cyn").string() +
                      "\n");
        for (int s = 0; s < 2; ++s)
            qm->queryStroke(s, synthesised);
    }

    engine reader;
    const std::string written = (files.dir().path() / "results" / "walk.cyn").string();
    EXPECT_EQ(printed([&] { reader->loadQueryLibrary(written.c_str()); }),
              "# strokes : 2   # samples : 105\n");
    std::vector<float> back;
    for (int s = 0; s < 2; ++s)
        reader->queryStroke(s, back);
    ASSERT_EQ(back.size(), synthesised.size());
    for (size_t k = 0; k < back.size(); ++k)
        EXPECT_NEAR(back[k], synthesised[k], 1e-5 * (1 + std::fabs(synthesised[k]))) << k;
}

// A stroke with a pause of ten days in it: velocities integrated at the
// set's mean time step, hours long, throw its positions thousands of canvas
// widths off. It keeps the values it was read with, and holds no result to
// save.
TEST(Quillmate, QueryStrokeWhoseResultsLeaveThePenRangeKeepsItsValues)
{
    engineFiles files;
    std::filesystem::create_directories(files.dir().path() / "results");
    const std::string lib = files.write("lib.cyn", {wavyStroke(200, 0.0)});
    std::vector<recordedSample> paused = wavyStroke(60, 0.7);
    for (size_t k = 30; k < paused.size(); ++k)
        paused[k].time += 900000;
    const std::string query = files.write("paused.cyn", {paused});

    std::vector<float> read, synthesised;
    {
        deepWorkingDirectory deep(files.dir().path());
        engine qm;
        printed([&] {
            qm->loadAnotherLibrary(lib.c_str());
            qm->loadQueryLibrary(query.c_str());
        });
        qm->queryStroke(0, read);
        qm->setMode(3);
        const std::string err = complained([&] { printed([&] { qm->performSynthesis(true); }); });
        EXPECT_EQ(err.rfind("Query stroke 0 gave no usable result (sample ", 0), 0u) << err;
        EXPECT_NE(err.find("); it keeps the values it was read with\n"), std::string::npos) << err;
        // It holds no result, so there is nothing to save.
        EXPECT_EQ(complained([&] { EXPECT_EQ(printed([&] { qm->SaveSynthesisResults(); }), ""); }),
                  "No results to save to " +
                      (std::filesystem::canonical(files.dir().path()) / "results" / "paused.cyn").string() +
                      ": no stroke of the query set paused has been synthesised; nothing is written\n");
        qm->queryStroke(0, synthesised);
    }
    EXPECT_EQ(synthesised, read);
    EXPECT_TRUE(std::filesystem::is_empty(files.dir().path() / "results"));
}

// A long pause in one stroke stretches the set's mean time step and throws
// every stroke's positions off: each kind of unusable value is said once,
// with the number of strokes that hold one, however many there are.
TEST(Quillmate, UnusableResultsOfAQuerySetAreSaidOncePerKind)
{
    engineFiles files;
    const std::string lib = files.write("lib.cyn", {wavyStroke(200, 0.0)});
    const struct {
        const char* name;
        int strokes;
        std::string start;  // of the one line said; its sample and value follow
        std::string end;
    } cases[] = {
        {"one stroke", 1, "Query stroke 0 gave no usable result (sample ",
         "); it keeps the values it was read with"},
        {"every stroke of a set", 200,
         "200 query strokes gave no usable result: a value in each lies beyond a pen's range (the first, stroke "
         "0: sample ",
         "); they keep the values they were read with"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<recordedSample>> set;
        for (int i = 0; i < c.strokes; ++i)
            set.push_back(wavyStroke(60, 0.3 + 0.01 * i));
        // A pause of nearly the 1e10 s a time may hold.
        for (size_t k = 30; k < set[0].size(); ++k)
            set[0][k].time += 9e9;
        const std::string query = files.write("paused.cyn", set);
        engine qm;
        printed([&] {
            qm->loadAnotherLibrary(lib.c_str());
            qm->loadQueryLibrary(query.c_str());
        });
        qm->setMode(3);
        const std::string err = complained([&] { printed([&] { qm->performSynthesis(true); }); });
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind(c.start, 0), 0u) << err;
        EXPECT_NE(err.find(c.end + "\n"), std::string::npos) << err;
    }
}

// An engine with an example library and a query set of four strokes,
// working four folders below a scratch folder that holds (or not) the
// result folder, as the application's resource folder lies below a clone.
struct resultRig {
    explicit resultRig(bool resultFolder = true)
    {
        if (resultFolder)
            std::filesystem::create_directories(files.dir().path() / "results");
        printed([&] {
            qm->loadAnotherLibrary(lib.c_str());
            qm->loadQueryLibrary(query.c_str());
        });
    }
    // What the application's "Syn And Draw" does in mode `mode` for strokes
    // `first` to n - 1 (those before `first` left out) before it is stopped.
    void synAndDraw(int n, int first = 0)
    {
        qm->setMode(mode);
        for (int i = first; i < n; ++i)
            synthesiseAndCopy(i);
    }
    // One stroke of it: the online synthesis of stroke i, copied into it.
    void synthesiseAndCopy(int i)
    {
        std::vector<float> in;
        qm->queryStroke(i, in);
        process(qm, in);
        qm->CopySynthesisResults(i);
    }
    struct saved {
        std::string out, err;
    };
    saved save()
    {
        saved s;
        s.err = complained([&] { s.out = printed([&] { qm->SaveSynthesisResults(); }); });
        return s;
    }
    std::vector<float> stroke(int i)
    {
        std::vector<float> records;
        qm->queryStroke(i, records);
        return records;
    }
    // The full path of the result file.
    std::string resultFile() const
    {
        return (std::filesystem::canonical(files.dir().path()) / "results" / "words.cyn").string();
    }

    int mode = 1;
    engineFiles files;
    const std::string lib = files.write("lib.cyn", {wavyStroke(200, 0.0)});
    const std::string query = files.write(
        "words.cyn", {wavyStroke(40, 0.7), wavyStroke(35, 2.0), wavyStroke(45, 1.1), wavyStroke(30, 2.9)});
    deepWorkingDirectory deep{files.dir().path()};
    engine qm;
};

// Writing the values as read would pass them off as synthesised: with no
// stroke synthesised, nothing is written and standard error says why.
TEST(Quillmate, SaveRefusesAQuerySetWithNothingSynthesised)
{
    const struct {
        const char* name;
        std::function<void(resultRig&)> before;
    } cases[] = {
        {"loaded only", [](resultRig&) {}},
        {"set at once in mode none",
         [](resultRig& r) {
             r.qm->setMode(0);
             printed([&] { r.qm->performSynthesis(true); });
         }},
        {"set at once in a mode without a step",
         [](resultRig& r) {
             r.qm->setMode(7);
             printed([&] { r.qm->performSynthesis(true); });
         }},
        {"stroke by stroke in mode none", [](resultRig& r) {
             r.mode = 0;
             r.synAndDraw(4);
         }},
        {"a new query set after a run",
         [](resultRig& r) {
             printed([&] { r.qm->performSynthesis(true); });
             r.synAndDraw(2);
             printed([&] { r.qm->loadQueryLibrary(r.query.c_str()); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resultRig r;
        c.before(r);
        const resultRig::saved s = r.save();
        EXPECT_EQ(s.out, "");
        // The file it would have written is named in full.
        EXPECT_EQ(s.err, "No results to save to " + r.resultFile() +
                             ": no stroke of the query set words has been synthesised; nothing is written\n");
        EXPECT_TRUE(std::filesystem::is_empty(r.files.dir().path() / "results"));
    }
    // Without a query set.
    engineFiles files;
    engine qm;
    EXPECT_EQ(complained([&] { EXPECT_EQ(printed([&] { qm->SaveSynthesisResults(); }), ""); }),
              "No results to save: no query set is loaded\n");
}

// The saved line names the file and its strokes, and the strokes that the
// last run (a stroke-by-stroke run stopped part-way) did not reach: those
// keep an earlier run's results, or hold none.
TEST(Quillmate, SaveNamesTheStrokesTheLastRunDidNotSynthesise)
{
    resultRig r;
    std::vector<std::vector<float>> read;
    for (int i = 0; i < 4; ++i)
        read.push_back(r.stroke(i));
    const std::string line = "Saved 4 query strokes (0-3) to " + r.resultFile();

    // A first run stopped after two strokes: the others were never synthesised.
    r.synAndDraw(2);
    EXPECT_NE(r.stroke(0), read[0]);
    EXPECT_EQ(r.save().out, line + "; strokes 2-3 hold no synthesis result, only their values as read\n");
    engine reader;
    printed([&] { reader->loadQueryLibrary(r.resultFile().c_str()); });
    for (int i : {2, 3}) {
        std::vector<float> back;
        reader->queryStroke(i, back);
        ASSERT_EQ(back.size(), read[i].size());
        for (size_t k = 0; k < back.size(); ++k)
            EXPECT_NEAR(back[k], read[i][k], 1e-5 * (1 + std::fabs(read[i][k]))) << i << " " << k;
    }

    // A whole run, then one in another mode stopped after its first stroke.
    r.synAndDraw(4);
    EXPECT_EQ(r.save().out, line + "\n");
    std::vector<std::vector<float>> whole;
    for (int i = 0; i < 4; ++i)
        whole.push_back(r.stroke(i));
    r.mode = 3;
    r.synAndDraw(1);
    EXPECT_NE(r.stroke(0), whole[0]);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(r.stroke(i), whole[i]) << i;
    EXPECT_EQ(r.save().out,
              line + "; strokes 1-3 were not synthesised in the last run and hold the results of an "
                     "earlier run\n");

    // The set at once is a run over every stroke; a stroke-by-stroke run
    // after it starts again at stroke 0.
    printed([&] { r.qm->performSynthesis(true); });
    EXPECT_EQ(r.save().out, line + "\n");
    r.synAndDraw(3);
    const resultRig::saved s = r.save();
    EXPECT_EQ(s.out, line + "; stroke 3 was not synthesised in the last run and holds the results of an "
                            "earlier run\n");
    EXPECT_EQ(s.err, "");

    // A run that leaves its first strokes out (the application leaves out a
    // stroke past its path bound) starts with the first stroke it copies.
    r.synAndDraw(1);
    r.synAndDraw(3, 2);
    EXPECT_EQ(r.save().out, line + "; strokes 0-1, 3 were not synthesised in the last run and hold the "
                                   "results of an earlier run\n");
}

// A change of mode during a stroke-by-stroke run does not end it: the save
// line names the strokes it synthesised in each mode. The mode in use set
// again, as the application does when its run begins, starts a new run.
TEST(Quillmate, SaveNamesTheModesOfARunWhoseModeChanged)
{
    const std::string saved = "Saved 4 query strokes (0-3) to ";
    const struct {
        const char* name;
        std::function<void(resultRig&)> run;
        std::string said;  // after the saved line's path
    } cases[] = {
        {"pose, then trajectory",
         [](resultRig& r) {
             printed([&] { r.qm->performSynthesis(true); });
             r.synAndDraw(2);
             r.qm->setMode(2);
             r.synthesiseAndCopy(2);
         },
         "; stroke 3 was not synthesised in the last run and holds the results of an earlier run; the mode "
         "changed during the last run: strokes 0-1 were synthesised in mode \"pose\", stroke 2 in mode "
         "\"trajectory\""},
        {"and back",
         [](resultRig& r) {
             r.synAndDraw(1);
             r.qm->setMode(3);
             r.synthesiseAndCopy(1);
             r.qm->setMode(1);
             r.synthesiseAndCopy(2);
             r.synthesiseAndCopy(3);
         },
         "; the mode changed during the last run: strokes 0, 2-3 were synthesised in mode \"pose\", stroke 1 in "
         "mode \"pose and trajectory\""},
        {"changed after the last stroke",
         [](resultRig& r) {
             r.synAndDraw(2);
             r.qm->setMode(2);
         },
         "; strokes 2-3 hold no synthesis result, only their values as read"},
        {"changed between runs, the next leaving stroke 0 out",
         [](resultRig& r) {
             r.synAndDraw(4);
             r.qm->setMode(2);
             r.mode = 2;
             r.synAndDraw(3, 1);
         },
         "; strokes 0, 3 were not synthesised in the last run and hold the results of an earlier run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resultRig r;
        c.run(r);
        EXPECT_EQ(r.save().out, saved + r.resultFile() + c.said + "\n");
    }
}

TEST(Quillmate, SaveWithoutTheResultFolderSaysSoWithTheFullPath)
{
    resultRig r(false);
    printed([&] { r.qm->performSynthesis(true); });
    const resultRig::saved s = r.save();
    EXPECT_EQ(s.out, "");
    const std::string folder = (std::filesystem::canonical(r.files.dir().path()) / "results").string();
    EXPECT_EQ(s.err, "The results folder " + folder + " does not exist; the results are not saved to " +
                         r.resultFile() + "\n");
    EXPECT_FALSE(std::filesystem::exists(r.files.dir().path() / "results"));

    // A file where the folder should be.
    std::ofstream(r.files.dir().path() / "results") << "a file\n";
    EXPECT_EQ(r.save().err, "The results folder " + folder + " is not a folder; the results are not saved to " +
                                r.resultFile() + "\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(r.files.dir().path() / "results"));
}

TEST(Quillmate, DebugSwitchWritesTheNeighbourListing)
{
    engineFiles files;
    const std::filesystem::path listing = files.dir().path() / "debugInfo" / "neighbour.txt";
    std::filesystem::create_directories(listing.parent_path());
    const std::string lib = files.write("lib.cyn", {wavyStroke(200, 0.0)});
    deepWorkingDirectory deep(files.dir().path());
    engine qm;
    printed([&] { qm->loadAnotherLibrary(lib.c_str()); });
    process(qm, toRecords(wavyStroke(30, 1.0)));
    EXPECT_FALSE(std::filesystem::exists(listing)) << "written while the switch is off";
    struct debugSwitch {
        debugSwitch() { gDebugOutput = true; }
        ~debugSwitch() { gDebugOutput = false; }
    } on;
    const std::string out = process(qm, toRecords(wavyStroke(30, 1.0))).output;
    EXPECT_LT(out.find("Synthesizing the pose attributes takes"),
              out.find("----------------Finish Synthesis"));
    std::ifstream in(listing);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "stroke 0");
}

TEST(Quillmate, StrokeGettersAppendAndIgnoreIndicesOutOfRange)
{
    engineFiles files;
    engine qm;
    const std::string lib = files.write("lib.cyn", {wavyStroke(120, 0.0), wavyStroke(5, 1.0)});
    printed([&] {
        qm->loadAnotherLibrary(lib.c_str());
        qm->loadQueryLibrary(lib.c_str());
    });

    std::vector<float> records;
    qm->libraryStroke(1, records);
    qm->libraryStroke(1, records);
    EXPECT_EQ(records.size(), 2u * 5 * kFloatsPerRecord);
    records.clear();
    qm->queryStroke(0, records);
    EXPECT_EQ(records, toRecords(wavyStroke(120, 0.0)));

    // Before synthesis every sample has one segment id: one list of all pairs.
    std::vector<std::vector<float>> segments;
    qm->queryStrokeSegments(1, segments);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].size(), 10u);

    for (int bad : {-1, 2, 1 << 30}) {
        SCOPED_TRACE(bad);
        std::vector<float> none;
        std::vector<std::vector<float>> noSegments;
        qm->libraryStroke(bad, none);
        qm->queryStroke(bad, none);
        qm->queryStrokeSegments(bad, noSegments);
        qm->CopySynthesisResults(bad);
        EXPECT_TRUE(none.empty());
        EXPECT_TRUE(noSegments.empty());
    }
}

TEST(Quillmate, CopySynthesisResultsOnTheQuerysClockCopiesSampleBySample)
{
    engineFiles files;
    engine qm;
    const std::string lib = files.write("lib.cyn", {wavyStroke(200, 0.0)});
    const std::string query = files.write("query.cyn", {wavyStroke(90, 1.3)});
    printed([&] {
        qm->loadAnotherLibrary(lib.c_str());
        qm->loadQueryLibrary(query.c_str());
    });
    std::vector<float> before;
    qm->queryStroke(0, before);

    // Nothing to copy before an online stroke exists.
    qm->CopySynthesisResults(0);
    std::vector<float> unchanged;
    qm->queryStroke(0, unchanged);
    EXPECT_EQ(unchanged, before);

    // Another curve with as many samples at the same times: sample j of the
    // query stroke takes the result of online sample j, its time excepted.
    const processed p = process(qm, toRecords(wavyStroke(90, 2.2)));
    qm->CopySynthesisResults(0);
    std::vector<float> after;
    qm->queryStroke(0, after);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k)
        EXPECT_EQ(after[k], k % kFloatsPerRecord == 6 ? before[k] : p.out[k]) << k;
}

// A query stroke (read from a file) and an online stroke handed to the
// engine, then CopySynthesisResults. Without an example library the engine
// hands the online records back unchanged, so their values are its results.
struct copied {
    std::vector<float> query;   // the query stroke's records after the copy
    std::vector<float> online;  // what the online synthesis handed back
};

copied copiedInto(const std::vector<recordedSample>& query, const std::vector<float>& online,
                  const std::vector<std::vector<recordedSample>>& library = {}, int mode = 1)
{
    engineFiles files;
    engine qm;
    const std::string path = files.write("query.cyn", {query});
    const std::string lib = files.write("lib.cyn", library);
    printed([&] {
        qm->loadQueryLibrary(path.c_str());
        if (!library.empty())
            qm->loadAnotherLibrary(lib.c_str());
    });
    qm->setMode(mode);
    copied c;
    c.online = process(qm, online).out;
    qm->CopySynthesisResults(0);
    qm->queryStroke(0, c.query);
    return c;
}

double angleApart(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// Pose values that change steadily with a measure s from 0 to 1, the
// rotation across the 0/360 seam (upwards, or downwards when `down`).
struct steadyPose {
    bool down;
    double pressure(double s) const { return 0.1 + 0.5 * s; }
    double xtilt(double s) const { return -0.4 + 0.6 * s; }
    double ytilt(double s) const { return 0.3 - 0.2 * s; }
    double rotation(double s) const { return std::fmod(down ? 400 - 100 * s : 300 + 120 * s, 360.0); }
    void set(recordedSample& r, double s) const
    {
        r.pressure = pressure(s);
        r.xtilt = xtilt(s);
        r.ytilt = ytilt(s);
        r.rotation = rotation(s);
    }
    void expectAt(const float* record, double s, size_t j) const
    {
        EXPECT_NEAR(record[2], pressure(s), 1e-6) << j;
        EXPECT_NEAR(record[3], xtilt(s), 1e-6) << j;
        EXPECT_NEAR(record[4], ytilt(s), 1e-6) << j;
        EXPECT_LT(angleApart(record[5], rotation(s)), 1e-3) << j << ": " << record[5];
    }
};

// Copies `online` (handed back unchanged) into the query stroke: every
// query sample keeps its position and time (synthesis moved nothing) and
// takes the pose at measure(j).
void expectPoseCopied(const std::vector<recordedSample>& query, const std::vector<recordedSample>& online,
                      const steadyPose& pose, const std::function<double(size_t)>& measure)
{
    const std::vector<float> before = toRecords(query);
    const std::vector<float> after = copiedInto(query, toRecords(online), {}, 0).query;
    ASSERT_EQ(after.size(), before.size());
    for (size_t j = 0; j < query.size(); ++j) {
        const float* r = &after[j * kFloatsPerRecord];
        for (int k : {0, 1, 6})
            EXPECT_EQ(r[k], before[j * kFloatsPerRecord + k]) << j;
        pose.expectAt(r, measure(j), j);
    }
}

// The distance along the path of `stroke` of each of its samples.
std::vector<double> distancesAlong(const std::vector<recordedSample>& stroke)
{
    std::vector<double> along = {0};
    for (size_t j = 1; j < stroke.size(); ++j)
        along.push_back(along.back() + std::hypot(stroke[j].x - stroke[j - 1].x, stroke[j].y - stroke[j - 1].y));
    return along;
}

// The path of `stroke` resampled every `step` and re-timed at a constant
// speed, as the application hands strokes to the engine: the samples lie on
// the path, the last one short of its end. The pose is left 0.
std::vector<recordedSample> resampledAlong(const std::vector<recordedSample>& stroke, double step)
{
    const std::vector<double> along = distancesAlong(stroke);
    std::vector<recordedSample> out;
    size_t seg = 0;
    for (double d = 0; d < along.back() - 0.6 * step; d += step) {
        while (along[seg + 1] < d)
            ++seg;
        const recordedSample& a = stroke[seg];
        const recordedSample& b = stroke[seg + 1];
        const double u = (d - along[seg]) / (along[seg + 1] - along[seg]);
        out.push_back({0.0167 / 3 * out.size(), a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), 0, 0, 0, 0});
    }
    return out;
}

TEST(Quillmate, CopySynthesisResultsGivesEachQuerySampleTheResultAtItsPlaceOnTheResampledStroke)
{
    // A figure of eight that crosses itself, drawn slowly at first and then
    // faster, a sample every 0.007 s; one point is held twice.
    std::vector<recordedSample> query;
    for (int j = 0; j <= 150; ++j) {
        const double a = 2 * M_PI * std::pow(j / 150.0, 1.5);
        const recordedSample r = {0.007 * query.size(), 0.5 + 0.1 * std::sin(a), 0.5 + 0.05 * std::sin(2 * a),
                                  0.9, 45, 0.2, 0.1};
        query.push_back(r);
        if (j == 40) {
            query.push_back(r);
            query.back().time += 0.007;
        }
    }
    const std::vector<double> along = distancesAlong(query);
    const double length = along.back();
    // A pose that changes steadily along the path.
    const steadyPose pose{false};
    const double step = 0.003;
    std::vector<recordedSample> online = resampledAlong(query, step);
    for (size_t k = 0; k < online.size(); ++k)
        pose.set(online[k], step * k / length);
    const double lastPlace = step * (online.size() - 1);

    expectPoseCopied(query, online, pose, [&](size_t j) { return std::min(along[j], lastPlace) / length; });
}

TEST(Quillmate, CopySynthesisResultsMovesTheQueryStrokeWithTheSynthesisedTrajectory)
{
    const std::vector<recordedSample> query = wavyStroke(120, 1.0);
    const double step = 0.003;
    const std::vector<recordedSample> online = resampledAlong(query, step);
    const copied c = copiedInto(query, toRecords(online), {wavyStroke(200, 0.0)}, 2);
    const std::vector<float> in = toRecords(online);
    const std::vector<double> along = distancesAlong(query);
    const size_t n = online.size();
    auto at = [&](const std::vector<float>& r, size_t k, int field) { return r[k * kFloatsPerRecord + field]; };
    double moved = 0;
    for (size_t k = 0; k < n; ++k)
        moved = std::max<double>(
            moved, std::hypot(at(c.online, k, 0) - at(in, k, 0), at(c.online, k, 1) - at(in, k, 1)));
    ASSERT_GT(moved, 0.002) << "the synthesised trajectory should differ from the drawn one";

    // Each query sample moves as synthesis moved the stroke where it lies
    // (so it keeps its own offset from the resampled stroke's chords), past
    // the last online sample as that sample moved.
    for (size_t j = 0; j < query.size(); ++j) {
        const size_t k = std::min(static_cast<size_t>(along[j] / step), n - 1);
        const double u = k + 1 < n ? along[j] / step - k : 0.0;
        for (int f : {0, 1}) {
            auto moveAt = [&](size_t i) { return at(c.online, i, f) - at(in, i, f); };
            const double move = u > 0 ? (1 - u) * moveAt(k) + u * moveAt(k + 1) : moveAt(k);
            EXPECT_NEAR(at(c.query, j, f), (f ? query[j].y : query[j].x) + move, 2e-6) << j;
        }
    }
}

TEST(Quillmate, CopySynthesisResultsGivesEachQuerySampleTheResultAtItsTimeOnAnotherStroke)
{
    // An online stroke that does not run along the query's path (here the
    // path moved aside) and is timed differently: each query sample takes
    // the result at its own time, the first or the last outside its times.
    std::vector<recordedSample> query = wavyStroke(50, 0.4);
    const steadyPose pose{true};
    std::vector<recordedSample> online;
    for (int k = 0; k < 20; ++k) {
        recordedSample r = {0.05 + 0.013 * k, 0.1 + 0.01 * k, 0.2, 0, 0, 0, 0};
        pose.set(r, r.time);
        online.push_back(r);
    }
    expectPoseCopied(query, online, pose, [&](size_t j) {
        return std::clamp(query[j].time, online.front().time, online.back().time);
    });
}

TEST(Quillmate, FailedLoadsKeepTheLibraryAndTheQuerySetInUse)
{
    engineFiles files;
    engine qm;
    const std::string good = files.write("good.cyn", {wavyStroke(150, 0.0)});
    const std::string queries = files.write("queries.cyn", {wavyStroke(30, 0.4), wavyStroke(20, 0.9)});
    const std::string hollow = files.write("hollow.cyn", {{}, {}});
    const std::string nothing = files.write("nothing.cyn", {});
    const std::string empty = files.dir().str() + "empty.cyn";
    std::ofstream(empty).flush();
    const std::string junk = files.dir().str() + "junk.cyn";
    std::ofstream(junk) << "\x89PNG\r\n#\x1a\n#\n\x00\x01 stroke 3\n";
    const std::vector<float> in = toRecords(wavyStroke(40, 1.0));
    printed([&] { qm->loadAnotherLibrary(good.c_str()); });
    printed([&] { qm->loadQueryLibrary(queries.c_str()); });
    const processed before = process(qm, in);
    ASSERT_NE(before.output, "");
    ASSERT_NE(before.out, in);

    const std::string noStrokes = " gives no strokes to use; ";
    const std::pair<std::string, std::string> cases[] = {
        {hollow, noStrokes}, {nothing, noStrokes}, {files.dir().str(), " cannot be opened: it is a folder; "},
        {empty, " cannot be used: it is empty; "},
        {junk, " cannot be used: line 3: missing source word or header number; "}};
    // One line each, on standard error, naming the kind of set.
    for (const auto& [bad, why] : cases) {
        SCOPED_TRACE(bad);
        for (bool enrich : {false, true}) {
            scopedValue<bool> enriched(gEnrichLibrary, enrich);
            std::string out;
            std::string err = complained([&] { out = printed([&] { qm->loadAnotherLibrary(bad.c_str()); }); });
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, "The library file " + bad + why + "the library in use (1 stroke) is kept\n");
            err = complained([&] { out = printed([&] { qm->loadQueryLibrary(bad.c_str()); }); });
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, "The query set file " + bad + why + "the query set in use (2 strokes) is kept\n");
        }
        EXPECT_EQ(qm->numLibraryStroke(), 1);
        EXPECT_EQ(qm->numQuerysStroke(), 2);
        // The library and its search index still synthesise as before.
        const processed p = process(qm, in);
        EXPECT_EQ(p.out, before.out);
    }
    // A query set file that is not there is named with the system's reason.
    const std::string missing = files.dir().str() + "missing.cyn";
    EXPECT_EQ(complained([&] { EXPECT_EQ(printed([&] { qm->loadQueryLibrary(missing.c_str()); }), ""); }),
              "The query set file " + missing +
                  " cannot be opened: No such file or directory; the query set in use (2 strokes) is kept\n");
    EXPECT_EQ(qm->numQuerysStroke(), 2);
    // A library whose strokes enrichment drops as too short is no library either.
    const std::string tiny = files.write("tiny.cyn", {wavyStroke(2, 0.0), wavyStroke(1, 0.0)});
    {
        scopedValue<bool> enriched(gEnrichLibrary, true);
        printed([&] { qm->loadAnotherLibrary(tiny.c_str()); });
    }
    EXPECT_EQ(qm->numLibraryStroke(), 1);

    // A name that is not found changes nothing; nor does one that the
    // system cannot look up, which is said with its reason.
    const std::string loop = files.dir().str() + "loop.cyn";
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const std::pair<std::string, std::string> unfound[] = {
        {good + "x", " is not found; "},
        {loop, " cannot be looked up at " + loop + ": Too many levels of symbolic links; "}};
    for (const auto& [name, why] : unfound) {
        const std::string err =
            complained([&] { EXPECT_EQ(printed([&] { qm->loadAnotherLibrary(name.c_str()); }), ""); });
        EXPECT_NE(err.find("The library file " + name + why + "the example library in use (1 stroke) is kept"),
                  std::string::npos)
            << err;
        EXPECT_EQ(qm->numLibraryStroke(), 1);
    }

    // A file with strokes replaces them; strokes past its count are not read.
    std::ofstream(good, std::ios::app) << "stroke 1 1\n0 0 0.5 0.5 0.5 90 0 0\n";
    EXPECT_EQ(complained([&] { printed([&] { qm->loadQueryLibrary(good.c_str()); }); }),
              "The query set file " + good +
                  " goes on after its last stroke (its stroke count is 1): the rest of the file was not read\n");
    EXPECT_EQ(qm->numQuerysStroke(), 1);
}

// Synthesises a stroke with the engine's worker threads, then with no room
// left in the address space for a thread's stack (a load refused for lack of
// memory can leave it so); exits with 0 when the second stroke got the same
// result as the first.
[[noreturn]] void strokeWithoutRoomForThreads(const std::string& library)
{
    workerPool::setThreads(2);
    engine qm;
    printed([&] { qm->loadAnotherLibrary(library.c_str()); });
    const std::vector<float> in = toRecords(wavyStroke(40, 1.0));
    const processed withThreads = process(qm, in);
    // The worker stops; the next job would start 7 (the stack of the one
    // that stopped may be used again).
    workerPool::setThreads(8);
    limitAddressSpaceGrowth(6 << 20);
    const processed withoutThreads = process(qm, in);
    std::exit(withThreads.out != in && withoutThreads.out == withThreads.out ? 0 : 1);
}

TEST(QuillmateDeathTest, WithoutRoomForThreadsAStrokeIsSynthesisedAsWithThem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps memory of its own, which a limit on the address space breaks";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    engineFiles files;
    const std::string library = files.write("library.cyn", {wavyStroke(150, 0.0), wavyStroke(120, 1.7)});
    EXPECT_EXIT(strokeWithoutRoomForThreads(library), ::testing::ExitedWithCode(0),
                "The engine's work runs on [12] of 8 threads: no more could be started");
}

// Loads a library of 200,000 one-sample strokes with room for 150 MB more in
// the address space, which it outgrows; exits with 0 when the load was
// refused and the memory it took went back to the system.
[[noreturn]] void loadPastTheMemoryThereIs(const std::string& library)
{
    engine qm;
    const long long before = memoryOfThisProcess().resident;
    limitAddressSpaceGrowth(150 << 20);
    const std::string err = complained([&] { printed([&] { qm->loadAnotherLibrary(library.c_str()); }); });
    const long long grew = memoryOfThisProcess().resident - before;
    std::fprintf(stderr, "%s; resident memory grew by %lld MB\n", err.c_str(), grew >> 20);
    std::exit(err.find("needs more memory than there is") != std::string::npos && grew < (20 << 20) ? 0 : 1);
}

TEST(QuillmateDeathTest, ALoadRefusedForLackOfMemoryGivesItBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps memory of its own, which a limit on the address space breaks";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    engineFiles files;
    const std::string path = files.dir().str() + "dots.cyn";
    {
        std::ofstream out(path);
        out << "h # dots #\ndots 5 0\n200000\n";
        for (int s = 0; s < 200000; ++s)
            out << "s " << s << " 1\n0 0 " << 0.1 + 0.8 * (s % 1000) / 1000.0 << ' '
                << 0.1 + 0.8 * (s / 1000) / 200.0 << " 0.5 90 0 0\n";
    }
    EXPECT_EXIT(loadPastTheMemoryThereIs(path), ::testing::ExitedWithCode(0), "");
}

// The text of a stroke file with one line changed, or cut at a byte.
std::string damaged(const std::string& path, int line, const std::string& replacement, size_t cut = 0)
{
    std::ifstream in(path);
    std::string text, l;
    for (int n = 1; std::getline(in, l); ++n)
        text += (n == line ? replacement : l) + "\n";
    return cut ? text.substr(0, cut) : text;
}

// A library or query set file whose read ends in an error leaves the set in
// use as it was (no part of the file replaces it), with one message naming
// the file, the line and the fault, and no count line; a file read whole
// replaces it and prints the counts of the new set.
TEST(Quillmate, DamagedFilesDoNotReplaceTheSetInUse)
{
    engineFiles files;
    engine qm;
    const std::string good = files.write("good.cyn", {wavyStroke(150, 0.0), wavyStroke(90, 1.3)});
    const std::string queries = files.write("queries.cyn", {wavyStroke(30, 0.4), wavyStroke(20, 0.9)});
    EXPECT_EQ(printed([&] { qm->loadAnotherLibrary(good.c_str()); }), "# strokes : 2   # samples : 240\n");
    EXPECT_EQ(printed([&] { qm->loadQueryLibrary(queries.c_str()); }), "# strokes : 2   # samples : 50\n");
    const std::vector<float> in = toRecords(wavyStroke(40, 1.0));
    const processed before = process(qm, in);
    std::vector<float> queryBefore;
    qm->queryStroke(1, queryBefore);

    // Line 15 holds sample 10 of stroke 0.
    const struct {
        const char* what;
        std::string text, fault;
    } cases[] = {
        {"pressure nan", damaged(good, 15, "10 0.07 0.2 0.5 nan 180 0.1 0.1"),
         "line 15: sample 10 of stroke 0: Pressure 'nan' is not a number"},
        {"coordinate 1e30", damaged(good, 15, "10 0.07 1e30 0.5 0.5 180 0.1 0.1"),
         "line 15: sample 10 of stroke 0: XCoord 1e30 lies outside -10 to 10"},
        {"cut inside a row", damaged(good, 0, "", 18000),
         "line 133: sample 128 of stroke 0 has 6 fields; a sample row holds 8: its index and 7 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = files.dir().str() + "damaged.cyn";
        std::ofstream(path) << c.text;
        for (bool enrich : {false, true}) {
            scopedValue<bool> enriched(gEnrichLibrary, enrich);
            std::string out;
            std::string err = complained([&] { out = printed([&] { qm->loadAnotherLibrary(path.c_str()); }); });
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, "The library file " + path + " cannot be used: " + c.fault +
                               "; the library in use (2 strokes) is kept\n");
            err = complained([&] { out = printed([&] { qm->loadQueryLibrary(path.c_str()); }); });
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, "The query set file " + path + " cannot be used: " + c.fault +
                               "; the query set in use (2 strokes) is kept\n");
        }
        EXPECT_EQ(qm->numLibraryStroke(), 2);
        EXPECT_EQ(qm->numOriginalLibraryStroke(), 2);
        EXPECT_EQ(qm->numQuerysStroke(), 2);
        std::vector<float> query;
        qm->queryStroke(1, query);
        EXPECT_EQ(query, queryBefore);
        EXPECT_EQ(process(qm, in).out, before.out);
    }
}

// A library whose enrichment would grow past its bounds is refused before
// it grows; the library in use stays. Without enrichment it loads.
TEST(Quillmate, EnrichmentPastItsBoundsKeepsTheLibraryInUse)
{
    engineFiles files;
    engine qm;
    const std::string good = files.write("good.cyn", {wavyStroke(150, 0.0), wavyStroke(90, 1.3)});
    // Fast zig-zags: steps of 0.13 canvas widths resample to about 260
    // samples per sample over the six copies.
    std::vector<std::vector<recordedSample>> zigzags;
    for (int s = 0; s < 4; ++s) {
        zigzags.emplace_back();
        for (int i = 0; i < 100; ++i)
            zigzags.back().push_back({0.007 * i, 0.4 + (i % 2 ? 0.065 : -0.065), 0.1 + 0.0005 * i + 0.001 * s,
                                      0.5, 10, 0, 0});
    }
    const std::string fast = files.write("fast.cyn", zigzags);
    printed([&] { qm->loadAnotherLibrary(good.c_str()); });
    const std::vector<float> in = toRecords(wavyStroke(40, 1.0));
    const processed before = process(qm, in);
    {
        scopedValue<bool> enriched(gEnrichLibrary, true);
        std::string out;
        const std::string err = complained([&] { out = printed([&] { qm->loadAnotherLibrary(fast.c_str()); }); });
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "The library file " + fast + " cannot be enriched: enriched it would hold 103376 "
                       "samples, more than 32 times its 400 samples; the library in use (2 strokes) is kept\n");
    }
    EXPECT_EQ(qm->numLibraryStroke(), 2);
    EXPECT_EQ(process(qm, in).out, before.out);
    EXPECT_EQ(printed([&] { qm->loadAnotherLibrary(fast.c_str()); }), "# strokes : 4   # samples : 400\n");
    EXPECT_EQ(qm->numLibraryStroke(), 4);
}

// A query set keeps to limits of its own, below a library's: a stroke of
// more than 16384 samples, whose trajectory fit would take long, is refused
// in a query set (the query set in use stays) and loads as a library.
TEST(Quillmate, QuerySetsKeepToLimitsOfTheirOwn)
{
    engineFiles files;
    engine qm;
    const std::string queries = files.write("queries.cyn", {wavyStroke(30, 0.4), wavyStroke(20, 0.9)});
    std::vector<recordedSample> circling;
    for (int i = 0; i < 16385; ++i)
        circling.push_back({0.007 * i, 0.5 + 0.3 * std::sin(0.01 * i), 0.5 + 0.3 * std::cos(0.013 * i),
                            0.5, 90.0, 0.1, 0.2});
    const std::string longStroke = files.write("long.cyn", {circling});
    printed([&] { qm->loadQueryLibrary(queries.c_str()); });
    std::string out;
    const std::string err = complained([&] { out = printed([&] { qm->loadQueryLibrary(longStroke.c_str()); }); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "The query set file " + longStroke + " cannot be used: line 4: stroke 0 has 16385 "
                   "samples, more than the 16384 a stroke of a query set may hold; the query set in use (2 "
                   "strokes) is kept\n");
    EXPECT_EQ(qm->numQuerysStroke(), 2);
    EXPECT_EQ(printed([&] { qm->loadAnotherLibrary(longStroke.c_str()); }), "# strokes : 1   # samples : 16385\n");
}

// The default library is loaded at start-up through the same path: a
// damaged one leaves the engine without a library, which hands strokes back
// as they came.
TEST(Quillmate, DamagedDefaultLibraryLeavesTheEngineWithoutOne)
{
    engineFiles files;
    const std::string good = files.write("good.cyn", {wavyStroke(150, 0.0)});
    std::ofstream(files.dir().str() + "English1.cyn") << damaged(good, 9, "4 0.028 0.2 0.5 0.5 180 0.1");
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(files.dir().path());
    engine qm;
    std::string out;
    const std::string err = complained([&] { out = printed([&] { qm->init(nullptr); }); });
    std::filesystem::current_path(saved);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "The library file English1.cyn cannot be used: line 9: sample 4 of stroke 0 has 7 "
                   "fields; a sample row holds 8: its index and 7 values; no library is in use\n");
    EXPECT_EQ(qm->numLibraryStroke(), 0);
    const std::vector<float> in = toRecords(wavyStroke(40, 1.0));
    const processed p = process(qm, in);
    EXPECT_EQ(p.out, in);
    EXPECT_EQ(p.output, "");
}

TEST(Quillmate, WithoutSamplesNothingIsSynthesised)
{
    engineFiles files;
    engine qm;
    // No samples at all, and a query set that cannot be read.
    std::vector<float> none;
    EXPECT_EQ(printed([&] { qm->processStroke(none.data(), none.data(), 0); }), "");
    printed([&] { qm->loadQueryLibrary((files.dir().str() + "missing.cyn").c_str()); });
    EXPECT_EQ(qm->numQuerysStroke(), 0);
    EXPECT_EQ(printed([&] {
                  qm->performSynthesis(true);
                  qm->SaveSynthesisResults();
              }),
              "");
}

TEST(Quillmate, RecordsThatAreNotNumbersComeBackWithAnError)
{
    engineFiles files;
    engine qm;
    const std::string lib = files.write("lib.cyn", {wavyStroke(150, 0.0)});
    printed([&] { qm->loadAnotherLibrary(lib.c_str()); });
    std::vector<float> in = toRecords(wavyStroke(40, 1.0));
    in[7 * kFloatsPerRecord + 2] = std::nanf("");
    in[9 * kFloatsPerRecord + 0] = INFINITY;
    qm->setMode(3);
    ::testing::internal::CaptureStderr();
    const processed p = process(qm, in);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("sample 7"), std::string::npos);
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(std::memcmp(p.out.data(), in.data(), in.size() * sizeof(float)), 0);
}

// Values far beyond a pen's are handled like values that are not numbers:
// the stroke comes back as it came, with a message; and whatever a stroke
// file or a stroke holds, no value that is not a finite number comes out.
TEST(Quillmate, AbsurdValuesNeverReachTheOutput)
{
    engineFiles files;
    engine qm;
    // A library whose second stroke has a coordinate of 1e300 in its third
    // sample is not used: the one in use stays.
    std::vector<recordedSample> far = wavyStroke(40, 2.0);
    far[2].x = 1e300;
    const std::string lib = files.write("lib.cyn", {wavyStroke(150, 0.0)});
    const std::string bad = files.write("bad.cyn", {wavyStroke(150, 0.0), far});
    printed([&] { qm->loadAnotherLibrary(lib.c_str()); });
    std::string err = complained([&] { printed([&] { qm->loadAnotherLibrary(bad.c_str()); }); });
    EXPECT_NE(err.find("sample 2 of stroke 1: XCoord 1.0000000000000001e+300 lies outside"),
              std::string::npos)
        << err;
    EXPECT_EQ(qm->numLibraryStroke(), 1);
    const std::vector<float> in = toRecords(wavyStroke(40, 1.0));
    for (int mode : {1, 2, 3}) {
        qm->setMode(mode);
        const processed p = process(qm, in);
        EXPECT_NE(p.output, "");
        for (size_t k = 0; k < p.out.size(); ++k)
            ASSERT_LE(std::fabs(p.out[k]), k % kFloatsPerRecord == 5 ? 1e4 : 10.0) << mode << " " << k;
    }

    struct absurd {
        int sample, position;
        float value;
        const char* message;
    } cases[] = {
        {7, 0, 1e30f, "Stroke not synthesised: sample 7 holds XCoord 1e+30, outside -10 to 10"},
        {12, 2, 3e38f, "Stroke not synthesised: sample 12 holds Pressure 3e+38, outside -10 to 10"},
        {3, 6, -2e10f, "Stroke not synthesised: sample 3 holds Time -2e+10, outside -1e+10 to 1e+10"},
        {0, 5, 1e5f, "Stroke not synthesised: sample 0 holds Rotation 100000, outside -10000 to 10000"},
    };
    qm->setMode(3);
    for (const absurd& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<float> spiked = in;
        spiked[c.sample * kFloatsPerRecord + c.position] = c.value;
        processed p;
        err = complained([&] { p = process(qm, spiked); });
        EXPECT_EQ(err, std::string(c.message) + "\n");
        EXPECT_EQ(p.output, "");
        EXPECT_EQ(std::memcmp(p.out.data(), spiked.data(), spiked.size() * sizeof(float)), 0);
    }
}

// Recordings often stamp samples with the time since the machine started
// (weeks of seconds) or since 1970: such a library reads whole and
// synthesises as the same strokes timed from 0.
TEST(Quillmate, LibraryTimedFromAMachinesStartOrFrom1970IsUsed)
{
    engineFiles files;
    const std::vector<std::vector<recordedSample>> strokes = {wavyStroke(200, 0.0),
                                                              wavyStroke(200, 1.3)};
    std::vector<std::vector<recordedSample>> stamped = strokes;
    for (recordedSample& s : stamped[0])
        s.time += 2600000.25;  // a month after the machine started
    for (recordedSample& s : stamped[1])
        s.time += 1700000000.5;
    const std::vector<float> in = toRecords(wavyStroke(60, 0.9));
    std::vector<float> expected;
    for (const auto& [name, library] : {std::pair{"zero.cyn", strokes}, {"stamped.cyn", stamped}}) {
        SCOPED_TRACE(name);
        engine qm;
        const std::string path = files.write(name, library);
        EXPECT_EQ(complained([&] { printed([&] { qm->loadAnotherLibrary(path.c_str()); }); }), "");
        ASSERT_EQ(qm->numLibraryStroke(), 2);
        qm->setMode(3);
        const processed p = process(qm, in);
        ASSERT_NE(p.output, "");
        if (expected.empty()) {
            expected = p.out;
            continue;
        }
        for (size_t k = 0; k < p.out.size(); ++k)
            ASSERT_NEAR(p.out[k], expected[k], 1e-3) << k;
    }
}

TEST(Quillmate, OutputThatLeavesThePenRangeIsNotHandedOut)
{
    engineFiles files;
    engine qm;
    const std::string lib = files.write("lib.cyn", {wavyStroke(200, 0.0), wavyStroke(200, 1.3)});
    printed([&] { qm->loadAnotherLibrary(lib.c_str()); });
    // A stroke that zigzags between the ends of the coordinate range: the
    // trajectory solve may overshoot them.
    std::vector<recordedSample> zigzag = wavyStroke(50, 0.5);
    for (size_t k = 0; k < zigzag.size(); ++k)
        zigzag[k].x = k % 2 ? 10 : -10;
    const std::vector<float> in = toRecords(zigzag);
    qm->setMode(3);
    processed p;
    const std::string err = complained([&] { p = process(qm, in); });
    if (p.out == in) {
        EXPECT_NE(err.find("Stroke synthesis gave no usable result (sample "), std::string::npos) << err;
        // The online stroke's results are not copied into the query set.
        const std::string queries = files.write("q.cyn", {wavyStroke(50, 0.1)});
        printed([&] { qm->loadQueryLibrary(queries.c_str()); });
        std::vector<float> before, after;
        qm->queryStroke(0, before);
        qm->CopySynthesisResults(0);
        qm->queryStroke(0, after);
        EXPECT_EQ(before, after);
    }
    for (size_t k = 0; k < p.out.size(); ++k)
        ASSERT_LE(std::fabs(p.out[k]), k % kFloatsPerRecord == 5 ? 1e4 : 10.0) << k;
}

TEST(Quillmate, OnlineStrokeWithTimesRunningBackwardsIsReported)
{
    engineFiles files;
    engine qm;
    const std::string lib = files.write("lib.cyn", {wavyStroke(200, 0.0), wavyStroke(200, 1.3)});
    printed([&] { qm->loadAnotherLibrary(lib.c_str()); });
    std::vector<recordedSample> samples = wavyStroke(40, 1.0);
    const std::vector<float> forward = toRecords(samples);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k].time = 0.007 * static_cast<double>(samples.size() - 1 - k);
    const std::vector<float> backward = toRecords(samples);
    qm->setMode(1);
    const processed expected = process(qm, forward);
    processed p;
    const std::string err = complained([&] { p = process(qm, backward); });
    EXPECT_EQ(err, "Time stamps go backwards in the stroke; a step back takes the forward step "
                   "before it (0.007 s when there is none)\n");
    // Its steps fall back to 0.007 s, the step of the forward stroke: the same pose.
    for (size_t k = 0; k < p.out.size(); ++k) {
        if (k % kFloatsPerRecord != 6) {
            EXPECT_EQ(p.out[k], expected.out[k]) << k;
        }
    }
}

TEST(Quillmate, OnlineSynthesisSwitchPicksTheNeighbourHandler)
{
    engineFiles files;
    engine qm;
    const std::string lib = files.write("lib.cyn", {wavyStroke(200, 0.0)});
    printed([&] { qm->loadAnotherLibrary(lib.c_str()); });
    const std::vector<float> in = toRecords(wavyStroke(40, 1.0));

    qm->enableOnlineSynthesis(true);
    EXPECT_EQ(intParaValues[ipara::neighbourHandleType], 1);
    // Averaging the neighbours' poses also gives a finite pose.
    const processed averaged = process(qm, in);
    EXPECT_TRUE(finite(averaged.out));
    EXPECT_NE(averaged.out, in);

    qm->enableOnlineSynthesis(false);
    EXPECT_EQ(intParaValues[ipara::neighbourHandleType], 5);
    IQuillmate::destroyQuillmate(nullptr);
}

}  // namespace
