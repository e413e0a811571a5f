// What "Syn At Once " costs on a query set; run by hand to measure the
// engine's time and memory on large or hostile query files.
//
//   synthesis_run LIBRARY QUERY MODE [enrich]
//
// Loads LIBRARY as "Load Library" does (enriched with "enrich") and QUERY
// as "Load Query " does, then synthesises the whole query set in MODE (1
// pose, 2 trajectory, 3 pose and trajectory) as "Syn At Once " does. The
// engine's own lines go to standard output; standard error gets the seconds
// each step took, the peak resident memory after it, and a checksum of what
// the views and "Save Results " read of the query set (every stroke's
// records and segments), to compare the results of two builds. Run it under
// /usr/bin/time -v for the peak memory of the whole run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "IQuillmate.h"
#include "globals.h"
#include "../tests/engine/query_checksum.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The process's peak resident memory so far, in MB.
long peakResidentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024;
    return -1;
}

template <typename Step>
void timed(const char* what, Step step)
{
    const auto t0 = std::chrono::steady_clock::now();
    step();
    std::fprintf(stderr, "%-10s %8.2f s   peak %6ld MB\n", what, secondsSince(t0), peakResidentMB());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "enrich") != 0)) {
        std::fprintf(stderr, "usage: synthesis_run LIBRARY QUERY MODE [enrich]\n");
        return 2;
    }
    gEnrichLibrary = argc == 5;
    IQuillmate* qm = IQuillmate::createQuillmate();
    timed("library", [&] { qm->loadAnotherLibrary(argv[1]); });
    timed("query", [&] { qm->loadQueryLibrary(argv[2]); });
    qm->setMode(std::atoi(argv[3]));
    timed("synthesis", [&] { qm->performSynthesis(true); });

    long samples = 0;
    for (int s = 0; s < qm->numQuerysStroke(); ++s) {
        std::vector<float> records;
        qm->queryStroke(s, records);
        samples += static_cast<long>(records.size() / kFloatsPerRecord);
    }
    std::fprintf(stderr, "library %d strokes; query %d strokes, %ld samples; results %016llx\n",
                 qm->numLibraryStroke(), qm->numQuerysStroke(), samples,
                 static_cast<unsigned long long>(queryChecksum(qm)));
    IQuillmate::destroyQuillmate(qm);
    return 0;
}
