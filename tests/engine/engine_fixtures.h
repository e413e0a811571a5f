// Small builders shared by the engine tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "../captured_output.h"
#include "../scratch_dir.h"
#include "stylusStroke.h"
#include "stylusStrokeLibrary.h"

// One recorded sample; every field gets its own value in the fixtures so that
// a mixed-up field order shows.
struct recordedSample {
    double time, x, y, pressure, rotation, xtilt, ytilt;
};

inline stylusStroke* makeStroke(const std::vector<recordedSample>& samples)
{
    auto* stroke = new stylusStroke();
    for (const recordedSample& s : samples)
        stroke->addStrokeSample(stroke->numSamples(), s.time, s.x, s.y, 0.0, s.pressure,
                                s.rotation, s.xtilt, s.ytilt, {}, 0.0, true);
    return stroke;
}

// A stroke whose samples differ only in time and x.
inline stylusStroke* makeTimedStroke(const std::vector<double>& times, double dx = 0.01)
{
    std::vector<recordedSample> samples;
    for (size_t i = 0; i < times.size(); ++i)
        samples.push_back({times[i], 0.1 + dx * i, 0.5, 0.5, 0.0, 0.0, 0.0});
    return makeStroke(samples);
}

// Temporarily changes an engine parameter (or any value).
template <typename T>
class scopedValue {
public:
    scopedValue(T& value, T temporary) : _value(value), _saved(value) { value = temporary; }
    ~scopedValue() { _value = _saved; }
    scopedValue(const scopedValue&) = delete;
    scopedValue& operator=(const scopedValue&) = delete;

private:
    T& _value;
    T _saved;
};

// The address space this process has mapped, and its resident memory, in
// bytes (0 when /proc cannot tell).
struct processMemory {
    long long mapped = 0, resident = 0;
};
inline processMemory memoryOfThisProcess()
{
    processMemory m;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%lu %lu", &pages, &resident) == 2) {
            m.mapped = static_cast<long long>(pages) * sysconf(_SC_PAGESIZE);
            m.resident = static_cast<long long>(resident) * sysconf(_SC_PAGESIZE);
        }
        std::fclose(f);
    }
    return m;
}

// Lets the address space of this process grow by `room` bytes at most from
// now on: for the child of a death test (a thread's stack takes 8 MB).
inline void limitAddressSpaceGrowth(long long room)
{
    rlimit limit;
    limit.rlim_cur = static_cast<rlim_t>(memoryOfThisProcess().mapped + room);
    limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_AS, &limit);
}
