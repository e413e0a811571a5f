#include "quillmate.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>

#include <malloc.h>

#include "framework/findfile.h"
#include "elapsedTime.h"
#include "globals.h"
#include "helpers.h"
#include "qm_assert.h"
#include "sampleLimits.h"
#include "strokeList.h"

namespace {

// The example library loaded at start-up when it is found.
const char* const kDefaultLibrary = "English1.cyn";

// Attributes whose statistics are recomputed after velocity synthesis.
const std::vector<int> kVelocityAttributes = {attr::XVelocity, attr::YVelocity, attr::VelMag};

// The result values of a sample as one record.
void writeRecord(const stylusStrokeSample* s, float* record)
{
    const attributeArray& v = s->_result;
    record[0] = static_cast<float>(v[attr::XCoord]);
    record[1] = static_cast<float>(v[attr::YCoord]);
    record[2] = static_cast<float>(v[attr::Pressure]);
    record[3] = static_cast<float>(v[attr::XTilt]);
    record[4] = static_cast<float>(v[attr::YTilt]);
    record[5] = static_cast<float>(v[attr::Rotation]);
    record[6] = static_cast<float>(v[attr::Time]);
}

void appendRecords(const stylusStroke* stroke, std::vector<float>& records)
{
    if (!stroke)
        return;
    size_t at = records.size();
    records.resize(at + static_cast<size_t>(stroke->numSamples()) * kFloatsPerRecord);
    for (const stylusStrokeSample* s : stroke->_strokeSamples) {
        writeRecord(s, &records[at]);
        at += kFloatsPerRecord;
    }
}

int totalSamples(const stylusStrokeLibrary* library)
{
    int n = 0;
    for (const stylusStroke* st : library->_strokes)
        n += st->numSamples();
    return n;
}

// The stroke at i, or null when i lies outside the library.
stylusStroke* strokeOrNull(stylusStrokeLibrary* library, int i)
{
    return i >= 0 && i < library->numStrokes() ? library->stroke(i) : nullptr;
}

}  // namespace

IQuillmate* IQuillmate::createQuillmate()
{
    return new quillmate();
}

void IQuillmate::destroyQuillmate(IQuillmate* engine)
{
    delete engine;
}

quillmate::quillmate()
    : m_mode(1),
      m_stroke_library(new stylusStrokeLibrary(0)),
      m_stroke_query(new stylusStrokeLibrary(1)),
      m_query_library(new stylusStrokeLibrary(1))
{
    synthesisHelper::_instance.determineRelatedAttributeIndices(
        intParaValues[ipara::synthesisType], gUnknownList, gKnownList, gBothList, gSynList);
}

quillmate::~quillmate()
{
    delete m_stroke_library;
    delete m_stroke_query;
    delete m_query_library;
}

void quillmate::init(const char* /*unused*/)
{
    loadNamedLibrary(kDefaultLibrary, false);
}

void quillmate::loadAnotherLibrary(const char* name)
{
    if (name)
        loadNamedLibrary(name, true);
}

namespace {

// The end of a message about a file that does not replace the `what` in use.
std::string keptInUse(const stylusStrokeLibrary* current, const char* what)
{
    if (current->numStrokes() == 0)
        return std::string("no ") + what + " is in use";
    const int n = current->numStrokes();
    return std::string("the ") + what + " in use (" + std::to_string(n) + (n == 1 ? " stroke" : " strokes") +
           ") is kept";
}

}  // namespace

namespace {

// The library (`query` false) or query set file at `path` read by `readInto`,
// which reads it into the set it is given within the limits it is given
// and reports what it found.
template <typename ReadInto>
std::unique_ptr<SetContents> readContents(bool query, const std::string& name, const std::string& path,
                                          ReadInto readInto)
{
    auto contents = std::make_unique<SetContents>();
    contents->query = query;
    contents->name = name;
    contents->path = path;
    try {
        contents->strokes = std::make_unique<stylusStrokeLibrary>(0);
        contents->report =
            readInto(contents->strokes.get(), query ? FileLoader::kQueryLimits : FileLoader::kLibraryLimits);
    } catch (const std::bad_alloc&) {
        contents->strokes.reset();
        contents->outOfMemory = true;
    }
    return contents;
}

}  // namespace

std::unique_ptr<SetContents> quillmate::readSetFile(bool query, const std::string& name, const std::string& path)
{
    return readContents(query, name, path, [&path](stylusStrokeLibrary* set, const cynLimits& limits) {
        return FileLoader().readCynFile(set, path, limits);
    });
}

