// A checksum of what the views and "Save Results " read of an engine's
// query set, to tell two syntheses apart bit for bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// FNV-1a over the bytes of the floats.
inline void hashFloats(uint64_t& h, const std::vector<float>& values)
{
    for (float v : values) {
        unsigned char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        for (unsigned char b : bytes)
            h = (h ^ b) * 1099511628211ull;
    }
}

// Every query stroke's records and its segments (-1 after each stroke's
// segments). `qm` is anything that reaches the engine through ->.
template <typename Engine>
uint64_t queryChecksum(Engine& qm)
{
    uint64_t h = 1469598103934665603ull;
    for (int s = 0; s < qm->numQuerysStroke(); ++s) {
        std::vector<float> records;
        qm->queryStroke(s, records);
        hashFloats(h, records);
        std::vector<std::vector<float>> segments;
        qm->queryStrokeSegments(s, segments);
        for (const std::vector<float>& segment : segments)
            hashFloats(h, segment);
        hashFloats(h, {-1.0f});
    }
    return h;
}
