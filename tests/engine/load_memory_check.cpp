// What loading a stroke file costs in memory, and what the engine does when
// memory runs out during a load. Its own program, because it replaces the
// global allocation functions: they count the bytes held (and the most held
// at once), and can be told to fail one allocation.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileLoader.h"
#include "IQuillmate.h"
#include "engine_fixtures.h"
#include "globals.h"
#include "quillmate_fixtures.h"
#include "trajectoryModification.h"

namespace {

std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};
// Allocations left before the one that fails; negative: none fails.
std::atomic<long> failAfter{-1};
// Each block starts with its size, in a header that keeps the alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size)
{
    if (failAfter.load(std::memory_order_relaxed) >= 0 && failAfter.fetch_sub(1) == 0)
        throw std::bad_alloc();
    char* block = static_cast<char*>(std::malloc(size + kHeader));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    const long long now = liveBytes += static_cast<long long>(size);
    long long peak = peakBytes;
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return block + kHeader;
}
void* operator new[](std::size_t size) { return operator new(size); }
// Not inlined: where it is, the compiler takes the free() of the block's start
// for a free() of what operator new returned.
__attribute__((noinline)) void operator delete(void* p) noexcept
{
    if (!p)
        return;
    char* block = static_cast<char*>(p) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    liveBytes -= static_cast<long long>(size);
    std::free(block);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// The most bytes held at once while f() runs, above what was held before.
long long peakGrowth(const std::function<void()>& f)
{
    const long long before = liveBytes;
    peakBytes = before;
    f();
    return peakBytes - before;
}

std::string complained(const std::function<void()>& f)
{
    return stderrOf(f);
}

std::string repeated(const std::string& text, long times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (long i = 0; i < times; ++i)
        out += text;
    return out;
}

// Strokes as a ".cyn" file: (t, x, y) per sample, a pose that changes.
std::string cynText(const std::vector<std::vector<std::array<double, 3>>>& strokes)
{
    std::ostringstream out;
    out.precision(10);
    out << "test # fixture #\nfixture 5 0\n" << strokes.size() << '\n';
    for (size_t s = 0; s < strokes.size(); ++s) {
        out << "stroke " << s << ' ' << strokes[s].size() << '\n';
        for (size_t j = 0; j < strokes[s].size(); ++j) {
            const auto& [t, x, y] = strokes[s][j];
            out << j << ' ' << t << ' ' << x << ' ' << y << ' ' << 0.5 + 0.3 * std::sin(3 * t + s)
                << ' ' << 180 + 90 * std::sin(2 * t) << ' ' << 0.3 * std::sin(t) << ' '
                << 0.2 * std::cos(3 * t) << '\n';
        }
    }
    return out.str();
}

// A curve whose velocity never repeats, sampled every 0.007 s.
std::vector<std::array<double, 3>> wavy(int n, double phase)
{
    std::vector<std::array<double, 3>> samples;
    for (int i = 0; i < n; ++i) {
        const double t = 0.007 * i;
        samples.push_back({t, 0.2 + 0.25 * t + 0.05 * std::sin(3.1 * t + phase),
                           0.5 + 0.08 * std::sin(5.3 * t + 0.7 * phase) + 0.03 * std::cos(11.7 * t)});
    }
    return samples;
}

// Fast zig-zags: every step 0.13 canvas widths, so that each enriched copy
// resamples to about 40 samples per sample.
std::vector<std::array<double, 3>> zigzag(int n, double y0)
{
    std::vector<std::array<double, 3>> samples;
    for (int i = 0; i < n; ++i)
        samples.push_back({0.007 * i, 0.4 + (i % 2 ? 0.065 : -0.065), y0 + 0.0005 * i});
    return samples;
}

std::string write(const scratchDir& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.str() + name;
    std::ofstream(path) << text;
    return path;
}

// Hostile files cost about their own size to refuse: a row of a great many
// fields, a label count far beyond the file, strokes without samples, and a
// library whose enrichment would outgrow its bound.
TEST(LoadMemory, HostileFilesCostAboutTheirOwnSize)
{
    scratchDir dir;
    const std::string head = "h # p # \nsrc 5 0\n";
    // The text in a line buffer (twice its size while it grows) and the
    // stream's buffers; the zig-zags' 1200 samples as read (about 500 bytes
    // each), where enriched they would take 280,000.
    auto aboutItsSize = [](const std::string& text) {
        return 3 * static_cast<long long>(text.size()) + (1 << 18);
    };
    const std::string row = head + "1\nstroke 0 1\n0" + repeated(" 0", 200000) + "\n";
    const std::string labels = "h # p # \nsrc 5 900000\n" + repeated("a ", 100000) + "\n1\n";
    const std::string empty = head + "20000\n" + repeated("s 0 0\n", 20000);
    const struct {
        const char* what;
        std::string text;
        bool enrich;
        long long bound;
    } cases[] = {
        {"one row of 200000 fields", row, false, aboutItsSize(row)},
        {"a label count beyond the file", labels, false, aboutItsSize(labels)},
        {"20000 strokes without samples", empty, false, aboutItsSize(empty)},
        {"fast zig-zags enriched",
         cynText({zigzag(300, 0.1), zigzag(300, 0.2), zigzag(300, 0.3), zigzag(300, 0.4)}), true,
         2 << 20},
    };
    engine qm;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write(dir, "hostile.cyn", c.text);
        scopedValue<bool> enriched(gEnrichLibrary, c.enrich);
        std::string err;
        const long long grew = peakGrowth([&] {
            err = complained([&] { stdoutOf([&] { qm->loadAnotherLibrary(path.c_str()); }); });
        });
        EXPECT_NE(err, "");
        EXPECT_EQ(qm->numLibraryStroke(), 0);
        EXPECT_LT(grew, c.bound) << err;
    }
}