std::unique_ptr<SetContents> IQuillmate::readSetContents(bool query, const std::string& name,
                                                         const std::string& path, std::istream* in, long long size,
                                                         const std::string& openError)
{
    return readContents(query, name, path, [&](stylusStrokeLibrary* set, const cynLimits& limits) {
        if (in)
            return FileLoader().readCynStream(set, path, *in, size, limits);
        cynReadReport notOpened;  // nothing was read
        notOpened.openError = openError;
        return notOpened;
    });
}

std::unique_ptr<stylusStrokeLibrary> quillmate::usableSet(SetContents& contents, const stylusStrokeLibrary* current,
                                                          const char* what)
{
    const std::string& path = contents.path;
    if (contents.outOfMemory) {
        std::cerr << "The " << what << " file " << path << " needs more memory than there is; "
                  << keptInUse(current, what) << std::endl;
        return nullptr;
    }
    if (!contents.report.opened) {
        std::cerr << "The " << what << " file " << path << " cannot be opened: " << contents.report.openError
                  << "; " << keptInUse(current, what) << std::endl;
        return nullptr;
    }
    // What the set holds goes with `contents`' end, or with the caller's.
    std::unique_ptr<stylusStrokeLibrary> library = std::move(contents.strokes);
    // The strokes read before a fault are no set to work with: a file
    // damaged part-way would leave a fragment of itself in use.
    if (!contents.report.error.empty()) {
        std::cerr << "The " << what << " file " << path << " cannot be used: " << contents.report.error
                  << "; " << keptInUse(current, what) << std::endl;
        return nullptr;
    }
    if (!replaces(library.get(), current, what, path))
        return nullptr;
    return library;
}

void quillmate::prepareLibrary(stylusStrokeLibrary* library)
{
    library->deriveRelatedAttributes();
    library->calculateAttributeMeanStdVar(intParaValues[ipara::synthesisType]);
    library->calculatePoseDiff();
}

namespace {

// The allocator keeps what a program frees for its next allocations: a load
// refused after it took a gigabyte would leave the process at that size, and
// under a limit on the address space without room for a thread's stack.
// Unless the load was kept, what it freed is given back to the system when
// it ends.
class refusedLoadGivesMemoryBack {
public:
    refusedLoadGivesMemoryBack() = default;
    refusedLoadGivesMemoryBack(const refusedLoadGivesMemoryBack&) = delete;
    refusedLoadGivesMemoryBack& operator=(const refusedLoadGivesMemoryBack&) = delete;
    ~refusedLoadGivesMemoryBack()
    {
#ifdef __GLIBC__
        if (!_kept)
            malloc_trim(0);
#endif
    }
    void kept() { _kept = true; }

private:
    bool _kept = false;
};

}  // namespace

// A file that gives no stroke with samples (a folder, an unreadable or junk
// file) would leave nothing to synthesise with: the library in use stays.
bool quillmate::replaces(const stylusStrokeLibrary* fresh, const stylusStrokeLibrary* current,
                         const char* what, const std::string& path)
{
    if (totalSamples(fresh) > 0)
        return true;
    std::cerr << "The " << what << " file " << path << " gives no strokes to use; "
              << keptInUse(current, what) << std::endl;
    return false;
}

void quillmate::reportLoad(const stylusStrokeLibrary* set, const std::vector<std::string>& notes)
{
    std::cout << "# strokes : " << set->numStrokes() << "   # samples : " << totalSamples(set)
              << std::endl;
    for (const std::string& note : notes)
        std::cerr << note << std::endl;
}

void quillmate::loadNamedLibrary(const char* name, bool reportMissing)
{
    try {
        std::string path;
        if (FindFile(name, path))
            putInLibrary(*readSetFile(false, name, path));
        else if (reportMissing)
            sayLibraryNotFound(name);
    } catch (const std::bad_alloc&) {
        std::cerr << "The library file " << name << " needs more memory than there is; "
                  << keptInUse(m_stroke_library, "library") << std::endl;
    }
}

bool quillmate::putInSet(SetContents& contents)
{
    if (contents.query)
        return putInQuerySet(contents);
    if (!contents.path.empty() || !contents.report.openError.empty())
        return putInLibrary(contents);
    sayLibraryNotFound(contents.name);
    return false;
}

