#include "quillmate.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>

#include "framework/findfile.h"
#include "globals.h"
#include "helpers.h"
#include "qm_assert.h"
#include "sampleLimits.h"

namespace {

// The example library loaded at start-up when it is found.
const char* const kDefaultLibrary = "English1.cyn";

// Attributes whose statistics are recomputed after velocity synthesis.
const std::vector<int> kVelocityAttributes = {attr::XVelocity, attr::YVelocity, attr::VelMag};

double secondsSince(std::clock_t start)
{
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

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
    std::string path;
    if (FindFile(kDefaultLibrary, path))
        loadStrokeLibrary(path);
}

void quillmate::loadAnotherLibrary(const char* name)
{
    std::string path;
    if (name && FindFile(name, path))
        loadStrokeLibrary(path);
    else if (name)
        std::cerr << "The library file " << name << " is not found; the example library in use ("
                  << m_stroke_library->numStrokes() << " strokes) is kept" << std::endl;
}

std::unique_ptr<stylusStrokeLibrary> quillmate::readLibrary(const std::string& path) const
{
    auto library = std::make_unique<stylusStrokeLibrary>(0);
    m_loader.loadStylusInputFromCynFile(library.get(), path);
    return library;
}

void quillmate::prepareLibrary(stylusStrokeLibrary* library)
{
    library->deriveRelatedAttributes();
    library->calculateAttributeMeanStdVar(intParaValues[ipara::synthesisType]);
    library->calculatePoseDiff();
}

// A file that gives no stroke with samples (a folder, an unreadable or junk
// file) would leave nothing to synthesise with: the library in use stays.
bool quillmate::replaces(const stylusStrokeLibrary* fresh, const stylusStrokeLibrary* current,
                         const char* what, const std::string& path)
{
    if (totalSamples(fresh) > 0)
        return true;
    std::cerr << "The " << what << " file " << path << " gives no strokes to use; the " << what
              << " in use (" << current->numStrokes() << " strokes) is kept" << std::endl;
    return false;
}

void quillmate::loadStrokeLibrary(const std::string& path)
{
    // Read into a library of its own, so that a failed load keeps the
    // example library and the search index in use.
    std::unique_ptr<stylusStrokeLibrary> fresh = readLibrary(path);
    if (!replaces(fresh.get(), m_stroke_library, "library", path))
        return;
    if (gEnrichLibrary)
        fresh->enrichLibrary();
    prepareLibrary(fresh.get());
    if (!replaces(fresh.get(), m_stroke_library, "library", path))
        return;
    m_enhancement.buildStrokeLibrary(fresh.get());
    delete m_stroke_library;
    m_stroke_library = fresh.release();
}

void quillmate::loadQueryLibrary(const char* path)
{
    if (!path)
        return;
    std::unique_ptr<stylusStrokeLibrary> fresh = readLibrary(path);
    if (!replaces(fresh.get(), m_query_library, "query set", path))
        return;
    prepareLibrary(fresh.get());
    delete m_query_library;
    m_query_library = fresh.release();
}

bool quillmate::setMode(int mode)
{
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
// range of a pen sample, else what the first other value is.
std::string firstInsaneValue(const float* records, int n)
{
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < kFloatsPerRecord; ++i) {
            const float v = records[static_cast<size_t>(k) * kFloatsPerRecord + i];
            const int a = kRecordAttributes[i];
            if (sampleLimits::sane(a, v))
                continue;
            std::ostringstream what;
            what << "sample " << k;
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
}

void quillmate::constructQueryStroke(const float* in, int n)
{
    clearAllQueryStrokes();
    auto* stroke = new stylusStroke();
    for (int k = 0; k < n; ++k) {
        const float* r = in + static_cast<size_t>(k) * kFloatsPerRecord;
        stroke->addStrokeSample(k, r[6], r[0], r[1], 0.0, r[2], r[5], r[3], r[4], {}, 0.0, true);
    }
    m_stroke_query->addStylusStroke(stroke);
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
    const bool online = !fromFile;
    if (online)
        std::cout << "\n----------------Start Synthesis------------------" << std::endl;

    if (m_mode == 2 || m_mode == 3) {
        const std::clock_t start = std::clock();
        m_enhancement.synthesizeVelocity(m_stroke_library, target);
        m_trajectory.velocityIntegration(target, gDebugOutput);
        m_trajectory.optimizeTrajectory(target);
        target->calculateAttributeMeanStdVar(kVelocityAttributes);
        if (online)
            std::cout << "\nSynthesizing the velocity attributes takes " << secondsSince(start)
                      << " seconds" << std::endl;
    }
    if (m_mode == 1 || m_mode == 3) {
        const std::clock_t start = std::clock();
        m_enhancement.synthesizePose(m_stroke_library, target);
        if (online)
            std::cout << "\nSynthesizing the pose attributes takes " << secondsSince(start)
                      << " seconds" << std::endl;
    }
    if (m_mode == 4) {
        const std::clock_t start = std::clock();
        m_enhancement.synthesizeStroke(m_stroke_library, target);
        if (online)
            std::cout << "\nSynthesizing the pose and velocity takes " << secondsSince(start)
                      << " seconds" << std::endl;
    }
    if (fromFile)
        keepUnusableResultsOut(target);
    if (gDebugOutput)
        m_enhancement.writeNeighbourData(m_stroke_library, target);
    if (online)
        std::cout << "\n----------------Finish Synthesis------------------\n" << std::endl;
}

// As the online path hands back a stroke whose results leave a pen's range,
// a query stroke whose results do keeps the values it was read with (a pause
// of days in a stroke makes the set's mean time step, at which velocities are
// integrated, hours long): no such value is shown, nor written to a result
// file that would then not read back.
void quillmate::keepUnusableResultsOut(stylusStrokeLibrary* set)
{
    for (int i = 0; i < set->numStrokes(); ++i) {
        stylusStroke* st = set->stroke(i);
        std::vector<float> records;
        appendRecords(st, records);
        const std::string wrong = firstInsaneValue(records.data(), st->numSamples());
        if (wrong.empty())
            continue;
        std::cerr << "Query stroke " << i << " gave no usable result (" << wrong
                  << "); it keeps the values it was read with" << std::endl;
        for (stylusStrokeSample* s : st->_strokeSamples)
            s->_result = s->_input;
    }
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

void quillmate::SaveSynthesisResults()
{
    if (m_query_library->numStrokes() > 0)
        m_loader.writeSynthesisOutputToCynFile(m_stroke_library, m_query_library);
}

void quillmate::CopySynthesisResults(int i)
{
    stylusStroke* target = strokeOrNull(m_query_library, i);
    if (!target || m_stroke_query->numStrokes() == 0)
        return;
    const stylusStroke* online = m_stroke_query->stroke(0);
    const int n = std::min(online->numSamples(), target->numSamples());
    for (int j = 0; j < n; ++j)
        for (int a : {attr::XCoord, attr::YCoord, attr::Pressure, attr::Rotation, attr::XTilt,
                      attr::YTilt})
            target->sample(j)->_result[a] = online->sample(j)->_result[a];
}