// Enrichment holds no copy that it drops: the copies of one-sample strokes
// (two samples at most each) are not kept meanwhile, so such a library,
// which enriched gives no strokes to use, costs about as much on its way to
// being refused as it costs read, prepared and indexed (holding its six
// copies of every stroke, it cost 7 times as much).
TEST(LoadMemory, EnrichingTinyStrokesHoldsNoCopyItDrops)
{
    scratchDir dir;
    std::vector<std::vector<std::array<double, 3>>> dots;
    for (int s = 0; s < 3000; ++s)
        dots.push_back({{0.0, 0.1 + 0.0002 * s, 0.5 + 0.1 * std::sin(s)}});
    const std::string path = write(dir, "dots.cyn", cynText(dots));
    long long grew[2] = {};
    for (bool enrich : {false, true}) {
        engine qm;
        scopedValue<bool> enriched(gEnrichLibrary, enrich);
        complained([&] { grew[enrich] = peakGrowth([&] { stdoutOf([&] { qm->loadAnotherLibrary(path.c_str()); }); }); });
        EXPECT_EQ(qm->numLibraryStroke(), enrich ? 0 : 3000);
    }
    EXPECT_LT(grew[true], 3 * grew[false] / 2);
}

// A stroke whose trajectory system cannot be solved on its band (here: the
// velocity terms alone, which fix the trajectory's shape but not its place)
// is solved whole only while it is short: a long one keeps its integrated
// trajectory, with a message, and no matrix of n^2 entries (72 MB here) is
// made for it.
TEST(LoadMemory, LongStrokeIsNotSolvedWhole)
{
    std::vector<recordedSample> samples;
    for (const auto& [t, x, y] : wavy(3000, 0.3))
        samples.push_back({t, x, y, 0.5, 90.0, 0.1, -0.1});
    stylusStrokeLibrary target(1);
    target.addStylusStroke(makeStroke(samples));
    target.deriveRelatedAttributes();
    const stylusStroke* st = target.stroke(0);
    const attributeArray before = st->sample(10)->_result;
    trajectoryModification trajectory;
    trajectory._useEndPosition = trajectory._useMidPosition = trajectory._useMidTangent = false;
    long long grew = 0;
    const std::string err = complained(
        [&] { grew = peakGrowth([&] { stdoutOf([&] { trajectory.optimizeTrajectory(&target); }); }); });
    EXPECT_EQ(err, "trajectory optimisation: stroke 0 (3000 samples) cannot be solved on its band and is "
                   "too long to solve whole; keeping its integrated trajectory\n");
    EXPECT_LT(grew, 8 << 20);
    EXPECT_EQ(st->sample(10)->_result, before);
}