void quillmate::sayLibraryNotFound(const std::string& name) const
{
    // Not found, or where the system could not tell (a symbolic link loop,
    // a folder that cannot be searched), with its reason.
    const std::string failure = DescribeLookupFailure(name);
    std::cerr << "The library file " << name << (failure.empty() ? " is not found" : " " + failure) << "; "
              << keptInUse(m_stroke_library, "example library") << std::endl;
}

bool quillmate::putInLibrary(SetContents& contents)
{
    const std::string& path = contents.path;
    // Read into a library of its own, so that a failed load keeps the
    // example library and the search index in use.
    refusedLoadGivesMemoryBack memory;
    bool indexReplaced = false;
    try {
        std::unique_ptr<stylusStrokeLibrary> fresh = usableSet(contents, m_stroke_library, "library");
        if (!fresh)
            return false;
        const std::vector<std::string> notes = contents.report.notes("library", path);
        if (gEnrichLibrary) {
            // Known before anything grows.
            const std::string refusal = fresh->enrichmentRefusal();
            if (!refusal.empty()) {
                std::cerr << "The library file " << path << " cannot be enriched: " << refusal
                          << "; " << keptInUse(m_stroke_library, "library") << std::endl;
                return false;
            }
            const int loaded = fresh->numStrokes();
            fresh->enrichLibrary();
            // The strokes enrichment drops are a reason of their own.
            if (fresh->numStrokes() == 0) {
                const std::string which = loaded == 1 ? "its stroke and the copies of it are"
                                                      : "all " + std::to_string(loaded) +
                                                            " of its strokes and the copies of them are";
                std::cerr << "The library file " << path << " gives no strokes to use once enriched: "
                          << "enrichment drops the strokes of 2 samples or fewer as too short, and " << which
                          << " such; " << keptInUse(m_stroke_library, "library") << std::endl;
                return false;
            }
        }
        prepareLibrary(fresh.get());
        if (!replaces(fresh.get(), m_stroke_library, "library", path))
            return false;
        indexReplaced = true;
        m_enhancement.buildStrokeLibrary(fresh.get());
        delete m_stroke_library;
        m_stroke_library = fresh.release();
        memory.kept();
        reportLoad(m_stroke_library, notes);
        return true;
    } catch (const std::bad_alloc&) {
        // What the load held is released by now.
        std::cerr << "The library file " << path << " needs more memory than there is; "
                  << keptInUse(m_stroke_library, "library") << std::endl;
        if (indexReplaced)
            restoreSearchIndex();
        return false;
    }
}

void quillmate::restoreSearchIndex()
{
    // The index of the new library was begun over the one in use.
    try {
        m_enhancement.buildStrokeLibrary(m_stroke_library);
    } catch (const std::bad_alloc&) {
        std::cerr << "No memory left to index the library in use again; the engine goes on "
                     "without a library"
                  << std::endl;
        m_stroke_library->clearStrokes();
        m_stroke_library->init(0);
        m_enhancement.buildStrokeLibrary(m_stroke_library);
    }
}

void quillmate::loadQueryLibrary(const char* path)
{
    if (!path)
        return;
    try {
        putInQuerySet(*readSetFile(true, path, path));
    } catch (const std::bad_alloc&) {
        std::cerr << "The query set file " << path << " needs more memory than there is; "
                  << keptInUse(m_query_library, "query set") << std::endl;
    }
}

bool quillmate::putInQuerySet(SetContents& contents)
{
    const std::string& path = contents.path;
    refusedLoadGivesMemoryBack memory;
    try {
        std::unique_ptr<stylusStrokeLibrary> fresh = usableSet(contents, m_query_library, "query set");
        if (!fresh)
            return false;
        const std::vector<std::string> notes = contents.report.notes("query set", path);
        prepareLibrary(fresh.get());
        // Made before the set is replaced: nothing after that may fail.
        std::vector<queryResult> noResults(static_cast<size_t>(fresh->numStrokes()));
        delete m_query_library;
        m_query_library = fresh.release();
        memory.kept();
        forgetQueryResults(std::move(noResults));
        reportLoad(m_query_library, notes);
        return true;
    } catch (const std::bad_alloc&) {
        std::cerr << "The query set file " << path << " needs more memory than there is; "
                  << keptInUse(m_query_library, "query set") << std::endl;
        return false;
    }
}

bool quillmate::setMode(int mode)
{
    // The mode in use set again starts a new stroke-by-stroke run (the
    // application does so as its run begins); a change of mode during one
    // keeps it going.
    if (mode == m_mode)
        m_copy_run = 0;
    m_mode = mode;
    return true;
}

