// fuzz-links: qm_engine
//
// The ".cyn" stroke file reader and what the program does next with a file
// it read: the bytes are a stroke file, loaded as the example library through
// the engine facade (enriched when the text before its first '#' holds the
// word "enrich", as the "Enrich Lib" switch would), so that it is derived,
// its statistics and pose differences computed and its search index built;
// then a short online stroke is synthesised in mode 3 (pose and trajectory),
// and the file is loaded as the query set and synthesised whole. Every value
// handed out must be a finite number.
//
// Standard output (the engine's count and timing lines) is silenced; the
// engine's messages on standard error are kept.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "IQuillmate.h"
#include "globals.h"

namespace {

// A file of its own per process, so that parallel fuzzing jobs do not meet.
std::string scratchPath()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/cyn_fuzz_" + std::to_string(getpid()) +
           ".cyn";
}

// A short stroke with a changing velocity and pose, 0.01 s apart.
std::vector<float> onlineStroke()
{
    std::vector<float> records;
    for (int k = 0; k < 24; ++k) {
        const float t = 0.01f * static_cast<float>(k);
        const float r[kFloatsPerRecord] = {0.3f + 0.4f * t + 0.02f * std::sin(9 * t),
                                           0.5f + 0.05f * std::cos(7 * t),
                                           0.4f + 0.3f * std::sin(5 * t),
                                           0.2f * std::sin(3 * t),
                                           -0.1f + 0.2f * t,
                                           180 + 40 * std::sin(2 * t),
                                           t};
        records.insert(records.end(), r, r + kFloatsPerRecord);
    }
    return records;
}

void requireFinite(const std::vector<float>& values, const char* what)
{
    for (float v : values)
        if (!std::isfinite(v)) {
            std::fprintf(stderr, "cyn_fuzz: %s holds a value that is not finite\n", what);
            std::abort();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)silenced;
    static const std::string path = scratchPath();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    const bool enrich = text.substr(0, text.find('#')).find("enrich") != std::string::npos;
    const bool savedEnrich = gEnrichLibrary;
    gEnrichLibrary = enrich;

    IQuillmate* qm = IQuillmate::createQuillmate();
    qm->loadAnotherLibrary(path.c_str());
    qm->setMode(3);

    const std::vector<float> in = onlineStroke();
    const int n = static_cast<int>(in.size() / kFloatsPerRecord);
    std::vector<float> out(in.size(), 0.0f);
    qm->processStroke(in.data(), out.data(), n);
    requireFinite(out, "the online stroke");

    std::vector<float> records;
    for (int i = 0; i < qm->numLibraryStroke() && i < 8; ++i)
        qm->libraryStroke(i, records);
    requireFinite(records, "a library stroke");

    qm->loadQueryLibrary(path.c_str());
    qm->performSynthesis(true);
    records.clear();
    std::vector<std::vector<float>> segments;
    for (int i = 0; i < qm->numQuerysStroke() && i < 8; ++i) {
        qm->queryStroke(i, records);
        qm->queryStrokeSegments(i, segments);
    }
    requireFinite(records, "a synthesised query stroke");
    (void)qm->numOriginalLibraryStroke();

    IQuillmate::destroyQuillmate(qm);
    gEnrichLibrary = savedEnrich;
    std::remove(path.c_str());
    return 0;
}