// An allocation that fails anywhere in a load (reading, enrichment,
// preparation, the search index) leaves the engine working with the library
// and the query set in use.
TEST(LoadMemory, AllocationFailureDuringALoadKeepsTheSetsInUse)
{
    scratchDir dir;
    const std::string good = write(dir, "good.cyn", cynText({wavy(150, 0.0), wavy(120, 1.7)}));
    const std::string queries = write(dir, "queries.cyn", cynText({wavy(30, 0.4), wavy(20, 0.9)}));
    const std::string other = write(dir, "other.cyn", cynText({wavy(160, 2.2), wavy(100, 0.6)}));
    engine qm;
    stdoutOf([&] {
        qm->loadAnotherLibrary(good.c_str());
        qm->loadQueryLibrary(queries.c_str());
    });
    std::vector<float> in;
    for (const auto& [t, x, y] : wavy(40, 1.0))
        for (double v : {x, y, 0.5, 0.1, -0.1, 90.0, t})
            in.push_back(static_cast<float>(v));
    const int n = static_cast<int>(in.size() / kFloatsPerRecord);
    auto synthesise = [&] {
        std::vector<float> out(in.size());
        stdoutOf([&] { qm->processStroke(in.data(), out.data(), n); });
        return out;
    };
    const std::vector<float> before = synthesise();
    ASSERT_NE(before, in);
    std::vector<float> queryBefore;
    qm->queryStroke(0, queryBefore);

    // The allocations of a whole load, counted by one that never fails.
    long allocations = 0;
    for (bool library : {true, false}) {
        SCOPED_TRACE(library ? "library" : "query set");
        scopedValue<bool> enriched(gEnrichLibrary, library);
        auto load = [&] {
            if (library)
                qm->loadAnotherLibrary(other.c_str());
            else
                qm->loadQueryLibrary(other.c_str());
        };
        {
            engine probe;
            stdoutOf([&] {
                failAfter = std::numeric_limits<long>::max();
                library ? probe->loadAnotherLibrary(other.c_str()) : probe->loadQueryLibrary(other.c_str());
                allocations = std::numeric_limits<long>::max() - failAfter.exchange(-1);
            });
        }
        ASSERT_GT(allocations, 500);
        for (long k = 0; k < allocations; k += 1 + allocations / 97) {
            SCOPED_TRACE(k);
            std::string out;
            bool escaped = false;
            const std::string err = complained([&] {
                out = stdoutOf([&] {
                    failAfter = k;
                    try {
                        load();
                    } catch (const std::bad_alloc&) {
                        escaped = true;
                    }
                    failAfter = -1;
                });
            });
            ASSERT_FALSE(escaped) << "the allocation failure left the load";
            EXPECT_EQ(out.find("# strokes"), std::string::npos) << out;
            EXPECT_NE(err.find(" needs more memory than there is; the "), std::string::npos) << err;
            ASSERT_EQ(qm->numLibraryStroke(), 2);
            ASSERT_EQ(qm->numOriginalLibraryStroke(), 2);
            ASSERT_EQ(qm->numQuerysStroke(), 2);
            std::vector<float> query;
            qm->queryStroke(0, query);
            ASSERT_EQ(query, queryBefore);
            ASSERT_EQ(synthesise(), before);
        }
    }
}


// Every value of every sample, to tell whether a stroke changed.
struct strokeValues {
    std::vector<attributeArray> input, result;
    std::vector<std::vector<std::string>> labels;
    bool operator==(const strokeValues& o) const
    {
        return input == o.input && result == o.result && labels == o.labels;
    }
};

strokeValues valuesOf(const stylusStroke& st)
{
    strokeValues v;
    for (const stylusStrokeSample* s : st._strokeSamples) {
        v.input.push_back(s->_input);
        v.result.push_back(s->_result);
        v.labels.push_back(s->_labels);
    }
    return v;
}

// 60 labelled samples at uneven times, every seventh one standing still, with
// the related attributes derived; the sample list is full, so that one more
// sample makes it grow.
std::unique_ptr<stylusStroke> editedStroke(double phase)
{
    auto st = std::make_unique<stylusStroke>();
    const auto samples = wavy(60, phase);
    for (int i = 0; i < 60; ++i) {
        const auto& [t, x, y] = samples[i % 7 == 3 ? i - 1 : i];
        st->addStrokeSample(i, t + 0.002 * std::sin(7.0 * i), x, y, 0.0, 0.5, 90.0, 0.1, -0.1, {},
                            0.0, true);
        st->sample(i)->_labels.assign(1, "a label too long for the string itself");
    }
    st->deriveRelatedAttributes();
    st->_strokeSamples.shrink_to_fit();
    return st;
}