void quillmate::enableOnlineSynthesis(bool enable)
{
    intParaValues[ipara::neighbourHandleType] = enable ? 1 : 5;
}

namespace {

// The attribute of each position of a record.
constexpr int kRecordAttributes[kFloatsPerRecord] = {attr::XCoord, attr::YCoord, attr::Pressure,
                                                     attr::XTilt,  attr::YTilt,  attr::Rotation,
                                                     attr::Time};

// Empty when every value of the n records is a finite number within the
// range of a pen sample, else what the first other value is; `finite` (when
// given) tells whether that value is a finite number.
std::string firstInsaneValue(const float* records, int n, bool* finite = nullptr)
{
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < kFloatsPerRecord; ++i) {
            const float v = records[static_cast<size_t>(k) * kFloatsPerRecord + i];
            const int a = kRecordAttributes[i];
            if (sampleLimits::sane(a, v))
                continue;
            std::ostringstream what;
            what << "sample " << k;
            if (finite)
                *finite = std::isfinite(v);
            if (!std::isfinite(v))
                what << " holds a value that is not a finite number";
            else
                what << " holds " << attributeNames[a] << " " << v << ", outside -"
                     << sampleLimits::bound(a) << " to " << sampleLimits::bound(a);
            return what.str();
        }
    return "";
}

}  // namespace

void quillmate::processStroke(const float* in, float* out, int n)
{
    if (n < 0)
        n = 0;
    QM_ASSERT(n == 0 || (in != nullptr && out != nullptr));
    const size_t floats = static_cast<size_t>(n) * kFloatsPerRecord;
    // Values that are not numbers, or far beyond any pen's, would spread
    // through the whole synthesis: hand the stroke back as it came.
    const std::string bad = firstInsaneValue(in, n);
    if (!bad.empty()) {
        std::cerr << "Stroke not synthesised: " << bad << std::endl;
        clearAllQueryStrokes();
        std::copy(in, in + floats, out);
        return;
    }
    constructQueryStroke(in, n);
    prepareLibrary(m_stroke_query);
    performSynthesis(false);
    copyResultFromQueryStroke(out, n);
    // Whatever went wrong inside, no value beyond a pen's reaches the caller.
    const std::string wrong = firstInsaneValue(out, m_stroke_query->numStrokes() > 0 ? n : 0);
    if (!wrong.empty()) {
        std::cerr << "Stroke synthesis gave no usable result (" << wrong
                  << "); the stroke is handed back as it came" << std::endl;
        clearAllQueryStrokes();
        std::copy(in, in + floats, out);
    }
}

void quillmate::clearAllQueryStrokes()
{
    m_stroke_query->clearStrokes();
    m_online_synthesised = false;
}

void quillmate::constructQueryStroke(const float* in, int n)
{
    clearAllQueryStrokes();
    auto stroke = std::make_unique<stylusStroke>();
    for (int k = 0; k < n; ++k) {
        const float* r = in + static_cast<size_t>(k) * kFloatsPerRecord;
        stroke->addStrokeSample(k, r[6], r[0], r[1], 0.0, r[2], r[5], r[3], r[4], {}, 0.0, true);
    }
    m_stroke_query->addStylusStroke(stroke.release());
}

void quillmate::copyResultFromQueryStroke(float* out, int n) const
{
    if (m_stroke_query->numStrokes() == 0) {
        std::cout << "There are no query strokes yet" << std::endl;
        return;
    }
    QM_ASSERT(m_stroke_query->numStrokes() == 1);
    const stylusStroke* curStroke = m_stroke_query->stroke(0);
    const int numSamples = n;
    QM_ASSERT(numSamples == curStroke->numSamples());
    for (int j = 0; j < numSamples; ++j)
        writeRecord(curStroke->sample(j), out + static_cast<size_t>(j) * kFloatsPerRecord);
}

void quillmate::performSynthesis(bool fromFile)
{
    stylusStrokeLibrary* target = fromFile ? m_query_library : m_stroke_query;
    // Matching needs samples on both sides and the library's search index.
    if (m_mode == 0 || totalSamples(m_stroke_library) == 0 || totalSamples(target) == 0 ||
        !m_enhancement._searchIndex)
        return;
    // The query set's synthesis is reported as the online one is: it takes
    // longer, and a user waits for it alike.
    std::cout << "\n----------------Start Synthesis------------------" << std::endl;

    if (m_mode == 2 || m_mode == 3) {
        const elapsedStart start = elapsedNow();
        m_enhancement.synthesizeVelocity(m_stroke_library, target);
        m_trajectory.velocityIntegration(target, gDebugOutput);
        m_trajectory.optimizeTrajectory(target);
        target->calculateAttributeMeanStdVar(kVelocityAttributes);
        std::cout << "\nSynthesizing the velocity attributes takes " << secondsSince(start)
                  << " seconds" << std::endl;
    }
    if (m_mode == 1 || m_mode == 3) {
        const elapsedStart start = elapsedNow();
        m_enhancement.synthesizePose(m_stroke_library, target);
        std::cout << "\nSynthesizing the pose attributes takes " << secondsSince(start)
                  << " seconds" << std::endl;
    }
    if (m_mode == 4) {
        const elapsedStart start = elapsedNow();
        m_enhancement.synthesizeStroke(m_stroke_library, target);
        std::cout << "\nSynthesizing the pose and velocity takes " << secondsSince(start)
                  << " seconds" << std::endl;
    }
    const bool synthesised = m_mode >= 1 && m_mode <= 4;
    if (fromFile && synthesised) {
        // A run over the whole set; a stroke given back its own values holds
        // no result.
        const int run = startRun();
        m_query_results.assign(static_cast<size_t>(target->numStrokes()), {run, m_mode});
        for (int i : keepUnusableResultsOut(target))
            m_query_results[static_cast<size_t>(i)] = {};
    }
    if (!fromFile) {
        m_online_synthesised = synthesised;
        m_online_mode = m_mode;
    }
    if (gDebugOutput)
        m_enhancement.writeNeighbourData(m_stroke_library, target);
    std::cout << "\n----------------Finish Synthesis------------------\n" << std::endl;
}

// As the online path hands back a stroke whose results leave a pen's range,
// a query stroke whose results do keeps the values it was read with (a pause
// of days in a stroke makes the set's mean time step, at which velocities are
// integrated, hours long): no such value is shown, nor written to a result
// file that would then not read back.
std::vector<int> quillmate::keepUnusableResultsOut(stylusStrokeLibrary* set)
{
    // One line for each kind of value, however many strokes hold one: the
    // number of strokes, and the first with its first such value.
    struct kind {
        const char* what;
        int strokes = 0;
        int first = -1;
        std::string wrong;
    } kinds[] = {{"is not a finite number", 0, -1, {}}, {"lies beyond a pen's range", 0, -1, {}}};
    std::vector<int> kept;
    for (int i = 0; i < set->numStrokes(); ++i) {
        stylusStroke* st = set->stroke(i);
        std::vector<float> records;
        appendRecords(st, records);
        bool finite = true;
        const std::string wrong = firstInsaneValue(records.data(), st->numSamples(), &finite);
        if (wrong.empty())
            continue;
        kind& k = kinds[finite ? 1 : 0];
        if (k.strokes++ == 0) {
            k.first = i;
            k.wrong = wrong;
        }
        for (stylusStrokeSample* s : st->_strokeSamples)
            s->_result = s->_input;
        kept.push_back(i);
    }
    for (const kind& k : kinds) {
        if (k.strokes == 1)
            std::cerr << "Query stroke " << k.first << " gave no usable result (" << k.wrong
                      << "); it keeps the values it was read with" << std::endl;
        else if (k.strokes > 1)
            std::cerr << k.strokes << " query strokes gave no usable result: a value in each " << k.what
                      << " (the first, stroke " << k.first << ": " << k.wrong
                      << "); they keep the values they were read with" << std::endl;
    }
    return kept;
}

void quillmate::libraryStroke(int i, std::vector<float>& records)
{
    appendRecords(strokeOrNull(m_stroke_library, i), records);
}

void quillmate::queryStroke(int i, std::vector<float>& records)
{
    appendRecords(strokeOrNull(m_query_library, i), records);
}

void quillmate::queryStrokeSegments(int i, std::vector<std::vector<float>>& segments)
{
    const stylusStroke* st = strokeOrNull(m_query_library, i);
    if (!st)
        return;
    for (int j = 0; j < st->numSamples(); ++j) {
        const stylusStrokeSample* s = st->sample(j);
        if (j == 0 || s->_segmentID != st->sample(j - 1)->_segmentID)
            segments.emplace_back();
        segments.back().push_back(static_cast<float>(s->_result[attr::XCoord]));
        segments.back().push_back(static_cast<float>(s->_result[attr::YCoord]));
    }
}

int quillmate::numLibraryStroke() const
{
    return m_stroke_library->numStrokes();
}

int quillmate::numOriginalLibraryStroke() const
{
    return m_stroke_library->_numOriginalStrokes;
}