// An allocation that fails anywhere in an edit of a stroke or a library
// leaves it as it was and holds on to no memory.
TEST(LoadMemory, AllocationFailureDuringAnEditLeavesTheStrokeAsItWas)
{
    struct fixture {
        std::unique_ptr<stylusStroke> stroke = editedStroke(0.3);
        std::unique_ptr<stylusStrokeLibrary> library = std::make_unique<stylusStrokeLibrary>(0);
        std::unique_ptr<stylusStrokeLibrary> other = std::make_unique<stylusStrokeLibrary>(0);
        fixture()
        {
            library->addStylusStroke(editedStroke(1.1).release());
            library->_strokes.shrink_to_fit();
            for (double phase : {0.2, 0.8, 1.9})
                other->addStylusStroke(editedStroke(phase).release());
        }
    };
    const struct {
        const char* name;
        std::function<void(fixture&)> edit;
    } edits[] = {
        {"copy", [](fixture& f) { stylusStroke copy(*f.stroke); }},
        {"spline resampling", [](fixture& f) { f.stroke->splineResampleInput(); }},
        {"time resampling", [](fixture& f) { f.stroke->resampleInputForUniformTimestep(0.0); }},
        {"arc-length resampling",
         [](fixture& f) { f.stroke->resampleInputForUniformArcLength(0.003, true, true); }},
        {"doubling", [](fixture& f) { f.stroke->doubleNumInput(); }},
        {"removal of repeated samples", [](fixture& f) { f.stroke->deleteRepeatedSamples(); }},
        {"one more sample",
         [](fixture& f) {
             f.stroke->addStrokeSample(60, 1.0, 0.5, 0.5, 0.0, 0.5, 90.0, 0.1, -0.1, {}, 0.0, true);
         }},
        {"appending a library", [](fixture& f) { f.library->appendLibrary(f.other.get()); }},
        {"inserting a stroke",
         [](fixture& f) { f.library->insertStylusStroke(new stylusStroke(*f.stroke), 0); }},
    };
    // Fails the k-th allocation of the edit, k = 0, 1, ... until it goes
    // through; the number of allocations it takes.
    auto failEach = [](const std::function<void(fixture&)>& edit) -> long {
        for (long k = 0; k < 100000; ++k) {
            SCOPED_TRACE(k);
            fixture f;
            const strokeValues stroke = valuesOf(*f.stroke);
            const strokeValues first = valuesOf(*f.library->stroke(0));
            const int strokes = f.library->numStrokes();
            const long long held = liveBytes;
            bool done = false;
            failAfter = k;
            try {
                edit(f);
                done = true;
            } catch (const std::bad_alloc&) {
            }
            failAfter = -1;
            if (done)
                return k;
            // Held memory is checked first: samples destroyed but still
            // listed are not to be read.
            if (liveBytes != held) {
                ADD_FAILURE() << liveBytes - held << " bytes held after a failure";
                return -1;
            }
            if (!(valuesOf(*f.stroke) == stroke) || f.library->numStrokes() != strokes ||
                !(valuesOf(*f.library->stroke(0)) == first)) {
                ADD_FAILURE() << "changed by an edit that failed";
                return -1;
            }
        }
        return -1;
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        EXPECT_GT(failEach(e.edit), 0);
    }
}