int quillmate::numQuerysStroke() const
{
    return m_query_library->numStrokes();
}

// ---------------------------------------------------------------------------
// Which query strokes hold results, and saving them

void quillmate::forgetQueryResults(std::vector<queryResult> noResults)
{
    m_query_results = std::move(noResults);
    m_last_run = 0;
    m_copy_run = 0;
}

int quillmate::startRun()
{
    m_last_run = ++m_runs;
    m_copy_run = 0;
    return m_last_run;
}

quillmate::resultState quillmate::queryResultState(int i) const
{
    const int run = i >= 0 && i < static_cast<int>(m_query_results.size())
                        ? m_query_results[static_cast<size_t>(i)].run
                        : 0;
    if (run == 0)
        return resultState::none;
    return run == m_last_run ? resultState::lastRun : resultState::earlierRun;
}

namespace {

// A mode that synthesises as the panel names it.
const char* modeName(int mode)
{
    switch (mode) {
    case 1:
        return "pose";
    case 2:
        return "trajectory";
    case 3:
        return "pose and trajectory";
    default:
        return "pose and velocity";
    }
}

}  // namespace

void quillmate::SaveSynthesisResults()
{
    const int n = m_query_library->numStrokes();
    if (n == 0) {
        std::cerr << "No results to save: no query set is loaded" << std::endl;
        return;
    }
    std::vector<int> earlier, none;
    // The strokes of the last run by mode, in the order of their first strokes.
    std::vector<std::pair<int, std::vector<int>>> byMode;
    for (int i = 0; i < n; ++i) {
        const resultState state = queryResultState(i);
        if (state == resultState::earlierRun) {
            earlier.push_back(i);
        } else if (state == resultState::none) {
            none.push_back(i);
        } else {
            const int mode = m_query_results[static_cast<size_t>(i)].mode;
            auto in = std::find_if(byMode.begin(), byMode.end(), [mode](const auto& m) { return m.first == mode; });
            if (in == byMode.end())
                in = byMode.insert(byMode.end(), {mode, {}});
            in->second.push_back(i);
        }
    }
    // Writing the values as read would pass them off as synthesised.
    if (static_cast<int>(none.size()) == n) {
        std::cerr << "No results to save to " << FileLoader::resultFilePath(m_query_library, gResultFolder)
                  << ": no stroke of the query set " << m_query_library->_name
                  << " has been synthesised; nothing is written" << std::endl;
        return;
    }
    std::string path;
    if (!m_loader.writeSynthesisOutputToCynFile(m_stroke_library, m_query_library, gResultFolder, &path))
        return;
    std::cout << "Saved " << n << (n == 1 ? " query stroke (0" : " query strokes (0")
              << (n == 1 ? "" : "-" + std::to_string(n - 1)) << ") to " << path;
    if (!earlier.empty())
        std::cout << "; " << strokeList(earlier)
                  << (earlier.size() == 1 ? " was" : " were")
                  << " not synthesised in the last run and " << (earlier.size() == 1 ? "holds" : "hold")
                  << " the results of an earlier run";
    if (!none.empty())
        std::cout << "; " << strokeList(none) << (none.size() == 1 ? " holds" : " hold")
                  << " no synthesis result, only " << (none.size() == 1 ? "its" : "their")
                  << " values as read";
    if (byMode.size() > 1) {
        std::cout << "; the mode changed during the last run: ";
        for (size_t k = 0; k < byMode.size(); ++k) {
            const std::vector<int>& strokes = byMode[k].second;
            std::cout << (k > 0 ? ", " : "") << strokeList(strokes);
            if (k == 0)
                std::cout << (strokes.size() == 1 ? " was" : " were") << " synthesised";
            std::cout << " in mode \"" << modeName(byMode[k].first) << '"';
        }
    }
    std::cout << std::endl;
}

// ---------------------------------------------------------------------------
// Copying the online result into a query stroke

namespace {

// The result values that an online result gives a query stroke (its times
// stay its own).
constexpr int kCopiedAttributes[] = {attr::XCoord,   attr::YCoord, attr::Pressure,
                                     attr::Rotation, attr::XTilt,  attr::YTilt};

// A place on the online stroke: between its samples k and k + 1, at
// fraction u (0 is sample k itself).
struct onlinePlace {
    int k;
    double u;
};

double distanceBetween(double ax, double ay, double bx, double by)
{
    return std::hypot(bx - ax, by - ay);
}

// Rotation in degrees at fraction u from a to b, the short way round the
// circle: across the 0/360 seam the smaller angle is lifted by a turn and a
// result of a turn or more wraps back (as the application's interpolation).
double rotationBetween(double a, double b, double u)
{
    if (std::fabs(b - a) <= 180.0)
        return (1.0 - u) * a + u * b;
    const double r = b > a ? (1.0 - u) * (a + 360.0) + u * b : (1.0 - u) * a + u * (b + 360.0);
    return r >= 360.0 ? r - 360.0 : r;
}

// The value of attribute `a` in the `values` (input or result) of the
// online stroke at a place: the sample's own at u = 0, else interpolated.
double onlineValueAt(const stylusStroke& online, onlinePlace p,
                     attributeArray stylusStrokeSample::*values, int a)
{
    const double v0 = (online.sample(p.k)->*values)[a];
    if (p.u <= 0.0)
        return v0;
    const double v1 = (online.sample(p.k + 1)->*values)[a];
    return a == attr::Rotation ? rotationBetween(v0, v1, p.u) : (1.0 - p.u) * v0 + p.u * v1;
}

// Whether the online stroke runs on the query stroke's clock: as many
// samples at the same times (as the records carried them).
bool sameClock(const stylusStroke& query, const stylusStroke& online)
{
    if (query.numSamples() != online.numSamples())
        return false;
    for (int j = 0; j < query.numSamples(); ++j)
        if (static_cast<float>(query.sample(j)->_result[attr::Time]) !=
            static_cast<float>(online.sample(j)->_result[attr::Time]))
            return false;
    return true;
}

// The distance along the path of a stroke's result positions of each of
// its samples.
std::vector<double> distancesAlong(const stylusStroke& stroke)
{
    std::vector<double> along;
    for (int j = 0; j < stroke.numSamples(); ++j) {
        const attributeArray& v = stroke.sample(j)->_result;
        const attributeArray& prev = stroke.sample(std::max(j - 1, 0))->_result;
        along.push_back((j > 0 ? along.back() : 0.0) + distanceBetween(prev[attr::XCoord], prev[attr::YCoord],
                                                                       v[attr::XCoord], v[attr::YCoord]));
    }
    return along;
}

// The distance along the query stroke's path (its result positions, which
// are what a caller fetched and resampled; `along` as distancesAlong gives
// it) of every online sample, when every one lies on that path in order;
// empty when one does not, as for a stroke that was not resampled from the
// query stroke.
std::vector<double> onlineDistancesAlongQuery(const stylusStroke& query, const std::vector<double>& along,
                                              const stylusStroke& online)
{
    const int m = query.numSamples();
    const int lastSegment = std::max(0, m - 2);  // a one-sample path is a segment of no length
    // The closest point to (x, y) on segment s at fraction `from` or later:
    // its fraction and distance.
    auto closest = [&](int s, double from, double x, double y) {
        const attributeArray& a = query.sample(s)->_result;
        const attributeArray& b = query.sample(std::min(s + 1, m - 1))->_result;
        const double dx = b[attr::XCoord] - a[attr::XCoord], dy = b[attr::YCoord] - a[attr::YCoord];
        const double len2 = dx * dx + dy * dy;
        const double u = std::clamp(
            len2 > 0.0 ? ((x - a[attr::XCoord]) * dx + (y - a[attr::YCoord]) * dy) / len2 : 0.0, from, 1.0);
        return std::make_pair(u, distanceBetween(a[attr::XCoord] + u * dx, a[attr::YCoord] + u * dy, x, y));
    };
    std::vector<double> distances;
    int seg = 0;        // the segment (seg, seg + 1) of the last online sample
    double from = 0.0;  // the fraction along it where that sample lies
    for (int k = 0; k < online.numSamples(); ++k) {
        const double x = online.sample(k)->_input[attr::XCoord];
        const double y = online.sample(k)->_input[attr::YCoord];
        // Float records and pixel arithmetic move a resampled point off the
        // path by far less than this.
        const double tolerance = 1e-5 * (1.0 + std::fabs(x) + std::fabs(y));
        // The first segment onwards that passes within the tolerance, and
        // of it and the ones right after it that do too, the closest: a
        // later pass of a path that crosses itself is not taken.
        double best = std::numeric_limits<double>::infinity();
        int bestSeg = -1;
        double bestU = 0.0;
        for (int s = seg; s <= lastSegment; ++s) {
            const auto [u, d] = closest(s, s == seg ? from : 0.0, x, y);
            if (d > tolerance) {
                if (bestSeg >= 0)
                    break;
                continue;
            }
            if (d < best) {
                best = d;
                bestSeg = s;
                bestU = u;
            }
        }
        if (bestSeg < 0)
            return {};
        seg = bestSeg;
        from = bestU;
        const int next = std::min(seg + 1, m - 1);
        distances.push_back(along[seg] + bestU * (along[next] - along[seg]));
    }
    return distances;
}

// Where each query sample finds its result on the online stroke. An online
// stroke resampled from the query's path (as the application hands it,
// re-timed at a constant speed) gives each query sample the place at the
// same distance along the path; any other the place at the sample's own
// time. Both fall between the two online samples around and are clamped at
// the ends.
std::vector<onlinePlace> placesOnOnlineStroke(const stylusStroke& query, const stylusStroke& online)
{
    const int m = query.numSamples();
    const int n = online.numSamples();
    std::vector<onlinePlace> places;
    // The measure along each stroke: distance along the query's path, or time.
    std::vector<double> queryAt = distancesAlong(query);
    std::vector<double> onlineAt = onlineDistancesAlongQuery(query, queryAt, online);
    if (onlineAt.empty()) {
        // Times that step back count as the latest time before them.
        for (int k = 0; k < n; ++k)
            onlineAt.push_back(std::max(online.sample(k)->_result[attr::Time],
                                        k > 0 ? onlineAt.back() : -std::numeric_limits<double>::infinity()));
        for (int j = 0; j < m; ++j)
            queryAt[static_cast<size_t>(j)] = query.sample(j)->_result[attr::Time];
    }
    for (int j = 0; j < m; ++j) {
        const double at = queryAt[static_cast<size_t>(j)];
        // The first online sample beyond the query sample.
        const int after = static_cast<int>(std::upper_bound(onlineAt.begin(), onlineAt.end(), at) -
                                           onlineAt.begin());
        if (after == 0 || after == n) {
            places.push_back({after == 0 ? 0 : n - 1, 0.0});
            continue;
        }
        const double lo = onlineAt[after - 1], hi = onlineAt[after];
        places.push_back({after - 1, (at - lo) / (hi - lo)});
    }
    return places;
}

}  // namespace