// The stream swallows an allocation that fails inside it and reports only
// that it could not read on: the reader must not take that for the file's
// end (a refusal naming a fault the file does not have) nor for a file read
// whole (a load of part of it). Every allocation of a read fails once.
TEST(LoadMemory, AllocationFailureWhileReadingIsNotTakenForTheFilesEnd)
{
    scratchDir dir;
    // Header texts and a row long enough that the line buffers grow.
    std::string file = cynText({wavy(40, 0.3), wavy(30, 1.1)});
    file.replace(file.find("test #"), 6, std::string(3000, 'h') + " #");
    file.replace(file.find("\n0 "), 1, std::string(2000, ' ') + "\n");
    const std::string path = write(dir, "read.cyn", file);
    long allocations = 0;
    {
        stylusStrokeLibrary probe(0);
        failAfter = std::numeric_limits<long>::max();
        const cynReadReport report = FileLoader().readCynFile(&probe, path);
        allocations = std::numeric_limits<long>::max() - failAfter.exchange(-1);
        ASSERT_TRUE(report.error.empty()) << report.error;
        ASSERT_EQ(probe.numStrokes(), 2);
    }
    ASSERT_GT(allocations, 70);
    for (long k = 0; k < allocations; ++k) {
        SCOPED_TRACE(k);
        stylusStrokeLibrary library(0);
        cynReadReport report;
        bool failed = false;
        failAfter = k;
        try {
            report = FileLoader().readCynFile(&library, path);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        failAfter = -1;
        EXPECT_TRUE(failed) << "read as " << (report.error.empty() ? "whole" : report.error) << " with "
                            << library.numStrokes() << " strokes";
    }
}

// A query set replaced is followed by no allocation that could fail: each
// of the last allocations of a query load fails in turn, in an engine that
// holds a set as the one counted did, and the load is refused or whole.
TEST(LoadMemory, QuerySetReplacedWithNothingLeftToFail)
{
    scratchDir dir;
    const std::string lib = write(dir, "lib.cyn", cynText({wavy(150, 0.0)}));
    const std::string before = write(dir, "before.cyn", cynText({wavy(30, 0.4), wavy(20, 0.9)}));
    const std::string after = write(dir, "after.cyn", cynText({wavy(25, 2.2), wavy(35, 0.6), wavy(15, 1.0)}));
    auto ready = [&](engine& qm) {
        stdoutOf([&] {
            qm->loadAnotherLibrary(lib.c_str());
            qm->loadQueryLibrary(before.c_str());
        });
    };
    long allocations = 0;
    {
        engine probe;
        ready(probe);
        stdoutOf([&] {
            failAfter = std::numeric_limits<long>::max();
            probe->loadQueryLibrary(after.c_str());
            allocations = std::numeric_limits<long>::max() - failAfter.exchange(-1);
        });
        ASSERT_EQ(probe->numQuerysStroke(), 3);
    }
    for (long k = std::max(0L, allocations - 6); k < allocations; ++k) {
        SCOPED_TRACE(k);
        engine qm;
        ready(qm);
        std::string err;
        stdoutOf([&] {
            err = complained([&] {
                failAfter = k;
                qm->loadQueryLibrary(after.c_str());
                failAfter = -1;
            });
        });
        if (qm->numQuerysStroke() == 3)
            EXPECT_EQ(err, "") << "replaced, yet said to be kept";
        else
            EXPECT_NE(err.find(" needs more memory than there is; the query set in use (2 strokes) is kept"),
                      std::string::npos)
                << err;
    }
}

// Enrichment lists the header texts and label words again for every copy
// of a stroke it makes; the copies share the text instead of holding their
// own: a 1 MB header text and label word cost no more than once each,
// whether 30 strokes are enriched or 300.
TEST(LoadMemory, EnrichedCopiesShareTheHeaderTexts)
{
    scratchDir dir;
    const std::string text(1 << 20, 't');
    for (int strokes : {30, 300}) {
        SCOPED_TRACE(strokes);
        std::vector<std::vector<std::array<double, 3>>> wavies;
        for (int s = 0; s < strokes; ++s)
            wavies.push_back(wavy(20, 0.1 * s));
        std::string file = cynText(wavies);
        file.replace(file.find("fixture 5 0"), 11, "fixture 5 1 " + text);
        const std::string path = write(dir, "texts.cyn", text + file);
        stylusStrokeLibrary library(0);
        stdoutOf([&] { FileLoader().loadStylusInputFromCynFile(&library, path); });
        ASSERT_EQ(library.numStrokes(), strokes);
        const long long grew = peakGrowth([&] { stdoutOf([&] { library.enrichLibrary(); }); });
        // The six copies of a stroke take about 60 KB; the texts copied for
        // them would take 12 MB.
        EXPECT_LT(grew, strokes * 100000LL);
        const std::vector<sharedText>& words = library._cynElement.labelWords;
        ASSERT_EQ(words.size(), 1u + 6 * strokes);
        EXPECT_TRUE(words.back() == text);
        // Copy c of stroke s lists entry s: the two texts in turn.
        const std::vector<sharedText>& texts = library._cynElement.headerTexts;
        ASSERT_EQ(texts.size(), 2u + 6 * strokes);
        EXPECT_TRUE(texts[2] == texts[0]);
        EXPECT_EQ(texts[2].str().size(), text.size() + 5);
    }
}

}  // namespace