void quillmate::CopySynthesisResults(int i)
{
    stylusStroke* target = strokeOrNull(m_query_library, i);
    if (!target)
        return;
    // Stroke 0 starts a stroke-by-stroke run; a later stroke joins the run
    // in progress.
    if (i == 0 || m_copy_run == 0)
        m_copy_run = startRun();
    if (m_query_results.size() != static_cast<size_t>(m_query_library->numStrokes()))
        m_query_results.resize(static_cast<size_t>(m_query_library->numStrokes()));
    queryResult& holds = m_query_results[static_cast<size_t>(i)];
    if (target->numSamples() == 0) {
        holds = {m_copy_run, m_mode};  // nothing to synthesise
        return;
    }
    // Without an online stroke (none yet, or its synthesis gave no usable
    // result) the query stroke keeps what it holds.
    if (m_stroke_query->numStrokes() == 0 || m_stroke_query->stroke(0)->numSamples() == 0)
        return;
    const stylusStroke* online = m_stroke_query->stroke(0);
    holds = m_online_synthesised ? queryResult{m_copy_run, m_online_mode} : queryResult{};
    if (sameClock(*target, *online)) {
        for (int j = 0; j < target->numSamples(); ++j)
            for (int a : kCopiedAttributes)
                target->sample(j)->_result[a] = online->sample(j)->_result[a];
        return;
    }
    // Every place is found before any position is overwritten: the query
    // stroke's positions are what the places are measured along.
    const std::vector<onlinePlace> places = placesOnOnlineStroke(*target, *online);
    for (int j = 0; j < target->numSamples(); ++j) {
        const onlinePlace p = places[static_cast<size_t>(j)];
        attributeArray& result = target->sample(j)->_result;
        for (int a : kCopiedAttributes) {
            const double synthesised = onlineValueAt(*online, p, &stylusStrokeSample::_result, a);
            if (a == attr::XCoord || a == attr::YCoord) {
                // The sample moves as synthesis moved the stroke where it
                // lies: it keeps its own position where synthesis kept the
                // positions (mode "pose"), also past the online stroke's
                // last sample, which a resampling may place short of the end.
                result[a] += synthesised - onlineValueAt(*online, p, &stylusStrokeSample::_input, a);
            } else {
                result[a] = synthesised;
            }
        }
    }
}
